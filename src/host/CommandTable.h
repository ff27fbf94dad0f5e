#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QObject;

namespace korva::platform {
class KeyedToolbar;
}

namespace korva::host {

// How a command uses its right.
enum class RightUse {
    None,
    Hold, // taken before the handler and kept: the edit it starts gives it back when it ends
    Once, // taken for the handler alone and given back after it
};

// One toolbar command of a screen.
struct ScreenCommand {
    QString key;   // the button key, matched without regard to case
    QString right; // the right it needs; "" for none
    RightUse use = RightUse::None;
    std::function<bool()> guard; // asked before the right; false ends the command (it has said why)
    std::function<void()> handler;
    QStringList states; // the screen states the button is on in; empty: left to the screen
};

// A screen's commands as one table that the frame dispatches: key, right, handler and the
// states the button is on in.
//
// Use: fill commands() of the frame in the screen's constructor, one add() a button (hold() for
// a command whose edit keeps its right, once() for a right taken for the handler alone); the
// frame's DoToolbarCommand runs the guard, takes the right, runs the handler and gives a
// once-right back. setCommandState(state) of the frame switches the table's buttons for a
// state of the screen (for example "browse", "edit", "selected").
class CommandTable {
public:
    enum class Outcome { Ran, Stopped, Unknown };

    CommandTable& add(ScreenCommand command);
    CommandTable& add(const QString& key, std::function<void()> handler, const QStringList& states = {});
    CommandTable& hold(const QString& key, const QString& right, std::function<void()> handler,
                       const QStringList& states = {});
    CommandTable& once(const QString& key, const QString& right, std::function<void()> handler,
                       const QStringList& states = {});
    // Puts a guard on a command already in the table.
    CommandTable& guard(const QString& key, std::function<bool()> check);

    const ScreenCommand* find(const QString& key) const;
    const std::vector<ScreenCommand>& commands() const { return m_commands; }

    // Runs the command of the key: Stopped when its guard or its right refused. A right a command
    // holds is held for the holder, the screen's window.
    Outcome dispatch(const QString& key, const QObject* holder = nullptr) const;
    // The keys of the commands on in a state, in table order (commands without states left out).
    QStringList enabledIn(const QString& state) const;
    // Switches the toolbar's buttons of the commands with states for the state.
    void applyState(korva::platform::KeyedToolbar& toolbar, const QString& state) const;

private:
    ScreenCommand* findMutable(const QString& key);
    std::vector<ScreenCommand> m_commands;
};

} // namespace korva::host
