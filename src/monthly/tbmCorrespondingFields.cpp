/*
 * Lets a clerk choose, for one month item at a time, the day item that is summed into it.
 * LoadCorrespondenceRows fills a five-column grid, and the panel beside it mirrors the current
 * row. Toolbar clicks and shortcuts both end in TbrMain_ButtonClick, which takes the modify right,
 * starts or ends the edit, and gives the right back once m_state is 0 again. Saving checks the
 * chosen items against the dictionary, stores through the basFormula calls and reloads the grid.
 */
#include "tbmCorrespondingFields.h"
#include "basFormula.h"
#include "host/ClassicShell.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "host/TbmCommon.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

using namespace korva::platform;
using korva::host::ShowInfo;

namespace korva::monthly {

namespace {
const QString kTitle = QStringLiteral("汇总字段对应");
const QString kModifyRight = QStringLiteral("TM01110502");
} // namespace

// Order matters here: the grid needs its columns and header row before InitFieldLists writes the
// headers, and the day combo must be filled before ShowRowInPanel looks up an item in it.
tbmCorrespondingFields::tbmCorrespondingFields(QWidget* parent)
    : QDialog(parent), m_tbr(new KeyedToolbar(this)), m_grid(new DravikGrid(this)), m_month(new QLineEdit(this)),
      m_day(new QComboBox(this)) {
    setObjectName(QStringLiteral("tbmCorrespondingFields"));
    setWindowTitle(kTitle);
    m_grid->setObjectName(QStringLiteral("spgFields"));
    m_month->setObjectName(QStringLiteral("EdtMonthField"));
    // The month item follows from the grid row, so it cannot be typed over even during an edit.
    m_month->setReadOnly(true);
    m_day->setObjectName(QStringLiteral("cmbDayField"));
    struct B {
        const char* key;
        const char* caption;
        const char* keyText;
    };
    const B buttons[] = {{"Modify", "修改", "F8"},         {"BtnSep1", nullptr, nullptr}, {"Save", "保存", " F6"},
                         {"Cancel", "放弃", " Ctrl+G"},    {"BtnSep2", nullptr, nullptr}, {"Refresh", "刷新", " Ctrl+H"},
                         {"BtnSep3", nullptr, nullptr},    {"Help", "帮助", " F1"},       {"Exit", "退出", " Ctrl+F4"}};
    for (const B& b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        if (!b.caption) {
            m_tbr->AddButton(key, KeyedToolbar::tbrSeparator);
            continue;
        }
        QAction* a = m_tbr->AddButton(key, KeyedToolbar::tbrDefault, QString::fromUtf8(b.caption));
        a->setToolTip(QString::fromUtf8(b.caption) + QString::fromUtf8(b.keyText));
    }
    connect(m_tbr, &KeyedToolbar::ButtonClick, this,
            [this](QAction* a) { TbrMain_ButtonClick(KeyedToolbar::keyOf(a)); });
    const std::pair<QKeySequence, const char*> keys[] = {{QKeySequence(Qt::Key_F8), "Modify"},
                                                         {QKeySequence(Qt::Key_F6), "Save"},
                                                         {QKeySequence(Qt::CTRL | Qt::Key_G), "Cancel"},
                                                         {QKeySequence(Qt::CTRL | Qt::Key_H), "Refresh"},
                                                         {QKeySequence(Qt::CTRL | Qt::Key_F4), "Exit"}};
    for (const auto& [seq, key] : keys) {
        auto* sc = new QShortcut(seq, this);
        // Copied into the lambda by value, because the loop variables are gone by the time the key
        // is pressed.
        const QString k = QString::fromLatin1(key);
        connect(sc, &QShortcut::activated, this, [this, k] { m_tbr->ClickButton(k); });
    }

    auto* panel = new QFormLayout;
    panel->addRow(QStringLiteral("月汇总表字段"), m_month);
    panel->addRow(QStringLiteral("日结果表字段"), m_day);
    auto* body = new QHBoxLayout;
    body->addWidget(m_grid, 1);
    body->addLayout(panel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tbr);
    layout->addLayout(body, 1);

    m_grid->setSelectionColors(QColor(70, 102, 159), QColor(70, 102, 159));
    m_grid->setCols(5);
    m_grid->setFixedRows(1);
    m_grid->setRows(1);
    connect(m_grid, &DravikGrid::Click, this, [this] { ShowRowInPanel(m_grid->Row()); });
    connect(m_grid, &DravikGrid::RowColChange, this, [this] { ShowRowInPanel(m_grid->Row()); });
    InitFieldLists();
    LoadCorrespondence();
    // Row 1 is the first data row; row 0 is the header, which ShowRowInPanel treats as nothing
    // selected.
    m_grid->setRow(m_grid->Rows() > 1 ? 1 : 0);
    ShowRowInPanel(m_grid->Row());
    setBrowsing(true);
    resize(640, 420);
    host::CenterForm(this);
}

// Covers a dialog destroyed while the right is still held. closeEvent clears the flag when it
// gives the right back, so it is not returned twice.
tbmCorrespondingFields::~tbmCorrespondingFields() {
    if (m_modifyHeld)
        host::CheckRight(kModifyRight, 0);
}

// Switches the controls only; m_state is left alone, so callers set it themselves. The grid is
// disabled during an edit to keep the edited row current, since SaveCorrespondence takes its month
// item from m_grid->Row().
void tbmCorrespondingFields::setBrowsing(bool browsing) {
    // A year carried forward (classic edition) only shows the correspondences.
    const bool locked = host::ClassicShell::yearLocked();
    m_tbr->setButtonEnabled(QStringLiteral("Modify"), browsing && !locked);
    m_tbr->setButtonEnabled(QStringLiteral("Refresh"), browsing);
    m_tbr->setButtonEnabled(QStringLiteral("Save"), !browsing && !locked);
    m_tbr->setButtonEnabled(QStringLiteral("Cancel"), !browsing && !locked);
    m_grid->setEnabled(browsing);
    m_month->setEnabled(!browsing);
    m_day->setEnabled(!browsing);
}

// Columns 0, 3 and 4 get width 0: they carry the row code, the month item code and the day item
// code for the other methods, while columns 1 and 2 show the captions.
void tbmCorrespondingFields::InitFieldLists() {
    const char* headers[] = {"", "月汇总表字段", "日结果表字段", "", ""};
    const int widths[] = {0, 2500, 2500, 0, 0};
    for (int c = 0; c < 5; ++c) {
        m_grid->setTextMatrix(0, c, QString::fromUtf8(headers[c]));
        m_grid->setColWidth(c, widths[c]);
        m_grid->setCellBackColor(0, c, QColor(198, 224, 255));
    }
    m_day->clear();
    // The blank entry must stay at index 0: ShowRowInPanel falls back to it and SaveCorrespondence
    // reads it as no binding. When the query below fails, it is the only entry.
    m_day->addItem(QString(), QString());
    try {
        for (const ItemChoice& it : NumericItems(host::sessionConnection(), QStringLiteral("hr_tm_dayresult")))
            m_day->addItem(it.caption, it.code);
    } catch (const DbError&) {
    }
}

void tbmCorrespondingFields::LoadCorrespondence() {
    try {
        const std::vector<CorrespondenceRow> rows = LoadCorrespondenceRows(host::sessionConnection());
        if (rows.empty())
            return;
        // One more than the data, for the header: 4 correspondences give 5 grid rows, and rows[0]
        // lands in grid row 1.
        m_grid->setRows(static_cast<int>(rows.size()) + 1);
        for (size_t i = 0; i < rows.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            m_grid->setTextMatrix(r, 0, rows[i].code);
            m_grid->setTextMatrix(r, 1, rows[i].monthCaption);
            m_grid->setTextMatrix(r, 2, rows[i].dayCaption);
            m_grid->setTextMatrix(r, 3, rows[i].monthField);
            m_grid->setTextMatrix(r, 4, rows[i].dayField);
        }
    } catch (const DbError&) {
        ShowInfo(QStringLiteral("创建列表的过程中出现错误"));
    }
}

// Copies a grid row into the panel. A row outside the data clears both fields and sets index -1,
// whereas a real row without a day item gets index 0, the blank entry.
void tbmCorrespondingFields::ShowRowInPanel(int row) {
    if (row <= 0 || row >= m_grid->Rows()) {
        m_month->clear();
        m_day->setCurrentIndex(-1);
    } else {
        m_month->setText(m_grid->TextMatrix(row, 1));
        // The bound day item by code (an unbound or no longer listed one is the empty entry).
        const QString day = m_grid->TextMatrix(row, 2).isEmpty() ? QString() : m_grid->TextMatrix(row, 4);
        const int at = m_day->findData(day);
        m_day->setCurrentIndex(at < 0 ? 0 : at);
    }
    // Selecting rows while browsing also comes through here, so the panel is opened only for state
    // 2.
    m_month->setEnabled(m_state == 2);
    m_day->setEnabled(m_state == 2);
}

// With no data rows m_state stays 0, which tells TbrMain_ButtonClick to give back the right it has
// just taken.
void tbmCorrespondingFields::ModifyCorrespondence() {
    if (m_grid->Rows() <= 1) {
        ShowInfo(QStringLiteral("没有可用于对应的月结果字段"));
        return;
    }
    m_state = 2;
    setBrowsing(false);
    m_day->setFocus();
}

// Drops the choice by filling the panel from the grid again, which still holds the loaded values.
// m_state must be 0 first, or ShowRowInPanel would enable the panel once more.
void tbmCorrespondingFields::CancelEdit() {
    m_state = 0;
    setBrowsing(true);
    ShowRowInPanel(m_grid->Row());
    m_grid->setFocus();
}

// Returns true once the binding is stored or removed and the list is reloaded. A failed check
// leaves m_state at 2, so the edit stays open and closeEvent can refuse to close.
bool tbmCorrespondingFields::SaveCorrespondence() {
    try {
        Connection& conn = host::sessionConnection();
        const int row = m_grid->Row();
        const QString monthCode = m_grid->TextMatrix(row, 3).trimmed();
        // Caption and code must both match, so an item renamed since the list was loaded is
        // refused just like a deleted one.
        const QVariant month = conn.scalar(
            QStringLiteral("SELECT citemcode FROM hr_sys_itemdict WHERE lower(ctablecode) = 'hr_tm_monthresult' "
                           "AND vitemname = ? AND citemcode = ? AND bdelflag = 0"),
            {m_grid->TextMatrix(row, 1).trimmed(), monthCode});
        if (month.isNull()) {
            ShowInfo(QStringLiteral("当前月结果字段已经被删除或被更名，请刷新后再操作！"));
            m_day->setFocus();
            return false;
        }
        bool stored = false;
        // Index 0 (blank) and -1 (no selection) both give an empty code, which removes the binding
        // instead of storing one.
        const QString dayCode = m_day->currentIndex() <= 0 ? QString() : m_day->currentData().toString();
        if (dayCode.isEmpty()) {
            stored = DeleteCorrespondingField(monthCode);
        } else {
            // The combo dates from the opening of the dialog or the last refresh, so the day item
            // is looked up again before it is bound.
            const QVariant day = conn.scalar(
                QStringLiteral("SELECT citemcode FROM hr_sys_itemdict WHERE lower(ctablecode) = 'hr_tm_dayresult' "
                               "AND citemcode = ? AND bdelflag = 0"),
                {dayCode});
            if (day.isNull()) {
                ShowInfo(QStringLiteral("所选日结果字段已经被删除或被修改，请刷新后再操作！"));
                m_day->setFocus();
                return false;
            }
            if (!CheckFieldsCompatible(monthCode, dayCode)) {
                m_day->setFocus();
                return false;
            }
            stored = SaveCorrespondingField(monthCode, dayCode);
        }
        // A failed store keeps the edit, so nothing the clerk chose is lost.
        if (!stored)
            return false;
        m_state = 0;
        setBrowsing(true);
        LoadCorrespondence();
        // The edited row is found again by its month code, as its position may differ after the
        // reload; row 1 is the fallback.
        int current = 1;
        for (int r = 1; r < m_grid->Rows(); ++r)
            if (m_grid->TextMatrix(r, 3).trimmed() == monthCode)
                current = r;
        m_grid->setRow(current);
        ShowRowInPanel(current);
        m_grid->setFocus();
        return true;
    } catch (const DbError&) {
        ShowInfo(QStringLiteral("保存按钮的响应过程中发生错误，请重试！"));
        return false;
    }
}

void tbmCorrespondingFields::RefreshList() {
    InitFieldLists();
    LoadCorrespondence();
    m_grid->setRow(m_grid->Rows() > 1 ? 1 : 0);
    ShowRowInPanel(m_grid->Row());
    m_grid->setFocus();
}

// Runs one command, whatever the letter case of its key. The right spans several calls: Modify
// takes it, and the check at the end returns it after the Save or Cancel that brings m_state to 0.
// A failed save leaves state 2 and the right held.
void tbmCorrespondingFields::TbrMain_ButtonClick(const QString& key) {
    const QString k = key.toLower();
    if (host::ClassicShell::yearLocked() &&
        (k == QLatin1String("modify") || k == QLatin1String("save") || k == QLatin1String("cancel")))
        return; // a year carried forward is only viewed
    if (k == QLatin1String("modify")) {
        if (!host::CheckRight(kModifyRight, -1))
            return;
        m_modifyHeld = true;
        ModifyCorrespondence();
        if (m_state == 0) {
            host::CheckRight(kModifyRight, 0);
            m_modifyHeld = false;
        }
    } else if (k == QLatin1String("cancel")) {
        CancelEdit();
    } else if (k == QLatin1String("save")) {
        SaveCorrespondence();
    } else if (k == QLatin1String("refresh")) {
        RefreshList();
    } else if (k == QLatin1String("help")) {
        host::ShowHelpTopic(this, host::state().helpFile, 0);
    } else if (k == QLatin1String("exit")) {
        // Returns at once because closeEvent settles both the open edit and the right.
        close();
        return;
    }
    if (m_state == 0 && m_modifyHeld) {
        host::CheckRight(kModifyRight, 0);
        m_modifyHeld = false;
    }
}

// Answer 6 saves first, and a failed save keeps the dialog open; answer 2 keeps it open without
// saving. Other answers go on to close, and an unsaved choice is dropped.
void tbmCorrespondingFields::closeEvent(QCloseEvent* e) {
    const int answer = host::AskSaveChanges(m_state);
    if (answer == 6 && !SaveCorrespondence()) {
        e->ignore();
        return;
    }
    if (answer == 2) {
        e->ignore();
        return;
    }
    // A save made from here sets m_state to 0 but does not pass the release at the end of
    // TbrMain_ButtonClick, so the right is given back here.
    if (m_modifyHeld) {
        host::CheckRight(kModifyRight, 0);
        m_modifyHeld = false;
    }
    m_state = 0;
    e->accept();
    done(QDialog::Accepted);
}

} // namespace korva::monthly
