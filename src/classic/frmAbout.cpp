#include "frmAbout.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/KeyMap.h"
#include "host/Messages.h"
#include "platform/services/ProgramLauncher.h"
#include "platform/services/Settings.h"
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace korva::platform;

namespace korva::classic {

namespace {
const host::FormRegistrar registrar(QStringLiteral("frmAbout"), QStringLiteral("关于OrvanERP-ZN管理软件"),
                                    [] { return new frmAbout; });

bool startProgram(const QString& path) {
    return ProgramLauncher::instance().startDetached(QLatin1Char('"') + path + QLatin1Char('"'));
}
} // namespace

bool GetKeyValue(const QString& keyPath, const QString& valueName, QString* value) {
    QString text;
    const bool read =
        Settings::readMachineValue(keyPath, valueName, &text) && text.toLocal8Bit().size() < 1024;
    if (!read) {
        value->clear();
        return false;
    }
    const qsizetype nul = text.indexOf(QChar(0));
    *value = nul >= 0 ? text.left(nul) : text;
    return true;
}

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    host::HandFormToolKeys(this);
    setWindowTitle(QStringLiteral("关于OrvanERP-ZN管理软件"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    const QIcon icon = host::iconResource(106);
    setWindowIcon(icon);
    // Fixed at 5460 x 3015 twips: the texts are laid out tight enough to fit it whole.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(host::twips(165), host::twips(120), host::twips(165), host::twips(120));
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(host::twips(180));
    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setPixmap(icon.pixmap(host::twips(480), host::twips(480)));
    picIcon->setFixedSize(host::twips(480), host::twips(480));
    grid->addWidget(picIcon, 0, 0, 3, 1, Qt::AlignTop);
    const QString texts[6] = {
        QStringLiteral("OrvanERP-ZN") + QStringLiteral("考勤休假管理") + QStringLiteral(" V5.52"),
        QStringLiteral("本软件受著作权法及国际条约保护。"),
        QStringLiteral("Orvan软件股份有限公司"),
        QStringLiteral("未经授权复制或传播本软件，将承担法律责任。"),
        QStringLiteral("For Windows 98/NT/2000/XP"),
        QStringLiteral("SQL Server 2000/MSDE"),
    };
    const int rows[6] = {0, 4, 3, 5, 1, 2};
    for (int i = 0; i < 6; ++i) {
        label1[i] = new QLabel(texts[i], this);
        label1[i]->setObjectName(QStringLiteral("label1_%1").arg(i));
        label1[i]->setWordWrap(i == 1 || i == 3);
        grid->addWidget(label1[i], rows[i], 1);
    }
    QFont product = label1[0]->font();
    product.setBold(true);
    label1[0]->setFont(product);
    grid->setRowStretch(6, 1);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1_0"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 7, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("系统信息(&S)..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    grid->addLayout(buttons, 8, 0, 1, 2);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);
    // A fixed border: no resizing, and so no maximise either.
    setFixedSize(host::twips(5460), host::twips(3015));
}

void frmAbout::StartSysInfo() {
    QString path;
    if (GetKeyValue(QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"), QStringLiteral("PATH"),
                    &path)) {
        if (startProgram(path))
            return;
    } else if (GetKeyValue(QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                           QStringLiteral("MSINFO"), &path)) {
        const QString program = path + QStringLiteral("/MSINFO32.EXE");
        if (QFileInfo(program).isFile() && startProgram(program))
            return;
    }
    host::ShowMsg(QStringLiteral("此时系统信息不可用"), 0, host::AppTitle());
}

} // namespace korva::classic
