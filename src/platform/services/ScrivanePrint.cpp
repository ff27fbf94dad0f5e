/*
 * Turns a pair of XML texts, data and format, into a job that can be previewed, printed or
 * exported. LoadPrintJob has to succeed first: until m_loaded is set, the other entry points
 * return NotInitialised, and afterwards they work from the same m_job. Preview and printing
 * compare the printer's page set-up before and after the user's turn and feed a change back into
 * m_format and m_job. Results are PrintCode numbers, with Ok for success.
 */
#include "platform/services/ScrivanePrint.h"
#include "platform/services/MessageBox.h"
#include "platform/services/TableExport.h"
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

namespace korva::platform {

namespace {
bool readText(const QString& path, QString* text) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *text = QString::fromUtf8(f.readAll());
    return true;
}
} // namespace

int ScrivanePrint::LoadPrintJob(const QString& data, bool dataIsFile, const QString& format,
                                bool formatIsFile, short) {
    // Cleared first, so after a failed load the former job cannot be printed in place of the new
    // one.
    m_loaded = false;
    QString dataText = data;
    if (dataIsFile && !readText(data, &dataText))
        return 1104; // "读取数据文件时发生错误"
    if (dataText.trimmed().isEmpty())
        return PrintCode::DataEmpty;
    // The same broken XML gives a different code depending on whether it came from a file or was
    // passed as text.
    auto dataDoc = XmlElement::parse(dataText);
    if (!dataDoc)
        return dataIsFile ? 1104 : PrintCode::ReadDataText;

    QString formatText = format;
    if (formatIsFile && !readText(format, &formatText))
        return PrintCode::ReadFormatFile;
    if (formatText.trimmed().isEmpty())
        return PrintCode::FormatEmpty;
    auto formatDoc = XmlElement::parse(formatText);
    if (!formatDoc)
        return formatIsFile ? PrintCode::ReadFormatFile : PrintCode::ReadFormatText;

    // Read into a local job, so m_job and both trees are replaced together and only after a full
    // success.
    PrintDocument job;
    if (const int code = job.read(*dataDoc, *formatDoc); code != PrintCode::Ok)
        return code;
    m_job = std::move(job);
    // Both trees are kept because reportChangedSettings builds the job again from them.
    m_data = std::move(*dataDoc);
    m_format = std::move(*formatDoc);
    m_loaded = true;
    return PrintCode::Ok;
}

void ScrivanePrint::preparePrinter(QPrinter& printer) const {
    // A printer that the job names but this machine lacks is passed over, which leaves the one
    // QPrinter chose itself.
    if (!m_job.printerName().isEmpty() && QPrinterInfo::availablePrinterNames().contains(m_job.printerName()))
        printer.setPrinterName(m_job.printerName());
    printer.setPageLayout(m_job.pageLayout());
    printer.setCopyCount(m_job.copies());
    printer.setDocName(m_job.title());
}

void ScrivanePrint::reportChangedSettings(const QPrinter& printer, const QPageLayout& before,
                                          int copiesBefore) {
    // The old and the new set-up are written into two copies of the format and compared there, so
    // a difference that the format does not record is no change.
    XmlElement was = m_format, now = m_format;
    PrintDocument::applySettings(was, before, copiesBefore);
    PrintDocument::applySettings(now, printer.pageLayout(), printer.copyCount());
    const auto [first, second] = PrintDocument::splitFormat(now);
    // Only the first part decides; a difference in the second part alone raises no signal.
    if (PrintDocument::splitFormat(was).first == first)
        return;
    // Later jobs of this control print with what the user chose.
    m_format = now;
    m_job.read(m_data, m_format);
    emit SettingsChanged(first, second);
}

int ScrivanePrint::ShowPreview() {
    if (!m_loaded)
        return PrintCode::NotInitialised;
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer);
    // pageCount reports an error as a negative number, and the sign is turned to give the caller
    // the code: -5 is returned as 5.
    if (const int pages = m_job.pageCount(printer); pages < 0)
        return -pages;
    // Taken after preparePrinter, so the job's own settings do not count as a change by the user.
    const QPageLayout before = printer.pageLayout();
    const int copiesBefore = printer.copyCount();
    QPrintPreviewDialog dialog(&printer);
    dialog.setWindowTitle(QStringLiteral("打印预览"));
    // The preview asks for a new painting when its set-up changes, so the job is painted each time
    // and not just once.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [this](QPrinter* p) { m_job.paint(*p); });
    DialogService::exec(dialog);
    reportChangedSettings(printer, before, copiesBefore);
    return PrintCode::Ok;
}

int ScrivanePrint::PrintJob(bool askUser) {
    if (!m_loaded)
        return PrintCode::NotInitialised;
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        return PrintCode::NoPrinter;
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer);
    const QPageLayout before = printer.pageLayout();
    const int copiesBefore = printer.copyCount();
    if (askUser) {
        QPrintDialog dialog(&printer);
        // Leaving here skips reportChangedSettings, so what was altered in a cancelled dialog is
        // dropped.
        if (DialogService::exec(dialog) != QDialog::Accepted)
            return PrintCode::Cancelled;
    }
    // The text shows done + 1, capped at the total: of 3 pages, done 0 reads page 1 and done 3
    // stays at page 3. A total of 0 reports 1.0 instead of dividing by zero.
    const int code = m_job.paint(printer, [this](int done, int total) {
        reportProgress(QStringLiteral("打印第 %1 页，共 %2 页").arg(std::min(done + 1, total)).arg(total),
                       total > 0 ? double(done) / total : 1.0);
    });
    // Runs whatever paint returned, so the chosen set-up is kept even when printing failed.
    reportChangedSettings(printer, before, copiesBefore);
    return code;
}

// Uses only fileName of its parameters; an empty one opens the save dialog.
int ScrivanePrint::ExportJob(int, const QString&, const QString&, const QString& fileName, const QString&) {
    if (!m_loaded)
        return PrintCode::NotInitialised;
    QString target = fileName;
    // A name with a known suffix says the format; otherwise the save dialog's file type does.
    ExportFormat format = ExportFormat::Pdf;
    if (target.isEmpty()) {
        const QString suggested = m_job.title().isEmpty() ? QStringLiteral("输出") : m_job.title();
        QString chosen;
        target = FileDialogService::getSaveFileName(nullptr, QStringLiteral("输出"), suggested, exportFilter(),
                                                    &chosen);
        if (target.isEmpty())
            return PrintCode::Cancelled;
        format = exportFormatOfFilter(chosen);
    }
    // A known suffix wins even over the file type picked in the dialog. Without one the format's
    // own suffix is added, which is the PDF suffix when the caller passed the name.
    if (const auto named = exportFormatOfSuffix(target))
        format = *named;
    else
        target += exportSuffix(format);

    // The table formats are written straight from the job, while PDF falls out of the switch and
    // is painted page by page as in printing.
    switch (format) {
    case ExportFormat::Xlsx:
        return exportXlsx(m_job, target);
    case ExportFormat::Csv:
        return exportCsv(m_job, target);
    case ExportFormat::Pdf:
        break;
    }
    QPdfWriter writer(target);
    writer.setResolution(300);
    writer.setPageLayout(m_job.pageLayout());
    writer.setTitle(m_job.title());
    writer.setCreator(QStringLiteral("KORVA"));
    return m_job.paint(writer, [this](int done, int total) {
        reportProgress(QStringLiteral("输出第 %1 页，共 %2 页").arg(std::min(done + 1, total)).arg(total),
                       total > 0 ? double(done) / total : 1.0);
    });
}

} // namespace korva::platform
