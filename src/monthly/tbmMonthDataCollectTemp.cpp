/*
 * Aggregates month results over a freely chosen span of dates and lists them without writing them
 * to the regular month table. ShowModal builds the form and hands it the person table, year and
 * period, which the aggregation request and the list query both read, so they must be set before
 * Count is pressed. Count runs CollectCustomSpan, which checks the span, makes a fresh copy table,
 * has the aggregation fill it and then calls ShowSelectedMonthData. m_target holds that copy's
 * name between the run, the display and the destructor, which drops the table.
 */
#include "monthly/tbmMonthDataCollectTemp.h"
#include "monthly/tbmMonthCollectSet.h"
#include "platform/services/Edition.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PagedGrid.h"
#include "host/PeriodSelector.h"
#include "host/tbmPrint.h"
#include "monthly/MonthCollectRun.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ScrivanePrint.h"
#include <QCloseEvent>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using korva::host::ButtonDef;
using korva::host::ShowInfo;

namespace korva::monthly {

namespace {

const QString kMonthDataCollectTempTitle = QStringLiteral("按自定义时间段进行月结果汇总");
const QString kPrintTitle = QStringLiteral("自定义期间汇总");
// Serves both as the key of the column set and as the alias under which the copy table is queried,
// so the two uses must stay the same text.
const QString kMonthDataCollectTempMonthTable = QStringLiteral("hr_tm_monthresult");

// Has to stay below the title constant: objects of one source file are initialized in order, and
// the registrar reads the title while it is constructed.
const host::FormRegistrar registrarMonthDataCollectTemp(QStringLiteral("tbmMonthDataCollectTemp"), kMonthDataCollectTempTitle,
                                    [] { return new tbmMonthDataCollectTemp; });

ButtonDef button(const char* key, const char* caption, const char* tip, int icon) {
    ButtonDef d;
    d.key = QString::fromLatin1(key);
    d.caption = QString::fromUtf8(caption);
    d.toolTip = QString::fromUtf8(tip);
    d.icon = icon;
    return d;
}

// Flags read "已审核"/"未审核" (approval) or "是"/"否"; empty numbers read 0; an empty value
// shows the item's default.
QString cellText(const host::clsItemContent& item, const QVariant& value) {
    // Null and blank values both become "" here, so the branches below need a single test for
    // empty.
    const QString v = value.isNull() ? QString() : value.toString().trimmed();
    QString text;
    if (item.intType == 6) {
        const bool on = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        // An empty approval flag reads as not approved, while any other empty flag stays blank.
        // "1" and "TRUE" count as on, "0" as off.
        if (item.strCode.trimmed().compare(QLatin1String("bcheck"), Qt::CaseInsensitive) == 0)
            text = on ? QStringLiteral("已审核") : QStringLiteral("未审核");
        else
            text = v.isEmpty() ? QString() : on ? QStringLiteral("是") : QStringLiteral("否");
    } else if ((item.intType == 3 || item.intType == 4) && v.isEmpty()) {
        // Passing 0 instead of the empty value gives the zero the item's own number format.
        text = host::PagedGrid::defaultText(item, 0);
    } else {
        text = host::PagedGrid::defaultText(item, value);
    }
    // The item's default wins over the text worked out above: an empty number with default "8"
    // shows 8, not 0. Flags are exempt, so an unset flag never takes on a default.
    if (v.isEmpty() && !item.varDefault.toString().trimmed().isEmpty() && item.intType != 6)
        return item.varDefault.toString().trimmed();
    return text;
}

} // namespace

tbmMonthDataCollectTemp::tbmMonthDataCollectTemp(QWidget* parent) : host::ListFormFrame(parent) {
    setObjectName(QStringLiteral("tbmMonthDataCollectTemp"));

    Pic = new QFrame(FraContainer());
    Pic->setObjectName(QStringLiteral("Pic"));
    Pic->setAutoFillBackground(true);
    QPalette white = Pic->palette();
    white.setColor(QPalette::Window, Qt::white);
    Pic->setPalette(white);
    Label1 = new QLabel(QStringLiteral("按指定时间段进行汇总"), Pic);
    Label1->setObjectName(QStringLiteral("Label1"));
    host::PeriodSelectorOptions span;
    span.customSpan = true;
    Scale = new host::PeriodSelector(span, Pic);
    Scale->setObjectName(QStringLiteral("Scale"));
    auto* strip = new QHBoxLayout(Pic);
    strip->setContentsMargins(4, 2, 4, 2);
    strip->addWidget(Label1);
    strip->addWidget(Scale);
    strip->addStretch();

    sgrdData = new platform::DravikGrid(FraContainer());
    sgrdData->setObjectName(QStringLiteral("sgrdData"));
    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(Pic);
    right->addWidget(sgrdData, 1);
    // A widget refuses a second layout, so an existing one is extended; the cast relies on it
    // being a box layout.
    if (FraContainer()->layout())
        static_cast<QBoxLayout*>(FraContainer()->layout())->addLayout(right, 1);
    else
        FraContainer()->setLayout(right);

    setPrnControl(new platform::ScrivanePrint(this));

    host::FrameSetup s;
    s.caption = kMonthDataCollectTempTitle;
    s.buttons = {ButtonDef::standard(QStringLiteral("Print")),
                 ButtonDef::standard(QStringLiteral("Preview")),
                 button("Output", "输出", "输出", 104),
                 ButtonDef::separatorKey(QStringLiteral("BtnSep1")),
                 button("Count", "汇总", "汇总", 144),
                 ButtonDef::separatorKey(QStringLiteral("BtnSep2")),
                 ButtonDef::standard(QStringLiteral("Help")),
                 ButtonDef::standard(QStringLiteral("Exit"))};
    s.helpContextId = 40000301;
    // The persons arrive through strTable, so the left pane gets no width and is hidden after
    // LoadFrame.
    s.panes.leftWidth = 0;
    s.panes.leftMin = 0;
    s.panes.minWidth = 5500;
    s.panes.minHeight = 3645;
    LoadFrame(s);
    FraLeft()->hide();

    commands()
        .add(QStringLiteral("Print"), [this] { print(host::PrintPrint); })
        .add(QStringLiteral("Preview"), [this] { print(host::PrintPreview); })
        .add(QStringLiteral("Output"), [this] { print(host::PrintExport); })
        .add(QStringLiteral("Count"), [this] { CollectCustomSpan(); })
        .add(QStringLiteral("Help"), [this] { host::ShowHelpTopic(this, host::state().helpFile, HelpContextID()); });

    Scale->load();
    // Without a connection m_grid stays null; the form still opens, and ShowSelectedMonthData then
    // returns at once.
    if (platform::Connection* conn = host::openSessionConnection())
        m_grid = std::make_unique<host::PagedGrid>(*conn, *sgrdData, QStringLiteral("tbmMonthDataCollectTemp"));
    if (m_grid) {
        m_grid->setFormatter(cellText);
        m_grid->setupColumns(kMonthDataCollectTempMonthTable);
        sgrdData->setRows(host::FirstDataRow + 1);
    }
    resize(host::twips(9270), host::twips(7065));
    host::SetFormHelpContext(this);
}

tbmMonthDataCollectTemp::~tbmMonthDataCollectTemp() {
    dropTarget();
}

void tbmMonthDataCollectTemp::ShowModal(QWidget* owner, const QString& personTable, const QString& year,
                                        const QString& period) {
    // The dialog lives on the stack and owns the form, so leaving this function destroys both and
    // drops the copy table. The person table must exist until then, since each Count reads it.
    QDialog dialog(owner);
    dialog.setWindowTitle(kMonthDataCollectTempTitle);
    auto* form = new tbmMonthDataCollectTemp(&dialog);
    form->strTable = personTable;
    form->strYear = year;
    form->strPeriod = period;
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    dialog.resize(form->size());
    platform::DialogService::exec(dialog);
}

void tbmMonthDataCollectTemp::setPrnControl(platform::IPrintControl* prn) {
    if (!prn || prn == m_prn)
        return;
    // Only a control owned by this form is deleted; one with another parent is left to that
    // parent. A control without a parent is adopted below, so a later replacement deletes it.
    if (m_prn && m_prn->parent() == this)
        delete m_prn;
    m_prn = prn;
    if (!prn->parent())
        prn->setParent(this);
    host::ConnectPrintSettings(*prn, [] { return QStringLiteral("tbmMonthCollectTemp"); });
}

void tbmMonthDataCollectTemp::print(short action) {
    if (m_prn)
        host::PrintGrid(action, *sgrdData, *m_prn, 7, kPrintTitle);
}

void tbmMonthDataCollectTemp::dropTarget() {
    platform::Connection* conn = host::openSessionConnection();
    // Without a connection the name is kept, so a later call can try again.
    if (m_target.isEmpty() || !conn)
        return;
    try {
        conn->exec(QStringLiteral("DROP TABLE %1").arg(m_target));
    } catch (const platform::DbError& e) {
        // The error is swallowed because the destructor comes through here, and an exception
        // leaving a destructor ends the program.
        qWarning().noquote() << "korva: custom-span table not dropped:" << e.message();
    }
    m_target.clear();
}

void tbmMonthDataCollectTemp::CollectCustomSpan() {
    // Whichever picker held the focus loses it once in these two steps, so its focus-out handling
    // has run before the dates are read.
    Scale->DTPEnd->setFocus();
    Scale->DTPFrom->setFocus();
    const QDate from = Scale->DTPFrom->Value(), end = Scale->DTPEnd->Value();
    if (!from.isValid() || !end.isValid())
        return;
    // Equal dates pass and give a span of one day.
    if (end < from) {
        ShowInfo(QStringLiteral("起始时间不能比截止时间晚！"));
        return;
    }
    // The limit applies to the difference between the dates: 1 January 2024 to 1 January 2025
    // gives 366 and passes, one day later gives 367 and is refused.
    if (from.daysTo(end) > 366) {
        ShowInfo(QStringLiteral("汇总时间不能超过366天！"));
        return;
    }
    platform::Connection* conn = host::openSessionConnection();
    if (!conn)
        return;
    // The classic edition asks for the records crossing this very span first.
    QString content;
    // Stopping here leaves the previous copy and its list intact, because dropTarget comes
    // afterwards. In other editions content stays empty.
    if (platform::isClassic() && !CrossPeriodStep(this, *conn, strTable, from, end, &content))
        return;
    // m_target can hold one name only, so the old copy must go before the new name overwrites it.
    dropTarget();
    QString error;
    m_target = MakeMonthResultCopy(*conn, &error);
    if (m_target.isEmpty()) {
        qWarning().noquote() << "korva: custom-span table not made:" << error;
        return;
    }
    MonthAggregationRequest request;
    request.from = from;
    request.to = end;
    request.year = strYear;
    request.period = strPeriod;
    request.personTable = strTable;
    request.target = m_target;
    request.contentTable = content;
    CollectMonthReuslt(this, *conn, request);
    // A failed run left the copy empty: the list shows that.
    ShowSelectedMonthData();
}

void tbmMonthDataCollectTemp::ShowSelectedMonthData() {
    if (!m_grid || !m_grid->setupColumns(kMonthDataCollectTempMonthTable))
        return;
    // Runs after each setupColumns, which lays the columns out again. The query below pins year
    // and month to one value, so those columns would repeat the same text in every row.
    for (int c = 1; c < sgrdData->Cols(); ++c) {
        const QString field = sgrdData->TextMatrix(host::DescField, c).trimmed().toLower();
        if (field == QLatin1String("cyear") || field == QLatin1String("cmonth") || field == QLatin1String("bcheck"))
            sgrdData->setColWidth(c, 0);
    }
    // Before the first Count there is no copy to read, so a single empty row is shown.
    if (m_target.isEmpty() || strTable.trimmed().isEmpty()) {
        sgrdData->setRows(host::FirstDataRow + 1);
        return;
    }
    // The column set names the month table; the copy stands in for it under that name.
    const QString from = m_grid->fromClause();
    host::PageQuery q;
    q.selectList = m_grid->selectList();
    // The leading table name is cut off and replaced by the copy plus alias: with copy T1,
    // "hr_tm_monthresult JOIN x" becomes "T1 hr_tm_monthresult JOIN x". This needs fromClause to
    // begin with exactly that name.
    q.fromClause = QStringLiteral("%1 %2%3").arg(m_target, kMonthDataCollectTempMonthTable, from.mid(kMonthDataCollectTempMonthTable.size()));
    // A table name cannot be bound as a parameter, so it goes into the text; year and period are
    // bound, in the order of the two question marks.
    q.where = QStringLiteral("%1.cYear = ? AND %1.cMonth = ? AND %1.cPsn_Num IN (SELECT cPsn_Num FROM %2)")
                  .arg(kMonthDataCollectTempMonthTable, strTable.trimmed());
    q.params = {strYear.trimmed(), strPeriod.trimmed()};
    q.orderList = m_grid->orderList();
    m_grid->pages().setPageSize(host::WholeListPageSize, host::WholeListPageSize); // every row, no page bar
    if (!m_grid->show(q))
        ShowInfo(QStringLiteral("显示月结果出现错误"));
    // Keeps one empty data row under the headings when the query fails or finds nothing.
    if (sgrdData->Rows() <= host::FirstDataRow)
        sgrdData->setRows(host::FirstDataRow + 1);
}

void tbmMonthDataCollectTemp::HookKeyDown(int& keyCode, int shift) {
    if (keyCode == platform::HostKey::F9 && shift == 0) {
        // F9 obeys the same state as the button, so a hidden or disabled Output passes the key on
        // to the base class. Setting keyCode to 0 marks it as used.
        if (TbrMain()->isButtonVisible(QStringLiteral("Output")) && TbrMain()->isButtonEnabled(QStringLiteral("Output"))) {
            DoToolbarCommand(QStringLiteral("Output"));
            keyCode = 0;
            return;
        }
    }
    host::ListFormFrame::HookKeyDown(keyCode, shift);
}

void tbmMonthDataCollectTemp::closeEvent(QCloseEvent* e) {
    host::ListFormFrame::closeEvent(e);
    // Shown inside the modal dialog: closing the form ends it.
    if (e->isAccepted())
        if (auto* dialog = qobject_cast<QDialog*>(parentWidget()))
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
}

} // namespace korva::monthly
