#pragma once
#include <QString>

namespace korva::monthly {

// The edit state of the month results window and the right that goes with it: adding holds
// TM030102, modifying TM030103, browsing neither. The right is taken before the command's
// routine runs and stays held until the state is really left, so a failed save or a refused
// cancel keeps both the state and its right.
class MonthEditState {
public:
    enum Mode { Browse = 0, Add = 1, Modify = 2 };

    static QString rightOf(Mode mode); // "" for browse

    Mode mode() const { return m_mode; }
    bool browsing() const { return m_mode == Browse; }
    bool editing() const { return m_mode != Browse; }
    // The right held besides the window's own, "" while browsing.
    QString heldRight() const { return m_held; }

    // Takes the right of a mode (the refusal is shown); the state stays browse until accept().
    bool take(Mode mode);
    // The routine accepted: the state is entered with the right taken for it.
    void accept(Mode mode);
    // The routine refused after its right was granted: the right goes back, still browsing.
    void refuse(Mode mode);
    // The state was really left (a save went through, a cancel was accepted): back to browse
    // and the right given back.
    void leave();
    // The window closes: the frame gives the rights back; nothing is held any more.
    void forget();

private:
    Mode m_mode = Browse;
    QString m_held;
    QString m_taken; // taken, routine not answered yet
};

} // namespace korva::monthly
