/*
 * Keeps a screen's toolbar commands in the order they were added and runs them by key. A key goes
 * through dispatch in fixed steps, look-up, guard, right and handler, and the first refusal ends
 * it. The states serve only the buttons, through enabledIn and applyState; dispatch does not
 * consult them.
 */
#include "CommandTable.h"
#include "Rights.h"
#include "platform/controls/KeyedToolbar.h"

namespace korva::host {

// A replacement takes the old command's place in the order and drops a guard put on it earlier, so
// guard() has to follow the last add() of a key.
CommandTable& CommandTable::add(ScreenCommand command) {
    if (ScreenCommand* existing = findMutable(command.key))
        *existing = std::move(command); // a screen may replace a command it inherited
    else
        m_commands.push_back(std::move(command));
    return *this;
}

CommandTable& CommandTable::add(const QString& key, std::function<void()> handler,
                                const QStringList& states) {
    return add(ScreenCommand{key, QString(), RightUse::None, {}, std::move(handler), states});
}

CommandTable& CommandTable::hold(const QString& key, const QString& right, std::function<void()> handler,
                                 const QStringList& states) {
    return add(ScreenCommand{key, right, RightUse::Hold, {}, std::move(handler), states});
}

CommandTable& CommandTable::once(const QString& key, const QString& right, std::function<void()> handler,
                                 const QStringList& states) {
    return add(ScreenCommand{key, right, RightUse::Once, {}, std::move(handler), states});
}

// A key that is not in the table is passed over without a sign.
CommandTable& CommandTable::guard(const QString& key, std::function<bool()> check) {
    if (ScreenCommand* c = findMutable(key))
        c->guard = std::move(check);
    return *this;
}

// The pointer holds only until the next add(), which may move the vector's storage.
ScreenCommand* CommandTable::findMutable(const QString& key) {
    for (ScreenCommand& c : m_commands)
        if (c.key.compare(key, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const ScreenCommand* CommandTable::find(const QString& key) const {
    return const_cast<CommandTable*>(this)->findMutable(key);
}

CommandTable::Outcome CommandTable::dispatch(const QString& key, const QObject* holder) const {
    const ScreenCommand* c = find(key);
    if (!c)
        return Outcome::Unknown;
    // A copy: the handler may rebuild the table it came from.
    const ScreenCommand command = *c;
    if (command.guard && !command.guard())
        return Outcome::Stopped;
    if (command.use == RightUse::Once) {
        // Lives until the return below, so the right is still held while the handler runs.
        RightGuard right(command.right);
        if (!right.taken())
            return Outcome::Stopped;
        if (command.handler)
            command.handler();
        return Outcome::Ran;
    }
    if (command.use == RightUse::Hold && !CheckRight(command.right, -1, holder))
        return Outcome::Stopped;
    // A command without a handler still answers Ran once its guard and right agree.
    if (command.handler)
        command.handler();
    return Outcome::Ran;
}

QStringList CommandTable::enabledIn(const QString& state) const {
    QStringList out;
    for (const ScreenCommand& c : m_commands)
        if (c.states.contains(state))
            out << c.key;
    return out;
}

// A state that no command lists switches off the button of each command that has states.
void CommandTable::applyState(korva::platform::KeyedToolbar& toolbar, const QString& state) const {
    for (const ScreenCommand& c : m_commands)
        if (!c.states.isEmpty())
            toolbar.setButtonEnabled(c.key, c.states.contains(state));
}

} // namespace korva::host
