#pragma once
#include "PersonPresets.h"
#include "SqlCondition.h"
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::host {

// A node of the department tree ("R" the root, "D"+code a department) or of the team list
// ("C"+code); parentKey is empty at the top.
struct PersonTreeNode {
    QString key, parentKey, text;
};

// One listed attendance person.
struct ListedPerson {
    QString code, name, card, deptCode, deptName, team, rule;
    bool selected = false;
};

// A custom condition as the query definition hands it over: the FROM part (it must be the
// person table) and the WHERE part over it with its bound values.
struct PersonCondition {
    QString from;
    SqlCondition where;
};

// How the selection last changed.
enum class PersonGesture { Click, Range, RightButton, SelectAll, Invert, Clear };

// The person panel without widgets: the modes and their person statements, the department
// tree and team list as node lists, the listed persons with their selected flags, the
// gestures, and the writers of the panel's work tables. Every value is bound; statements the
// database refuses come back as the preset's message.
class PersonSelection {
public:
    // The operator's department rights on a department column; the session's by default.
    using RightsFilter = std::function<SqlCondition(const QString& field)>;
    PersonSelection(korva::platform::Connection& conn, const PersonPreset& preset, RightsFilter rights = {});
    ~PersonSelection(); // drops the work tables it made
    PersonSelection(const PersonSelection&) = delete;
    PersonSelection& operator=(const PersonSelection&) = delete;

    const PersonPreset& preset() const { return m_preset; }

    // ---- tree and team list
    struct Nodes {
        std::vector<PersonTreeNode> nodes;
        QString message; // "" or what to tell the clerk
    };
    // The root (the unit name) and every open department under its parent by the coding rule;
    // a department whose parent is not listed hangs under its nearest listed ancestor.
    Nodes departmentTree() const;
    Nodes teamList() const;

    // ---- listing. Each empties the list first and returns "" or the message to show. In the
    // direct form nothing is listed: the call records the choice that WriteDirect writes.
    QString listRoot();
    QString listDepartment(const QString& deptCode);
    QString listTeam(const QString& teamCode);
    // Typed codes, every one matched anywhere in a person code; all come selected (classic:
    // the text is one pattern, nothing selected).
    QString listCodes(const QString& text);
    // The custom condition; an unknown FROM part is the preset's condition message.
    QString listCondition(const PersonCondition& condition);
    QString listAll();
    // Empties the list (and forgets the direct choice).
    void clear();
    // The direct form: whether a department or team is chosen is the caller's to say.
    void clearChoice() { m_choice.reset(); }
    bool hasChoice() const { return m_choice.has_value(); }

    const std::vector<ListedPerson>& persons() const { return m_persons; }
    int count() const { return static_cast<int>(m_persons.size()); }
    int selectedCount() const;
    QStringList selectedCodes() const;

    // ---- gestures over list indices (from 0). Each returns true when a flag changed.
    bool click(int row);
    bool selectRange(int from, int to);
    bool rightButton();
    void selectAll();
    void invert();
    void clearSelection();
    bool guardSet() const { return m_guard; }

    // ---- writers. "" when done, else the message; a failed write leaves the table as it was.
    // The work table: iOrder, cPsn_Num, cPsn_Name, vCardNo, cDepCode, cDepName, cDutyClass,
    // rtbmRule, cDefaultDuty, cRestType. Empty names until first written.
    QString personTable() const { return m_personTable; }
    QString shownTable() const { return m_shownTable; }
    // The selected persons in list order.
    QString writeSelectedPersons();
    // The n-th selected persons of the page (from 1) at the page size, into the shown table.
    QString writeShownPersons(int page, int pageSize);
    // The selected persons still on file with their rule's default shift and rest type; a
    // person without a rule (blank counts as none) takes rule '00'. Without rule '00' nothing
    // is written.
    QString savePersonsWithRule();
    // Drops from the person table everyone not in service.
    QString removeNonServingPersons();
    // The direct form: every attendance person of the recorded choice, into the person table.
    QString writeDirect(PersonMode mode);
    // Drops the work tables made so far (a workbench's unload); a later write makes new ones.
    void dropWorkTables();
    // The codes, in their order, of persons in service (type beginning "10" or "90").
    static QStringList ServingPersons(korva::platform::Connection& conn, const QStringList& codes);

private:
    struct Statement {
        QString sql;
        QVariantList params;
    };
    enum class DeptScope { Any, Existing, ExistingOrNone, WithCode };
    Statement personStatement(DeptScope scope, const SqlCondition& extra) const;
    // failed: the text of a list that cannot be read (the preset's fillError when empty).
    QString run(DeptScope scope, const SqlCondition& extra, const QString& failed = {});
    QString ensureTable(QString& name);
    QString writeRows(QString& table, const std::vector<const ListedPerson*>& rows);
    std::vector<ListedPerson> read(const Statement& s) const;

    korva::platform::Connection& m_conn;
    const PersonPreset& m_preset;
    RightsFilter m_rights;
    std::vector<ListedPerson> m_persons;
    std::optional<Statement> m_choice; // the direct form's last choice
    bool m_guard = false;
    QString m_personTable, m_shownTable;
};

} // namespace korva::host
