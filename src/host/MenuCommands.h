#pragma once
#include <QString>
#include <vector>

namespace korva::host {

enum class CommandKind { Form, ModalForm, DayResult, Tavrenn, Movella, Quennic };

// One row of the menu table: the command's procedure, the right it takes, what it opens.
struct MenuCommand {
    QString menuId;
    QString procedure;
    QString right;
    QString form;    // form name or ProgID of the host component
    QString hostKey; // empty: never shown through the host
    QString caption; // caption of a form that is not built yet
    CommandKind kind;
    void (*run)();
    // The classic edition runs it too. There every form shows by itself, TM0108 edits the
    // time-clock interface modally and TM0204 opens one more daily-result window each time.
    bool classic = true;
};

// The 22 commands, in the order CallExec compares them.
const std::vector<MenuCommand>& MenuTable();
// The command of a menu id (any case) in the running edition, or none.
const MenuCommand* FindMenuCommand(const QString& menuId);

// Runs a menu command by its id (case-insensitive); unknown ids do nothing. A failure after
// the command's right was taken gives the right back and reaches the caller as an exception.
// The classic edition keeps the id upper-cased as the current menu id, for the help topic of
// the form it opens.
void CallExec(const QString& menuId);

// The command procedures; only CallExec runs them.
void OpenTimeTypeMaintain();
void OpenRestDayManage();
void OpenTimeClassManage();
void OpenClassTeamManage();
void OpenSetPeriod();
void OpenRuleManage();
void OpenPersonSet();
void OpenMachineManage();
void OpenTimeUnit();
void OpenTimeUseless();
void OpenFormula();
void OpenTMTypeSet();
void OpenTeamManage();
void OpenDataImport();
void OpenUsualDeal();
void OpenDayResultCompute();
void OpenMonthDataCollect();
void OpenDayDataStat();
void OpenMonthDataStat();
void OpenTavrenn();
void OpenMovella();
void OpenQuennic();

} // namespace korva::host
