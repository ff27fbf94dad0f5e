#include "FormControls.h"
#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QWidget>

namespace korva::host {

QWidget* findControl(QWidget* form, const QString& name) {
    if (!form)
        return nullptr;
    const QList<QWidget*> all = form->findChildren<QWidget*>();
    for (QWidget* w : all)
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

QString freeTextPattern() { return QStringLiteral("[^<>'\"|&,]*"); }

QValidator* freeTextValidator(QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(freeTextPattern()), parent);
}

QLineEdit* patternEdit(const QString& name, const QString& pattern, int maxLength, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
    return e;
}

QLineEdit* numberEdit(const QString& name, int digits, int decimals, QWidget* parent) {
    QString pattern = QStringLiteral("[0-9]{0,%1}").arg(digits);
    if (decimals > 0)
        pattern += QStringLiteral("(\\.[0-9]{0,%1})?").arg(decimals);
    return patternEdit(name, pattern, digits + (decimals > 0 ? decimals + 1 : 0), parent);
}

QIcon iconResource(int id) {
    QStyle* s = QApplication::style();
    switch (id) {
    case 101: // print
        return s->standardIcon(QStyle::SP_DialogSaveButton);
    case 103: // preview
        return s->standardIcon(QStyle::SP_FileDialogContentsView);
    case 105: // add
        return s->standardIcon(QStyle::SP_FileDialogNewFolder);
    case 106: // modify
        return s->standardIcon(QStyle::SP_FileDialogDetailedView);
    case 107: // delete
        return s->standardIcon(QStyle::SP_TrashIcon);
    case 114: // save
        return s->standardIcon(QStyle::SP_DialogApplyButton);
    case 116: // cancel
        return s->standardIcon(QStyle::SP_DialogCancelButton);
    case 118: // unseal
        return s->standardIcon(QStyle::SP_DialogOpenButton);
    case 119: // seal
        return s->standardIcon(QStyle::SP_DialogNoButton);
    case 139: // refresh
        return s->standardIcon(QStyle::SP_BrowserReload);
    case 145: // help
        return s->standardIcon(QStyle::SP_DialogHelpButton);
    case 146: // exit
        return s->standardIcon(QStyle::SP_DialogCloseButton);
    case 161: // branch open
    case 165: // root open
        return s->standardIcon(QStyle::SP_DirOpenIcon);
    case 162: // branch closed
    case 164: // root closed
        return s->standardIcon(QStyle::SP_DirClosedIcon);
    case 163: // leaf
        return s->standardIcon(QStyle::SP_FileIcon);
    case 167: // window
        return s->standardIcon(QStyle::SP_FileDialogListView);
    default:
        return {};
    }
}

} // namespace korva::host
