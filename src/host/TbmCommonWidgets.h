#pragma once

class QDateTimeEdit;
class QLineEdit;
class QWidget;

namespace korva::platform {
class IGrid;
}

namespace korva::host {

// The screen-side helpers of the shared input routines (they touch widgets).
void SetDateToday(QDateTimeEdit* picker); // today's date
void SetTimeNow(QDateTimeEdit* picker);   // hour, minute and second of now; the date part stays
// Opens the host's locate dialog ("ZNPub.IPub") on the grid; tells when it is missing.
void FindInGrid(QWidget* form, korva::platform::IGrid& grid);
// Keeps a code or name field free of refused characters whether typed, pasted or dropped.
void AttachCodeFilter(QLineEdit* edit, bool lowerOnly);
void AttachNameFilter(QLineEdit* edit);

} // namespace korva::host
