#pragma once
#include <Qt>

namespace korva::platform {

// Key codes and shift flags as the host reports them: codes 8 Backspace, 9 Tab, 13 Enter,
// 16-18 Shift/Ctrl/Alt, 27 Esc, 32 Space, 33/34 Page Up/Down, 35-40 End/Home/arrows,
// 45 Insert, 46 Delete, 48-57 digits, 65-90 letters, 112-123 F1-F12; flags 1 Shift, 2 Ctrl, 4 Alt.
namespace HostKey {
constexpr int Backspace = 8, Tab = 9, Enter = 13, Shift = 16, Control = 17, Alt = 18, Escape = 27, Space = 32,
              PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40,
              Insert = 45, Delete = 46, F1 = 112, F3 = 114, F4 = 115, F5 = 116, F6 = 117, F8 = 119, F9 = 120,
              F10 = 121, F11 = 122, F12 = 123;
constexpr int ShiftMask = 1, CtrlMask = 2, AltMask = 4;
} // namespace HostKey

// 0 for a key the host has no code for.
int hostKeyCode(int qtKey);
int hostShift(Qt::KeyboardModifiers modifiers);
// The Qt key of a host code (Qt::Key_unknown when there is none).
int qtKeyOf(int hostKeyCode);
Qt::KeyboardModifiers qtModifiersOf(int shift);

// A key pressed only to change the others (Shift, Ctrl, Alt, the locks): a keyboard sends it
// before the character it shifts (':' comes after a Shift), so a box that moves on by itself
// while a clerk types ends no typing for it.
bool isModifierKey(int qtKey);

} // namespace korva::platform
