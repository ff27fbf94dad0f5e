#pragma once
#include "host/ListFormFrame.h"
#include "host/PeriodSelector.h"
#include "host/PersonPresets.h"
#include <QMetaObject>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace korva::platform {
class Connection;
class IPrintControl;
} // namespace korva::platform

namespace korva::host {
class PagedGrid;
class PersonPanel;
} // namespace korva::host

namespace korva::reports {

// A toolbar button of the reports (Print, Preview, Output, First, Previous, Next, Last, Column,
// Help) with its caption, tool tip and portal tag; "BtnSep..." keys give separators.
korva::host::ButtonDef ReportButton(const QString& key);

// What a report window differs in from the others.
struct ReportSetup {
    QString caption; // window caption and title band
    std::vector<korva::host::ButtonDef> buttons;
    QString right; // the menu right, given back when the window goes
    const korva::host::PersonPreset* persons = nullptr;
    korva::host::PeriodSelectorOptions period;
    QString pageKey;   // the operator's page size is kept under it
    QString columnKey; // the column set the Column command edits
    int printKind = 0;
    QString pageError; // a page that cannot be read
    int helpContextId = 0;
};

// The frame of the report windows: the person panel on the left; on the right the period
// scale with its Show button over the report area and the paging bar; the toolbar Print,
// Preview, Output, First, Previous, Next, Last, Column and Help. A report gives its grid of
// the moment (currentGrid), its print title, what Show does and what Column lays out again;
// the frame pages, prints and keeps the page size.
class ReportFrame : public korva::host::ListFormFrame {
    Q_OBJECT
public:
    ReportFrame(korva::platform::Connection& conn, QWidget* parent = nullptr);
    ~ReportFrame() override;

    korva::host::PersonPanel* personPanel() const { return m_persons; }
    korva::host::PeriodSelector* periodSelector() const { return m_period; }
    QPushButton* CmdShow = nullptr;
    QGroupBox* FraScale = nullptr;
    QWidget* FraMonthStat = nullptr; // report area and paging bar
    QWidget* PicPage = nullptr;
    QLabel* lblTotalRecords = nullptr;
    QLabel* LabPageTotal = nullptr;
    QLineEdit* EdtRecord = nullptr;
    QLineEdit* edtCurPage = nullptr;
    QPushButton* CmdPage = nullptr;

    korva::platform::IPrintControl* PrnControl() const { return m_prn; }
    // Replaces the print control (tests hand in a scripted one); the window owns it.
    void setPrnControl(korva::platform::IPrintControl* prn);

    // The page box's Submit: page size and page wanted; a text that is no number says so and
    // changes nothing.
    void submitPageBox();
    // The paging bar and the four page buttons for the grid shown.
    void refreshPageControls();

protected:
    // Lays out the frame; the report's own load follows.
    void LoadReport(const ReportSetup& setup);
    const ReportSetup& setup() const { return m_setup; }
    korva::platform::Connection& connection() const { return m_conn; }
    // Where the report puts its grid (or tabs of grids).
    QVBoxLayout* reportArea() const { return m_area; }

    virtual korva::host::PagedGrid* currentGrid() = 0;
    // Where the page size of the grid shown is kept (a report of several tabs keeps one per tab).
    virtual QString currentPageKey() const { return m_setup.pageKey; }
    virtual QString printTitle() const = 0;
    // Show, and a choice made in the person panel.
    virtual void showReport() = 0;
    // The Column command after the dialog closed.
    virtual void afterColumnSet() = 0;
    virtual void onActivated() {}

    void HookKeyDown(int& keyCode, int shift) override;
    void changeEvent(QEvent* e) override;

private:
    void printCurrent(short action);
    void pageCommand(const QString& key);
    void columnCommand();

    korva::platform::Connection& m_conn;
    ReportSetup m_setup;
    korva::host::PersonPanel* m_persons = nullptr;
    korva::host::PeriodSelector* m_period = nullptr;
    QVBoxLayout* m_area = nullptr;
    korva::platform::IPrintControl* m_prn = nullptr;
    QMetaObject::Connection m_prnSettings;
};

} // namespace korva::reports
