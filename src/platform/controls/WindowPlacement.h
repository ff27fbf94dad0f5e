#pragma once

class QWidget;

namespace korva::platform {

// The window the clerk is working in, which a box or a small window it raises belongs over: the
// modal dialog in front, else the active window; never a hidden window, a menu or a wait note.
// Null when there is none.
QWidget* askingWindow();

// Centres a window over another (over the screen when there is none), whole inside that screen's
// free area, its title bar included.
void placeOver(QWidget* window, const QWidget* over);

} // namespace korva::platform
