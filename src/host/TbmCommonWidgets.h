#pragma once

class QBoxLayout;
class QDateTimeEdit;
class QPushButton;
class QString;
class QLineEdit;
class QWidget;

namespace korva::platform {
class IGrid;
struct GridPages;
enum class FindOutcome;
} // namespace korva::platform

namespace korva::host {

// The screen-side helpers of the shared input routines (they touch widgets).
void SetDateToday(QDateTimeEdit* picker); // today's date
void SetTimeNow(QDateTimeEdit* picker);   // hour, minute and second of now; the date part stays
// Opens the host's locate dialog ("ZNPub.IPub") on the grid; tells when it is missing.
void FindInGrid(QWidget* form, korva::platform::IGrid& grid);
// The same over a paged list: every page is looked through, and a text no row holds is told.
korva::platform::FindOutcome FindInGrid(QWidget* form, korva::platform::IGrid& grid,
                                        const korva::platform::GridPages& pages);
// Keeps a code or name field free of refused characters whether typed, pasted or dropped.
void AttachCodeFilter(QLineEdit* edit, bool lowerOnly);
void AttachNameFilter(QLineEdit* edit);
// A dialog's last row: "确定" and "取消" at its right, named as the dialog's code expects;
// the caller connects them.
void AddOkCancelRow(QWidget* owner, QBoxLayout* into, QPushButton*& ok, QPushButton*& cancel,
                    const QString& okName, const QString& cancelName, bool okDefault = true);

} // namespace korva::host
