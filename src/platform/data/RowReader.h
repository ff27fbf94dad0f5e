#pragma once
#include <QStringList>
#include <QVariantList>
#include <functional>

namespace korva::platform {

class Connection;

// Reads a result row by row without holding it (a list kept in a compact form of its own):
// begin gets the field names, visit each row (the same list, refilled) until it answers false.
// Values come in the same forms as Connection::query gives them. Throws DbError.
void forEachRow(Connection& conn, const QString& sql, const QVariantList& params,
                const std::function<void(const QStringList& fields)>& begin,
                const std::function<bool(const QVariantList& row)>& visit);

} // namespace korva::platform
