/*
 * Builds the fixed settings that let one person panel serve several workbenches. Each accessor
 * fills a function-local static on its first call, from the struct defaults, from another preset
 * or through one of the shared builders, and returns a reference to it. PersonSelection keeps such
 * a reference, so a preset has to stay unchanged once handed out. Its root scope, department
 * flags, ordering, click guard and direct form steer the statements and gestures there, and an
 * empty codesError or customError falls back to fillError.
 */
#include "PersonPresets.h"

namespace korva::host {

namespace {

using Column = PersonPreset::Column;

// Position carries the meaning: each caption stands at the value of its PersonMode, so the codes
// caption is entry 2 and the all-persons caption entry 4. The fifth entry is also what makes
// hasAllMode() true. Both arguments must be UTF-8.
QStringList fiveModes(const char* codes, const char* all) {
    return {QStringLiteral("部门"), QStringLiteral("班组"), QString::fromUtf8(codes),
            QStringLiteral("自定义条件"), QString::fromUtf8(all)};
}

// Four entries make hasAllMode() false, while the positions still agree with PersonMode.
QStringList fourModes() {
    return {QStringLiteral("部门"), QStringLiteral("班组"), QStringLiteral("人员编码"),
            QStringLiteral("自定义条件")};
}

// The daily-result and month-result workbenches share their list: code and name, a blank row
// when empty, plain toggles, teams as a list, codes through the input box.
PersonPreset listPreset(const QString& name) {
    // Fields not set here keep the struct defaults, among them departmentEverywhere false and
    // ordered true.
    PersonPreset p;
    p.name = name;
    p.modeCaptions = fiveModes("人员编码", "所有人员");
    p.teamsInTree = false;
    p.codesInput = PersonPreset::CodesInput::InputBox;
    p.emptyCodes = PersonPreset::EmptyCodes::BackToDepartment;
    p.rootScope = PersonPreset::RootScope::WithDepartmentCode;
    // With departmentEverywhere also false, a custom condition can list persons whose department
    // code is blank or has no Department row. The root list is narrower: it asks for a code,
    // though not for a matching row.
    p.customJoinsDepartment = false;
    p.columns = {Column{QStringLiteral("cPsn_Num"), QStringLiteral("人员编码")},
                 Column{QStringLiteral("cPsn_Name"), QStringLiteral("姓名")}};
    p.blankRowWhenEmpty = true;
    // PersonSelection then never raises its guard: selectRange skips it and rightButton returns at
    // once, so no click is swallowed.
    p.clickGuard = false;
    p.rebuildTreeOnDepartment = false;
    p.treeError = QStringLiteral("创建分类树的过程中出现错误");
    p.noDepartments = QStringLiteral("没有部门信息！");
    p.teamError = QStringLiteral("显示班组列表的过程中出现错误，请重试！");
    p.fillError = QStringLiteral("显示人员信息的过程中出现错误，请重试！");
    p.conditionError = QStringLiteral("查询条件解析失败！");
    return p;
}

// The two reports act on the choice itself, without a person list.
PersonPreset directPreset(const QString& name) {
    PersonPreset p = listPreset(name);
    p.modeCaptions = fourModes();
    p.columns.clear();
    p.blankRowWhenEmpty = false;
    // PersonSelection::run now stores the statement instead of reading it, and writeDirect reads
    // it at writing time.
    p.direct = true;
    return p;
}

} // namespace

// The index counts hidden columns too: in tbmTeamManage cPsn_Num is 3, behind three columns that
// are not shown.
int PersonPreset::columnOf(const QString& field) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

const PersonPreset& tbmTeamManagePersons() {
    static const PersonPreset p = [] {
        PersonPreset p;
        p.name = QStringLiteral("tbmTeamManage");
        p.modeCaptions = fiveModes("人员编号", "所有人员");
        p.emptyCodes = PersonPreset::EmptyCodes::EmptiesList;
        p.rootScope = PersonPreset::RootScope::ExistingDepartment;
        // This outranks the scope above, because listRoot tests this flag first, and it overrules
        // customJoinsDepartment in the same way.
        p.departmentEverywhere = true;
        p.columns = {Column{QStringLiteral("cDutyClass"), QStringLiteral("班组编码"), false},
                     Column{QStringLiteral("rtbmRule"), QStringLiteral("考勤规则"), false},
                     Column{QStringLiteral("cDepName"), QStringLiteral("部门名称"), false},
                     Column{QStringLiteral("cPsn_Num"), QStringLiteral("人员编号")},
                     Column{QStringLiteral("cPsn_Name"), QStringLiteral("人员姓名")}};
        p.treeError = QStringLiteral("初始化部门或班组信息时发生错误");
        p.teamError = QStringLiteral("显示班组列表的过程中出现错误！");
        p.fillError = QStringLiteral("填充人员列表过程发生错误！");
        p.conditionError = QStringLiteral("查询条件解析失败");
        return p;
    }();
    return p;
}

const PersonPreset& tbmTeamManageClassicPersons() {
    static const PersonPreset p = [] {
        // Starts as a copy, so a change to the modes, columns or rules of tbmTeamManage carries
        // over here unless overridden below.
        PersonPreset p = tbmTeamManagePersons();
        p.name = QStringLiteral("tbmTeamManageClassic");
        // Removes the ORDER BY from the person statement, so iOrder in the work tables follows
        // whatever order the database returned.
        p.ordered = false;
        p.minShownWidth = 1500;
        p.treeError = QStringLiteral("发生错误");
        p.teamError = QStringLiteral("显示班组列表的过程中出现错误，请重试！");
        p.fillError = QStringLiteral("发生错误");
        p.conditionError = QStringLiteral("条件解析失败");
        return p;
    }();
    return p;
}

const PersonPreset& tbmDataImportPersons() {
    static const PersonPreset p = [] {
        PersonPreset p;
        p.name = QStringLiteral("tbmDataImport");
        p.modeCaptions = fiveModes("人员编号", "所有人员");
        p.emptyCodes = PersonPreset::EmptyCodes::EmptiesList;
        // Only the root goes without a department test here; a custom condition still gets one,
        // because customJoinsDepartment keeps its default true.
        p.rootScope = PersonPreset::RootScope::Everyone;
        p.columns = {Column{QStringLiteral("vCardNo"), QStringLiteral("卡号"), false},
                     Column{QStringLiteral("cPsn_Num"), QStringLiteral("人员编号")},
                     Column{QStringLiteral("cPsn_Name"), QStringLiteral("姓名")}};
        p.treeError = QStringLiteral("初始化部门树发生错误");
        p.teamError = QStringLiteral("显示班组列表的过程中出现错误，请重试！");
        p.fillError = QStringLiteral("填充人员列表过程发生错误！");
        p.conditionError = QStringLiteral("查询条件解析失败！");
        return p;
    }();
    return p;
}

const PersonPreset& tbmUsualDealPersons() {
    static const PersonPreset p = [] {
        PersonPreset p;
        p.name = QStringLiteral("tbmUsualDeal");
        p.modeCaptions = fiveModes("人员编号", "全部人员");
        p.emptyCodes = PersonPreset::EmptyCodes::KeepsList;
        p.rootScope = PersonPreset::RootScope::Everyone;
        // cPsn_Num is grid column 2 here, but 1 in tbmDataImport and 0 in the listPreset grids, so
        // look it up through columnOf().
        p.columns = {Column{QStringLiteral("vCardNo"), QStringLiteral("卡号"), false},
                     Column{QStringLiteral("cDepCode"), QStringLiteral("部门号"), false},
                     Column{QStringLiteral("cPsn_Num"), QStringLiteral("人员编号")},
                     Column{QStringLiteral("cPsn_Name"), QStringLiteral("姓名")}};
        p.treeError = QStringLiteral("初始化部门树发生错误");
        p.teamError = QStringLiteral("显示班组列表的过程中没有成功，请重试！");
        p.fillError = QStringLiteral("填充人员列表过程发生错误");
        p.conditionError = QStringLiteral("查询条件解析失败");
        return p;
    }();
    return p;
}

const PersonPreset& tbmDayResultComputePersons() {
    static const PersonPreset p = [] {
        PersonPreset p = listPreset(QStringLiteral("tbmDayResultCompute"));
        p.codesError = QStringLiteral("根据编码查询人员信息的过程中出现错误，请重试！");
        p.customError = QStringLiteral("自定义查询人员信息的过程中出现错误，请重试！");
        return p;
    }();
    return p;
}

const PersonPreset& tbmMonthDataCollectPersons() {
    static const PersonPreset p = [] {
        PersonPreset p = listPreset(QStringLiteral("tbmMonthDataCollect"));
        // The overrides must follow the listPreset call, which has already filled these texts;
        // noDepartments and conditionError stay as it set them.
        p.treeError = QStringLiteral("创建分类树的过程中没有成功");
        p.teamError = QStringLiteral("显示班组列表的过程中没有成功，请重试！");
        p.fillError = QStringLiteral("显示人员信息的过程中没有成功，请重试！");
        p.codesError = QStringLiteral("根据编码查询人员信息的过程中没有成功，请重试！");
        p.customError = QStringLiteral("自定义查询人员信息的过程中没有成功，请重试！");
        return p;
    }();
    return p;
}

const PersonPreset& tbmDayDataStatPersons() {
    // Differs from the month report's preset in the name alone, so a rule meant for both belongs
    // in directPreset.
    static const PersonPreset p = directPreset(QStringLiteral("tbmDayDataStat"));
    return p;
}

const PersonPreset& tbmMonthDataStatPersons() {
    static const PersonPreset p = directPreset(QStringLiteral("tbmMonthDataStat"));
    return p;
}

// The pointers refer to function-local statics that the caller does not own; the call builds those
// not used before.
std::vector<const PersonPreset*> AllPersonPresets() {
    return {&tbmTeamManagePersons(),       &tbmDataImportPersons(),       &tbmUsualDealPersons(),
            &tbmDayResultComputePersons(), &tbmMonthDataCollectPersons(), &tbmDayDataStatPersons(),
            &tbmMonthDataStatPersons()};
}

} // namespace korva::host
