#include "MenuCommands.h"
#include "FormRegistry.h"
#include "HostComponents.h"
#include "IBusiness.h"
#include "IProductFacade.h"
#include "ClassicForms.h"
#include "ClassicShell.h"
#include "KeyMap.h"
#include "LibraryState.h"
#include "Messages.h"
#include "Rights.h"
#include "clsProductFacade.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <stdexcept>

using namespace korva::platform;

namespace korva::host {

namespace {

const QString kModule = QStringLiteral("TM");

CommandFailure failure(const QString& text) {
    return CommandFailure(text.toStdString());
}

const MenuCommand& command(const char* menuId) {
    const MenuCommand* c = FindMenuCommand(QString::fromLatin1(menuId));
    Q_ASSERT(c);
    return *c;
}

void bringForward(QWidget* form) {
    // Qt opens a window of its own at most two thirds of the screen, which squeezes a
    // workbench's panes until its date fields and columns are cut: a form never sized that
    // wants more gets nine tenths of the screen.
    ClassicShell& classic = ClassicShell::instance();
    if (isClassic() && classic.placeForm && !form->isVisible()) {
        classic.placeForm(form);
    } else if (!form->isVisible() && !form->testAttribute(Qt::WA_Resized)) {
        if (QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen()) {
            const QSize avail = screen->availableGeometry().size();
            const QSize hint = form->sizeHint().expandedTo(form->minimumSizeHint());
            if (hint.width() > avail.width() * 2 / 3 || hint.height() > avail.height() * 2 / 3) {
                form->resize(avail * 9 / 10);
                CenterForm(form);
            }
        }
    }
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    form->show();
    form->raise();
    form->activateWindow();
}

// Shows a form on its own, or through the host when there is a business object; the slot
// then holds whatever form the host hands back. The classic edition shows every form by itself.
void showForm(QPointer<QWidget>& slot, const QString& key) {
    IBusiness* business = isClassic() ? nullptr : state().business;
    if (!business) {
        bringForward(slot);
        return;
    }
    QWidget* form = slot;
    QObject* env = business->CreateFormEnv(key, form);
    slot = form;
    if (!form)
        throw failure(QStringLiteral("门户没有交回窗体[%1]").arg(key));
    business->ShowForm(form, kModule, key, false, true, env);
    slot = form;
}

QWidget* newForm(const MenuCommand& c) {
    QWidget* form = FormRegistry::instance().create(c.form, c.caption, c.right);
    if (!form)
        throw failure(QStringLiteral("无法创建窗体[%1]").arg(c.form));
    form->setAttribute(Qt::WA_DeleteOnClose);
    SetFormHelpContext(form);
    SetFormIcon(form);
    return form;
}

// The classic edition's boxes are plain ones of its own title.
void showComponentError(const QString& text) {
    if (isClassic())
        ShowMsg(text, 0, QStringLiteral("考勤休假管理"));
    else
        ShowInfo(text);
}

// The host's business object goes to the components of the portal edition only.
IBusiness* componentBusiness() { return isClassic() ? nullptr : state().business; }

void runFormCommand(const MenuCommand& c) {
    RightGuard right(c.right);
    if (!right.taken())
        return;
    QPointer<QWidget>& slot = state().forms[c.form];
    const bool wasOpen = !slot.isNull();
    if (wasOpen)
        right.keep(); // the open form holds this right already; a failure here must not take it away
    else
        slot = newForm(c);
    const QPointer<QWidget> own = wasOpen ? nullptr : slot.data();
    try {
        showForm(slot, c.hostKey);
    } catch (...) {
        if (own)
            delete own.data();
        throw;
    }
    if (own && slot.data() != own.data()) {
        // The host shows a form of its own in place of ours: ours is never shown, so it goes
        // now and the right it was opened with is given back.
        delete own.data();
        return;
    }
    right.keep(); // the form gives it back when it closes
}

template <class T> std::unique_ptr<T> createComponent(const QString& progId) {
    std::unique_ptr<T> c = ProgIdRegistry::instance().create<T>(progId);
    if (!c)
        throw failure(QStringLiteral("无法创建部件[%1]").arg(progId));
    return c;
}

const std::vector<MenuCommand>& table() {
    using K = CommandKind;
    static const std::vector<MenuCommand> t = {
        {"TM0101", "OpenTimeTypeMaintain", "TM010101", "tbmTimeTypeMaintain", "tbmTimeTypeMaintain_key",
         "考勤类别维护", K::Form, &OpenTimeTypeMaintain},
        {"TM0102", "OpenRestDayManage", "TM010201", "tbmRestDayManage", "tbmRestDayManage_key", "休息日设置",
         K::Form, &OpenRestDayManage},
        {"TM0103", "OpenTimeClassManage", "TM010301", "tbmTimeClassManage", "tbmTimeClassManage_key",
         "考勤班次", K::Form, &OpenTimeClassManage},
        {"TM0104", "OpenClassTeamManage", "TM010401", "tbmClassTeamManage", "tbmClassTeamManage_key", "班组",
         K::Form, &OpenClassTeamManage},
        {"TM0105", "OpenSetPeriod", "TM010501", "tbmSetPeriod", "tbmSetPeriod_key", "考勤期间设置", K::Form,
         &OpenSetPeriod},
        {"TM0106", "OpenRuleManage", "TM010601", "tbmRuleManage", "tbmRuleManage_key", "考勤规则", K::Form,
         &OpenRuleManage},
        {"TM0107", "OpenPersonSet", "TM010701", "tbmPersonSet", "tbmPersonSet_key", "考勤人员", K::Form,
         &OpenPersonSet},
        {"TM0108", "OpenMachineManage", "TM010801", "tbmMachineManage", "tbmMachineManage_key", "考勤机管理",
         K::Form, &OpenMachineManage},
        {"TM0201", "OpenTeamManage", "TM020101", "tbmTeamManage", "tbmTeamManage_key", "排班管理", K::Form,
         &OpenTeamManage},
        {"TM0202", "OpenDataImport", "TM020201", "tbmDataImport", "tbmDataImport_key", "刷卡数据", K::Form,
         &OpenDataImport},
        {"TM0203", "OpenUsualDeal", "TM020301", "tbmUsualDeal", "tbmUsualDeal_key", "日常业务", K::Form,
         &OpenUsualDeal},
        {"TM0204", "OpenDayResultCompute", "TM020401", "tbmDayResultCompute", "tbmdayRC_key", "日结果计算",
         K::DayResult, &OpenDayResultCompute},
        {"TM0301", "OpenMonthDataCollect", "TM030101", "tbmMonthDataCollect", "tbmMonthDataCollect_key",
         "月结果汇总", K::Form, &OpenMonthDataCollect},
        {"TM0302", "OpenDayDataStat", "TM0302", "tbmDayDataStat", "tbmDayDataStat_key", "考勤日报", K::Form,
         &OpenDayDataStat},
        {"TM0303", "OpenMonthDataStat", "TM0303", "tbmMonthDataStat", "tbmMonthDataStat_key", "考勤月报",
         K::Form, &OpenMonthDataStat},
        {"TM0304", "OpenTavrenn", "TM0304", kTavrennProgId, "", "交叉分析", K::Tavrenn, &OpenTavrenn},
        {"TM0305", "OpenMovella", "TM0305", kMovellaProgId, "", "统计报表", K::Movella, &OpenMovella},
        {"TM0306", "OpenQuennic", "TM0306", kQuennicProgId, "", "花名册", K::Quennic, &OpenQuennic},
        {"TM0109", "OpenTimeUnit", "TM010901", "tbmTimeUnit", "tbmTimeUnit_key", "考勤单位维护", K::Form,
         &OpenTimeUnit},
        {"TM0110", "OpenTimeUseless", "TM011001", "tbmTimeUseless", "tbmTimeUseless_key", "扣除时间", K::Form,
         &OpenTimeUseless},
        {"TM0111", "OpenFormula", "TM011101", "tbmFormula", "tbmFormula_key", "计算公式", K::Form,
         &OpenFormula},
        {"TM0112", "OpenTMTypeSet", "TM011201", "frmTMTypeSet", "", "考勤休假参数设置", K::ModalForm,
         &OpenTMTypeSet, false},
    };
    return t;
}

} // namespace

const std::vector<MenuCommand>& MenuTable() {
    return table();
}

const MenuCommand* FindMenuCommand(const QString& menuId) {
    const QString id = menuId.toUpper();
    const bool classic = isClassic();
    for (const MenuCommand& c : table())
        if (c.menuId == id)
            return classic && !c.classic ? nullptr : &c;
    return nullptr;
}

void CallExec(const QString& menuId) {
    state().CurrentMenuId = isClassic() ? menuId.toUpper() : menuId;
    // Before a completed login there is nothing a command could run on.
    if (!sessionReady())
        return;
    if (const MenuCommand* c = FindMenuCommand(menuId))
        c->run();
}

void OpenTimeTypeMaintain() {
    runFormCommand(command("TM0101"));
}
void OpenRestDayManage() {
    runFormCommand(command("TM0102"));
}
void OpenTimeClassManage() {
    runFormCommand(command("TM0103"));
}
void OpenClassTeamManage() {
    runFormCommand(command("TM0104"));
}
void OpenSetPeriod() {
    runFormCommand(command("TM0105"));
}
void OpenRuleManage() {
    runFormCommand(command("TM0106"));
}
void OpenPersonSet() {
    runFormCommand(command("TM0107"));
}
void OpenMachineManage() {
    // The classic edition has no device register: the command edits the file interface instead.
    if (isClassic()) {
        RightGuard right(QStringLiteral("TM010801"));
        short flag = 3;
        if (right.taken() && TimeClockMembers::instance().showModalDlg)
            TimeClockMembers::instance().showModalDlg(flag);
        return;
    }
    runFormCommand(command("TM0108"));
}
void OpenTimeUnit() {
    runFormCommand(command("TM0109"));
}
void OpenTimeUseless() {
    runFormCommand(command("TM0110"));
}
void OpenFormula() {
    runFormCommand(command("TM0111"));
}
void OpenTeamManage() {
    runFormCommand(command("TM0201"));
}
void OpenDataImport() {
    runFormCommand(command("TM0202"));
}
void OpenUsualDeal() {
    runFormCommand(command("TM0203"));
}
void OpenMonthDataCollect() {
    runFormCommand(command("TM0301"));
}
void OpenDayDataStat() {
    runFormCommand(command("TM0302"));
}
void OpenMonthDataStat() {
    runFormCommand(command("TM0303"));
}

void OpenTMTypeSet() {
    const MenuCommand& c = command("TM0112");
    RightGuard right(c.right);
    if (!right.taken())
        return;
    // Always modal and on its own, also when the host would take forms in.
    QPointer<QWidget> form = FormRegistry::instance().create(c.form, c.caption, c.right, true);
    auto* dialog = qobject_cast<QDialog*>(form.data());
    if (!dialog) {
        delete form.data();
        throw failure(QStringLiteral("无法创建窗体[%1]").arg(c.form));
    }
    right.keep(); // the dialog gives it back when it closes
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    struct Dispose {
        QPointer<QWidget>& f;
        ~Dispose() { delete f.data(); }
    } dispose{form};
    DialogService::exec(*dialog);
}

void OpenDayResultCompute() {
    const MenuCommand& c = command("TM0204");
    LibraryState& s = state();
    if (isClassic()) {
        // One more window each time; the reference follows the newest.
        RightGuard right(c.right);
        if (!right.taken())
            return;
        QWidget* window = newForm(c);
        s.DayResultWindow = window;
        bringForward(window);
        right.keepFor(window); // the window gives it back when it unloads, the others keep it
        return;
    }
    if (s.DayResultWindow) {
        // Already open: it holds the right; take no second one, just bring it forward.
        showForm(s.DayResultWindow, c.hostKey);
        return;
    }
    RightGuard right(c.right);
    if (!right.taken())
        return;
    s.DayResultWindow = newForm(c);
    try {
        showForm(s.DayResultWindow, c.hostKey);
    } catch (...) {
        delete s.DayResultWindow.data();
        throw;
    }
    right.keepFor(s.DayResultWindow); // the window gives it back when it unloads
}

void OpenTavrenn() {
    const MenuCommand& c = command("TM0304");
    RightGuard right(c.right); // given back at the end, whatever happens
    if (!right.taken())
        return;
    std::unique_ptr<IAnalysisManage> analysis = createComponent<IAnalysisManage>(c.form);
    LibraryState& s = state();
    if (analysis->setInit(s.login, s.connection, kModule, 1) == 1) {
        analysis->SetBusiness(componentBusiness());
        analysis->showWindow();
    } else {
        showComponentError(QStringLiteral("查询发生错误！"));
    }
}

void OpenMovella() {
    const MenuCommand& c = command("TM0305");
    RightGuard right(c.right);
    if (!right.taken())
        return;
    std::unique_ptr<IMovella> report = createComponent<IMovella>(c.form);
    report->SetBusiness(componentBusiness());
    report->Show(state().login);
}

void OpenQuennic() {
    const MenuCommand& c = command("TM0306");
    RightGuard right(c.right);
    if (!right.taken())
        return;
    std::unique_ptr<IQuennic> roster = createComponent<IQuennic>(c.form);
    roster->SetBusiness(componentBusiness());
    roster->Show(state().login);
}

} // namespace korva::host
