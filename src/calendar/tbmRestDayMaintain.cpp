/*
 * Small dialog for adding a rest-day type or renaming one, working on its owner's state. The
 * owner's IntOpt chooses the mode and must be set before the dialog is built, because the
 * constructor fills the fields from it. OK passes both texts to SaveRestType, then refreshes the
 * owner and closes; the destructor puts the owner back into browse mode.
 */
#include "tbmRestDayMaintain.h"
#include "RestDays.h"
#include "host/KeyMap.h"
#include "host/TbmCommonWidgets.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/InputLimits.h"
#include "platform/controls/KeyedTree.h"
#include "tbmRestDayManage.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korva::calendar {

tbmRestDayMaintain::tbmRestDayMaintain(tbmRestDayManage* owner) : QDialog(owner), m_owner(owner) {
    setObjectName(QStringLiteral("tbmRestDayMaintain"));
    const QString caption = QStringLiteral("休息日类别维护");
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    QVFrmCaption1 = new QLabel(caption, this);
    QVFrmCaption1->setObjectName(QStringLiteral("QVFrmCaption1"));
    QFont f = QVFrmCaption1->font();
    f.setBold(true);
    QVFrmCaption1->setFont(f);
    EdtCode = new QLineEdit(this);
    EdtCode->setObjectName(QStringLiteral("EdtCode"));
    host::AttachCodeFilter(EdtCode, false);
    EdtName = new QLineEdit(this);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    platform::limitToColumn(EdtCode, QStringLiteral("hr_tm_RestType"), QStringLiteral("cCode"));
    platform::limitToColumn(EdtName, QStringLiteral("hr_tm_RestType"), QStringLiteral("vName"));
    CmdOK = new QPushButton(QStringLiteral("确定"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdCancel = new QPushButton(QStringLiteral("取消"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    // Enter moves to the next field (the key map); it presses no button by itself.
    for (QPushButton* b : {CmdOK, CmdCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* fields = new QGridLayout();
    fields->addWidget(new QLabel(QStringLiteral("类别编码"), this), 0, 0);
    fields->addWidget(EdtCode, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("类别名称"), this), 1, 0);
    fields->addWidget(EdtName, 1, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    buttons->addWidget(CmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(QVFrmCaption1);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // The fields and buttons receive key events before the dialog does, so eventFilter must watch
    // each of them for the key map to work.
    for (QWidget* w : std::initializer_list<QWidget*>{EdtCode, EdtName, CmdOK, CmdCancel})
        w->installEventFilter(this);
    connect(CmdOK, &QPushButton::clicked, this, [this]() { CmdOK_Click(); });
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The code is shown but locked when modifying, since it identifies the row to update; only the
    // name can change.
    if (m_owner && m_owner->IntOpt == RestTypeModifying) {
        const platform::KeyedTree* tree = m_owner->TvwRest;
        const int node = tree->SelectedIndex();
        EdtCode->setEnabled(false);
        EdtCode->setText(RestTypeCodeFromKey(tree->NodeKey(node)));
        const QString text = tree->NodeText(node);
        // The name is what follows the first closing bracket: "(01)Holiday" gives "Holiday".
        // Without a bracket indexOf returns -1, so the text is taken from position 0, whole.
        EdtName->setText(text.mid(text.indexOf(QLatin1Char(')')) + 1).trimmed());
    }
    adjustSize();
    host::CenterForm(this);
}

tbmRestDayMaintain::~tbmRestDayMaintain() {
    // Runs however the dialog ends, so a cancelled edit does not leave the owner in add or modify
    // mode.
    if (m_owner)
        m_owner->IntOpt = RestTypeBrowse;
}

bool tbmRestDayMaintain::eventFilter(QObject* watched, QEvent* event) {
    if (host::HandleDialogKey(this, HelpContextID, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

void tbmRestDayMaintain::CmdOK_Click() {
    if (!m_owner)
        return;
    const int mode = m_owner->IntOpt;
    const RestTypeSave r = SaveRestType(mode, EdtCode->text(), EdtName->text());
    // A refusal keeps the dialog open with the typed texts; SaveRestType has chosen the field to
    // correct, if there is one.
    if (!r.saved) {
        if (r.focus == RestTypeField::Code)
            EdtCode->setFocus();
        else if (r.focus == RestTypeField::Name)
            EdtName->setFocus();
        return;
    }
    // Keeps the owner's index within the number of types plus one: with 3 types an index of 5
    // becomes 4. If the count fails, it falls back to 1.
    if (mode == RestTypeModifying) {
        const std::optional<int> types = CountRestTypes();
        if (!types)
            m_owner->intIndex = 1;
        else if (m_owner->intIndex > *types + 1)
            m_owner->intIndex = *types + 1;
    }
    // The owner is refreshed with the adjusted index before the dialog closes, so the saved type
    // is already in place when control returns.
    m_owner->InitManyCom(m_owner->intIndex);
    accept();
}

} // namespace korva::calendar
