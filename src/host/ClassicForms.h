#pragma once
#include <QString>

class QWidget;

namespace korva::host {

// What the classic edition's forms and main window take from the host besides the key map.

// The help topic of a menu id in the classic edition (TM0204: 40000204); 0 for an id without a
// menu number. SetFormHelpContext gives a form the topic of the menu command run last.
int MenuHelpContext(const QString& menuId);
// The help topic SetFormHelpContext gave the form, else the one it was designed with.
int FormHelpContext(const QWidget* form, int designed);
// Classic edition: the form carries the module's icon.
void SetFormIcon(QWidget* form);
// The shared notepad (made on first use) opened for the operator and today.
void OpenNotepad();

} // namespace korva::host
