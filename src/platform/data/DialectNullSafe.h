#pragma once
#include <QString>

namespace korva::platform {

class Dialect;

// Condition: a equals b, two NULLs counting as equal ("IS" on SQLite, "IS NOT DISTINCT FROM" on
// PostgreSQL). Belongs to the dialect helper, declared apart so its users alone depend on it.
QString nullSafeEqual(const Dialect& dialect, const QString& a, const QString& b);

} // namespace korva::platform
