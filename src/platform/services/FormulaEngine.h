#pragma once
#include <functional>
#include "platform/services/FormulaLanguage.h"
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <deque>
#include <memory>
#include <vector>

namespace korva::platform {

class Connection;

namespace formula {

// ---- the formula store hr_bd_formular (texts in stored form, keyed by sid) -----------------

// The text of a formula id ("" when there is none); context receives the stored context.
QString loadText(Connection& conn, const QString& sid, QString* context = nullptr);
// Writes the text under sid in one transaction: an empty sid gets a new id (written back),
// an existing one keeps its id. False with error on a database failure.
bool saveText(Connection& conn, QString& sid, const QString& context, const QString& target,
              const QString& storedText, QString* error = nullptr);
// Deletes every row of one formula id (none is fine). Throws DbError on failure.
void deleteText(Connection& conn, const QString& sid);

// ---- applying formulas ---------------------------------------------------------------------

// One formula to apply: its name (for messages), the target item and its stored text (or a sid
// to read it from the store).
struct FormulaRef {
    QString name;
    QString targetCode;
    QString sid;
    QString text; // used when not empty, else read by sid
};

// What apply reads before it runs (see ApplyRequest::prepared); made empty by sharedPreparation.
struct Prepared;
std::shared_ptr<Prepared> sharedPreparation();

struct ApplyRequest {
    QString context;    // kDayContext, kMonthContext or kQuotaContext
    QString writeTable; // the context's table, or a work table with its columns (plain identifier)
    QString scope;      // a condition on writeTable's rows ("" for all), written by the caller
    QVariantList scopeParams;
    std::vector<FormulaRef> formulas; // in compute order
    // Told after each formula ran: those run so far, of those that translated.
    std::function<void(int ran, int of)> ran;
    // The first doneFirst formulas that translate were already written, inside another statement
    // (see fuse), on the rows in scope but those of pendingScope (a further condition on them, no
    // values; empty: none), where they run here. Every formula's values are checked here.
    int doneFirst = 0;
    QString pendingScope;
    // That other statement also checked the done formulas' values on the rows it wrote (see
    // Fused::checks): here they are checked on the pending rows only.
    bool doneChecked = false;
    // Optionally the rows taken a part at a time, split on splitColumn (a column of writeTable) at
    // splits (ascending): each group's UPDATE runs part by part, the share done told after each.
    // A formula reads only its own row, so the parts give what one statement gives.
    QString splitColumn;
    QStringList splits;
    std::function<void(double done)> progress;
    // Kept by the caller across calls of the same context, table and formulas (a range of rows a
    // call): the catalogue, the column types and the translations are read once, by the first.
    std::shared_ptr<Prepared> prepared;
    // Columns of writeTable that name a row (the person's code, the date): a value that does not
    // fit is told with those of the first such row in their order.
    QStringList keyColumns;
};

// The first formulas of a request, made to run inside another UPDATE of the request's table: each
// target with the SQL of its value, in which the placeholder of a column (fusedColumn) stands for
// the value that statement gives the column, or the column itself where it leaves it.
struct Fused {
    int count = 0; // of the formulas that translate, the first count
    QStringList targets;
    QStringList values;
    // For each target, the condition under which its value does not fit the item, in the same
    // placeholders ("" where nothing is checked): a NULL, or a magnitude past the item's length
    // where the column itself would not refuse it.
    QStringList checks;
    // For each target, where the database has it, the value given or the statement failed where it
    // does not fit, the value standing as its placeholder ("" where it is not: checks says).
    QStringList guards;
};

// The placeholder of a column (lower case) in a fused value.
QString fusedColumn(const QString& column);
// A fused value with each placeholder replaced by valueOf(the column in lower case).
QString resolveFused(const QString& value, const std::function<QString(const QString& column)>& valueOf);

// As many of the request's first formulas as give, written by one other statement, the values of
// apply: stops at a formula writing an item a fused formula writes, or reading one whose column
// would store it otherwise.
Fused fuse(Connection& conn, const ApplyRequest& request);

struct Skipped {
    QString name;
    QString reason;
};

struct ApplyResult {
    bool ok = false;
    int applied = 0;              // formulas that ran
    std::vector<Skipped> skipped; // formulas that did not translate (reported, not run)
    bool overflow = false;        // a value did not fit its item (or the database refused it)
    QString item;                 // the item that did not fit, when known
    QString itemCaption;          // its name as the lists show it
    QVariantList key;             // keyColumns' values of the first row where it did not fit
    QString error;                // the failure, for the log
    QString code;                 // the database's code of a failed statement ("" when none)
    // "<name>: <reason>" lines of the skipped formulas.
    QString skippedText() const;
};

// The overflow message of the computations.
QString overflowMessage();

// Translates every formula, then runs the translated ones in order in one transaction: each
// UPDATE, then for a user item the clamp of negative values to 0, then the check that every
// value in scope fits the item's length and decimals. Any overflow or failure rolls the whole
// batch back. Formulas that do not translate are skipped and listed in the result.
ApplyResult apply(Connection& conn, const ApplyRequest& request);

} // namespace formula

// The host translator's thin members, over the language above.
class clsFormulaTranslator {
public:
    clsFormulaTranslator() = default;
    explicit clsFormulaTranslator(Connection& conn) : m_conn(&conn) {}
    void Init(Connection& conn) { m_conn = &conn; }
    // Stored text of a formula id; remembers its context for DisplayText.
    QString FormulaText(const QString& sid);
    // Display form of a stored text, in the given context or that of the last FormulaText.
    QString DisplayText(const QString& text, const QString& context = QString());
    // One UPDATE of the target ("table.itemcode") for the formula id, no WHERE. ok false (and
    // the result false) when the text is missing or does not translate; lastError says why.
    bool Translate(const QString& target, const QString& sid, QString& statement, const QString& context,
                   bool& ok);
    QString lastError() const { return m_error; }

private:
    const formula::Catalog& catalog(const QString& context);
    Connection* m_conn = nullptr;
    QString m_lastContext;
    QString m_error;
    std::deque<formula::Catalog> m_catalogs;
};

} // namespace korva::platform
