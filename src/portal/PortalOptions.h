#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

namespace korva::portal {

// What the host's login asks for.
struct LoginValues {
    QString accountId;
    QString year;
    QString operatorId;
    QDate loginDate;
    QString database; // a connection string, or the file of an SQLite account
    bool isComplete() const;
};

// The portal's command line.
struct PortalOptions {
    bool demo = false;       // log in on the demo account, made on first use
    bool classic = false;    // load the classic library
    bool standalone = false; // hand no business object: forms are their own windows
    LoginValues login;
    QString demoDir; // where the demo account lives; empty: the per-user default

    // False with a message on bad arguments; helpText set when help was asked for.
    static bool parse(const QStringList& arguments, PortalOptions* out, QString* error,
                      QString* helpText = nullptr);
};

// The connection string for what the clerk typed: a connection string as it is, or an
// SQLite account file with its system database beside it.
QString connectionStringFor(const QString& database);

} // namespace korva::portal
