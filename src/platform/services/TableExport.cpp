/*
 * Turns the tasks of a PrintDocument into a CSV text or an xlsx workbook, and maps the save
 * dialog's file types and file suffixes to export formats. Both writers put cell text through
 * sheetValueOf, so what counts as a number is decided in one place; CSV uses only that number
 * verdict and leaves dates as written, while the workbook also stores dates as real dates. Neither
 * writer touches the target until its output is complete: CSV goes through QSaveFile, the workbook
 * through a temporary file and a rename.
 */
#include "platform/services/TableExport.h"
#include "platform/services/PrintControl.h"
#include "platform/data/DateBinding.h"
#include <QFile>
#include <cstdio>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <xlsxwriter.h>

namespace korva::platform {

namespace {

// exportFormatOfFilter recognises the two spreadsheet types by the "*.xlsx" and "*.csv" inside
// these texts, so the wording may change but the patterns must stay.
const QString kPdfFilter = QStringLiteral("PDF 文件 (*.pdf)");
const QString kXlsxFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");
const QString kCsvFilter = QStringLiteral("CSV 文件 (*.csv)");

// Text width in spreadsheet columns: Chinese characters take two.
int textWidth(const QString& text) {
    // "姓名A" counts as 5: two for each Chinese character, one for the letter.
    int w = 0;
    for (const QChar ch : text)
        w += ch.unicode() >= 0x2E80 ? 2 : 1;
    return w;
}

// The number test comes first so that a negative such as "-5" stays a bare number instead of
// getting the apostrophe meant for formulas. "(1,234)" becomes -1234, "=A1" becomes '=A1, and a"b
// becomes "a""b".
QString csvField(const QString& cell) {
    // A number goes bare, as a spreadsheet reads a number. A text a spreadsheet would take for a
    // formula (=, +, -, @ first, blanks before them or not, or a leading tab or return) is written
    // behind an apostrophe, so it opens as the text it is.
    if (const SheetValue v = sheetValueOf(cell); v.kind == SheetValue::Number)
        return v.plain;
    QString text = cell;
    const QString lead = text.trimmed();
    if ((!lead.isEmpty() && QStringLiteral("=+-@").contains(lead.front())) ||
        text.startsWith(QLatin1Char('\t')) || text.startsWith(QLatin1Char('\r')))
        text.prepend(QLatin1Char('\''));
    // Separators, quotes and line breaks would split or garble the field, and blanks at either end
    // could be dropped by a reader, so these texts are quoted with inner quotes doubled.
    static const QRegularExpression special(QStringLiteral("[\",\\r\\n]"));
    if (!text.contains(special) && text.trimmed() == text)
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Sheet names: at most 31 characters, none of []:*?/\, unique in the workbook.
QString sheetName(const QString& title, int index, QSet<QString>& used) {
    static const QRegularExpression bad(QStringLiteral("[\\[\\]:*?/\\\\]"));
    QString base = QString(title).remove(bad).trimmed();
    // Excel refuses a sheet name that begins or ends with an apostrophe.
    while (base.startsWith(QLatin1Char('\'')))
        base.remove(0, 1);
    while (base.endsWith(QLatin1Char('\'')))
        base.chop(1);
    // A title with nothing usable left takes its position, counted from one: the first task
    // becomes "Sheet1".
    if (base.isEmpty())
        base = QStringLiteral("Sheet%1").arg(index + 1);
    base = base.left(31);
    QString name = base;
    // Names are compared in lower case because Excel treats "List" and "LIST" as the same sheet.
    // The base is shortened to make room for the tail: a 31-character name that is taken keeps 27
    // characters and gains " (2)", 31 again.
    for (int n = 2; used.contains(name.toLower()); ++n) {
        const QString tail = QStringLiteral(" (%1)").arg(n);
        name = base.left(31 - tail.size()) + tail;
    }
    used.insert(name.toLower());
    return name;
}

} // namespace

// Qt's file dialogs expect ";;" between file types.
QString exportFilter() { return QStringList{kPdfFilter, kXlsxFilter, kCsvFilter}.join(QStringLiteral(";;")); }

ExportFormat exportFormatOfFilter(const QString& filter) {
    if (filter.contains(QStringLiteral("*.xlsx")))
        return ExportFormat::Xlsx;
    if (filter.contains(QStringLiteral("*.csv")))
        return ExportFormat::Csv;
    return ExportFormat::Pdf;
}

std::optional<ExportFormat> exportFormatOfSuffix(const QString& fileName) {
    // Only the part after the last dot counts, in any case: "list.2021.XLSX" gives Xlsx. A name
    // without a suffix falls through to nullopt, leaving the choice to the caller.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return ExportFormat::Pdf;
    if (suffix == QLatin1String("xlsx"))
        return ExportFormat::Xlsx;
    if (suffix == QLatin1String("csv"))
        return ExportFormat::Csv;
    return std::nullopt;
}

QString exportSuffix(ExportFormat format) {
    switch (format) {
    case ExportFormat::Xlsx:
        return QStringLiteral(".xlsx");
    case ExportFormat::Csv:
        return QStringLiteral(".csv");
    case ExportFormat::Pdf:
        break;
    }
    return QStringLiteral(".pdf");
}

SheetValue sheetValueOf(const QString& text) {
    SheetValue v;
    // Codes keep their leading zeros and long digit strings (identity numbers) their digits: text.
    // Grouped thousands are groups of exactly three after a first of one to three digits, so a
    // list of numbers ("1,2") stays text.
    static const QString whole =
        QStringLiteral("(0|[1-9][0-9]*|[1-9][0-9]{0,2}(?:,[0-9]{3})+)(?:\\.([0-9]+))?");
    // Groups 1 to 3 are the sign, whole part and decimals of the plain form; 4 and 5 are the whole
    // part and decimals of the bracketed one. Adding a capturing group to the pattern shifts the
    // numbers read below.
    static const QRegularExpression number(QStringLiteral("^(?:(-)?%1|\\(%1\\))$").arg(whole));
    if (const auto m = number.match(text); m.hasMatch()) {
        const bool bracketed = m.capturedLength(4) > 0;
        const QString digits = (bracketed ? m.captured(4) : m.captured(2)).remove(QLatin1Char(','));
        const QString decimals = bracketed ? m.captured(5) : m.captured(3);
        // A double keeps 15 significant decimal digits reliably; beyond that the last ones could
        // change, so an 18-digit identity number is returned as text although it matches the
        // pattern.
        if (digits.size() + decimals.size() > 15)
            return v;
        v.kind = SheetValue::Number;
        // "(1,234.50)" gives plain "-1234.50", number -1234.5 and format "0.00", so the trailing
        // zero survives in the workbook too.
        v.plain = (bracketed || m.capturedLength(1) ? QStringLiteral("-") : QString()) + digits +
                  (decimals.isEmpty() ? QString() : QLatin1Char('.') + decimals);
        v.number = v.plain.toDouble();
        v.numFormat = decimals.isEmpty() ? QStringLiteral("0")
                                         : QStringLiteral("0.") + QString(decimals.size(), QLatin1Char('0'));
        return v;
    }
    struct Form {
        const char* qt;
        const char* sheet;
        int length;
    };
    // The screens write dates both ways: 2021-09-13 and 2021/09/13.
    static const Form forms[] = {{"yyyy-MM-dd", "yyyy-mm-dd", 10},
                                 {"yyyy-MM-dd HH:mm", "yyyy-mm-dd hh:mm", 16},
                                 {"yyyy-MM-dd HH:mm:ss", "yyyy-mm-dd hh:mm:ss", 19},
                                 {"yyyy/MM/dd", "yyyy/mm/dd", 10},
                                 {"yyyy/MM/dd HH:mm", "yyyy/mm/dd hh:mm", 16},
                                 {"yyyy/MM/dd HH:mm:ss", "yyyy/mm/dd hh:mm:ss", 19}};
    // Length and the separator at position 4 single out at most one form, hence the break after
    // trying it. The length test must come first: it keeps at(4) inside the text.
    for (const Form& f : forms) {
        if (text.size() != f.length || text.at(4) != QLatin1Char(f.qt[4]))
            continue;
        // Date and time parsed apart, as wall clock: a local daylight-saving gap refuses no time.
        const QString form = QString::fromLatin1(f.qt);
        const QDateTime dt = wallClock(QDate::fromString(text.left(10), form.left(10)),
                                       f.length > 10 ? QTime::fromString(text.mid(11), form.mid(11)) : QTime(0, 0));
        // Converting back must reproduce the text exactly, otherwise it stays text. Years before
        // 1900 stay text as well, since the spreadsheet's date count starts there.
        if (dt.isValid() && dt.date().year() >= 1900 && dt.toString(QString::fromLatin1(f.qt)) == text) {
            v.kind = SheetValue::DateTime;
            v.dateTime = dt;
            v.numFormat = QString::fromLatin1(f.sheet);
        }
        break;
    }
    return v;
}

int exportCsv(const PrintDocument& job, const QString& path) {
    QString out;
    bool first = true;
    for (const PrintDocument::Task& task : job.tasks()) {
        // The previous task's last line already ended with a line break, so one more makes the
        // blank line.
        if (!first)
            out += QStringLiteral("\r\n");
        first = false;
        auto line = [&out](const QStringList& cells) {
            QStringList fields;
            for (const QString& c : cells)
                fields << csvField(c);
            out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        };
        line(task.headings);
        for (const QStringList& row : task.rows)
            line(row);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return PrintCode::ExportFailed;
    // The write results need no check here: QSaveFile remembers a failed write, and commit() then
    // returns false and leaves the old file in place.
    file.write("\xEF\xBB\xBF");
    file.write(out.toUtf8());
    return file.commit() ? PrintCode::Ok : PrintCode::ExportFailed;
}

int exportXlsx(const PrintDocument& job, const QString& path) {
    // The library writes its own file: it goes to a temporary name and replaces the target only
    // when whole, so a failed export leaves what was there.
    const QString temporary = path + QStringLiteral(".part");
    lxw_workbook* book = workbook_new(QFile::encodeName(temporary).constData());
    if (!book)
        return PrintCode::ExportFailed;
    lxw_format* heading = workbook_add_format(book);
    format_set_bold(heading);
    // One format per number format, shared by all sheets; the workbook owns them and frees them on
    // close.
    QHash<QString, lxw_format*> formats;
    auto formatFor = [&](const QString& numFormat) {
        lxw_format*& f = formats[numFormat];
        if (!f) {
            f = workbook_add_format(book);
            format_set_num_format(f, numFormat.toUtf8().constData());
        }
        return f;
    };

    bool ok = true;
    QSet<QString> used;
    int index = 0;
    for (const PrintDocument::Task& task : job.tasks()) {
        const QByteArray name = sheetName(task.title, index++, used).toUtf8();
        lxw_worksheet* sheet = workbook_add_worksheet(book, name.constData());
        // Even after this failure the code must reach workbook_close, which releases the workbook.
        if (!sheet) {
            ok = false;
            break;
        }
        std::vector<int> widths(size_t(task.headings.size()), 0);
        // A row may have more cells than there are headings, so the widths grow on demand.
        auto widen = [&widths](int c, int w) {
            if (size_t(c) >= widths.size())
                widths.resize(size_t(c) + 1, 0);
            widths[size_t(c)] = std::max(widths[size_t(c)], w);
        };
        for (int c = 0; c < task.headings.size(); ++c) {
            ok &= worksheet_write_string(sheet, 0, lxw_col_t(c), task.headings[c].toUtf8().constData(), heading) ==
                  LXW_NO_ERROR;
            widen(c, textWidth(task.headings[c]));
        }
        lxw_row_t r = 1;
        for (const QStringList& row : task.rows) {
            for (int c = 0; c < row.size(); ++c) {
                const QString& text = row[c];
                widen(c, textWidth(text));
                // Empty cells are not written at all, so they stay truly blank in the sheet.
                if (text.isEmpty())
                    continue;
                const SheetValue v = sheetValueOf(text);
                lxw_error e = LXW_NO_ERROR;
                if (v.kind == SheetValue::Number) {
                    e = worksheet_write_number(sheet, r, lxw_col_t(c), v.number, formatFor(v.numFormat));
                } else if (v.kind == SheetValue::DateTime) {
                    lxw_datetime dt{v.dateTime.date().year(), v.dateTime.date().month(), v.dateTime.date().day(),
                                    v.dateTime.time().hour(), v.dateTime.time().minute(),
                                    double(v.dateTime.time().second())};
                    e = worksheet_write_datetime(sheet, r, lxw_col_t(c), &dt, formatFor(v.numFormat));
                } else {
                    e = worksheet_write_string(sheet, r, lxw_col_t(c), text.toUtf8().constData(), nullptr);
                }
                // A single refused cell, such as a text over Excel's 32,767 characters, fails the
                // whole export, though the remaining cells are still attempted.
                ok &= e == LXW_NO_ERROR;
            }
            ++r;
        }
        for (size_t c = 0; c < widths.size(); ++c)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(60, widths[c] + 2), nullptr);
        // Keeps the heading row in view while the rows scroll.
        worksheet_freeze_panes(sheet, 1, 0);
    }
    // Closing is what writes the file, so it has to come before the rename, and its result counts
    // like that of any cell.
    ok &= workbook_close(book) == LXW_NO_ERROR;
    // rename(2) replaces the old file in one step: a failure leaves it as it was.
    if (ok)
        ok = std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) {
        QFile::remove(temporary);
        return PrintCode::ExportFailed;
    }
    return PrintCode::Ok;
}

} // namespace korva::platform
