#pragma once
#include "platform/services/XmlElement.h"
#include <QPageLayout>
#include <QPaintDevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace korva::platform {

// A print job read from a data document and a format document, laid out and painted page by
// page on any paged device (printer, PDF writer). Positions and sizes in the format are tenths
// of a millimetre from the top left corner inside the margins; font sizes are points.
// A table wider than a portrait page turns the page to landscape. One still too wide is drawn
// smaller down to type of MinTypePoints, and beyond that continues on further pages across,
// each repeating the heading and the key columns (the format's 重复列数, else leading person
// code and name columns); nothing is ever cut.
class PrintDocument {
public:
    // Reads both documents; a print-control result code, 0 when the job can be printed.
    int read(const XmlElement& data, const XmlElement& format);

    QPageLayout pageLayout() const { return m_layout; }
    int copies() const { return m_copies; }
    QString printerName() const { return m_printer; }
    QString title() const;

    // Number of pages on the device, or a negative result code.
    int pageCount(const QPagedPaintDevice& device) const;
    // Paints every page; a result code. progress, when given, hears of each page painted
    // (pages done, pages in all), first with none done.
    using Progress = std::function<void(int done, int total)>;
    int paint(QPagedPaintDevice& device, const Progress& progress = {}) const;

    // The format's settings half (打印设置, 纸张设置) rewritten for a page layout and copy count.
    static void applySettings(XmlElement& format, const QPageLayout& layout, int copies);
    // Splits a format into the two texts of the settings-changed event: the settings, then the body.
    static std::pair<QString, QString> splitFormat(const XmlElement& format);

    // A family that has the Chinese characters: the requested one when it has them.
    static QString cjkFamily(const QString& requested);

    struct Font {
        QString family;
        double size = 10;
        bool bold = false;
        bool underline = false;
    };
    struct Box {
        QString align;
        double x = 0, y = 0, w = 0, h = 100;
        bool hasY = true;
        bool pageRight = false;
        Font font;
    };
    struct CellStyle {
        QStringList align;
        int border = 0;
        double borderWidth = 2;
        double rowHeight = 0;
        Font font;
    };
    struct Field {
        QString name, text;
    };
    struct Task {
        QString pageHeader, title, pageFooter;
        std::vector<Field> header, footer;
        QStringList headings;
        std::vector<QStringList> rows;
    };
    struct Page {
        int task = 0;
        int firstRow = 0;
        int rowCount = 0;
        bool table = true;         // heading row and rows
        bool footerFields = false; // the table footer items after the rows
        int slice = 0;             // the columns of this page across (TableLayout::slices)
    };
    static constexpr double MinTypePoints = 7;

    // The tasks as read: headings and rows in the data's column order (exports to other formats).
    const std::vector<Task>& tasks() const { return m_tasks; }

private:
    struct Metrics;
    struct TableLayout {
        std::vector<double> widths; // device pixels at full size
        double scale = 1;
        std::vector<std::vector<int>> slices; // the columns of each page across
    };
    // The pages, and the table layout of each task (measured once for all its pages).
    int paginate(const QPagedPaintDevice& device, std::vector<Page>* pages,
                 std::vector<TableLayout>* layouts = nullptr) const;
    // Column widths in device pixels and the scale that fits them into room.
    std::vector<double> columnWidths(const Task& task, const QPaintDevice* device, double k, double room,
                                     double* scale) const;
    TableLayout tableLayout(const Task& task, const QPaintDevice* device, double k, double room) const;
    int keyColumns(const Task& task) const;
    double pageFooterTop(double k, double pageHeight) const;
    void paintPage(QPainter& p, const Metrics& m, const Page& page, const TableLayout& table, int number,
                   int total) const;

    std::vector<Task> m_tasks;
    QPageLayout m_layout;
    int m_copies = 1;
    QString m_printer;
    Box m_pageHeader, m_title, m_pageFooter;
    Font m_headerFont, m_footerFont;
    std::vector<Box> m_headerFields, m_footerFields;
    double m_bodyX = 0, m_bodyY = 250;
    int m_fixedRows = 0;
    int m_keyCols = -1; // 重复列数; -1 when the format does not say
    QStringList m_widths;
    CellStyle m_head, m_row;
};

} // namespace korva::platform
