#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace korva::host {

// Key presses of the given characters typed anywhere in a form go nowhere (the form's key
// preview turning them into 0). Pasted text and input methods are not key presses and pass,
// so what the form writes must still be bound. A grid's number cell takes every key.
class CharacterFilter : public QObject {
public:
    CharacterFilter(QWidget* form, const QString& characters);
    ~CharacterFilter() override;

    // The twelve a workbench keeps out of its boxes: " % & ' * , ; < > ? _ |
    static QString workbenchCharacters();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_form;
    QString m_characters;
};

} // namespace korva::host
