#include "platform/services/QtTranslations.h"
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace korva::platform {

namespace {
// The portal and the library each carry their own copy of this code, so the mark that the
// texts are in lives on the application object they share.
const char* kMark = "korvaQtTranslations";
} // namespace

bool installQtTranslations(const QStringList& folders, const QString& locale) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (app->property(kMark).toBool())
        return true;
    QStringList where = folders;
    if (where.isEmpty())
        where << QLibraryInfo::path(QLibraryInfo::TranslationsPath) << QStringLiteral("/usr/share/qt6/translations");
    for (const QString& folder : where) {
        auto* translator = new QTranslator(app);
        translator->setObjectName(QString::fromLatin1(kMark));
        if (translator->load(QStringLiteral("qtbase_") + locale, folder) && app->installTranslator(translator)) {
            app->setProperty(kMark, true);
            return true;
        }
        delete translator;
    }
    return false;
}

void removeQtTranslations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    for (QTranslator* t : app->findChildren<QTranslator*>(QString::fromLatin1(kMark), Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    app->setProperty(kMark, QVariant());
}

} // namespace korva::platform
