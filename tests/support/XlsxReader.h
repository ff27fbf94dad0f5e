#pragma once
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace korva::test {

// Reads a workbook's sheet back as the texts a spreadsheet shows: strings as they are, numbers
// and dates through their cells' number formats. Enough of the format for the files KORVA
// writes; nullopt when the file is not a readable workbook.
std::optional<std::vector<QStringList>> readXlsxSheet(const QString& path, int sheet = 1);
// The sheet names in order.
QStringList xlsxSheetNames(const QString& path);

} // namespace korva::test
