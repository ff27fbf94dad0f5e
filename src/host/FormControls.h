#pragma once
#include <QString>

class QIcon;
class QLineEdit;
class QObject;
class QValidator;
class QWidget;

namespace korva::host {

// A control of a form by its name, without regard to case (null when the form has none), as
// the shared routines reach the controls of every screen.
QWidget* findControl(QWidget* form, const QString& name);

// Pixels of a length in twips (the unit of the layout rules).
constexpr int twips(int t) { return t / 15; }

// Text without the seven characters the suite's names and values never hold: < > ' " | & ,
QString freeTextPattern();
QValidator* freeTextValidator(QObject* parent);

// A named edit box that takes at most maxLength characters matching pattern.
QLineEdit* patternEdit(const QString& name, const QString& pattern, int maxLength, QWidget* parent);
// A named number box: digits only, at most `digits` of them before the point and, when
// decimals is above 0, a point and at most `decimals` digits after it. Letters are never typed
// or pasted in; the checks of the save still name the field of a value out of range.
QLineEdit* numberEdit(const QString& name, int digits, int decimals, QWidget* parent);

// Pictures of the library's icon resources (toolbar buttons, tree nodes, window icon).
QIcon iconResource(int id);
// The picture of a toolbar button by its key, for the classic toolbars, which carry one on every
// button; a key the library has no picture of gets the general command picture.
QIcon toolbarIcon(const QString& key);

} // namespace korva::host
