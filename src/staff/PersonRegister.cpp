/*
 * Lists persons page by page and collects edits to four attendance fields in memory until save
 * writes them. loadDepartment and loadQuery build a condition, run starts it at page 1, and
 * loadPage fills m_rows and m_index. The setters change m_pending, keyed by person number, so
 * edits survive a page change; shown and peekPage lay them over the stored rows. save checks the
 * edits again under a lock and updates in one transaction. A new query drops unsaved edits, so
 * they have to be saved before it.
 */
#include "PersonRegister.h"
#include "host/ClerkWrite.h"
#include "platform/data/StatementError.h"
#include "host/CommonChecks.h"
#include "host/LibraryState.h"
#include "host/clsQueryDefine.h"
#include "host/TbmCommon.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"
#include "platform/services/Settings.h"
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

using korva::host::SqlCondition;
using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::Recordset;
using korva::platform::TransactionGuard;

namespace korva::staff {

namespace {

constexpr int CardWidth = 20;

// The list's fields; the backup kind is one per card so that a person is listed once.
const char* const SelectFields =
    "aa.cPsn_Num, aa.cPsn_Name, aa.cDept_Num, bb.cDepName, aa.bTakeTm, aa.vCardNo, aa.rtbmRule, "
    "dd.vName AS vRuleName, aa.cDutyClass, cc.vName AS vDutyName, tm.ifingerprintno AS ifingerprintno, "
    "ct.vdescription, aa.dLeaveDate, aa.dEnterUnitDate";
// Left joins keep a person whose department, team, rule or fingerprint is missing. The grouped
// subquery gives at most one row per key, and its cpsn_num is matched with the card number, not
// with the person number.
const char* const FromTables = "hr_hi_person aa "
                               "LEFT JOIN Department bb ON aa.cDept_Num = bb.cDepCode "
                               "LEFT JOIN hr_tm_DutyClass cc ON aa.cDutyClass = cc.cCode "
                               "LEFT JOIN hr_tm_Rule dd ON aa.rtbmRule = dd.cCode "
                               "LEFT JOIN (SELECT cpsn_num, MIN(iFingerprintNO) AS ifingerprintno FROM "
                               "hr_tm_tmdata GROUP BY cpsn_num) tm "
                               "ON aa.vCardNo = tm.cpsn_num "
                               "LEFT JOIN HR_CT000 ct ON aa.rPersonType = ct.ccodeid";

korva::host::PageQuery listQuery(const QString& where, const QVariantList& params) {
    // The person number orders completely: it is the table's key.
    return {QString::fromLatin1(SelectFields), QString::fromLatin1(FromTables), where, params,
            QStringLiteral("aa.cPsn_Num")};
}

// Blank text is stored as NULL, so a cleared card, rule or team leaves no empty string in the
// table.
QVariant nullIfEmpty(const QString& text) {
    return text.trimmed().isEmpty() ? QVariant() : QVariant(text.trimmed());
}

} // namespace

// ---- card text -----------------------------------------------------------------------------

QString CheckCardText(const QString& card) {
    // An empty card is valid and means no card. Characters are tested before length: 21 letters
    // get the length message, 21 characters with a hyphen among them the one about characters.
    const QString t = card.trimmed();
    if (t.isEmpty())
        return {};
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9.]+$"));
    if (!allowed.match(t).hasMatch() || !korva::host::CheckSpecialChars(t))
        return QStringLiteral("卡号含有非法字符,请重新填写卡号！");
    if (t.size() > CardWidth)
        return QStringLiteral("卡号的总长度不能超过20位，请重新输入！");
    return {};
}

// ---- the list ------------------------------------------------------------------------------

PersonList::PersonList(Connection& conn, RightsFilter rights)
    : m_conn(conn), m_rights(std::move(rights)), m_pages(conn) {
    // Without a filter from the caller the department rights apply, so the load methods can call
    // m_rights without a test.
    if (!m_rights)
        m_rights = [](const QString& field) { return korva::host::GetDeptRightFilter(field); };
}

void PersonList::clear() {
    m_rows.clear();
    m_index.clear();
    m_pending.clear();
    m_pendingNames.clear();
    m_pages.clear();
    m_loaded = false;
}

// The parameters must follow the order of the question marks: those of the rights first, then the
// department. A department code matches as a prefix, so 01 also lists 0102; a blank one leaves the
// rights as the only limit on departments.
void PersonList::loadDepartment(const QString& deptCode, bool showAll) {
    const SqlCondition rights = m_rights(QStringLiteral("bb.cDepCode"));
    // The brackets keep an OR inside the rights text from reaching past the tests around it.
    QString where = QStringLiteral("aa.rCheckInFlag = 1 AND (%1)").arg(rights.text);
    QVariantList params = rights.params;
    if (!deptCode.trimmed().isEmpty()) {
        where += QStringLiteral(" AND aa.cDept_Num LIKE ? ESCAPE '\\'");
        params << korva::host::LikeEscaped(deptCode.trimmed()) + QStringLiteral("%");
    }
    // Unless all are asked for, a person needs attendance switched on or a person type that begins
    // with 10.
    if (!showAll)
        where += QStringLiteral(" AND (aa.bTakeTm = 1 OR aa.rPersonType LIKE '10%')");
    run(listQuery(where, params));
}

// Like loadDepartment, with a query condition added. It stands in a subselect that uses the table
// under its own name, so it can say hr_hi_person.cPsn_Num, which the outer query, knowing the
// table as aa, would not accept.
void PersonList::loadQuery(const SqlCondition& condition, const QString& deptCode, bool showAll) {
    const SqlCondition rights = m_rights(QStringLiteral("bb.cDepCode"));
    QString where = QStringLiteral("(%1)").arg(rights.text);
    QVariantList params = rights.params;
    where += QStringLiteral(" AND aa.cPsn_Num IN (SELECT hr_hi_person.cPsn_Num FROM hr_hi_person "
                            "WHERE hr_hi_person.rCheckInFlag = 1");
    if (!condition.text.trimmed().isEmpty()) {
        where += QStringLiteral(" AND (%1)").arg(condition.text);
        params += condition.params;
    }
    where += QStringLiteral(")");
    if (!showAll)
        where += QStringLiteral(" AND (aa.bTakeTm = 1 OR aa.rPersonType LIKE '10%')");
    if (!deptCode.trimmed().isEmpty()) {
        where += QStringLiteral(" AND aa.cDept_Num LIKE ? ESCAPE '\\'");
        params << korva::host::LikeEscaped(deptCode.trimmed()) + QStringLiteral("%");
    }
    run(listQuery(where, params));
}

// Reads the page shown again and keeps pending edits; without a query it does nothing.
void PersonList::reload() {
    if (!m_pages.hasQuery())
        return;
    const int page = m_pages.currentPage();
    m_pages.refresh();
    loadPage(page);
}

// Edits belong to the list they were made in, so a new query drops them. m_loaded stays false
// until loadPage has succeeded; if reading throws, the list is left empty rather than showing rows
// of the earlier query.
void PersonList::run(const korva::host::PageQuery& query) {
    m_rows.clear();
    m_index.clear();
    m_pending.clear();
    m_pendingNames.clear();
    m_ruleNames.clear();
    m_teamNames.clear();
    m_loaded = false;
    m_pages.setQuery(query);
    m_pages.refresh();
    loadPage(1);
}

namespace {

// Columns are read by position, so this has to follow the order of SelectFields, 0 to 13.
std::vector<PersonRow> personRowsOf(const Recordset& rs) {
    std::vector<PersonRow> out;
    out.reserve(rs.RecordCount());
    for (int i = 0; i < rs.RecordCount(); ++i) {
        PersonRow p;
        p.cPsn_Num = rs.at(i, 0).toString(); // a key: as stored
        p.cPsn_Name = rs.at(i, 1).toString().trimmed();
        p.cDept_Num = rs.at(i, 2).toString().trimmed();
        p.cDepName = rs.at(i, 3).toString().trimmed();
        // NULL is kept apart from 0: not set is not the same as no.
        p.bTakeTm = rs.at(i, 4).isNull() ? QVariant() : QVariant(rs.at(i, 4).toInt());
        p.vCardNo = rs.at(i, 5).toString().trimmed();
        p.rtbmRule = rs.at(i, 6).toString().trimmed();
        p.vRuleName = rs.at(i, 7).toString().trimmed();
        p.cDutyClass = rs.at(i, 8).toString().trimmed();
        p.vDutyName = rs.at(i, 9).toString().trimmed();
        p.ifingerprintno = rs.at(i, 10);
        p.vdescription = rs.at(i, 11).toString().trimmed();
        p.dLeaveDate = rs.at(i, 12);
        p.dEnterUnitDate = rs.at(i, 13);
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace

// The page is read before anything is replaced, so a failed read leaves the earlier rows. m_index
// covers this page only, which is why the setters refuse persons of other pages.
void PersonList::loadPage(int page) {
    const Recordset rs = m_pages.readPage(page);
    m_rows = personRowsOf(rs);
    m_index.clear();
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i)
        m_index.insert(m_rows[static_cast<size_t>(i)].cPsn_Num, i);
    m_loaded = true;
}

// Reads a page without moving the list: m_rows and m_index stay. The number is limited to the
// pages there are, so of 3 pages 0 gives the first and 9 the last. The test for an empty list is
// needed because std::clamp must not get an upper bound below 1.
std::vector<PersonRow> PersonList::peekPage(int page) const {
    if (!m_loaded || !m_pages.hasQuery() || count() == 0)
        return {};
    const int p = std::clamp(page, 1, pageCount());
    std::vector<PersonRow> rows = personRowsOf(m_conn.query(m_pages.pageSql(p), m_pages.pageParams(p)));
    for (PersonRow& r : rows)
        r = withPending(std::move(r));
    return rows;
}

int PersonList::indexOf(const QString& psnNum) const {
    return m_index.value(psnNum, -1);
}

PersonRow PersonList::shown(int index) const {
    return withPending(m_rows.at(index));
}

// A set optional means the field was edited, even if its value is empty; an unset one keeps the
// stored value. Rule and team names come from what pickRule and pickTeam noted; a cleared code
// finds none and shows blank.
PersonRow PersonList::withPending(PersonRow p) const {
    const auto it = m_pending.constFind(p.cPsn_Num);
    if (it == m_pending.constEnd())
        return p;
    const PendingEdit& e = *it;
    if (e.bTakeTm)
        p.bTakeTm = *e.bTakeTm;
    if (e.vCardNo)
        p.vCardNo = *e.vCardNo;
    if (e.rtbmRule) {
        p.rtbmRule = *e.rtbmRule;
        p.vRuleName = m_ruleNames.value(*e.rtbmRule);
    }
    if (e.cDutyClass) {
        p.cDutyClass = *e.cDutyClass;
        p.vDutyName = m_teamNames.value(*e.cDutyClass);
    }
    return p;
}

void PersonList::setPageSize(int size) {
    m_pages.setPageSize(size);
}

int PersonList::pageCount() const {
    return count() == 0 ? 0 : m_pages.pageCount();
}

int PersonList::pageFirst(int page) const {
    return std::max(0, (page - 1) * pageSize());
}

// The last page may be short: 120 rows at 50 a page give 20 on page 3, which starts at offset 100.
// A page outside the range has 0.
int PersonList::pageRows(int page) const {
    if (page < 1 || page > pageCount())
        return 0;
    return std::min(pageSize(), count() - pageFirst(page));
}

// Creates the person's edit if there is none, so the setters call it only after a value has passed
// its checks. The name is noted while the row is at hand, because save may have to name a deleted
// person whose page is no longer loaded.
PendingEdit& PersonList::editOf(const QString& psnNum) {
    const QString& k = psnNum;
    if (const int i = indexOf(k); i >= 0)
        m_pendingNames.insert(k, m_rows[static_cast<size_t>(i)].cPsn_Name);
    return m_pending[k];
}

// ---- edits ---------------------------------------------------------------------------------

QString PersonList::setTakeTm(const QString& psnNum, const QString& text) {
    if (indexOf(psnNum) < 0)
        return QStringLiteral("人员不存在！");
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        // A null value inside a set optional: the field is to be emptied, which differs from an
        // untouched field.
        editOf(psnNum).bTakeTm = QVariant();
        return {};
    }
    const int flag = korva::host::YesNoToBool(t);
    if (flag < 0)
        return QStringLiteral("是否考勤只能是“是”或“否”！");
    editOf(psnNum).bTakeTm = flag;
    return {};
}

// The column is trimmed and lowered here, so CardKey must fold a card in the same way or equal
// cards would not match. Person numbers come back as stored, ready for comparing with the keys.
QStringList PersonList::storedCardHolders(const QString& card) const {
    const Recordset rs = m_conn.query(
        QStringLiteral("SELECT cPsn_Num FROM hr_hi_person WHERE lower(trim(vCardNo)) = ?"), {CardKey(card)});
    QStringList out;
    for (int i = 0; i < rs.RecordCount(); ++i)
        out << rs.at(i, 0).toString();
    return out;
}

bool PersonList::cardTakenByOther(const QString& card, const QString& psnNum) const {
    const QString key = CardKey(card);
    if (key.isEmpty())
        return false;
    const QString& me = psnNum;
    // Stored cards are taken as they are, without looking at pending edits: if A holds 7 and has
    // an unsaved change to 8, B cannot get 7 until that is saved.
    for (const QString& holder : storedCardHolders(card))
        if (holder != me)
            return true;
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it)
        if (it.key() != me && it->vCardNo && CardKey(*it->vCardNo) == key)
            return true;
    return false;
}

QString PersonList::setCardNo(const QString& psnNum, const QString& text) {
    if (indexOf(psnNum) < 0)
        return QStringLiteral("人员不存在！");
    // The text is checked first, so the database is asked only about a well-formed card. An empty
    // text passes both tests and takes the card away.
    const QString t = text.trimmed();
    if (const QString bad = CheckCardText(t); !bad.isEmpty())
        return bad;
    if (cardTakenByOther(t, psnNum))
        return QStringLiteral("卡号已经存在！");
    editOf(psnNum).vCardNo = t;
    return {};
}

// Finds a row by its code or its full name. A table name cannot be bound as a parameter, so it
// goes into the text; findRule and findTeam pass fixed ones.
std::optional<CodeName> PersonList::findCode(const QString& table, const QString& text) const {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // A code wins over another row's equal name, so the answer does not depend on row order.
    const Recordset rs =
        m_conn.query(QStringLiteral("SELECT cCode, vName FROM %1 WHERE cCode = ? OR vName = ? "
                                    "ORDER BY CASE WHEN cCode = ? THEN 0 ELSE 1 END, cCode")
                         .arg(table),
                     {t, t, t});
    if (rs.isEmpty())
        return std::nullopt;
    return CodeName{rs.at(0, 0).toString().trimmed(), rs.at(0, 1).toString().trimmed()};
}

std::optional<CodeName> PersonList::findRule(const QString& text) const {
    return findCode(QStringLiteral("hr_tm_Rule"), text);
}
std::optional<CodeName> PersonList::findTeam(const QString& text) const {
    return findCode(QStringLiteral("hr_tm_DutyClass"), text);
}

static std::vector<CodeName> listCodes(Connection& conn, const QString& table) {
    const Recordset rs = conn.query(QStringLiteral("SELECT cCode, vName FROM %1 ORDER BY cCode").arg(table));
    std::vector<CodeName> out;
    for (int i = 0; i < rs.RecordCount(); ++i)
        out.push_back({rs.at(i, 0).toString().trimmed(), rs.at(i, 1).toString().trimmed()});
    return out;
}
std::vector<CodeName> PersonList::listRules() const {
    return listCodes(m_conn, QStringLiteral("hr_tm_Rule"));
}
std::vector<CodeName> PersonList::listTeams() const {
    return listCodes(m_conn, QStringLiteral("hr_tm_DutyClass"));
}

QString PersonList::setRule(const QString& psnNum, const QString& text) {
    if (indexOf(psnNum) < 0)
        return QStringLiteral("人员不存在！");
    if (text.trimmed().isEmpty()) {
        editOf(psnNum).rtbmRule = QString();
        return {};
    }
    const auto found = findRule(text);
    if (!found)
        return QStringLiteral("考勤规则不存在！");
    pickRule(psnNum, *found);
    return {};
}

QString PersonList::setTeam(const QString& psnNum, const QString& text) {
    if (indexOf(psnNum) < 0)
        return QStringLiteral("人员不存在！");
    if (text.trimmed().isEmpty()) {
        editOf(psnNum).cDutyClass = QString();
        return {};
    }
    const auto found = findTeam(text);
    if (!found)
        return QStringLiteral("班组不存在！");
    pickTeam(psnNum, *found);
    return {};
}

// Meant for a code already known to exist: neither the person nor the code is checked here, and
// save looks the code up again. The name is noted for withPending.
void PersonList::pickRule(const QString& psnNum, const CodeName& picked) {
    m_ruleNames.insert(picked.code, picked.name);
    editOf(psnNum).rtbmRule = picked.code;
}

void PersonList::pickTeam(const QString& psnNum, const CodeName& picked) {
    m_teamNames.insert(picked.code, picked.name);
    editOf(psnNum).cDutyClass = picked.code;
}

// The value is checked once before the loop, so a bad one changes no person. A blank value clears
// the field.
QString PersonList::batchModify(const QStringList& psnNums, PersonField field, const QString& value) {
    const QString v = value.trimmed();
    std::optional<CodeName> code;
    QVariant flag;
    switch (field) {
    case PersonField::TakeTm:
        if (!v.isEmpty()) {
            const int f = korva::host::YesNoToBool(v);
            if (f < 0)
                return QStringLiteral("是否考勤只能是“是”或“否”！");
            flag = f;
        }
        break;
    case PersonField::Rule:
    case PersonField::Team:
        if (!v.isEmpty()) {
            code = field == PersonField::Rule ? findRule(v) : findTeam(v);
            // findRule and findTeam also match names, but here the value must be the code: Early
            // finds rule R1, differs from R1 and is refused.
            if (!code || code->code != v)
                return field == PersonField::Rule ? QStringLiteral("考勤规则不存在！")
                                                  : QStringLiteral("班组不存在！");
        }
        break;
    case PersonField::CardNo:
        return QStringLiteral("卡号不能批量修改！");
    }
    for (const QString& p : psnNums) {
        // Persons who are not on the page shown are passed over without a message.
        if (indexOf(p) < 0)
            continue;
        switch (field) {
        case PersonField::TakeTm:
            editOf(p).bTakeTm = flag;
            break;
        case PersonField::Rule:
            if (code)
                pickRule(p, *code);
            else
                editOf(p).rtbmRule = QString();
            break;
        case PersonField::Team:
            if (code)
                pickTeam(p, *code);
            else
                editOf(p).cDutyClass = QString();
            break;
        case PersonField::CardNo:
            break;
        }
    }
    return {};
}

// ---- save ----------------------------------------------------------------------------------

PersonList::SaveResult PersonList::save() {
    // Runs in a fixed order: lock, who still exists, cards, rules and teams, updates, commit. A
    // failed check returns before the commit and before m_pending is cleared, so the edits stay
    // and can be corrected and saved again.
    SaveResult result;
    // Edits that change nothing are not sent.
    QStringList keys;
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it)
        if (!it->empty())
            keys << it.key();
    keys.sort();
    try {
        TransactionGuard tx(m_conn);
        // Card numbers are tested free under the lock every writer of them takes.
        platform::lockForWriter(m_conn, QLatin1String(platform::kCodesLock));

        // Who still exists: one query over the whole table.
        QSet<QString> existing;
        {
            const Recordset rs = m_conn.query(QStringLiteral("SELECT cPsn_Num FROM hr_hi_person"));
            existing.reserve(rs.RecordCount());
            for (int i = 0; i < rs.RecordCount(); ++i)
                existing.insert(rs.at(i, 0).toString());
        }
        // Deleted meanwhile: persons of the page shown and persons with edits on other pages.
        QStringList gone;
        QStringList send;
        // A deleted person on the page shown who also has edits would otherwise be named twice.
        QSet<QString> reported;
        for (const PersonRow& row : m_rows)
            if (!existing.contains(row.cPsn_Num)) {
                gone << row.cPsn_Name;
                reported.insert(row.cPsn_Num);
            }
        for (const QString& k : keys)
            if (!existing.contains(k) && !reported.contains(k))
                gone << m_pendingNames.value(k, k);
        // Edits of deleted persons are not sent and do not stop the save; result.gone names those
        // persons.
        for (const QString& k : keys)
            if (existing.contains(k))
                send << k;

        // Cards: unique among the new cards, and against every other stored card.
        QHash<QString, QString> newCards; // key -> person
        for (const QString& k : send) {
            const PendingEdit& e = m_pending[k];
            // Several persons may be without a card, so blank ones skip the uniqueness tests.
            if (!e.vCardNo || e.vCardNo->trimmed().isEmpty())
                continue;
            const QString key = CardKey(*e.vCardNo);
            if (const QString bad = CheckCardText(*e.vCardNo); !bad.isEmpty()) {
                result.message = bad;
                return result;
            }
            if (newCards.contains(key) && newCards.value(key) != k) {
                result.message = QStringLiteral("卡号%1重复，请修改后再保存！").arg(e.vCardNo->trimmed());
                return result;
            }
            newCards.insert(key, k);
            // The same rule as in cardTakenByOther, so two persons cannot swap cards in one save.
            for (const QString& holder : storedCardHolders(*e.vCardNo))
                if (holder != k) {
                    result.message = QStringLiteral("卡号%1已经存在！").arg(e.vCardNo->trimmed());
                    return result;
                }
        }
        // Rules and teams may have been deleted since they were typed.
        QSet<QString> rules, teams;
        // Collected in sets, so that a rule given to 200 persons is looked up once.
        for (const QString& k : send) {
            const PendingEdit& e = m_pending[k];
            if (e.rtbmRule && !e.rtbmRule->isEmpty())
                rules.insert(*e.rtbmRule);
            if (e.cDutyClass && !e.cDutyClass->isEmpty())
                teams.insert(*e.cDutyClass);
        }
        for (const QString& r : rules)
            if (m_conn.query(QStringLiteral("SELECT 1 FROM hr_tm_Rule WHERE cCode = ?"), {r}).isEmpty()) {
                result.message = QStringLiteral("考勤规则%1不存在！").arg(r);
                return result;
            }
        for (const QString& t : teams)
            if (m_conn.query(QStringLiteral("SELECT 1 FROM hr_tm_DutyClass WHERE cCode = ?"), {t})
                    .isEmpty()) {
                result.message = QStringLiteral("班组%1不存在！").arg(t);
                return result;
            }

        // Only edited fields go into the UPDATE, so what another clerk changed in the other
        // columns is kept. sets must not be empty, or the statement would be invalid; that holds
        // as long as PendingEdit's empty() covers each field written here.
        for (const QString& k : send) {
            const PendingEdit& e = m_pending[k];
            QStringList sets;
            QVariantList params;
            if (e.bTakeTm) {
                sets << QStringLiteral("bTakeTm = ?");
                params << (e.bTakeTm->isNull() ? QVariant(QMetaType(QMetaType::Int))
                                               : QVariant(e.bTakeTm->toInt()));
            }
            if (e.vCardNo) {
                sets << QStringLiteral("vCardNo = ?");
                params << nullIfEmpty(*e.vCardNo);
            }
            if (e.rtbmRule) {
                sets << QStringLiteral("rtbmRule = ?");
                params << nullIfEmpty(*e.rtbmRule);
            }
            if (e.cDutyClass) {
                sets << QStringLiteral("cDutyClass = ?");
                params << nullIfEmpty(*e.cDutyClass);
            }
            params << k;
            const int n = m_conn.exec(QStringLiteral("UPDATE hr_hi_person SET %1 WHERE cPsn_Num = ?")
                                          .arg(sets.join(QStringLiteral(", "))),
                                      params);
            // The person was found in this transaction, so a count other than 1 is an error, and
            // the whole save is given up.
            if (n != 1) {
                result.message = QStringLiteral("保存过程中发生错误！");
                return result;
            }
        }
        // A failed commit shows in the return value, so the reason is taken from the last
        // statement's error code.
        if (!tx.commit()) {
            result.message =
                host::clerkFailureText(platform::lastStatementErrorCode(), QStringLiteral("保存过程中发生错误！"));
            return result;
        }
        result.written = static_cast<int>(send.size());
        result.gone = gone;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: staff save failed:" << e.message();
        result.message = host::clerkFailureText(e, QStringLiteral("保存过程中发生错误！"));
        return result;
    }
    // The data is stored from here on. The edits go before the reload so that the fresh rows show
    // without them, and a reload that fails is only logged: the save itself still counts as done.
    result.ok = true;
    m_pending.clear();
    m_pendingNames.clear();
    try {
        reload();
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: staff reload failed:" << e.message();
    }
    return result;
}

} // namespace korva::staff
