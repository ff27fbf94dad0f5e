/*
 * Turns a way of choosing persons into an SQL statement, keeps the persons found with their
 * selected flags, and writes chosen ones to temporary work tables. The list calls go through run,
 * which adds the operator's rights and either reads the statement into m_persons or, for a direct
 * preset, stores it in m_choice. Gestures change the flags; the writers take the flagged persons,
 * or in writeDirect the rows of the stored statement. A work table is made at its first write,
 * refilled by later ones and dropped with the object, so the connection must outlive it.
 */
#include "PersonSelection.h"
#include "ClerkWrite.h"
#include "CommonChecks.h"
#include "LibraryState.h"
#include "TbmCommon.h"
#include "clsQueryDefine.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/Edition.h"
#include "platform/services/clsPublicFunctions.h"
#include <QDebug>
#include <QSet>
#include <algorithm>

using korva::platform::BatchWriter;
using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::Recordset;
using korva::platform::TransactionGuard;

namespace korva::host {

namespace {

// Both work tables have these columns. Only savePersonsWithRule fills cDefaultDuty and cRestType;
// after the other writers they are NULL.
const char* const WorkColumns =
    "iOrder integer, cPsn_Num varchar(30), cPsn_Name varchar(40), vCardNo varchar(30), cDepCode varchar(30), "
    "cDepName varchar(60), cDutyClass varchar(30), rtbmRule varchar(30), cDefaultDuty varchar(30), "
    "cRestType varchar(30)";

// The order must match the value list that writeRows adds, since values and columns are paired by
// position.
const QStringList& writtenColumns() {
    static const QStringList c{QStringLiteral("iOrder"),     QStringLiteral("cPsn_Num"),
                               QStringLiteral("cPsn_Name"),  QStringLiteral("vCardNo"),
                               QStringLiteral("cDepCode"),   QStringLiteral("cDepName"),
                               QStringLiteral("cDutyClass"), QStringLiteral("rtbmRule")};
    return c;
}

// An empty rule, as when publicFunctions is not set, gives departmentTree no code lengths and puts
// every department directly under the root.
QString codingRule() {
    return state().publicFunctions
               ? state().publicFunctions->CodingRule(QStringLiteral("AA"), QStringLiteral("cDepLevel"))
               : QString();
}

void logFailure(const char* what, const DbError& e) {
    qWarning().noquote() << "korva: person selection:" << what << e.message() << e.sql();
}

} // namespace

// The preset is held by reference and must outlive the object. The rights function is called anew
// for each statement, so the rights that count are those at listing time, not at construction.
PersonSelection::PersonSelection(Connection& conn, const PersonPreset& preset, RightsFilter rights)
    : m_conn(conn), m_preset(preset), m_rights(std::move(rights)) {
    if (!m_rights)
        m_rights = [](const QString& field) { return GetDeptRightFilter(field); };
}

PersonSelection::~PersonSelection() { dropWorkTables(); }

// Runs in the destructor too, so a DbError must not leave it. The name is cleared even after a
// failed DROP, and the next write then makes a new table.
void PersonSelection::dropWorkTables() {
    for (QString* t : {&m_personTable, &m_shownTable}) {
        if (t->isEmpty() || !m_conn.isOpen())
            continue;
        try {
            m_conn.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(*t));
        } catch (const DbError&) {
            // The table ends with the connection anyway.
        }
        t->clear();
    }
}

// ---- tree and team list --------------------------------------------------------------------

PersonSelection::Nodes PersonSelection::departmentTree() const {
    Nodes out;
    // Added before the query, so a failed or empty read still returns the root beside its message.
    out.nodes.push_back({QStringLiteral("R"), QString(), GetUnitName()});
    // Cumulative code lengths of the levels: a department of grade g has its parent's code as
    // its first cum[g-2] characters.
    std::vector<int> cum;
    // A rule beginning 223 gives cum = 2, 4, 7; reading stops at the first character that is not a
    // digit.
    int sum = 0;
    for (const QChar ch : codingRule()) {
        if (!ch.isDigit())
            break;
        sum += ch.digitValue();
        cum.push_back(sum);
    }
    Recordset rs;
    try {
        rs = m_conn.query(QStringLiteral("SELECT cDepCode, cDepName, iDepGrade FROM Department "
                                         "WHERE dDepEndDate IS NULL ORDER BY cDepCode"));
    } catch (const DbError& e) {
        logFailure("department tree", e);
        out.message = clerkFailureText(e, m_preset.treeError);
        return out;
    }
    if (rs.isEmpty()) {
        out.message = m_preset.noDepartments;
        return out;
    }
    // The sort by cDepCode puts a code before the longer ones that begin with it, so ancestors are
    // already in this set when their descendants are reached.
    QSet<QString> listed;
    for (int r = 0; r < rs.RecordCount(); ++r) {
        const QString code = rs.at(r, 0).toString().trimmed();
        if (code.isEmpty())
            continue;
        const int grade = rs.at(r, 2).toInt();
        // The parent by the rule, else the nearest listed ancestor, else the root: an ended
        // parent or a code off the rule does not stop the build.
        QString parent = QStringLiteral("R");
        // With cum 2, 4, 7 and code 0102003 of grade 3, level 2 tries 0102 and level 1 tries 01.
        // Grade 1, or a NULL grade read as 0, skips the loop and stays under the root. The min
        // keeps a grade deeper than the rule inside cum.
        for (int level = std::min<int>(grade - 1, static_cast<int>(cum.size())); level >= 1; --level) {
            const int len = cum[static_cast<size_t>(level - 1)];
            if (len >= code.size())
                continue;
            if (listed.contains(code.left(len))) {
                parent = QStringLiteral("D") + code.left(len);
                break;
            }
        }
        listed.insert(code);
        out.nodes.push_back(
            {QStringLiteral("D") + code, parent,
             QStringLiteral("(") + code + QStringLiteral(")") + rs.at(r, 1).toString().trimmed()});
    }
    return out;
}

PersonSelection::Nodes PersonSelection::teamList() const {
    // A failed query returns the message without nodes; an empty team table returns neither.
    Nodes out;
    try {
        const Recordset rs =
            m_conn.query(QStringLiteral("SELECT DISTINCT cCode, vName FROM hr_tm_DutyClass ORDER BY cCode"));
        for (int r = 0; r < rs.RecordCount(); ++r) {
            const QString code = rs.at(r, 0).toString().trimmed();
            const QString name = rs.at(r, 1).toString().trimmed();
            out.nodes.push_back({QStringLiteral("C") + code, QString(),
                                 m_preset.teamsInTree ? name : QStringLiteral("(%1)%2").arg(code, name)});
        }
    } catch (const DbError& e) {
        logFailure("team list", e);
        out.message = clerkFailureText(e, m_preset.teamError);
    }
    return out;
}

// ---- listing ----------------------------------------------------------------------------------

PersonSelection::Statement PersonSelection::personStatement(DeptScope scope,
                                                            const SqlCondition& extra) const {
    // The ? marks are filled by position, so the rights' values go first and those of extra after
    // them, as in the text. The brackets keep an OR inside either condition from widening the
    // result. The rights text is inserted unconditionally and must not be blank.
    const SqlCondition rights = m_rights(QStringLiteral("hr_hi_person.cDept_num"));
    Statement s;
    // read() takes these seven columns by position, so change both together. The LEFT JOIN keeps
    // persons without a Department row and leaves d.cDepCode NULL for the scopes to test;
    // dDepEndDate is not looked at, so an ended department still counts as existing.
    s.sql =
        QStringLiteral("SELECT hr_hi_person.cPsn_Num, hr_hi_person.cPsn_Name, hr_hi_person.vCardNo, "
                       "hr_hi_person.cDept_num, d.cDepName, hr_hi_person.cDutyClass, hr_hi_person.rtbmRule "
                       "FROM hr_hi_person LEFT JOIN Department d ON d.cDepCode = hr_hi_person.cDept_num "
                       "WHERE hr_hi_person.rCheckInFlag = 1 AND hr_hi_person.bTakeTm = 1 AND (%1)")
            .arg(rights.text);
    s.params = rights.params;
    // Take three persons: one in department 01, one with code 99 that Department lacks, one
    // without a code. Any lists all three, Existing only the first, ExistingOrNone the first and
    // third, WithCode the first and second.
    switch (scope) {
    case DeptScope::Any:
        break;
    case DeptScope::Existing:
        s.sql += QStringLiteral(" AND d.cDepCode IS NOT NULL");
        break;
    case DeptScope::ExistingOrNone:
        s.sql += QStringLiteral(" AND (d.cDepCode IS NOT NULL OR hr_hi_person.cDept_num IS NULL "
                                "OR hr_hi_person.cDept_num = '')");
        break;
    case DeptScope::WithCode:
        s.sql += QStringLiteral(" AND hr_hi_person.cDept_num IS NOT NULL AND hr_hi_person.cDept_num <> ''");
        break;
    }
    if (!extra.text.trimmed().isEmpty()) {
        s.sql += QStringLiteral(" AND (%1)").arg(extra.text);
        s.params += extra.params;
    }
    if (m_preset.ordered)
        s.sql += QStringLiteral(" ORDER BY hr_hi_person.cPsn_Num");
    return s;
}

// A DbError passes to the caller. NULL columns become empty strings, so a person without a
// Department row has an empty deptName.
std::vector<ListedPerson> PersonSelection::read(const Statement& s) const {
    const Recordset rs = m_conn.query(s.sql, s.params);
    std::vector<ListedPerson> out;
    out.reserve(static_cast<size_t>(rs.RecordCount()));
    for (const QVariantList& row : rs.rows()) {
        ListedPerson p;
        p.code = row.value(0).toString();
        p.name = row.value(1).toString();
        p.card = row.value(2).toString();
        p.deptCode = row.value(3).toString();
        p.deptName = row.value(4).toString();
        p.team = row.value(5).toString();
        p.rule = row.value(6).toString();
        out.push_back(std::move(p));
    }
    return out;
}

QString PersonSelection::run(DeptScope scope, const SqlCondition& extra, const QString& failed) {
    // The old rows go before the read, so a failure leaves an empty list rather than the former
    // persons under a new choice.
    m_persons.clear();
    m_guard = false;
    try {
        // The rights are read here too: a refusal is the list's failure like any other.
        const Statement s = personStatement(scope, extra);
        // The statement is kept unread, with the rights and values of this moment already fixed in
        // it.
        if (m_preset.direct) {
            m_choice = s;
            return {};
        }
        m_persons = read(s);
    } catch (const DbError& e) {
        logFailure("person list", e);
        return clerkFailureText(e, failed.isEmpty() ? m_preset.fillError : failed);
    }
    return {};
}

QString PersonSelection::listRoot() {
    DeptScope scope = DeptScope::Any;
    if (m_preset.departmentEverywhere || m_preset.rootScope == PersonPreset::RootScope::ExistingDepartment)
        scope = DeptScope::Existing;
    else if (m_preset.rootScope == PersonPreset::RootScope::WithDepartmentCode)
        scope = DeptScope::WithCode;
    return run(scope, {});
}

// Works on codes alone, not on the tree: 01 becomes the pattern 01% and takes in 01, 0102 and
// 0102003.
QString PersonSelection::listDepartment(const QString& deptCode) {
    // The department and every one whose code begins with its code; '%' and '_' in a code are
    // characters, not patterns.
    const SqlCondition like{QStringLiteral("hr_hi_person.cDept_num LIKE ? ESCAPE '\\'"),
                            {LikeEscaped(deptCode.trimmed()) + QLatin1Char('%')}};
    return run(m_preset.departmentEverywhere ? DeptScope::Existing : DeptScope::Any, like);
}

QString PersonSelection::listTeam(const QString& teamCode) {
    // An exact match on the trimmed code, unlike the prefix match for departments.
    const SqlCondition team{QStringLiteral("hr_hi_person.cDutyClass = ?"), {teamCode.trimmed()}};
    return run(m_preset.departmentEverywhere ? DeptScope::ExistingOrNone : DeptScope::Any, team);
}

QString PersonSelection::listCodes(const QString& text) {
    // Refused before any list is read: the list shown stays.
    if (const QString refusal = SearchTextRefusal(text); !refusal.isEmpty())
        return refusal;
    // Classic makes one pattern of the whole trimmed text: 12 becomes %12% and finds every person
    // code containing 12.
    const bool classic = korva::platform::isClassic();
    SqlCondition codes;
    if (classic)
        codes = {QStringLiteral("hr_hi_person.cPsn_Num LIKE ?"),
                 {QStringLiteral("%%1%").arg(text.trimmed())}};
    else
        codes = BuildPersonLikeFilter(text);
    const QString message =
        run(m_preset.departmentEverywhere ? DeptScope::Existing : DeptScope::Any, codes, m_preset.codesError);
    // run has refilled m_persons by now, so this flags just the persons found. In the direct form
    // the list is empty and nothing changes.
    if (message.isEmpty() && !classic)
        selectAll();
    return message;
}

QString PersonSelection::listCondition(const PersonCondition& condition) {
    // The FROM part is the query definition's own; only the person table is accepted.
    if (condition.from.trimmed().compare(QStringLiteral("hr_hi_person"), Qt::CaseInsensitive) != 0) {
        // This refusal returns without reaching run, so it has to empty the list itself.
        m_persons.clear();
        return m_preset.conditionError;
    }
    const bool joined = m_preset.departmentEverywhere || m_preset.customJoinsDepartment;
    return run(joined ? DeptScope::Existing : DeptScope::Any, condition.where, m_preset.customError);
}

QString PersonSelection::listAll() {
    return run(m_preset.departmentEverywhere ? DeptScope::ExistingOrNone : DeptScope::Any, {});
}

// Once the choice is gone, writeDirect answers the department and team modes with a message
// instead of writing.
void PersonSelection::clear() {
    m_persons.clear();
    m_choice.reset();
    m_guard = false;
}

int PersonSelection::selectedCount() const {
    return static_cast<int>(
        std::count_if(m_persons.begin(), m_persons.end(), [](const ListedPerson& p) { return p.selected; }));
}

QStringList PersonSelection::selectedCodes() const {
    QStringList out;
    for (const ListedPerson& p : m_persons)
        if (p.selected)
            out << p.code;
    return out;
}

// ---- gestures ---------------------------------------------------------------------------------

bool PersonSelection::click(int row) {
    // A pending guard uses up the click before the row is checked, so even a click outside the
    // list clears it.
    if (m_guard) {
        m_guard = false;
        return false;
    }
    if (row < 0 || row >= count())
        return false;
    auto& p = m_persons[static_cast<size_t>(row)];
    p.selected = !p.selected;
    return true;
}

bool PersonSelection::selectRange(int from, int to) {
    // A drag that ends on its starting row is no range and leaves the guard unset, so the click on
    // that row can still toggle it.
    if (count() == 0 || from == to || from < 0 || to < 0)
        return false;
    // With 10 rows, 7 to 12 selects rows 7 to 9, and 12 to 15 is refused because lo lies past the
    // last row. Rows outside the range keep their flags.
    const int lo = std::min(from, to), hi = std::min(std::max(from, to), count() - 1);
    if (lo >= count())
        return false;
    for (int r = lo; r <= hi; ++r)
        m_persons[static_cast<size_t>(r)].selected = true;
    // Raised only once a range has been accepted; raised earlier, a refused drag would cost the
    // clerk the next click.
    if (m_preset.clickGuard)
        m_guard = true;
    return true;
}

bool PersonSelection::rightButton() {
    if (!m_preset.clickGuard || count() == 0)
        return false;
    clearSelection();
    m_guard = true;
    return true;
}

// This, invert and clearSelection touch the flags only: a pending guard outlasts them and still
// swallows the next click.
void PersonSelection::selectAll() {
    for (ListedPerson& p : m_persons)
        p.selected = true;
}

void PersonSelection::invert() {
    for (ListedPerson& p : m_persons)
        p.selected = !p.selected;
}

void PersonSelection::clearSelection() {
    for (ListedPerson& p : m_persons)
        p.selected = false;
}

// ---- writers ----------------------------------------------------------------------------------

QString PersonSelection::ensureTable(QString& name) {
    // A name already set means the table was made before, so repeated writes reuse it.
    if (!name.isEmpty())
        return {};
    try {
        // Stored before the index is made, so dropWorkTables knows the table even if the index
        // statement fails.
        name = CreateTempWorkTable(m_conn, QString::fromLatin1(WorkColumns));
        // The lists join their records to the persons by code.
        m_conn.exec(QStringLiteral("CREATE INDEX ix_%1 ON %1 (cPsn_Num)").arg(name));
    } catch (const DbError& e) {
        logFailure("work table", e);
        return clerkFailureText(e, m_preset.writeError);
    }
    return {};
}

// The pointers lead into m_persons or a caller's local vector and must stay valid during the call.
// An empty rows is valid input and leaves the table empty.
QString PersonSelection::writeRows(QString& table, const std::vector<const ListedPerson*>& rows) {
    // The table is made before the transaction opens, so undoing the rows does not take the table
    // with it.
    if (QString m = ensureTable(table); !m.isEmpty())
        return m;
    try {
        TransactionGuard tx(m_conn);
        // Emptying and refilling share one transaction, so a failure between them does not leave
        // the table empty or half filled.
        m_conn.exec(m_conn.dialect().emptyWorkTable(table));
        BatchWriter w(m_conn, table, writtenColumns());
        int order = 0;
        for (const ListedPerson* p : rows)
            w.add({++order, p->code, p->name, p->card, p->deptCode, p->deptName, p->team, p->rule});
        w.finish();
        // A commit that reports false becomes a DbError and so takes the same way to the log and
        // the clerk's message.
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
    } catch (const DbError& e) {
        logFailure("write", e);
        return clerkFailureText(e, m_preset.writeError);
    }
    return {};
}

QString PersonSelection::writeSelectedPersons() {
    std::vector<const ListedPerson*> rows;
    for (const ListedPerson& p : m_persons)
        if (p.selected)
            rows.push_back(&p);
    return writeRows(m_personTable, rows);
}

QString PersonSelection::writeShownPersons(int page, int pageSize) {
    std::vector<const ListedPerson*> rows;
    // Page 2 at size 20 gives first 21 and last 40. The products are taken in 64 bits so that
    // large pages do not overflow int.
    const qint64 first = (static_cast<qint64>(page) - 1) * pageSize + 1,
                 last = static_cast<qint64>(page) * pageSize;
    qint64 n = 0;
    for (const ListedPerson& p : m_persons) {
        if (!p.selected)
            continue;
        // Counts selected persons, not list rows. A page past the end matches none and empties the
        // shown table; iOrder starts at 1 on every page, because writeRows numbers what it is
        // given.
        ++n;
        if (n >= first && n <= last)
            rows.push_back(&p);
    }
    return writeRows(m_shownTable, rows);
}

QString PersonSelection::savePersonsWithRule() {
    try {
        // Rule '00' is the fallback further down, so its absence ends the call before the table is
        // touched. Only its existence matters here; the last UPDATE reads the values again.
        const Recordset rs =
            m_conn.query(QStringLiteral("SELECT cDefaultDuty, cRestType FROM hr_tm_Rule WHERE cCode = '00'"));
        if (rs.isEmpty())
            return m_preset.writeError;
    } catch (const DbError& e) {
        logFailure("rule 00", e);
        return clerkFailureText(e, m_preset.writeError);
    }
    if (QString m = ensureTable(m_personTable); !m.isEmpty())
        return m;
    const QString t = m_personTable;
    try {
        TransactionGuard tx(m_conn);
        m_conn.exec(m_conn.dialect().emptyWorkTable(t));
        // Only order and code come from the list, which may be older than the person file. The
        // other columns start NULL, and the statements below fill them, each building on the ones
        // before.
        BatchWriter w(m_conn, t, {QStringLiteral("iOrder"), QStringLiteral("cPsn_Num")});
        int order = 0;
        for (const ListedPerson& p : m_persons)
            if (p.selected)
                w.add({++order, p.code});
        w.finish();
        // Everything else as the person file holds it now; persons gone from it are dropped.
        m_conn.exec(QStringLiteral("DELETE FROM %1 WHERE NOT EXISTS "
                                   "(SELECT 1 FROM hr_hi_person p WHERE p.cPsn_Num = %1.cPsn_Num)")
                        .arg(t));
        // The DELETE does not renumber: if the second of three persons is gone, iOrder 1 and 3
        // remain.
        m_conn.exec(QStringLiteral(
                        "UPDATE %1 SET cPsn_Name = p.cPsn_Name, vCardNo = p.vCardNo, cDepCode = p.cDept_num, "
                        "cDutyClass = p.cDutyClass, rtbmRule = p.rtbmRule "
                        "FROM hr_hi_person p WHERE p.cPsn_Num = %1.cPsn_Num")
                        .arg(t));
        // Needs the cDepCode set just before. A code without a Department row leaves cDepName
        // NULL.
        m_conn.exec(
            QStringLiteral(
                "UPDATE %1 SET cDepName = d.cDepName FROM Department d WHERE d.cDepCode = %1.cDepCode")
                .arg(t));
        // A blank rule is no rule: both take rule '00'.
        m_conn.exec(
            QStringLiteral("UPDATE %1 SET rtbmRule = '00' WHERE rtbmRule IS NULL OR TRIM(rtbmRule) = ''")
                .arg(t));
        // Must follow the blank-rule step, or those persons would match no rule row. A rule code
        // missing from hr_tm_Rule leaves both columns NULL.
        m_conn.exec(QStringLiteral("UPDATE %1 SET cDefaultDuty = r.cDefaultDuty, cRestType = r.cRestType "
                                   "FROM hr_tm_Rule r WHERE r.cCode = %1.rtbmRule")
                        .arg(t));
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
    } catch (const DbError& e) {
        logFailure("rule form", e);
        return clerkFailureText(e, m_preset.writeError);
    }
    return {};
}

QString PersonSelection::removeNonServingPersons() {
    // Without a person table there is nothing to filter, which counts as success.
    if (m_personTable.isEmpty())
        return {};
    try {
        // Persons no longer in hr_hi_person go as well. Only the person table changes: m_persons
        // and the shown table keep their rows. The % in '10%' survives arg() because no digit
        // follows it.
        m_conn.exec(QStringLiteral("DELETE FROM %1 WHERE NOT EXISTS (SELECT 1 FROM hr_hi_person p "
                                   "WHERE p.cPsn_Num = %1.cPsn_Num AND (p.rPersonType LIKE '10%' "
                                   "OR p.rPersonType LIKE '90%'))")
                        .arg(m_personTable));
    } catch (const DbError& e) {
        logFailure("serving filter", e);
        return clerkFailureText(e, m_preset.servingError);
    }
    return {};
}

QStringList PersonSelection::ServingPersons(Connection& conn, const QStringList& codes) {
    // No try here: unlike in the writers, a DbError reaches the caller.
    QSet<QString> serving;
    // Bounds the number of ? marks in one query: 1200 codes go in parts of 500, 500 and 200, and
    // an empty list runs no query.
    constexpr int Chunk = 500;
    for (qsizetype at = 0; at < codes.size(); at += Chunk) {
        const QStringList part = codes.mid(at, Chunk);
        QStringList marks;
        QVariantList params;
        for (const QString& c : part) {
            marks << QStringLiteral("?");
            params << c;
        }
        const Recordset rs =
            conn.query(QStringLiteral("SELECT cPsn_Num FROM hr_hi_person WHERE cPsn_Num IN (%1) "
                                      "AND (rPersonType LIKE '10%' OR rPersonType LIKE '90%')")
                           .arg(marks.join(QLatin1Char(','))),
                       params);
        for (const QVariantList& row : rs.rows())
            serving.insert(row.value(0).toString());
    }
    // Walking codes again, rather than the set, keeps the caller's order and any duplicates.
    QStringList out;
    for (const QString& c : codes)
        if (serving.contains(c))
            out << c;
    return out;
}

QString PersonSelection::writeDirect(PersonMode mode) {
    // The other modes go on without a choice: no persons are read, the person table is emptied and
    // the call succeeds.
    if (!m_choice) {
        if (mode == PersonMode::Department)
            return QStringLiteral("没有选中任何部门！");
        if (mode == PersonMode::Team)
            return QStringLiteral("没有选中任何班组！");
    }
    std::vector<ListedPerson> persons;
    if (m_choice) {
        try {
            // The stored statement runs only now, so the rows show the person file at writing
            // time. A failure returns before the table is touched.
            persons = read(*m_choice);
        } catch (const DbError& e) {
            logFailure("direct choice", e);
            return clerkFailureText(e, m_preset.fillError);
        }
    }
    std::vector<const ListedPerson*> rows;
    rows.reserve(persons.size());
    // Selected flags play no part here. The pointers are taken once persons is complete, since a
    // growing vector would invalidate them.
    for (const ListedPerson& p : persons)
        rows.push_back(&p);
    return writeRows(m_personTable, rows);
}

} // namespace korva::host
