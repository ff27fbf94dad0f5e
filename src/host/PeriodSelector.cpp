/*
 * A widget in which the user picks a time scale, either a stored attendance period or two free
 * dates, and which hands it out as a first and last day. The options decide in the constructor
 * which controls exist, and the other methods test those pointers to know the layout. load must
 * run before the lists hold anything: it finds the login date's period, keeps it in m_current and
 * enters a mode, which fills or empties the combos. GetDateScale then reads the chosen period
 * afresh from the table, or takes the pickers' dates. scaleChanged tells the owner that the choice
 * may have changed.
 */
#include "PeriodSelector.h"
#include "LibraryState.h"
#include "Messages.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/WaitCursor.h"
#include "platform/services/Clock.h"
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>

using namespace korva::platform;

namespace korva::host {

namespace {
// Without a login the clock's today stands in, so a default period can still be looked for.
QDate loginDate() {
    return state().login ? state().login->LoginDate() : Clock::today();
}

void say(const QString& message, bool quiet) {
    if (!quiet && !message.isEmpty())
        ShowInfo(message);
}
} // namespace

PeriodSelector::PeriodSelector(const PeriodSelectorOptions& options, QWidget* parent)
    : QWidget(parent), m_options(options) {
    setObjectName(QStringLiteral("FraScale"));
    // A custom span overrides the other options: two date pickers alone, with neither combos nor
    // radio buttons.
    if (m_options.customSpan) {
        m_options.periods = false;
        m_options.dates = true;
        m_options.yearCombo = false;
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The radio buttons exist only when there are two scales to choose between. periodMode relies
    // on this and takes a missing OptPeriod to mean that periods are the only scale.
    const bool both = m_options.periods && m_options.dates;
    auto* group = new QButtonGroup(this);
    if (m_options.periods) {
        if (both) {
            OptPeriod = new QRadioButton(QStringLiteral("按期间"), this);
            OptPeriod->setObjectName(QStringLiteral("OptPeriod"));
            group->addButton(OptPeriod);
            row->addWidget(OptPeriod);
        }
        if (m_options.yearCombo) {
            CmbYear = new QComboBox(this);
            CmbYear->setObjectName(QStringLiteral("CmbYear"));
            row->addWidget(new QLabel(QStringLiteral("年度"), this));
            row->addWidget(CmbYear);
            row->addWidget(new QLabel(QStringLiteral("期间"), this));
        }
        CmbPeriod = new QComboBox(this);
        CmbPeriod->setObjectName(QStringLiteral("CmbPeriod"));
        row->addWidget(CmbPeriod);
    }
    if (m_options.dates) {
        if (both) {
            OptDate = new QRadioButton(QStringLiteral("按日期"), this);
            OptDate->setObjectName(QStringLiteral("OptDate"));
            group->addButton(OptDate);
            row->addWidget(OptDate);
        }
        DTPFrom = new DatePicker(this);
        DTPFrom->setObjectName(QStringLiteral("DTPFrom"));
        DTPEnd = new DatePicker(this);
        DTPEnd->setObjectName(QStringLiteral("DTPEnd"));
        DTPFrom->setValue(Clock::today());
        DTPEnd->setValue(Clock::today());
        row->addWidget(DTPFrom);
        row->addWidget(new QLabel(QStringLiteral("-"), this));
        row->addWidget(DTPEnd);
        connect(DTPFrom, &DatePicker::LostFocus, this, &PeriodSelector::scaleChanged);
        connect(DTPEnd, &DatePicker::LostFocus, this, &PeriodSelector::scaleChanged);
    }
    row->addStretch();
    // Bound to clicked, which setChecked does not emit, so the mode methods can check their own
    // button without being called again.
    if (OptPeriod)
        connect(OptPeriod, &QRadioButton::clicked, this, [this] { SetPeriodMode(); });
    if (OptDate)
        connect(OptDate, &QRadioButton::clicked, this, [this] { SetDateMode(); });
    // The inner block ends the wait cursor before scaleChanged reaches its listeners.
    // currentIndexChanged also fires when code changes the combo, which is why the fill methods
    // block its signals.
    if (CmbYear)
        connect(CmbYear, &QComboBox::currentIndexChanged, this, [this] {
            {
                const WaitCursor waiting; // the read may wait for another user's write
                fillPeriodNumbers(CmbYear->currentText());
            }
            emit scaleChanged();
        });
    if (CmbPeriod)
        connect(CmbPeriod, &QComboBox::currentIndexChanged, this, &PeriodSelector::scaleChanged);
}

// Made anew for each question; it holds just the connection, so nothing read earlier can go stale
// in it.
PeriodModel PeriodSelector::model() const {
    return PeriodModel(sessionConnection());
}

// Returns false when there is no connection or the period table could not be read. A login date
// that lies in no period is still a successful load.
bool PeriodSelector::load(bool quiet) {
    if (!openSessionConnection())
        return false;
    if (!m_options.periods && !m_options.customSpan) {
        SetDateMode(); // free dates alone: no period to choose
        return true;
    }
    const WaitCursor waiting; // the reads may wait for another user's write
    const PeriodModel::Choice choice = model().defaultChoice(loginDate());
    // Must be set before SetPeriodMode, because the fill methods select this period in the combos.
    m_current = choice.period;
    // The lists read the same table: a load that could not read it says so once, as the list
    // would, and reads nothing more (another user's write would be waited for again).
    const QString unread =
        choice.unread ? PeriodModel::unreadListText(CmbYear ? PeriodModel::List::Years : PeriodModel::List::Every,
                                                    choice.failureCode,
                                                    CmbYear ? m_options.yearsUnread : m_options.periodsUnread)
                      : QString();
    if (m_options.customSpan) {
        // The span starts as the login date's period; today when there is none.
        say(choice.unread ? unread : choice.message, quiet && !choice.unread);
        DTPFrom->setValue(m_current ? m_current->begin : Clock::today());
        DTPEnd->setValue(m_current ? m_current->end : Clock::today());
        return !choice.unread;
    }
    // Both fields hold just for the SetPeriodMode call, where fillPeriods looks at them. They are
    // reset afterwards so that a later click on the radio button reads the table again and shows
    // its messages.
    m_quiet = quiet;
    m_loadUnread = unread;
    SetPeriodMode();
    m_loadUnread.clear();
    m_quiet = false;
    // Only when the list has periods: the empty list has said so already.
    if (CmbPeriod->count() > 0 && !choice.unread)
        say(choice.message, quiet);
    return !choice.unread;
}

bool PeriodSelector::periodMode() const {
    if (!m_options.periods)
        return false;
    return !OptPeriod || OptPeriod->isChecked();
}

// Reads the lists again on each call, so a period added meanwhile appears. The combos are filled
// with their signals blocked, and the emit at the end announces the new scale.
void PeriodSelector::SetPeriodMode() {
    if (!m_options.periods)
        return;
    if (OptPeriod)
        OptPeriod->setChecked(true);
    CmbPeriod->setEnabled(true);
    if (CmbYear)
        CmbYear->setEnabled(true);
    fillPeriods();
    // The pickers go back to today and are locked, as the dates now come from the chosen period.
    if (DTPFrom) {
        DTPFrom->setEnabled(false);
        DTPEnd->setEnabled(false);
        DTPFrom->setValue(Clock::today());
        DTPEnd->setValue(Clock::today());
    }
    emit scaleChanged();
}

void PeriodSelector::SetDateMode() {
    if (!m_options.dates)
        return;
    if (OptDate)
        OptDate->setChecked(true);
    DTPFrom->setEnabled(true);
    DTPEnd->setEnabled(true);
    DTPFrom->setValue(Clock::today());
    DTPEnd->setValue(Clock::today());
    // Emptied with signals blocked, or clearing would emit scaleChanged before the switch is
    // complete. It also leaves no old number behind, so a return to period mode selects the login
    // date's period again.
    if (CmbPeriod) {
        const QSignalBlocker b(CmbPeriod);
        CmbPeriod->clear();
        CmbPeriod->setEnabled(false);
    }
    if (CmbYear) {
        const QSignalBlocker b(CmbYear);
        CmbYear->clear();
        CmbYear->setEnabled(false);
    }
    emit scaleChanged();
}

void PeriodSelector::fillPeriods() {
    if (!m_loadUnread.isEmpty()) {
        say(m_loadUnread, false);
        return; // the lists keep what they held
    }
    const PeriodModel m = model();
    QString message;
    bool unread = false;
    if (CmbYear) {
        const QStringList years = m.years(&message, m_options.yearsUnread, &unread);
        if (years.isEmpty()) {
            // Quiet silences an empty list but not a failed read, which is shown in either case.
            say(message, m_quiet && !unread);
            return; // the lists keep what they held
        }
        const QSignalBlocker b(CmbYear);
        CmbYear->clear();
        CmbYear->addItems(years);
        // Adding items to an empty combo selects the first by itself; -1 undoes that, so without a
        // period for the login date nothing looks chosen.
        CmbYear->setCurrentIndex(-1);
        // With years 2022 and 2023 and a current period in 2023 the index is 1. A year that is not
        // in the list gives -1, which max raises to the first entry.
        if (m_current)
            CmbYear->setCurrentIndex(std::max(0, static_cast<int>(years.indexOf(m_current->year))));
        // Called directly because the blocked signal of CmbYear cannot trigger it. With no year
        // selected the text is empty and the call returns at once.
        fillPeriodNumbers(CmbYear->currentText());
        return;
    }
    const std::vector<AttendancePeriod> all = m.allPeriods(&message, m_options.periodsUnread, &unread);
    if (all.empty()) {
        say(message, m_quiet && !unread);
        return;
    }
    const QSignalBlocker b(CmbPeriod);
    CmbPeriod->clear();
    for (const AttendancePeriod& p : all)
        CmbPeriod->addItem(p.text());
    // The same steps as for the years: first nothing selected, then the login date's period, or
    // the first entry if the list lacks it.
    CmbPeriod->setCurrentIndex(-1);
    if (m_current)
        CmbPeriod->setCurrentIndex(std::max(0, CmbPeriod->findText(m_current->text())));
}

void PeriodSelector::fillPeriodNumbers(const QString& year) {
    if (year.trimmed().isEmpty())
        return;
    QString message;
    const std::vector<AttendancePeriod> list = model().periods(year, &message, m_options.periodsUnread);
    if (list.empty()) {
        say(message, false);
        return;
    }
    const QSignalBlocker b(CmbPeriod);
    // Must be read before clear, which empties the current text.
    const QString before = CmbPeriod->currentText();
    CmbPeriod->clear();
    for (const AttendancePeriod& p : list)
        CmbPeriod->addItem(p.month);
    CmbPeriod->setCurrentIndex(-1);
    // Without a period for the login date the number stays unselected, and the user has to pick
    // one.
    if (!m_current)
        return;
    // Another year keeps the chosen number when it has it, else takes its first period.
    const QString wanted = before.isEmpty() ? m_current->month : before;
    CmbPeriod->setCurrentIndex(std::max(0, CmbPeriod->findText(wanted)));
}

// Brings both layouts to the one form findText splits: year "2024" and number "3" give "2024-3",
// while the single combo already holds such a text. Empty when no number is selected.
QString PeriodSelector::chosenText() const {
    if (!CmbPeriod || CmbPeriod->currentIndex() < 0)
        return {};
    if (CmbYear)
        return CmbYear->currentText().trimmed() + QLatin1Char('-') + CmbPeriod->currentText().trimmed();
    return CmbPeriod->currentText().trimmed();
}

// Looks the choice up in the table again, so dates changed since the combo was filled are the ones
// returned. In date mode it gives nothing and leaves message untouched.
std::optional<AttendancePeriod> PeriodSelector::chosenPeriod(QString* message) const {
    if (!periodMode())
        return std::nullopt;
    const WaitCursor waiting;
    return model().findText(chosenText(), message);
}

PeriodModel::Lookup PeriodSelector::lookupChosen() const {
    const QString t = chosenText();
    const int dash = t.indexOf(QLatin1Char('-'));
    // The default Lookup has the outcome None, so date mode and an empty choice both read as "no
    // such period" without a query.
    if (!periodMode() || dash < 0)
        return {};
    const WaitCursor waiting;
    return model().lookup(t.left(dash), t.mid(dash + 1));
}

// from and end are written only when true is returned. A true result does not promise that they
// are in order: a reversed free range is passed on uncut, and checkOrder is the method that
// refuses it.
bool PeriodSelector::GetDateScale(QDate& from, QDate& end, bool quiet) {
    DateSpan span;
    if (periodMode()) {
        QString message;
        const auto p = chosenPeriod(&message);
        if (!p) {
            say(message, quiet);
            return false;
        }
        span = {p->begin, p->end};
    } else if (DTPFrom) {
        span = {DTPFrom->Value(), DTPEnd->Value()};
    } else {
        return false;
    }
    // With maxDays 31, a range of 1 March to 30 April becomes 1 to 31 March.
    if (m_options.maxDays > 0 && span.isValid()) {
        const DateSpan cut = PeriodModel::cut(span, m_options.maxDays);
        // The picker is moved to the shortened end so that the user sees the range really used. In
        // period mode the pickers do not show the span and are left alone.
        if (!periodMode() && cut.end != span.end)
            DTPEnd->setValue(cut.end);
        span = cut;
    }
    from = span.begin;
    end = span.end;
    return true;
}

bool PeriodSelector::checkOrder() {
    // Only free dates can be reversed by the user; the dates of a found period have already been
    // checked by the lookup.
    if (periodMode() || !DTPFrom)
        return true;
    const QString message = PeriodModel::checkOrder(DTPFrom->Value(), DTPEnd->Value());
    if (message.isEmpty())
        return true;
    ShowInfo(message);
    return false;
}

} // namespace korva::host
