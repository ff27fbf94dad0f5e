/*
 * Loads a KORVA shared library at run time and creates product facades from it. load has to
 * succeed before createFacade, because it fetches the factory that createFacade calls.
 */
#include "KorvaLibrary.h"
#include <QCoreApplication>
#include <QDir>

namespace korva::portal {

// A program in /opt/app/bin gets /opt/app/lib/korva/libKORVA.so, or lib/classic when classic is
// set.
QString KorvaLibrary::defaultPath(bool classic) {
    const QDir bin(QCoreApplication::applicationDirPath());
    return QDir::cleanPath(
        bin.filePath(QStringLiteral("../lib/%1/libKORVA.so")
                         .arg(classic ? QStringLiteral("classic") : QStringLiteral("korva"))));
}

bool KorvaLibrary::load(const QString& path, QString* error) {
    m_library.setFileName(path);
    if (!m_library.load()) {
        if (error)
            *error = m_library.errorString();
        return false;
    }
    using GetClassObject = int (*)(const char*, KorvaCreateInstanceFn*);
    // resolve gives an untyped address, so the signature above must match the library's export by
    // hand.
    auto get = reinterpret_cast<GetClassObject>(m_library.resolve("DllGetClassObject"));
    if (!get) {
        if (error)
            *error = QStringLiteral("%1: no DllGetClassObject").arg(path);
        return false;
    }
    // Success needs both a 0 result and a filled factory pointer.
    if (get("KORVA.clsProductFacade", &m_factory) != 0 || !m_factory) {
        if (error)
            *error = QStringLiteral("%1: KORVA.clsProductFacade is not available").arg(path);
        return false;
    }
    return true;
}

std::unique_ptr<korva::host::IProductFacade> KorvaLibrary::createFacade(QString* error) const {
    if (!m_factory) {
        if (error)
            *error = QStringLiteral("the library is not loaded");
        return nullptr;
    }
    // The caller owns the facade, whose code lives in the library, so it must be gone before any
    // unload.
    return std::unique_ptr<korva::host::IProductFacade>(m_factory());
}

} // namespace korva::portal
