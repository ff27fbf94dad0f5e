#pragma once
#include "host/IProductFacade.h"
#include <QLibrary>
#include <QString>
#include <memory>

namespace korva::portal {

// Loads KORVA (or KORVA classic) and makes its facade through the C entry points, as the
// host creates the library's class.
class KorvaLibrary {
public:
    // build/lib/korva/libKORVA.so, or build/lib/classic/, beside the program's bin folder.
    static QString defaultPath(bool classic);

    bool load(const QString& path, QString* error);
    std::unique_ptr<korva::host::IProductFacade> createFacade(QString* error) const;
    QString path() const { return m_library.fileName(); }

private:
    QLibrary m_library; // never unloaded: forms and components of the library live on
    KorvaCreateInstanceFn m_factory = nullptr;
};

} // namespace korva::portal
