#pragma once

class QWidget;

namespace korva::host {

// How a form's two toolbars share its top, by the toolbar style of the session: style 1 the
// portal's toolbar control CTBCtrl1 shows the buttons of TbrMain, style 2 TbrMain shows.
// The controls (TbrMain, CTBCtrl1, PicTitle, LblTitle, fraSeperator) are reached by name; a
// form without one of them loses only the steps that use it.
void ApplyToolbarStyle(QWidget* form);
void ArrangeTitleBar(QWidget* form);

// Height of the title band.
constexpr int TitleBandTwips = 600;

} // namespace korva::host
