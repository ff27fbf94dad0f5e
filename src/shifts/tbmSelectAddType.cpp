/*
 * Lets the clerk choose how a temporary shift class is added and leaves the answer in public
 * fields for the opener. The constructor builds the widgets once, but the grid is filled at the
 * first showing, because the category code is set from outside between the two. An option click
 * opens or closes the copy inputs, a grid click moves a single "Y" mark, and OK either reports the
 * plain add or hands the marked code with the new code and name to CopyShiftByReference. The
 * result fields are written just before accept(), so a cancel or a refused copy leaves them
 * unchanged.
 */
#include "shifts/tbmSelectAddType.h"
#include "host/ClerkWrite.h"
#include "host/FormControls.h"
#include "host/KeyMap.h"
#include "host/Messages.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/DbError.h"
#include "shifts/ShiftReference.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace korva::shifts {

namespace {
// The "Y" in this column is the only record of the chosen row: spgTime_Click writes it and
// CmdOK_Click searches for it.
constexpr int kChoiceColumn = 3;
} // namespace

tbmSelectAddType::tbmSelectAddType(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_caption(new QLabel(this)), m_simple(new QRadioButton(QStringLiteral("增加"), this)),
      m_reference(new QRadioButton(QStringLiteral("参照增加"), this)),
      m_frame(new QGroupBox(QStringLiteral("参照增加时请输入以下内容"), this)), m_grid(new platform::DravikGrid(m_frame)),
      m_code(new QLineEdit(m_frame)), m_name(new QLineEdit(m_frame)), m_ok(new QPushButton(QStringLiteral("确定"), this)),
      m_cancel(new QPushButton(QStringLiteral("取消"), this)) {
    const QString caption = QStringLiteral("考勤班次");
    setObjectName(QStringLiteral("tbmSelectAddType"));
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    m_caption->setObjectName(QStringLiteral("QVFrmCaption1"));
    m_caption->setText(caption);
    auto* heading = new QLabel(QStringLiteral("增加临时班次"), this);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    m_simple->setObjectName(QStringLiteral("OptType0"));
    m_reference->setObjectName(QStringLiteral("OptType1"));
    m_grid->setObjectName(QStringLiteral("spgTime"));
    m_code->setObjectName(QStringLiteral("EdtCode"));
    m_name->setObjectName(QStringLiteral("EdtName"));
    m_ok->setObjectName(QStringLiteral("CmdOK"));
    m_cancel->setObjectName(QStringLiteral("CmdCancel"));
    // The shift class screen knows a shift by a five-character node key, "r" plus two for the
    // category and two for the code, so a longer code would not be recognised there.
    m_code->setMaxLength(2);
    m_name->setMaxLength(20);
    for (QLineEdit* e : {m_code, m_name})
        e->setValidator(host::freeTextValidator(e));

    auto* options = new QHBoxLayout;
    options->addWidget(m_simple);
    options->addWidget(m_reference);
    options->addStretch();
    auto* boxes = new QGridLayout;
    boxes->addWidget(new QLabel(QStringLiteral("临时班次编码"), m_frame), 0, 0);
    boxes->addWidget(m_code, 0, 1);
    boxes->addWidget(new QLabel(QStringLiteral("临时班次名称"), m_frame), 1, 0);
    boxes->addWidget(m_name, 1, 1);
    boxes->setRowStretch(2, 1);
    auto* inFrame = new QHBoxLayout(m_frame);
    inFrame->addWidget(m_grid, 1);
    inFrame->addLayout(boxes);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addWidget(heading);
    layout->addLayout(options);
    layout->addWidget(m_frame, 1);
    layout->addLayout(buttons);
    resize(396, 257); // 5940 by 3855 twips

    m_grid->setEditable(false);
    // clicked comes from the user alone, so the setChecked calls in Form_Load and OptType_Click do
    // not run the handler again.
    connect(m_simple, &QRadioButton::clicked, this, [this] { OptType_Click(0); });
    connect(m_reference, &QRadioButton::clicked, this, [this] { OptType_Click(1); });
    connect(m_grid, &platform::DravikGrid::Click, this, &tbmSelectAddType::spgTime_Click);
    connect(m_ok, &QPushButton::clicked, this, &tbmSelectAddType::CmdOK_Click);
    connect(m_cancel, &QPushButton::clicked, this, &tbmSelectAddType::CmdCancel_Click);
}

void tbmSelectAddType::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // strTypeCode must be set before the first showing. A later showing keeps the rows, the mark
    // and the option as they are.
    if (!m_loaded)
        Form_Load();
    host::CenterForm(this);
}

void tbmSelectAddType::Form_Load() {
    m_loaded = true;
    m_grid->setRedraw(false);
    m_grid->Clear();
    m_grid->setCols(4);
    m_grid->setFixedRows(1);
    m_grid->setFixedCols(0);
    // One row is the header alone, so a failed load leaves an empty list and not the rows of an
    // earlier one.
    m_grid->setRows(1);
    const char* headers[] = {"班次类别", "班次编码", "班次名称", "选择"};
    const int widths[] = {850, 850, 1000, 450};
    for (int c = 0; c < 4; ++c) {
        m_grid->setTextMatrix(0, c, QString::fromUtf8(headers[c]));
        m_grid->setColWidth(c, widths[c]);
        m_grid->setColAlignment(c, c == kChoiceColumn ? 4 : 1);
    }
    try {
        const std::vector<ReferenceShift> shifts = LoadReferenceShifts(strTypeCode);
        // One row more than there are shifts, for the header: three shifts make four rows, and
        // shifts[0] goes to row 1.
        m_grid->setRows(static_cast<int>(shifts.size()) + 1);
        for (int i = 0; i < static_cast<int>(shifts.size()); ++i) {
            m_grid->setTextMatrix(i + 1, 0, shifts[i].categoryName);
            m_grid->setTextMatrix(i + 1, 1, shifts[i].code);
            m_grid->setTextMatrix(i + 1, 2, shifts[i].name);
            m_grid->setTextMatrix(i + 1, kChoiceColumn, QString());
        }
        if (!shifts.empty())
            m_grid->setCol(kChoiceColumn);
    } catch (const platform::DbError& e) {
        // The dialog stays open after a failed load. The plain add still works, as it reads
        // nothing from the grid.
        host::ShowInfo(host::clerkFailureText(e, host::GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmSelectAddType.008"))));
    }
    m_grid->setRedraw(true);
    host::SetFormHelpContext(this);
    // Neither option is chosen when the dialog opens.
    m_simple->setAutoExclusive(false);
    m_reference->setAutoExclusive(false);
    // With exclusivity on, Qt does not let the checked button of the pair be unchecked, so both
    // are cleared while it is off.
    m_simple->setChecked(false);
    m_reference->setChecked(false);
    m_simple->setAutoExclusive(true);
    m_reference->setAutoExclusive(true);
}

// Gives the grid, header row included, and the two edits the palette colour that matches their
// enabled state.
void tbmSelectAddType::paintChoice(bool enabled) {
    const QColor back = palette().color(enabled ? QPalette::Base : QPalette::Button);
    for (int r = 0; r < m_grid->Rows(); ++r)
        for (int c = 0; c < m_grid->Cols(); ++c)
            m_grid->setCellBackColor(r, c, back);
    for (QLineEdit* e : {m_code, m_name}) {
        QPalette p = e->palette();
        p.setColor(QPalette::Base, back);
        e->setPalette(p);
    }
}

// Checks the button itself, so a direct call has the same effect as a click.
void tbmSelectAddType::OptType_Click(int index) {
    (index == 0 ? m_simple : m_reference)->setChecked(true);
    if (index == 1) {
        m_grid->setEnabled(true);
        m_code->setEnabled(true);
        m_name->setEnabled(true);
        paintChoice(true);
    } else {
        m_grid->setEnabled(false);
        // Code, name and mark are dropped, so going back to the copy option starts from blank
        // inputs.
        m_code->clear();
        m_name->clear();
        m_code->setEnabled(false);
        m_name->setEnabled(false);
        m_grid->setCol(kChoiceColumn);
        for (int r = 1; r < m_grid->Rows(); ++r)
            m_grid->setTextMatrix(r, kChoiceColumn, QString());
        paintChoice(false);
    }
    m_ok->setFocus();
}

void tbmSelectAddType::spgTime_Click() {
    // The row is read before the marks are cleared and put back afterwards. A click on header row
    // 0 clears the mark and sets none.
    const int row = m_grid->Row();
    m_grid->setCol(kChoiceColumn);
    for (int r = 1; r < m_grid->Rows(); ++r)
        m_grid->setTextMatrix(r, kChoiceColumn, QString());
    m_grid->setRow(row);
    if (row > 0)
        m_grid->setTextMatrix(row, kChoiceColumn, QStringLiteral("Y"));
}

void tbmSelectAddType::CmdOK_Click() {
    // With neither option chosen the code goes on to the copy path below, not to the plain add.
    if (m_simple->isChecked()) {
        EdtAddOKCancel = QStringLiteral("SimpleAdd");
        accept();
        return;
    }
    // Stays empty when no row is marked, and CopyShiftByReference is then called with the empty
    // code.
    QString reference;
    for (int r = 1; r < m_grid->Rows(); ++r)
        if (m_grid->TextMatrix(r, kChoiceColumn).trimmed() == QLatin1String("Y")) {
            reference = m_grid->TextMatrix(r, 1).trimmed();
            break;
        }
    CopyControl focus = CopyControl::None;
    // On a refusal the dialog stays open with its entries, and the focus goes to the control named
    // by the call.
    if (!CopyShiftByReference(reference, m_code->text(), m_name->text(), &focus)) {
        if (focus == CopyControl::Grid)
            m_grid->setFocus();
        else if (focus == CopyControl::EdtCode)
            m_code->setFocus();
        else if (focus == CopyControl::EdtName)
            m_name->setFocus();
        return;
    }
    EdtAddOKCancel = QStringLiteral("ModifyAdd");
    // Trimmed, because the opener looks for the new tree node by comparing trimmed codes.
    EdtAddCode = m_code->text().trimmed();
    bCancelToDel = true;
    accept();
}

void tbmSelectAddType::CmdCancel_Click() {
    // The outcome stays empty, which the opener takes as no add and answers by giving back the add
    // right.
    reject();
}

} // namespace korva::shifts
