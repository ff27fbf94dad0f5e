/*
 * Lets an operator tick, order and size the columns of one key. Init() makes the store,
 * LoadColumnSet() reads the rows through it into m_editor, and Show() runs the dialog, so they are
 * called in that order. The editor holds the working copy: refill() draws the table from it,
 * readCell() and move() carry the operator's changes back into it, and saveAndClose() writes its
 * rows to the store. Database errors end here as a log line and a status or a message.
 */
#include "platform/controls/clsColumnSetDialog.h"
#include "platform/controls/WaitCursor.h"
#include "platform/data/StatementError.h"
#include "platform/data/DbError.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ProgIdRegistry.h"
#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace korva::platform {

namespace {
enum { ColShown = 0, ColCaption = 1, ColWidth = 2 };

void tell(const QString& text) {
    checkNothingHeld(text);
    std::unique_ptr<IMessageBox> box =
        ProgIdRegistry::instance().create<IMessageBox>(QStringLiteral("ZNMsgBox.ZNMsgBox"));
    // The registry may have no message box under that name; the Qt one then stands in, so the text
    // is shown either way.
    if (!box)
        box = std::make_unique<QtMessageBox>();
    box->ShowMsgBox(text, 64, QStringLiteral("栏目设置"), QString(), 0);
}
} // namespace

clsColumnSetDialog::clsColumnSetDialog(ConnectionPtr conn, QString localeId, QWidget* parent)
    : QDialog(parent), m_conn(std::move(conn)), m_localeId(std::move(localeId)) {
    setWindowTitle(QStringLiteral("栏目设置"));
    setObjectName(QStringLiteral("clsColumnSetDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("勾选要显示的栏目，调整顺序和列宽："), this));

    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(QStringLiteral("GrdColumns"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("显示"), QStringLiteral("栏目"), QStringLiteral("列宽")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(ColCaption, QHeaderView::Stretch);
    // cellChanged also fires when the code itself sets a cell, which is why refill() and
    // readCell() raise m_filling around their own changes.
    connect(m_table, &QTableWidget::cellChanged, this, &clsColumnSetDialog::readCell);

    auto* side = new QVBoxLayout;
    auto addButton = [&](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // A button in a QDialog is auto-default unless told otherwise, and Enter could then move a
        // row or restore the defaults.
        b->setAutoDefault(false);
        side->addWidget(b);
        return b;
    };
    connect(addButton(QStringLiteral("cmdUp"), QStringLiteral("上移")), &QPushButton::clicked, this,
            [this]() { move(-1); });
    connect(addButton(QStringLiteral("cmdDown"), QStringLiteral("下移")), &QPushButton::clicked, this,
            [this]() { move(1); });
    connect(addButton(QStringLiteral("cmdDefault"), QStringLiteral("恢复默认")), &QPushButton::clicked, this,
            &clsColumnSetDialog::restoreDefaults);
    side->addStretch();

    auto* middle = new QHBoxLayout;
    middle->addWidget(m_table, 1);
    middle->addLayout(side);
    layout->addLayout(middle);

    m_lock = new QCheckBox(QStringLiteral("锁定列宽"), this);
    m_lock->setObjectName(QStringLiteral("chkLock"));
    layout->addWidget(m_lock);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
    connect(ok, &QPushButton::clicked, this, [this]() { saveAndClose(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 420);
}

clsColumnSetDialog::~clsColumnSetDialog() = default;

// Finds a button by the object name given in the constructor, such as "cmdUp"; null for a name no
// button has.
QPushButton* clsColumnSetDialog::button(const QString& name) const { return findChild<QPushButton*>(name); }

void clsColumnSetDialog::Init(const QString& connectionString, const QString& userId, int& status) {
    Q_UNUSED(connectionString); // the dialog works on the session's own connection
    m_userId = userId;
    m_store = std::make_unique<ColumnSetStore>(m_conn, m_userId, m_localeId);
    // The store is made even without an open connection; the status of 1 is what tells the caller.
    status = m_conn && m_conn->isOpen() ? 0 : 1;
}

void clsColumnSetDialog::LoadColumnSet(const QString& key, int, int, int& status) {
    // Failure is assumed until the end, so each early return below reports 1 without setting it
    // again.
    status = 1;
    m_key = ColumnSetStore::normalizeKey(key);
    if (!m_store || m_key.isEmpty())
        return;
    try {
        // The window's own reads and writes may wait for another user's write.
        const WaitCursor waiting;
        // Comes before load(), which then finds a set for an operator who had none.
        m_store->ensureOperatorSet(m_key);
        m_editor.setRows(m_store->load(m_key));
        m_lock->setChecked(m_store->locked(m_key));
    } catch (const DbError& e) {
        // The wait cursor belongs to the try block and is already gone here, so the message does
        // not appear under it. Errors other than a busy database are logged and reported through
        // the status alone.
        qWarning().noquote() << "korva: column set" << m_key << e.message();
        // Another user's write in the way is told; the command then opens nothing.
        if (isBusyCode(e.code()))
            tell(busyText());
        return;
    }
    refill(0);
    status = 0;
}

int clsColumnSetDialog::Show() {
    // Without Init() and a usable key there is nothing to edit, and the caller gets the same 0 as
    // for a cancel.
    if (!m_store || m_key.isEmpty())
        return 0;
    return DialogService::exec(*this) == QDialog::Accepted ? 1 : 0;
}

bool clsColumnSetDialog::saveAndClose() {
    if (!m_store)
        return false;
    try {
        const WaitCursor waiting;
        m_store->save(m_key, m_editor.rows(), m_lock->isChecked());
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: column set" << m_key << e.message();
        tell(failureText(e, QStringLiteral("保存栏目设置没有成功，请重试！")));
        // The dialog stays open with the editor unchanged, so the operator can press OK again
        // without redoing the work.
        return false;
    }
    accept();
    return true;
}

// Rebuilds the whole table from the editor and selects currentRow. A row out of range selects
// nothing new, which covers refill(0) on an empty set.
void clsColumnSetDialog::refill(int currentRow) {
    m_filling = true;
    const auto& rows = m_editor.rows();
    m_table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const ColumnSetRow& row = rows[r];
        auto* shown = new QTableWidgetItem;
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        // A column that must show keeps its tick box but cannot be toggled. It is drawn ticked
        // below even if its row says it is not shown.
        if (!row.mustShow)
            flags |= Qt::ItemIsUserCheckable;
        shown->setFlags(flags);
        shown->setCheckState(row.shown || row.mustShow ? Qt::Checked : Qt::Unchecked);
        // The table owns the item from here and deletes the one it replaces, so no pointer to a
        // cell may be kept across a refill.
        m_table->setItem(r, ColShown, shown);
        auto* caption = new QTableWidgetItem(row.caption.isEmpty() ? row.field : row.caption);
        caption->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        caption->setToolTip(row.field);
        m_table->setItem(r, ColCaption, caption);
        auto* width = new QTableWidgetItem(QString::number(row.width));
        width->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
        m_table->setItem(r, ColWidth, width);
    }
    if (currentRow >= 0 && currentRow < m_table->rowCount())
        m_table->setCurrentCell(currentRow, ColCaption);
    m_filling = false;
}

// Takes one edited cell into the editor. The caption column needs no branch, as its cells are not
// editable.
void clsColumnSetDialog::readCell(int row, int col) {
    if (m_filling)
        return;
    QTableWidgetItem* item = m_table->item(row, col);
    if (!item)
        return;
    if (col == ColShown) {
        m_editor.setShown(row, item->checkState() == Qt::Checked);
    } else if (col == ColWidth) {
        bool ok = false;
        const int w = item->text().trimmed().toInt(&ok);
        // " 120 " is read as 120, while "12.5" or an empty cell fails in toInt() and never reaches
        // setWidth(). On a refusal the cell goes back to the width the editor still holds.
        if (!ok || !m_editor.setWidth(row, w)) {
            tell(QStringLiteral("列宽只能是不小于0的整数！"));
            // setText() fires cellChanged again; without the flag this method would re-enter
            // itself for the restored text.
            m_filling = true;
            item->setText(QString::number(m_editor.rows()[row].width));
            m_filling = false;
        }
    }
}

void clsColumnSetDialog::move(int delta) {
    const int row = m_table->currentRow();
    if (row < 0)
        return;
    // The editor moves the row first and returns the index to select, so the selection follows the
    // row and repeated clicks carry it further.
    const int to = delta < 0 ? m_editor.moveUp(row) : m_editor.moveDown(row);
    refill(to);
}

void clsColumnSetDialog::restoreDefaults() {
    if (!m_store)
        return;
    try {
        const WaitCursor waiting;
        std::vector<ColumnSetRow> rows = m_store->defaults(m_key);
        // A key without a default set leaves the rows and the lock as they are.
        if (rows.empty())
            return;
        // The defaults replace the working copy and are not saved here; that waits for OK, and
        // Cancel drops them.
        m_editor.setRows(std::move(rows));
        m_lock->setChecked(false);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: column set" << m_key << e.message();
        if (isBusyCode(e.code()))
            tell(busyText());
        return;
    }
    refill(0);
}

} // namespace korva::platform
