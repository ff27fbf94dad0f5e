/*
 * Fills date and time pickers from the platform clock, opens the locate component on a grid,
 * attaches text filters to line edits and builds a dialog's button row. Both grid searches get
 * their component from one helper that also reports when there is none. Both filters use one
 * validator, which passes the text to the filter functions of TbmCommon.
 */
#include "TbmCommonWidgets.h"
#include "Messages.h"
#include "TbmCommon.h"
#include "platform/controls/IFindPos.h"
#include "platform/services/Clock.h"
#include <QBoxLayout>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

using namespace korva::platform;

namespace korva::host {

namespace {

// Rewrites the text to what the key filter lets through, so paste and drop obey it too.
class FilterValidator : public QValidator {
public:
    FilterValidator(QObject* parent, bool code, bool lowerOnly)
        : QValidator(parent), m_code(code), m_lowerOnly(lowerOnly) {}
    // The result is always Acceptable because the text is corrected in place instead of being
    // rejected. The caret is found by filtering the part before it separately: with the caret
    // after 3 characters, 1 of them refused, it moves to 2.
    State validate(QString& input, int& pos) const override {
        const QString before = input.left(pos);
        const QString filtered = apply(input);
        if (filtered != input) {
            pos = static_cast<int>(apply(before).size());
            input = filtered;
        }
        return Acceptable;
    }
    void fixup(QString& input) const override { input = apply(input); }

private:
    QString apply(const QString& s) const {
        return m_code ? FilterCodeText(s, m_lowerOnly) : FilterNameText(s);
    }
    bool m_code;
    bool m_lowerOnly;
};

} // namespace

void SetDateToday(QDateTimeEdit* picker) {
    if (picker)
        picker->setDate(Clock::today());
}

void SetTimeNow(QDateTimeEdit* picker) {
    if (!picker)
        return;
    // Read once so that hour, minute and second belong to the same instant; rebuilding the time
    // drops the milliseconds.
    const QTime now = Clock::now().time();
    picker->setTime(QTime(now.hour(), now.minute(), now.second()));
}

namespace {
// The find component, a new one each time; none said as the host says it.
std::unique_ptr<IFindPos> findComponent() {
    std::unique_ptr<IFindPos> pub = ProgIdRegistry::instance().create<IFindPos>(QString::fromLatin1(kFindPosProgId));
    if (!pub)
        ShowInfo(QStringLiteral("没有找到公共动态库！"));
    return pub;
}
} // namespace

void FindInGrid(QWidget* form, IGrid& grid) {
    if (std::unique_ptr<IFindPos> pub = findComponent())
        pub->FindPos(form, grid);
}

FindOutcome FindInGrid(QWidget* form, IGrid& grid, const GridPages& pages) {
    const std::unique_ptr<IFindPos> pub = findComponent();
    if (!pub)
        return FindOutcome::Cancelled;
    // A missing component has already returned Cancelled with its own message, so NotFound here
    // means a search really ran.
    const FindOutcome outcome = pub->FindPosInPages(form, grid, pages);
    if (outcome == FindOutcome::NotFound)
        ShowInfo(QStringLiteral("没有找到要定位的内容！"));
    return outcome;
}

void AttachCodeFilter(QLineEdit* edit, bool lowerOnly) {
    if (edit)
        edit->setValidator(new FilterValidator(edit, true, lowerOnly));
}

void AttachNameFilter(QLineEdit* edit) {
    if (edit)
        edit->setValidator(new FilterValidator(edit, false, false));
}

// The leading stretch pushes the buttons to the right. ok and cancel are output references to new
// buttons parented to owner; into must not be null.
void AddOkCancelRow(QWidget* owner, QBoxLayout* into, QPushButton*& ok, QPushButton*& cancel,
                    const QString& okName, const QString& cancelName, bool okDefault) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    ok = new QPushButton(QStringLiteral("确定"), owner);
    ok->setObjectName(okName);
    ok->setDefault(okDefault);
    cancel = new QPushButton(QStringLiteral("取消"), owner);
    cancel->setObjectName(cancelName);
    row->addWidget(ok);
    row->addWidget(cancel);
    into->addLayout(row);
}

} // namespace korva::host
