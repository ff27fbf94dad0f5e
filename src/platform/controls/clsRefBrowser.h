#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

class QWidget;

namespace korva::platform {

class Connection;

// The host's reference browser over the reference tables of the account: kind 1 departments,
// 2 duties, 3 jobs, 4 persons, 6 a table of the table dictionary (its key and display columns),
// 9 a code table (HR_CT...). Browse a list and pick a row, or look a typed text up by code, then
// by name. Table and column names come from this fixed list or the table dictionary, never
// from the caller's text; every value is bound.
class clsRefBrowser {
public:
    enum Kind { Department = 1, Duty = 2, Job = 3, Person = 4, OtherTable = 6, CodeTable = 9 };

    int RefKind = OtherTable;
    QString RefTable;          // kinds 6 and 9: the table's name
    bool MultiSelect = false;  // tick any number of rows instead of picking one
    int Option1 = 0, Option2 = 0;
    bool CheckInOnly = false;  // persons: only those with rCheckInFlag 1
    // A further restriction the caller builds from the table's own columns, its values bound
    // through ConditionParams ('?' placeholders); never a clerk's text.
    QString Condition;
    QVariantList ConditionParams;

    // Shows the rows (through DialogService). One row: true when a row was picked. Multi
    // select: true when the clerk confirmed, with or without ticked rows (Picked()).
    bool Show(Connection& conn, QWidget* parent = nullptr);
    // Looks the text up: a row whose code is the text, else one whose name is (the first in
    // code order). True when found. Throws DbError when the table cannot be read.
    bool Lookup(Connection& conn, const QString& text);
    QString Code() const { return m_code; }
    QString Name() const { return m_name; }
    // Multi select: the ticked rows (code, name) in list order.
    const std::vector<QStringList>& Picked() const { return m_picked; }

    // The rows (code, name) in code order. Throws DbError; none for a table it does not know.
    std::vector<QStringList> Rows(Connection& conn) const;

private:
    struct Source {
        QString table, code, name, filter;
        bool ok() const { return !table.isEmpty(); }
    };
    Source source(Connection& conn) const;
    QString m_code, m_name;
    std::vector<QStringList> m_picked;
};

} // namespace korva::platform
