#pragma once

namespace korva::platform {

// The wait cursor while a step that may wait for another user's write runs (a save, a seal): the
// window shows it is busy rather than frozen. Back to the cursor before when destroyed. Nothing
// without a window system (the command-line programs) or off the window system's thread.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_set = false;
};

} // namespace korva::platform
