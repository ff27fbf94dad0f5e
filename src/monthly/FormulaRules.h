#pragma once
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::monthly {

// Type, length and decimals of a result item as the dictionary holds them (NULL allowed).
struct FieldSpec {
    QVariant itemType, length, decimals;
};

// The rule table of binding a day field to a month field: "" when the day field may be summed
// into the month field, else the refusal text. A missing row refuses; so does a NULL type,
// length or decimals that a rule needs.
QString FieldsCompatibility(const std::optional<FieldSpec>& month, const std::optional<FieldSpec>& day);

// The same on the dictionary rows of two item codes; shows the refusal. A query failure
// throws DbError (the caller's save reports it).
bool CheckFieldsCompatible(const QString& monthCode, const QString& dayCode);

// What the formula editor holds when OK is pressed.
struct FormulaEditInput {
    int tableIndex = -1; // 0 day result table, 1 month result table, -1 none chosen
    QString fieldCode;   // "" when no field is chosen
    QString name;
    QString content;      // the shown formula text
    QString computeOrder; // as typed
    QString ownCode;      // the formula's code on a modify, "" on an add
};

// The editor's checks before the store call, in order. step 0 when all passed; else the
// message, the control to focus ("CmbTable", "CmbField", "EdtName", "EdtContent",
// "EdtComputeOrder") and whether that box is emptied. order receives the compute order.
struct FormulaEditCheck {
    int step = 0;
    QString message;
    QString focus;
    bool clearBox = false;
};
FormulaEditCheck CheckFormulaEdit(korva::platform::Connection& conn, const FormulaEditInput& in, int* order);

} // namespace korva::monthly

namespace korva::monthly {

// One row of the formula list.
struct FormulaRow {
    QString code, tableName, fieldName, name, content, order, tableCode, fieldCode, formulaId;
    bool used = false;
    bool fieldMissing = false; // the target left the dictionary (or was deleted): shown marked
};

// Every formula of both result tables, day table first, each in compute order. A formula whose
// field left the dictionary is listed too, its field marked. Throws DbError.
std::vector<FormulaRow> LoadFormulaRows(korva::platform::Connection& conn);

// One row of the correspondence list: a system numeric month item and its day item.
struct CorrespondenceRow {
    QString code, monthCaption, dayCaption, monthField, dayField;
};
// Ordered by the month item's show order. Throws DbError.
std::vector<CorrespondenceRow> LoadCorrespondenceRows(korva::platform::Connection& conn);

// Captions and codes of the numeric items a formula may fill or a correspondence may read
// (shown, not deleted, type 3 or 4), in show order. Throws DbError.
struct ItemChoice {
    QString code, caption;
};
std::vector<ItemChoice> NumericItems(korva::platform::Connection& conn, const QString& table);

} // namespace korva::monthly
