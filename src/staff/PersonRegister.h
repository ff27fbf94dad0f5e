#pragma once
#include "host/PagedQuery.h"
#include "host/SqlCondition.h"
#include "host/clsQueryDefine.h"
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace korva::platform {
class Connection;
class Dialect;
} // namespace korva::platform

namespace korva::staff {

// One attendance person as the register lists it: one row per person.
struct PersonRow {
    QString cPsn_Num, cPsn_Name, cDept_Num, cDepName;
    QVariant bTakeTm; // 1, 0 or NULL
    QString vCardNo;
    QString rtbmRule, vRuleName;
    QString cDutyClass, vDutyName;
    QVariant ifingerprintno;
    QString vdescription;
    QVariant dLeaveDate, dEnterUnitDate;
};

// The attendance columns a person's pending edit may change.
enum class PersonField { TakeTm, CardNo, Rule, Team };

// The edited values of one person; an unset member was not touched.
struct PendingEdit {
    std::optional<QVariant> bTakeTm;   // 1, 0 or NULL
    std::optional<QString> vCardNo;    // "" stores NULL
    std::optional<QString> rtbmRule;   // code, "" stores NULL
    std::optional<QString> cDutyClass; // code, "" stores NULL
    bool empty() const { return !bTakeTm && !vCardNo && !rtbmRule && !cDutyClass; }
};

// The custom condition lives with the host's query definition.
using korva::host::BuildQueryCondition;
using korva::host::QueryField;
using korva::host::QueryFields;
using korva::host::QueryOperators;
using korva::host::QueryTerm;

// A code and a name of a rule or class team.
struct CodeName {
    QString code, name;
};

// The register's person list with its pending edits: counted, then read one page at a time
// (only the page shown is held); edits are kept per person across pages until saved in one
// transaction or cancelled. Edits are made on persons of the page read last.
class PersonList {
public:
    // The operator's department rights on a department column; the session's by default.
    using RightsFilter = std::function<korva::host::SqlCondition(const QString& field)>;
    explicit PersonList(korva::platform::Connection& conn, RightsFilter rights = {});

    // Loads for the tree: an empty department code lists every department within the rights.
    // showAll lists every approved person, else those taking attendance or on the staff.
    // Counts and reads page 1. Throws DbError; the pending edits are dropped.
    void loadDepartment(const QString& deptCode, bool showAll);
    // Loads the persons meeting the condition (over hr_hi_person), narrowed to the department.
    void loadQuery(const korva::host::SqlCondition& where, const QString& deptCode, bool showAll);
    // Counts the last statement again and reads the current page (after a save). Throws DbError.
    void reload();
    // Reads a page (brought within the pages), keeping the pending edits. Throws DbError.
    void loadPage(int page);
    // The rows of a page as shown, read without making it the page read last. Throws DbError.
    std::vector<PersonRow> peekPage(int page) const;
    int currentPage() const { return m_pages.currentPage(); }
    bool loaded() const { return m_loaded; }
    void clear();

    // The rows of the page read last, and the number of persons listed on every page.
    const std::vector<PersonRow>& rows() const { return m_rows; }
    int count() const { return m_pages.recordCount(); }
    int indexOf(const QString& psnNum) const; // on the page; -1 when not there
    // The row as shown: stored values with the pending edit applied.
    PersonRow shown(int index) const;

    // Paging over the list (page from 1).
    int pageSize() const { return m_pages.pageSize(); }
    void setPageSize(int size); // brought within 1..10000
    int pageCount() const;
    int pageFirst(int page) const; // index of the first row of the page
    int pageRows(int page) const;  // rows on the page
    // The list's pages, for 输出 of every page through the host's export.
    korva::host::PagedQuery& pages() { return m_pages; }

    // Edits of one cell. Each returns "" when accepted, else the message and changes nothing.
    QString setTakeTm(const QString& psnNum, const QString& text);
    QString setCardNo(const QString& psnNum, const QString& text);
    // A rule or team typed by code or name; the code is kept and the name shown.
    QString setRule(const QString& psnNum, const QString& text);
    QString setTeam(const QString& psnNum, const QString& text);
    // A rule or team picked from the list (code and name as listed).
    void pickRule(const QString& psnNum, const CodeName& picked);
    void pickTeam(const QString& psnNum, const CodeName& picked);
    // One value for several persons: "是"/"否"/"" for TakeTm, a code ("" clears) otherwise.
    // Returns "" or the message (unknown code) and then changes nothing.
    QString batchModify(const QStringList& psnNums, PersonField field, const QString& value);

    bool hasPending() const { return !m_pending.isEmpty(); }
    const QHash<QString, PendingEdit>& pending() const { return m_pending; }
    void cancel() { m_pending.clear(); }

    struct SaveResult {
        bool ok = false;
        QString message;  // the refusal or failure; "" on success
        QStringList gone; // names of persons deleted meanwhile (their edits dropped)
        int written = 0;  // persons updated
    };
    // Sends every pending edit in one transaction after checking, inside it, that each person
    // still exists, that cards stay unique and that rules and teams exist. On failure the
    // database is as before and the pending edits stay. On success the list is read again.
    SaveResult save();

    // Lookups shared with the dialogs; throw DbError.
    std::optional<CodeName> findRule(const QString& text) const;
    std::optional<CodeName> findTeam(const QString& text) const;
    std::vector<CodeName> listRules() const;
    std::vector<CodeName> listTeams() const;
    // Another person (stored, or pending on any page) holds the card, compared trimmed and
    // without regard to case.
    bool cardTakenByOther(const QString& card, const QString& psnNum) const;

private:
    void run(const korva::host::PageQuery& query);
    PendingEdit& editOf(const QString& psnNum);
    PersonRow withPending(PersonRow p) const;
    std::optional<CodeName> findCode(const QString& table, const QString& text) const;
    QStringList storedCardHolders(const QString& card) const;

    korva::platform::Connection& m_conn;
    RightsFilter m_rights;
    korva::host::PagedQuery m_pages;
    bool m_loaded = false;
    std::vector<PersonRow> m_rows;
    QHash<QString, int> m_index;
    QHash<QString, PendingEdit> m_pending;
    QHash<QString, QString> m_ruleNames, m_teamNames; // picked names by code
    QHash<QString, QString> m_pendingNames;           // names of the persons with edits
};

// A card number as typed: "" when acceptable, else the message (blanks, refused characters,
// over 20 characters).
QString CheckCardText(const QString& card);

// The compare form of a card number.
inline QString CardKey(const QString& card) {
    return card.trimmed().toLower();
}

} // namespace korva::staff
