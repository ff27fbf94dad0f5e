#pragma once
#include <QMetaObject>
#include <QString>
#include <functional>
#include <vector>

namespace korva::platform {
class IGrid;
class IPrintControl;
} // namespace korva::platform

namespace korva::host {

class PagedQuery;

// Print action of PrintGrid: 0 preview, 1 print, 2 export; any other value starts nothing.
enum PrintAction : short { PrintPreview = 0, PrintPrint = 1, PrintExport = 2 };

// One header or footer item of a print job.
struct PrintItem {
    QString name;
    QString text;
};

// The two documents of a job and the width list written into its template.
struct PrintDocuments {
    QString data;
    QString format;
    QString widthList;
    int keyColumns = 0; // printed columns the grid keeps fixed: repeated on pages across
};

// Where kinds 5 and 10 read their tab at print time: set by a daily result workbench for its own
// print job (its current tab, 0 to 4) and by the daily report (the selected tab's index, 1 to 6)
// while it is open.
struct PrintTabHooks {
    std::function<int()> dayResultTab;
    std::function<int()> dayReportTabIndex;
};
PrintTabHooks& printTabHooks();

// Table header, table footer items and page footer text from the login.
void BuildPrintHeader(std::vector<PrintItem>& header, std::vector<PrintItem>& footer, QString& pageFooter);
// Both documents of a grid, printing its rows from firstBodyRow on.
PrintDocuments BuildPrintData(const platform::IGrid& grid, int firstBodyRow, const QString& pageHeader,
                              const QString& title, const std::vector<PrintItem>& header,
                              const std::vector<PrintItem>& footer, const QString& pageFooter);
// First grid row printed as data for a list kind (0 to 11).
int FirstBodyRow(int kind);
// Template name of the list printed (file name without ".xml"); the screens save their settings
// under the same name. Kind 11 picks the list number by the grid's name.
QString PrintTemplateName(int kind, const platform::IGrid& grid);
// List number of a daily business grid (kind 11), 0 for another grid.
int UsualDealListNumber(const QString& gridName);

// Template files: the user's copy in the account's data folder, the shipped default in the
// install folder (":/print" unless set); reading prefers the user's copy.
QString UserTemplatePath(const QString& templateName);
QString ShippedTemplatePath(const QString& templateName);
void setShippedTemplateFolder(const QString& folder); // empty: the shipped resources

// Previews (0), prints (1) or exports (2) a grid; reports to the user itself. rowsNote, when
// given, is the top line of every sheet (PageRowsNote of a paged list).
void PrintGrid(short action, const platform::IGrid& grid, platform::IPrintControl& prn, int kind,
               const QString& title, const QString& rowsNote = QString());
// 输出 of a paged list: the rows of every page, in the list's order and columns, each page read
// and laid out by the list's own showPage(page); the page shown before is shown again afterwards,
// its rows painted as they were. Print and preview print the page shown (PrintGrid).
void ExportWholeList(platform::IGrid& grid, PagedQuery& pages, const std::function<void(int page)>& showPage,
                     platform::IPrintControl& prn, int kind, const QString& title);
// Preview and print of a paged list print the page shown, saying on it which rows of how many it
// holds (PageRowsNote); export writes every page (ExportWholeList). Every paged list prints
// through here.
void PrintPagedList(short action, platform::IGrid& grid, PagedQuery& pages,
                    const std::function<void(int page)>& showPage, platform::IPrintControl& prn, int kind,
                    const QString& title);
// "第31-32行，共32行" for the page shown of a list of several pages; empty when one page holds
// every row, so a list seen whole prints as it did.
QString PageRowsNote(const PagedQuery& pages);
QString PageRowsNote(int recordCount, int pageSize, int page);
// One job; false with the text to show in errorText (empty: nothing to show).
bool PrintGridWithTemplate(platform::IPrintControl& prn, const platform::IGrid& grid, int kind,
                           const QString& title, short action, QString& errorText);
// A print or export that runs longer than this shows the wait note with its progress (tests: 0).
void setPrintWaitDelay(int ms);
// Text of a print-control result code; empty for a code not in the table.
QString GetPrintErrorText(int code);
// Asks, then keeps a changed format as the template of that name.
void SavePrintSettings(const QString& first, const QString& second, const QString& templateName);
// What a screen does with its control's SettingsChanged: SavePrintSettings under the template
// name of the list it shows at that moment.
QMetaObject::Connection ConnectPrintSettings(platform::IPrintControl& prn,
                                             std::function<QString()> templateName);

} // namespace korva::host
