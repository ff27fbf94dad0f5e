#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace korva::host {

// The ways of choosing persons, in the order of the mode combo.
enum class PersonMode { Department = 0, Team = 1, Codes = 2, Custom = 3, All = 4 };

// What one workbench's person panel differs in from the others: captions, texts and the few
// rules that vary. The panel and its model read nothing else of the workbench.
struct PersonPreset {
    QString name;             // the workbench the preset serves
    QStringList modeCaptions; // four (no all-persons mode) or five, in PersonMode order

    // Teams as "C"+code nodes in the tree, else a list of "(code)name" items.
    bool teamsInTree = true;

    enum class CodesInput { PersonNumSet, InputBox };
    CodesInput codesInput = CodesInput::PersonNumSet;
    // A confirmed empty text of codes: empties the list, keeps it, or returns to 部门.
    enum class EmptyCodes { EmptiesList, KeepsList, BackToDepartment };
    EmptyCodes emptyCodes = EmptyCodes::EmptiesList;

    // Whom the root lists: persons of an existing department, every attendance person, or those
    // with a department code.
    enum class RootScope { ExistingDepartment, Everyone, WithDepartmentCode };
    RootScope rootScope = RootScope::Everyone;
    // Every list joins Department: only the team and all-persons lists show persons without a
    // department (with an empty department name).
    bool departmentEverywhere = false;
    // The custom condition lists only persons of an existing department.
    bool customJoinsDepartment = true;
    // Lists ordered by person code; without it they come in the order the database returns them.
    bool ordered = true;

    // Grid columns by field (cPsn_Num, cPsn_Name, vCardNo, cDepCode, cDepName, cDutyClass,
    // rtbmRule), in grid order; hidden columns have width 0.
    struct Column {
        QString field, header;
        bool shown = true;
    };
    std::vector<Column> columns;
    bool blankRowWhenEmpty = false;
    int minShownWidth = 1000; // twips of each shown column at least

    // Click guard: a range or right button sets it and the next click only clears it; the right
    // button clears every row. Without it a click toggles and a drag selects its range.
    bool clickGuard = true;

    bool rebuildTreeOnDepartment = true; // else built once at load
    // No person list: the node, team, codes or condition is the selection (WriteDirect).
    bool direct = false;

    // Texts.
    QString codesPrompt = QStringLiteral("请输入要查询的人员编码：");
    QString codesTitle = QStringLiteral("按编码方式查询");
    QString treeError;      // the department tree cannot be read
    QString noDepartments;  // no open department ("" shows nothing)
    QString teamError;      // the team list cannot be read
    QString fillError;      // a person statement the database refused
    QString codesError;     // the same for typed codes ("" says fillError)
    QString customError;    // the same for a custom condition ("" says fillError)
    QString conditionError; // a custom condition that cannot be read
    QString writeError = QStringLiteral("保存选中人员信息的过程中发生错误，请重试！");
    QString servingError = QStringLiteral("删除非在职人员的过程中发生错误，请重试！");

    bool hasAllMode() const { return modeCaptions.size() > 4; }
    int columnOf(const QString& field) const; // -1 when the grid has no such column
};

// One preset per workbench.
const PersonPreset& tbmTeamManagePersons();       // TM0201 schedule
const PersonPreset& tbmTeamManageClassicPersons(); // TM0201 schedule list of the classic edition
const PersonPreset& tbmDataImportPersons();       // TM0202 swipe data
const PersonPreset& tbmUsualDealPersons();        // TM0203 daily business
const PersonPreset& tbmDayResultComputePersons(); // TM0204 daily results
const PersonPreset& tbmMonthDataCollectPersons(); // TM0301 month results
const PersonPreset& tbmDayDataStatPersons();      // TM0302 daily report
const PersonPreset& tbmMonthDataStatPersons();    // TM0303 month report
// Every preset, in menu order.
std::vector<const PersonPreset*> AllPersonPresets();

} // namespace korva::host
