/*
 * Translates keys and modifier flags between Qt and the host's numbering, in both directions.
 * Letters, digits and function keys are converted by offset within their ranges, and the remaining
 * keys go through one shared table searched from either side.
 */
#include "platform/controls/HostKeys.h"
#include <utility>

namespace korva::platform {

namespace {
// Order matters for qtKeyOf, which takes the first match: code 9 gives Key_Tab rather than
// Key_Backtab, and 13 gives Key_Return rather than Key_Enter.
constexpr std::pair<int, int> kTable[] = {
    {Qt::Key_Backspace, HostKey::Backspace}, {Qt::Key_Tab, HostKey::Tab},       {Qt::Key_Backtab, HostKey::Tab},
    {Qt::Key_Return, HostKey::Enter},        {Qt::Key_Enter, HostKey::Enter},   {Qt::Key_Shift, HostKey::Shift},
    {Qt::Key_Control, HostKey::Control},     {Qt::Key_Alt, HostKey::Alt},       {Qt::Key_Escape, HostKey::Escape},
    {Qt::Key_Space, HostKey::Space},         {Qt::Key_PageUp, HostKey::PageUp}, {Qt::Key_PageDown, HostKey::PageDown},
    {Qt::Key_End, HostKey::End},             {Qt::Key_Home, HostKey::Home},     {Qt::Key_Left, HostKey::Left},
    {Qt::Key_Up, HostKey::Up},               {Qt::Key_Right, HostKey::Right},   {Qt::Key_Down, HostKey::Down},
    {Qt::Key_Insert, HostKey::Insert},       {Qt::Key_Delete, HostKey::Delete},
};
} // namespace

// Relies on Qt numbering each range without gaps: Key_C gives 65 + 2 = 67 and Key_F5 gives 112 + 4
// = 116.
int hostKeyCode(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 65 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 48 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return HostKey::F1 + (qtKey - Qt::Key_F1);
    for (const auto& [qt, host] : kTable)
        if (qt == qtKey)
            return host;
    return 0;
}

// Flags add up, so Ctrl+Shift gives 3; other modifiers, such as Meta or the keypad flag, are
// dropped.
int hostShift(Qt::KeyboardModifiers m) {
    int s = 0;
    if (m & Qt::ShiftModifier)
        s |= HostKey::ShiftMask;
    if (m & Qt::ControlModifier)
        s |= HostKey::CtrlMask;
    if (m & Qt::AltModifier)
        s |= HostKey::AltMask;
    return s;
}

// Not a full inverse of hostKeyCode, since Backtab comes back as Tab and the keypad Enter as
// Return.
int qtKeyOf(int code) {
    if (code >= 65 && code <= 90)
        return Qt::Key_A + (code - 65);
    if (code >= 48 && code <= 57)
        return Qt::Key_0 + (code - 48);
    if (code >= HostKey::F1 && code <= HostKey::F12)
        return Qt::Key_F1 + (code - HostKey::F1);
    for (const auto& [qt, host] : kTable)
        if (host == code)
            return qt;
    return Qt::Key_unknown;
}

Qt::KeyboardModifiers qtModifiersOf(int shift) {
    Qt::KeyboardModifiers m;
    if (shift & HostKey::ShiftMask)
        m |= Qt::ShiftModifier;
    if (shift & HostKey::CtrlMask)
        m |= Qt::ControlModifier;
    if (shift & HostKey::AltMask)
        m |= Qt::AltModifier;
    return m;
}

// Covers more than the host table: Meta, AltGr, Super and the lock keys count as modifiers here
// although hostKeyCode returns 0 for them.
bool isModifierKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

} // namespace korva::platform
