/*
 * Gives the screens shared help with their controls: finding one by name, making edit boxes that
 * limit what is typed, and choosing pictures for buttons and tree nodes. toolbarIcon turns a key
 * into a picture, first through the numbered pictures of iconResource, then through a table of its
 * own. A static object hands that lookup to KeyedToolbar, so a screen need not ask for each
 * picture. Pictures come from the application's style, so a QApplication must exist before one is
 * requested.
 */
#include "FormControls.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/services/Edition.h"
#include <QHash>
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
    // The search covers every level below the form, but not the form itself. Qt's own search by
    // name minds case, hence the loop; if several names match, the first in the list wins.
    const QList<QWidget*> all = form->findChildren<QWidget*>();
    for (QWidget* w : all)
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

// The validator matches the whole text, so the pattern needs no anchors; the star lets empty text
// pass.
QString freeTextPattern() { return QStringLiteral("[^<>'\"|&,]*"); }

// The parent owns the validator and deletes it; with a null parent that falls to the caller.
QValidator* freeTextValidator(QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(freeTextPattern()), parent);
}

QLineEdit* patternEdit(const QString& name, const QString& pattern, int maxLength, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    // Parented to the edit box, so both go together. The validator restrains typing and pasting;
    // text set from code is not held to the pattern, though it is still cut to maxLength.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
    return e;
}

QLineEdit* numberEdit(const QString& name, int digits, int decimals, QWidget* parent) {
    // With 3 digits and 2 decimals the pattern becomes [0-9]{0,3}(\.[0-9]{0,2})? and the length 3
    // + 2 + 1 = 6, enough for 123.45. With 0 decimals the length is 3 and no point is accepted.
    // Every part may be empty, so an empty text, "." and "5." also pass, and code that reads the
    // box has to cope with them.
    QString pattern = QStringLiteral("[0-9]{0,%1}").arg(digits);
    if (decimals > 0)
        pattern += QStringLiteral("(\\.[0-9]{0,%1})?").arg(decimals);
    return patternEdit(name, pattern, digits + (decimals > 0 ? decimals + 1 : 0), parent);
}

QIcon iconResource(int id) {
    // A toolbar picture comes from a standard icon that the style draws at toolbar size too (a
    // picture of 16 pixels only would be drawn smaller than its neighbours).
    QStyle* s = QApplication::style();
    // Several ids share a picture, as 103 and 130 do, so the picture alone does not tell which
    // command a button carries.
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
    case 104: // output
        return s->standardIcon(QStyle::SP_ArrowUp);
    case 129: // rules
        return s->standardIcon(QStyle::SP_FileDialogInfoView);
    case 130: // query
        return s->standardIcon(QStyle::SP_FileDialogContentsView);
    case 140: // columns
        return s->standardIcon(QStyle::SP_FileDialogListView);
    case 144: // count
        return s->standardIcon(QStyle::SP_MediaSeekForward);
    case 180: // years
        return s->standardIcon(QStyle::SP_FileDialogToParent);
    case 183: // confirm
        return s->standardIcon(QStyle::SP_DialogOkButton);
    // An unknown id gives a null icon, not the general picture that toolbarIcon falls back to.
    default:
        return {};
    }
}

QIcon toolbarIcon(const QString& key) {
    // Keys whose picture is one of the library's icon resources.
    static const QHash<QString, int> resources = {
        {QStringLiteral("print"), 101},   {QStringLiteral("preview"), 103}, {QStringLiteral("output"), 104},
        {QStringLiteral("add"), 105},     {QStringLiteral("modify"), 106},  {QStringLiteral("delete"), 107},
        {QStringLiteral("save"), 114},    {QStringLiteral("cancel"), 116},  {QStringLiteral("unseal"), 118},
        {QStringLiteral("seal"), 119},    {QStringLiteral("rulemanage"), 129}, {QStringLiteral("query"), 130},
        {QStringLiteral("refresh"), 139}, {QStringLiteral("column"), 140},  {QStringLiteral("count"), 144},
        {QStringLiteral("help"), 145},    {QStringLiteral("exit"), 146},    {QStringLiteral("years"), 180},
        {QStringLiteral("confirm"), 183},
    };
    // Both tables hold lower-case keys, and a new entry must too or it is never found. "Print"
    // becomes "print", then id 101, then the style's save picture.
    const QString k = key.toLower();
    // A key found here never reaches the second table. A key added to resources therefore needs
    // its case in iconResource as well, or its button gets a null icon.
    if (const auto it = resources.constFind(k); it != resources.constEnd())
        return iconResource(*it);
    // The screens' own commands, by what they do.
    static const QHash<QString, QStyle::StandardPixmap> own = {
        {QStringLiteral("first"), QStyle::SP_MediaSkipBackward},
        {QStringLiteral("previous"), QStyle::SP_MediaSeekBackward},
        {QStringLiteral("next"), QStyle::SP_MediaSeekForward},
        {QStringLiteral("last"), QStyle::SP_MediaSkipForward},
        {QStringLiteral("import"), QStyle::SP_ArrowDown},
        {QStringLiteral("download"), QStyle::SP_ArrowDown},
        {QStringLiteral("backup"), QStyle::SP_DialogSaveButton},
        {QStringLiteral("locate"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("supplement"), QStyle::SP_FileDialogNewFolder},
        {QStringLiteral("abolish"), QStyle::SP_DialogDiscardButton},
        {QStringLiteral("config"), QStyle::SP_FileDialogInfoView},
        {QStringLiteral("cardset"), QStyle::SP_FileDialogInfoView},
        {QStringLiteral("check"), QStyle::SP_DialogYesButton},
        {QStringLiteral("uncheck"), QStyle::SP_DialogNoButton},
        {QStringLiteral("collect"), QStyle::SP_BrowserReload},
        {QStringLiteral("replace"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("busreplace"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("modifyall"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("cancellall"), QStyle::SP_DialogCancelButton},
        {QStringLiteral("selall"), QStyle::SP_DialogYesButton},
        {QStringLiteral("selectall"), QStyle::SP_DialogYesButton},
        {QStringLiteral("selectnull"), QStyle::SP_DialogNoButton},
        {QStringLiteral("arrange"), QStyle::SP_FileDialogListView},
        {QStringLiteral("correspond"), QStyle::SP_FileLinkIcon},
        {QStringLiteral("ref"), QStyle::SP_FileLinkIcon},
        {QStringLiteral("show"), QStyle::SP_TitleBarUnshadeButton},
        {QStringLiteral("hide"), QStyle::SP_TitleBarShadeButton},
        {QStringLiteral("rewrite"), QStyle::SP_BrowserReload},
        {QStringLiteral("writecard"), QStyle::SP_DialogSaveButton},
        {QStringLiteral("back"), QStyle::SP_ArrowBack},
        {QStringLiteral("forward"), QStyle::SP_ArrowForward},
        {QStringLiteral("stop"), QStyle::SP_BrowserStop},
        {QStringLiteral("home"), QStyle::SP_DirHomeIcon},
        {QStringLiteral("search"), QStyle::SP_FileDialogContentsView},
    };
    QStyle* s = QApplication::style();
    // A key in neither table gets SP_FileIcon. The style is asked anew at each call, so the icon
    // follows the style in force at that moment.
    return s->standardIcon(own.value(k, QStyle::SP_FileIcon));
}

namespace {
// Every button of a classic toolbar carries the picture of its key; a screen may set another.
const bool s_toolbarPictures = [] {
    // Runs while static objects are set up; the bool exists only to trigger it. isClassic is
    // tested inside the callback, when a picture is requested, because the answer is not needed
    // earlier; outside the classic look the callback returns a null icon.
    platform::KeyedToolbar::setButtonPictures(
        [](const QString& key) { return platform::isClassic() ? toolbarIcon(key) : QIcon(); });
    return true;
}();
} // namespace

} // namespace korva::host
