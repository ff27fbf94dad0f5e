#pragma once
#include <QString>
#include <vector>

// Adding a temporary shift class as a copy of a normal one ("参照增加"): the candidates, the
// checks and the copy, without the dialog.
namespace korva::shifts {

// A normal shift class of the category, as the reference list shows it.
struct ReferenceShift {
    QString categoryName; // hr_tm_DutyType.vName
    QString code;         // cDutyCode
    QString name;         // vDutyName
};

// The normal shift classes of one category by code, hidden ones included. Throws DbError.
std::vector<ReferenceShift> LoadReferenceShifts(const QString& categoryCode);

enum class CopyControl { None, Grid, EdtCode, EdtName };

// Checks the new code and name and copies the reference's row and periods under them as a
// temporary shift class, checks and copy in one transaction on the session connection.
// referenceCode empty: no reference was chosen. False after a refusal or failure, whose
// message has been shown; focus (when given) names the control to go to. A failed copy
// leaves every shift class as it was.
bool CopyShiftByReference(const QString& referenceCode, const QString& code, const QString& name,
                          CopyControl* focus = nullptr);

} // namespace korva::shifts
