/*
 * Asks for the device type and the search range, either over ports and machine numbers or over IP
 * addresses. LoadMachineTypes() fills the type box from the catalogue file; OK writes the chosen
 * type back to that file and the checked range into the caller's MachineSearchRange. The range
 * changes only on OK, so a caller can tell a cancel by the values it cleared beforehand.
 */
#include "timeclock/tbmMachineRange.h"
#include "host/Messages.h"
#include "platform/services/MessageBox.h"
#include "timeclock/DeviceOperations.h"
#include "timeclock/DeviceTypeCatalogue.h"
#include <QComboBox>
#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using korva::host::GetResString;
using korva::host::ShowInfo;

namespace korva::timeclock {

namespace {
QString resMachineRange(const char* n) { return GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmMachineRange.") + QLatin1String(n)); }
} // namespace

bool IsValidIPv4(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > 4)
        return false;
    for (const QString& p : parts) {
        qint16 v = 0;
        if (!ParseWhole16(p, v) || v < 0 || v > 255)
            return false;
    }
    return true;
}

tbmMachineRange::tbmMachineRange(const QString& cataloguePath, MachineSearchRange& range, QWidget* parent)
    : QDialog(parent), m_path(cataloguePath), m_range(range) {
    setObjectName(QStringLiteral("tbmMachineRange"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(resMachineRange("001"));
    auto* v = new QVBoxLayout(this);
    auto* caption = new QLabel(resMachineRange("001"), this);
    caption->setObjectName(QStringLiteral("QVFrmCaption1"));
    caption->setAlignment(Qt::AlignCenter);
    v->addWidget(caption);

    auto* g = new QGridLayout;
    auto* label5 = new QLabel(resMachineRange("006"), this);
    label5->setToolTip(label5->text());
    cmbMachineType = new QComboBox(this);
    g->addWidget(label5, 0, 0);
    g->addWidget(cmbMachineType, 0, 1, 1, 5);

    auto dash = [this] { return new QLabel(QStringLiteral("－"), this); };
    optIP = new QRadioButton(resMachineRange("005"), this);
    optIP->setToolTip(optIP->text());
    edtFromIP = new QLineEdit(this);
    edtEndIP = new QLineEdit(this);
    g->addWidget(optIP, 1, 0);
    g->addWidget(edtFromIP, 1, 1);
    g->addWidget(dash(), 1, 2);
    g->addWidget(edtEndIP, 1, 3);

    OptCom = new QRadioButton(resMachineRange("004"), this);
    OptCom->setToolTip(OptCom->text());
    // Both radio buttons have the dialog as parent, so checking one unchecks the other; a port
    // search is the starting choice.
    OptCom->setChecked(true);
    // Ports and machine numbers are whole numbers a 16-bit field holds.
    auto* whole = new QIntValidator(0, 32767, this);
    // The four boxes share one validator. It lets a box be emptied while typing, so cmdOK_Click()
    // still tests for empty text.
    auto numberBox = [&] {
        auto* e = new QLineEdit(QStringLiteral("1"), this);
        e->setValidator(whole);
        e->setMaximumWidth(70);
        return e;
    };
    edtFromCom = numberBox();
    edtEndCom = numberBox();
    edtFromNo = numberBox();
    EdtEndNo = numberBox();
    g->addWidget(OptCom, 2, 0);
    auto* com = new QHBoxLayout;
    com->addWidget(edtFromCom);
    com->addWidget(dash());
    com->addWidget(edtEndCom);
    g->addLayout(com, 2, 1);
    auto* label2 = new QLabel(resMachineRange("007"), this);
    label2->setToolTip(label2->text());
    g->addWidget(label2, 2, 2);
    auto* no = new QHBoxLayout;
    no->addWidget(edtFromNo);
    no->addWidget(dash());
    no->addWidget(EdtEndNo);
    g->addLayout(no, 2, 3);
    v->addLayout(g);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = new QPushButton(resMachineRange("003"), this);
    cmdCancel = new QPushButton(resMachineRange("002"), this);
    cmdOK->setToolTip(cmdOK->text());
    cmdCancel->setToolTip(cmdCancel->text());
    cmdOK->setDefault(true);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    v->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &tbmMachineRange::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Needs the type box to exist, and can show a message before the dialog itself appears.
    LoadMachineTypes();
}

// Entries read name-key, which cmdOK_Click() takes apart again. If no type is current, at is -1:
// m_currentName is empty and the first entry is preselected.
void tbmMachineRange::LoadMachineTypes() {
    const DeviceTypeCatalogue c = DeviceTypeCatalogue::read(m_path);
    cmbMachineType->clear();
    for (const DeviceType& t : c.types)
        cmbMachineType->addItem(t.name + QLatin1Char('-') + t.key);
    const int at = c.lastCurrentIndex();
    m_currentName = at >= 0 ? c.types[static_cast<size_t>(at)].name : QString();
    if (cmbMachineType->count() > 0)
        cmbMachineType->setCurrentIndex(std::max(at, 0));
    if (c.status != DeviceTypeCatalogue::Ok)
        ShowInfo(resMachineRange("019"));
}

void tbmMachineRange::SelectMachineType(const QString& key) {
    // The namespace in front is needed, as the bare name would find this method itself.
    if (!timeclock::SelectMachineType(m_path, key))
        ShowInfo(resMachineRange("019"));
}

void tbmMachineRange::cmdOK_Click() {
    const QString entry = cmbMachineType->currentText();
    if (cmbMachineType->currentIndex() < 0 || entry.isEmpty()) {
        ShowInfo(resMachineRange("021"));
        return;
    }
    // Split at the first dash: "Gate-2" gives the name "Gate" and the key "2".
    const qsizetype dash = entry.indexOf(QLatin1Char('-'));
    const QString name = dash < 0 ? entry : entry.left(dash);
    const QString key = dash < 0 ? QString() : entry.mid(dash + 1);
    // A change of type needs the clerk's consent; on No the dialog stays open and the catalogue
    // file is not touched.
    if (name != m_currentName.trimmed()) {
        const int answer = korva::host::ShowMsg(resMachineRange("008") + m_currentName + resMachineRange("009"), 292, resMachineRange("010"));
        if (answer == korva::platform::MsgNo)
            return;
    }
    // The type travels through the file and not through m_range: subRegister() reads the catalogue
    // again after the dialog closes.
    SelectMachineType(key);

    auto fail = [](QLineEdit* box, const QString& text) {
        ShowInfo(text);
        box->setFocus();
    };
    if (OptCom->isChecked()) {
        const std::pair<QLineEdit*, const char*> boxes[] = {
            {edtFromCom, "011"}, {edtEndCom, "012"}, {edtFromNo, "013"}, {EdtEndNo, "014"}};
        qint16 values[4] = {};
        // All four boxes are tested for empty text before a number is read, so an empty last box
        // is reported ahead of a bad number in the first.
        for (int i = 0; i < 4; ++i) {
            if (boxes[i].first->text().trimmed().isEmpty())
                return fail(boxes[i].first, resMachineRange(boxes[i].second));
        }
        for (int i = 0; i < 4; ++i) {
            if (!ParseWhole16(boxes[i].first->text(), values[i]) || values[i] < 0)
                return fail(boxes[i].first, resMachineRange("020"));
        }
        // Reached only when all four values have passed, so a failed check leaves the range
        // untouched.
        m_range.blnCom = true;
        m_range.iFromCom = values[0];
        m_range.iEndCom = values[1];
        m_range.iFromNO = values[2];
        m_range.iEndNO = values[3];
    } else {
        // Each box has its own texts: 015 and 017 for an empty one, 016 and 018 for an address
        // that IsValidIPv4() refuses.
        const std::pair<QLineEdit*, const char*> boxes[] = {{edtFromIP, "015"}, {edtEndIP, "017"}};
        for (const auto& [box, empty] : boxes) {
            if (box->text().trimmed().isEmpty())
                return fail(box, resMachineRange(empty));
            if (!IsValidIPv4(box->text().trimmed()))
                return fail(box, box == edtFromIP ? resMachineRange("016") : resMachineRange("018"));
        }
        m_range.strFromIP = edtFromIP->text();
        m_range.strEndIP = edtEndIP->text();
        // An address search zeroes the port and machine numbers. subRegister() does not take
        // iFromCom at 0 for a cancel here, because strFromIP has text by now.
        m_range.iFromCom = m_range.iEndCom = m_range.iFromNO = m_range.iEndNO = 0;
        m_range.blnCom = false;
    }
    accept();
}

} // namespace korva::timeclock
