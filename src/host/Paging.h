#pragma once
#include <QString>

class QWidget;

namespace korva::platform {
class KeyedToolbar;
class Recordset;
} // namespace korva::platform

namespace korva::host {

constexpr int DefaultPageSize = 30;
constexpr int MaxPageSize = 10000;
// The page size of a list shown whole (no page bar): larger than any list, small enough that
// page arithmetic on it cannot overflow.
constexpr int WholeListPageSize = 1 << 30;

// Long lists are shown page by page. A null recordset stands for none or a closed one.
int CountPages(const korva::platform::Recordset* rs, int pageSize);
int CountPages(int recordCount, int pageSize);

struct PageButtonStates {
    bool First = false, Previous = false, Next = false, Last = false;
};
PageButtonStates PageButtons(int pageCount, int currentPage);

// Sets "First", "Previous", "Next" and "Last" of the toolbar and the form's LabPageTotal,
// edtCurPage, EdtRecord and lblTotalRecords (reached by name).
void SetPageButtons(QWidget* form, korva::platform::KeyedToolbar* toolbar, const korva::platform::Recordset* rs,
                    int currentPage, int pageSize);
// The same for a list that holds only its count.
void SetPageButtons(QWidget* form, korva::platform::KeyedToolbar* toolbar, int recordCount, int currentPage,
                    int pageSize);
// Page count of the recordset, and the current page brought within it.
void ClampPage(const korva::platform::Recordset* rs, int& pageCount, int& currentPage, int pageSize);
// The four page buttons of the form's TbrMain.
void EnablePageButtons(QWidget* form, bool enabled);

// The operator's page size of a list as stored (0 when none).
int GetPageSize(const QString& pageKey);
void SavePageSize(const QString& pageKey, int size);
// The stored page size ready for use: 30 when none, within 1..maxSize.
int LoadPageSize(const QString& pageKey, int maxSize = MaxPageSize);
// A typed page size: empty or not above 0 gives 30, above maxSize gives maxSize, a fraction is
// rounded half to even. A text that is no plain number ("abc", "1e3", "1,000") gives 30 with ok false.
int ParsePageSize(const QString& text, bool* ok = nullptr, int maxSize = MaxPageSize);

} // namespace korva::host
