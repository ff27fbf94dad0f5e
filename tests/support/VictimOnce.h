#pragma once
#include "platform/data/Connection.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

namespace korva::test {

// PostgreSQL only: the next write of the table fails once as a deadlock's victim (40P01), as when
// another clerk's write crossed it; the writes after it go through. SQLite's writers queue behind
// one write lock and never cross. Returns "" or what went wrong.
inline QString undoNextWriteOf(platform::Connection& c, const QString& table) {
    // The function body holds a ';': past the statement splitter. The sequence is no part of the
    // transaction it fails, so the victim's second try passes.
    QSqlQuery q(c.db());
    const QString name = QStringLiteral("korva_victim_") + table.toLower();
    for (const QString& sql :
         {QStringLiteral("CREATE SEQUENCE IF NOT EXISTS %1").arg(name),
          QStringLiteral("SELECT setval('%1', 1, false)").arg(name),
          QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                         "IF nextval('%1') = 1 THEN RAISE EXCEPTION 'deadlock detected' USING ERRCODE = "
                         "'40P01'; END IF; RETURN NULL; END $$")
              .arg(name),
          QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table),
          QStringLiteral(
              "CREATE TRIGGER %1 AFTER INSERT OR UPDATE ON %2 FOR EACH STATEMENT EXECUTE FUNCTION %1()")
              .arg(name, table)})
        if (!q.exec(sql))
            return q.lastError().text();
    return {};
}

} // namespace korva::test
