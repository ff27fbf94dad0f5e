/*
 * Moves a right through two slots, so that a command can still be refused after its right was
 * granted. take() fills m_taken, accept() shifts it to m_held and enters the mode, and refuse()
 * and leave() give back one slot each. forget() empties both without calling CheckRight.
 */
#include "MonthEditState.h"
#include "host/Rights.h"

namespace korva::monthly {

QString MonthEditState::rightOf(Mode mode) {
    switch (mode) {
    case Add:
        return QStringLiteral("TM030102");
    case Modify:
        return QStringLiteral("TM030103");
    case Browse:
        break;
    }
    return {};
}

bool MonthEditState::take(Mode mode) {
    const QString right = rightOf(mode);
    if (right.isEmpty() || editing())
        return false;
    if (!host::CheckRight(right, -1))
        return false;
    m_taken = right;
    return true;
}

void MonthEditState::accept(Mode mode) {
    // An answer for a mode other than the one taken changes nothing.
    if (m_taken != rightOf(mode))
        return;
    m_mode = mode;
    m_held = m_taken;
    m_taken.clear();
}

void MonthEditState::refuse(Mode mode) {
    if (m_taken.isEmpty() || m_taken != rightOf(mode))
        return;
    host::CheckRight(m_taken, 0);
    m_taken.clear();
}

void MonthEditState::leave() {
    if (!m_held.isEmpty())
        host::CheckRight(m_held, 0);
    m_held.clear();
    m_mode = Browse;
}

void MonthEditState::forget() {
    m_held.clear();
    m_taken.clear();
    m_mode = Browse;
}

} // namespace korva::monthly
