#pragma once
#include <QString>

namespace korva::platform {

// The declared length of a text column (varchar(n), char(n)) as the schema files give it, the
// same for every database; 0 for a column without one (text, numbers, dates, an unknown name).
// Table and column names ignore case. Lengths count characters, as PostgreSQL does.
int columnLength(const QString& table, const QString& column);

// Length of a text in the characters a column counts (a character outside the basic plane is one).
int textLength(const QString& text);

} // namespace korva::platform
