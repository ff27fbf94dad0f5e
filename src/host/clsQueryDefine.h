#pragma once
#include "SqlCondition.h"
#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QGridLayout;

namespace korva::platform {
class clsLogin;
class Dialect;
} // namespace korva::platform

namespace korva::host {

// One line of a custom condition: a known person column, an operator and a value.
struct QueryTerm {
    QString field; // one of QueryFields()
    QString op;    // one of QueryOperators()
    QString value;
    bool orWithPrevious = false; // joined with OR to the term before, else AND
};
struct QueryField {
    QString column, caption;
};
const std::vector<QueryField>& QueryFields();
const QStringList& QueryOperators(); // "=", "<>", ">", ">=", "<", "<=", "包含", "开头是", "为空"
// The WHERE part over hr_hi_person of the terms, every value bound; nullopt with the reason
// when a field or operator is unknown.
std::optional<SqlCondition> BuildQueryCondition(const std::vector<QueryTerm>& terms,
                                                const korva::platform::Dialect& dialect,
                                                QString* error = nullptr);
// A text as a LIKE pattern of itself (with ESCAPE '\'): '%', '_' and '\' stand for themselves.
QString LikeEscaped(QString text);

// "查询定义": a condition over person columns built from lines of field, operator and value.
class PersonQueryDialog : public QDialog {
    Q_OBJECT
public:
    explicit PersonQueryDialog(QWidget* parent = nullptr);
    // Adds a line (tests and the add button); returns its index.
    int addTerm(const QueryTerm& term = {});
    std::vector<QueryTerm> terms() const;
    void clearTerms();
    struct Line {
        QComboBox* join;
        QComboBox* field;
        QComboBox* op;
        QLineEdit* value;
    };
    const std::vector<Line>& lines() const { return m_lines; }
    // Refuses a value that cannot be searched by (SearchTextRefusal), the dialog left open.
    void accept() override;

private:
    QGridLayout* m_grid;
    std::vector<Line> m_lines;
};

// What the query definition hands over: the FROM part (the person table) and the WHERE part
// over it with its bound values.
struct clsQueryCondition {
    QString FromPart;
    SqlCondition WherePart;
};

// The query definition: initialised with the login and a scheme, shown modally, then asked
// for its condition.
class clsQueryDefine {
public:
    void setCaption(const QString& caption) { m_caption = caption; }
    // False without a login and an open session, or for a scheme other than "0102" (persons).
    bool Init(korva::platform::clsLogin* login, const QString& scheme);
    // Modal, through the dialog service; true when confirmed.
    bool Show(QWidget* parent = nullptr);
    // The condition of the confirmed lines; null when a line cannot be read (the reason in
    // *error) or nothing was confirmed.
    std::unique_ptr<clsQueryCondition> Condition(QString* error = nullptr) const;

private:
    QString m_caption = QStringLiteral("查询定义");
    bool m_ready = false;
    bool m_confirmed = false;
    std::vector<QueryTerm> m_terms;
};

} // namespace korva::host
