#pragma once
#include "CategoryKinds.h"
#include <QString>
#include <optional>

namespace korva::platform {
class Connection;
}

namespace korva::categories {

// What the category editor holds when it saves.
struct CategoryEdit {
    int kind = 0;
    int mode = 1; // 1 add, 2 modify
    QString code;
    QString name;
    bool sumTime = false;
    bool sumCount = false;
    bool includeRest = false;
    bool useFormula = false;
    QString formulaText; // as shown; empty: the type has no formula
    QString formulaId;
    bool formulaChanged = false; // edited in the designer since the category was shown
    QString formulaStored;       // the edited formula in stored form
    Captions captions;
};

// Where a refusal sends the focus.
enum class Focus { None, Code, Name, Caption };

struct Outcome {
    bool ok = false;
    QString message; // shown by the screen when not empty
    Focus focus = Focus::None;
    int box = -1; // the caption box for Focus::Caption
    static Outcome refused(const QString& m, Focus f = Focus::None, int box = -1) { return {false, m, f, box}; }
    static Outcome success() { return {true, QString(), Focus::None, -1}; }
};

// A caption may not be one of the six SQL words (whole text, any case).
bool CheckCaptionKeyword(const QString& caption);
// The first caption box, visited 1-5, 8, 6, 7, whose caption begins with a digit; -1 when none.
int firstNumericCaption(const Captions& captions);
// The checks of the editor before anything is written, in the order the save runs them
// (code, name, captions); the time group of kinds 2 to 5 counts as ticked.
Outcome checkCategory(CategoryEdit& edit);
// The caption clashes: with another item of the month table (its own item excepted), then
// between two boxes of the category. Throws DbError when the query fails.
Outcome checkCaptionsUnique(korva::platform::Connection& c, const CategoryEdit& edit);

// Saves a category with its summary columns and their dictionary rows in one transaction:
// a refusal or failure leaves the tables, the columns and the dictionary as they were.
// A modify keeps the columns (and their values) of a group that stays ticked and renames
// their captions; it adds a newly ticked group and drops an unticked one.
Outcome SaveCategory(CategoryEdit edit);

// Deletes a category, its summary columns and its formula text in one transaction, after the
// last-category and in-use checks (made in the same transaction).
Outcome DeleteCategory(int kind, const QString& code);

// The stored captions of a category's summary items (month table), by box.
Captions LoadSummaryCaptions(korva::platform::Connection& c, int kind, const QString& code);

// Context and target of the vacation quota formula.
inline constexpr const char* kQuotaFormulaTarget = "hr_tm_vacrate.ntotal";

} // namespace korva::categories
