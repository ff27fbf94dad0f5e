/*
 * Edits the layout of an attendance data file in a modal dialog. The opener fills the public
 * values and calls showEditor(); openEditing() hands them to m_edit, the working copy that the
 * widgets show. The buttons and check boxes change m_edit first, and the list or chooser is then
 * rebuilt from it. A refused step comes back as an Outcome, which act() turns into a message and a
 * focus move. OK alone copies the working copy back to the public values.
 */
#include "timeclock/tbmFileFormatSet.h"
#include "host/Messages.h"
#include "platform/services/MessageBox.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using korva::host::GetResString;

namespace korva::timeclock {

namespace {
QString caption(const char* control, const char* fallback) {
    const QString key = QStringLiteral("ZN.HR.TM.KORVA.tbmFileFormatSet.") + QLatin1String(control) +
                        QStringLiteral(".Caption");
    // A lookup that returns the key itself counts as no text found, and the built-in caption is
    // used instead.
    const QString t = GetResString(key);
    return t == key ? QString::fromUtf8(fallback) : t;
}
QString resFileFormatSet(const char* n) { return GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmFileFormatSet.") + QLatin1String(n)); }
} // namespace

tbmFileFormatSet::tbmFileFormatSet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tbmFileFormatSet"));
    setWindowTitle(resFileFormatSet("0001"));
    auto* v = new QVBoxLayout(this);
    auto* opts = new QHBoxLayout;
    chkDesFirst = new QCheckBox(caption("chkDesFirst", "首行是数据说明"), this);
    chkDesEnd = new QCheckBox(caption("chkDesEnd", "末行是数据说明"), this);
    chkFlag = new QCheckBox(caption("chkFlag", "考勤标志"), this);
    txtFlag = new QLineEdit(this);
    for (QWidget* w : std::initializer_list<QWidget*>{chkDesFirst, chkDesEnd, chkFlag, txtFlag})
        opts->addWidget(w);
    v->addLayout(opts);
    v->addWidget(new QLabel(caption("Label1", "考勤数据格式描述"), this));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(caption("Label2", "数据项"), this), 0, 0);
    comItem = new QComboBox(this);
    grid->addWidget(comItem, 0, 1);
    grid->addWidget(new QLabel(caption("Label3", "长度"), this), 0, 2);
    txtLength = new QLineEdit(this);
    // Backspace, ".", digits and lower-case letters only, as the host's key filter lets through.
    txtLength->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9a-z.]*")), txtLength));
    grid->addWidget(txtLength, 0, 3);
    v->addLayout(grid);
    auto* middle = new QHBoxLayout;
    lstItems = new QListWidget(this);
    txtPreview = new QPlainTextEdit(this);
    txtPreview->setReadOnly(true);
    middle->addWidget(lstItems);
    middle->addWidget(txtPreview);
    auto* side = new QVBoxLayout;
    cmdAdd = new QPushButton(caption("cmdAdd", "增加"), this);
    cmdDelAll = new QPushButton(caption("cmdDelAll", "清空"), this);
    cmdDel = new QPushButton(caption("cmdDel", "删除"), this);
    cmdUp = new QPushButton(caption("cmdUp", "上移"), this);
    cmdDown = new QPushButton(caption("cmdDown", "下移"), this);
    cmdPreview = new QPushButton(caption("cmdPreview", "预览"), this);
    for (QPushButton* b : {cmdAdd, cmdDelAll, cmdDel, cmdUp, cmdDown, cmdPreview}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line
        // edit would then press one of them.
        b->setAutoDefault(false);
        side->addWidget(b);
    }
    side->addStretch();
    middle->addLayout(side);
    v->addLayout(middle);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    cmdOK = new QPushButton(caption("cmdOK", "确定"), this);
    cmdCancel = new QPushButton(caption("cmdCancel", "取消"), this);
    cmdOK->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    bottom->addWidget(cmdOK);
    bottom->addWidget(cmdCancel);
    v->addLayout(bottom);
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setToolTip(b->text());
    lstItems->installEventFilter(this);

    connect(chkDesFirst, &QCheckBox::toggled, this, [this](bool on) { m_edit.desFirst = on; });
    connect(chkDesEnd, &QCheckBox::toggled, this, [this](bool on) { m_edit.desEnd = on; });
    connect(chkFlag, &QCheckBox::toggled, this, [this](bool on) {
        m_edit.flagOn = on;
        txtFlag->setVisible(on);
        txtFlag->setEnabled(on);
        if (on)
            txtLength->clear();
        refillChooser();
    });
    // Ignored while the flag is off, so openEditing() can empty the box without touching
    // flagValue. With the flag on, a change stores the trimmed text, refills the chooser and picks
    // its last entry; for an empty value chooseItem() then asks for one.
    connect(txtFlag, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!m_edit.flagOn)
            return;
        m_edit.flagValue = t.trimmed();
        refillChooser();
        chooseItem(comItem->count() - 1);
    });
    connect(comItem, &QComboBox::activated, this, &tbmFileFormatSet::chooseItem);
    connect(cmdAdd, &QPushButton::clicked, this, [this] {
        const auto o = m_edit.add(comItem->currentText(), txtLength->text());
        act(o);
        if (o.ok)
            ShowFormatItems();
    });
    connect(cmdDel, &QPushButton::clicked, this, [this] {
        // A list can keep a current row with nothing selected; -1 then tells remove() that no row
        // is chosen.
        const auto o = m_edit.remove(lstItems->currentRow() >= 0 && !lstItems->selectedItems().isEmpty()
                                         ? lstItems->currentRow()
                                         : -1);
        act(o);
        if (o.ok) {
            ShowFormatItems();
            lstItems->setFocus();
            if (lstItems->count() > 0)
                lstItems->setCurrentRow(0);
        }
    });
    connect(cmdDelAll, &QPushButton::clicked, this, [this] {
        m_edit.clear();
        ShowFormatItems();
    });
    connect(cmdUp, &QPushButton::clicked, this, [this] {
        const int row = lstItems->currentRow();
        // Rebuilding the list loses the current row, so the moved item is picked again at its new
        // place: row 2 becomes row 1, and a further click moves the same item on.
        if (m_edit.moveUp(row)) {
            ShowFormatItems();
            lstItems->setCurrentRow(row - 1);
        }
    });
    connect(cmdDown, &QPushButton::clicked, this, [this] {
        const int row = lstItems->currentRow();
        if (m_edit.moveDown(row)) {
            ShowFormatItems();
            lstItems->setCurrentRow(row + 1);
        }
    });
    // One button goes back and forth between list and preview. The text is built anew on each
    // click, and the editing buttons are off while the list is hidden.
    connect(cmdPreview, &QPushButton::clicked, this, [this] {
        txtPreview->setPlainText(m_edit.layoutString());
        m_preview = !m_preview;
        cmdPreview->setText(m_preview ? resFileFormatSet("0026") : resFileFormatSet("0027"));
        lstItems->setVisible(!m_preview);
        txtPreview->setVisible(m_preview);
        for (QPushButton* b : {cmdAdd, cmdDel, cmdUp, cmdDown, cmdDelAll})
            b->setEnabled(!m_preview);
    });
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        // A refusal leaves the dialog open and the public values as they were. On success they are
        // set before accept(), because the opener reads them once showEditor() returns.
        const auto o = m_edit.confirm();
        act(o);
        if (!o.ok)
            return;
        blnDesFirst = m_edit.desFirst;
        blnDesEnd = m_edit.desEnd;
        blnFlag = m_edit.flagOn;
        strFlag = m_edit.flagValue;
        strFileFormat = m_edit.layoutString();
        blnPressOk = true;
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        blnPressOk = false;
        reject();
    });
}

// Opens the data with the flag off, resets the widgets, then ticks the check boxes from the values
// handed in, and their signals carry these into m_edit. With blnFlag true and strFlag " A ", the
// tick sets flagOn, and setText("A") then stores the value and picks the last chooser entry.
void tbmFileFormatSet::openEditing() {
    blnPressOk = false;
    m_preview = false;
    const QString flag = blnFlag ? strFlag.trimmed() : QString();
    const auto opened = m_edit.open(strFileFormat, blnDesFirst, blnDesEnd, false, QString());
    chkDesFirst->setChecked(false);
    chkDesEnd->setChecked(false);
    chkFlag->setChecked(false);
    txtFlag->clear();
    txtFlag->setVisible(false);
    txtFlag->setEnabled(false);
    txtPreview->setVisible(false);
    lstItems->setVisible(true);
    refillChooser();
    // Done while the flag is still off; with the flag on and no value yet, chooseItem() would stop
    // at its message.
    chooseItem(0);
    ShowFormatItems();
    chkDesFirst->setChecked(blnDesFirst);
    chkDesEnd->setChecked(blnDesEnd);
    if (blnFlag) {
        chkFlag->setChecked(true);
        txtFlag->setText(flag);
    }
    if (!opened.ok)
        korva::host::ShowInfo(opened.message);
}

void tbmFileFormatSet::showEditor() {
    openEditing();
    korva::platform::DialogService::exec(*this);
}

void tbmFileFormatSet::refillChooser() {
    comItem->clear();
    for (const LayoutItem& c : m_edit.catalogue())
        comItem->addItem(c.name);
    comItem->setCurrentIndex(-1);
}

// Makes an entry current and offers its default length. An index out of range does nothing, which
// covers the -1 of an empty chooser. With the flag on but no value, it asks for the value and
// leaves the length box alone.
void tbmFileFormatSet::chooseItem(int index) {
    if (index < 0 || index >= comItem->count())
        return;
    comItem->setCurrentIndex(index);
    if (m_edit.flagOn && m_edit.flagValue.isEmpty()) {
        korva::host::ShowInfo(resFileFormatSet("0011"));
        txtFlag->setFocus();
        return;
    }
    const QString name = comItem->itemText(index);
    txtLength->setText(m_edit.defaultLength(name));
    txtLength->setEnabled(name != FlagItem());
}

// Rows are added in the order of m_edit.items, so a row number in the list can go to remove(),
// moveUp() and moveDown() as it is.
void tbmFileFormatSet::ShowFormatItems() {
    lstItems->clear();
    for (const LayoutItem& it : m_edit.items)
        lstItems->addItem(FileFormatEditing::rowText(it));
}

void tbmFileFormatSet::act(const FileFormatEditing::Outcome& o) {
    if (o.ok)
        return;
    korva::host::ShowInfo(o.message);
    switch (o.focus) {
    case FileFormatEditing::FocusItem:
        comItem->setFocus();
        break;
    case FileFormatEditing::FocusLength:
        if (txtLength->isEnabled())
            txtLength->setFocus();
        break;
    case FileFormatEditing::FocusFlag:
        txtFlag->setFocus();
        break;
    default:
        break;
    }
}

// Delete in the list works as a click on cmdDel, and returning true keeps the key from the list
// itself. With cmdDel off, as in the preview, the key goes on as usual.
bool tbmFileFormatSet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lstItems && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && cmdDel->isEnabled()) {
        cmdDel->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace korva::timeclock
