#pragma once
#include "platform/services/PrintDocument.h"
#include <QDateTime>
#include <QString>
#include <optional>

namespace korva::platform {

// The formats a list exports to; the save dialog's file type picks one.
enum class ExportFormat { Pdf, Xlsx, Csv };

// The save dialog's file types, PDF first.
QString exportFilter();
// The format of a file type of exportFilter(); PDF for anything else.
ExportFormat exportFormatOfFilter(const QString& filter);
// The format a file name's suffix names, if any.
std::optional<ExportFormat> exportFormatOfSuffix(const QString& fileName);
QString exportSuffix(ExportFormat format);

// The table of every task (headings, then rows, in the data's column order) as a spreadsheet
// workbook, one sheet per task: numbers as numbers keeping their decimals (never grouped), whole
// dates as dates, codes and other texts as text. A print-control result code.
int exportXlsx(const PrintDocument& job, const QString& path);
// The same tables as comma-separated UTF-8 text with a byte-order mark, so spreadsheet programs
// read the Chinese; a blank line between tasks; numbers bare, texts that a spreadsheet would run
// as a formula behind an apostrophe. A print-control result code.
int exportCsv(const PrintDocument& job, const QString& path);

// What a cell's text becomes in a workbook. A number reads as the screens write it: bare
// ("-1234.50"), with its thousands grouped ("-1,234.50"), or a negative in brackets ("(1,234)");
// the grouping and the brackets are the screen's look, so the workbook and the CSV get the bare
// number.
struct SheetValue {
    enum Kind { Text, Number, DateTime } kind = Text;
    double number = 0;  // Number
    QString plain;      // Number: its bare text, decimals as written ("-1234.50")
    QDateTime dateTime; // DateTime (a whole date at midnight)
    QString numFormat;  // how the spreadsheet shows it, as the text was written: "0.00", "yyyy-mm-dd"
};
SheetValue sheetValueOf(const QString& text);

} // namespace korva::platform
