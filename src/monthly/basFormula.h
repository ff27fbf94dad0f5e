#pragma once
#include "platform/services/FormulaEngine.h"
#include <QString>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::monthly {

// Table codes as the formula rows store them; every reader compares them ignoring case.
inline const char* const kDayTableCode = "hr_tm_DayResult";
inline const char* const kMonthTableCode = "hr_tm_Monthresult";

// The values of one result-table formula (hr_tm_Formulas).
struct FormulaValues {
    QString tableCode;    // kDayTableCode or kMonthTableCode (any letter case)
    QString fieldCode;    // item code (hr_sys_itemdict.citemcode) of the target column
    QString name;         // stored trimmed; unique over both tables
    int computeOrder = 0; // whole number, not 0, unique within the table (the editor checks)
    bool used = false;    // in use: applied by the computations, protected against deletion
    QString formulaId;    // hr_bd_formular.sid of the text; written by AddFormula only
};

// The store of formulas and correspondences. Every call runs in one transaction on the
// session connection; a failure is rolled back, shown, and answered with false.
//
// AddFormula: inserts v under the next code ("0000000001", then the highest code plus one, ten
//   digits), taken inside the insert's transaction; code receives it. A target field missing from
//   the dictionary (or deleted) shows "该字段已经被删除或者被更名，请重试！" and writes nothing.
bool AddFormula(const FormulaValues& v, QString& code);
// UpdateFormula: rewrites table, field, name, compute order and in-use flag of formula code;
//   the formula id is kept. A code that matches no row is a failure.
bool UpdateFormula(const QString& code, const FormulaValues& v);
// DeleteFormula: deletes the formula row code.
bool DeleteFormula(const QString& code);
// DeleteFormulaText: deletes the texts of a formula id (none, or an empty id, is fine); silent.
void DeleteFormulaText(const QString& formulaId);
// Deletes the formula row and its text in one transaction.
bool DeleteFormulaWithText(const QString& code, const QString& formulaId);
// SaveCorrespondingField: makes dayField the one day column summed into monthField (item
//   codes); replaces the month field's row in one transaction.
bool SaveCorrespondingField(const QString& monthField, const QString& dayField);
// DeleteCorrespondingField: removes the correspondence of monthField.
bool DeleteCorrespondingField(const QString& monthField);

// The next ten-digit code of hr_tm_Formulas or hr_tm_CorrespondingFields, read on conn (run it
// inside the transaction of the insert).
QString NextCode(korva::platform::Connection& conn, const QString& table);

// The in-use formulas of a result table (any spelling of its code), in ascending compute order,
// ready for formula::apply. Throws DbError when the query fails.
std::vector<korva::platform::formula::FormulaRef> ActiveFormulas(korva::platform::Connection& conn,
                                                                 const QString& table);

} // namespace korva::monthly
