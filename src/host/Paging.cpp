/*
 * Turns a row count and a page size into a page count, button states and the texts of a form's
 * page bar, and keeps each operator's page size in the settings. The recordset overloads reduce a
 * recordset to its count, with null as 0, and then share the integer versions. Counts and sizes
 * are brought into range before any arithmetic, so an empty list still has one page.
 */
#include "Paging.h"
#include "AmountText.h"
#include "FormControls.h"
#include "LibraryState.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/Recordset.h"
#include "platform/services/Settings.h"
#include <QVariant>
#include <QWidget>
#include <cmath>

using namespace korva::platform;

namespace korva::host {

namespace {
QString operatorId() { return state().login ? state().login->UserId() : QString(); }

// A form without a control of that name is skipped, so forms may carry just part of the page bar.
void setText(QWidget* form, const char* name, const QString& text) {
    if (QWidget* w = findControl(form, QLatin1String(name)))
        w->setProperty("text", text);
}
} // namespace

int CountPages(int recordCount, int pageSize) {
    if (recordCount <= 0)
        return 1;
    // A page size that was never set counts as the default rather than dividing by zero.
    if (pageSize < 1)
        pageSize = DefaultPageSize;
    // Rounds up in whole numbers: 60 rows at 30 give 89 / 30 = 2 pages, 61 rows give 90 / 30 = 3.
    return (recordCount + pageSize - 1) / pageSize;
}

int CountPages(const Recordset* rs, int pageSize) { return CountPages(rs ? rs->RecordCount() : 0, pageSize); }

PageButtonStates PageButtons(int pageCount, int currentPage) {
    if (pageCount <= 1)
        return {false, false, false, false};
    // With a single page ruled out above, the last page can no longer be the first one too, so
    // each end switches off just its own pair.
    if (currentPage == pageCount)
        return {true, true, false, false};
    if (currentPage == 1)
        return {false, false, true, true};
    return {true, true, true, true};
}

void SetPageButtons(QWidget* form, KeyedToolbar* toolbar, const Recordset* rs, int currentPage, int pageSize) {
    SetPageButtons(form, toolbar, rs ? rs->RecordCount() : 0, currentPage, pageSize);
}

void SetPageButtons(QWidget* form, KeyedToolbar* toolbar, int recordCount, int currentPage, int pageSize) {
    const int count = CountPages(recordCount, pageSize);
    const PageButtonStates b = PageButtons(count, currentPage);
    // The texts below are written even when there is no toolbar.
    if (toolbar) {
        toolbar->setButtonEnabled(QStringLiteral("First"), b.First);
        toolbar->setButtonEnabled(QStringLiteral("Previous"), b.Previous);
        toolbar->setButtonEnabled(QStringLiteral("Next"), b.Next);
        toolbar->setButtonEnabled(QStringLiteral("Last"), b.Last);
    }
    setText(form, "LabPageTotal", QStringLiteral("共") + QString::number(count) + QStringLiteral("页"));
    setText(form, "edtCurPage", QString::number(currentPage));
    setText(form, "EdtRecord", QString::number(pageSize));
    setText(form, "lblTotalRecords", QStringLiteral("总记录") + QString::number(recordCount));
}

void ClampPage(const Recordset* rs, int& pageCount, int& currentPage, int pageSize) {
    if (!rs || rs->RecordCount() <= 0) {
        pageCount = 1;
        currentPage = 1;
    } else {
        pageCount = CountPages(rs, pageSize);
    }
    // When rows have gone, the page falls back to the last one: page 5 of a list now holding 61
    // rows at 30 becomes page 3.
    if (pageCount < currentPage)
        currentPage = pageCount;
}

void EnablePageButtons(QWidget* form, bool enabled) {
    auto* tb = qobject_cast<KeyedToolbar*>(findControl(form, QStringLiteral("TbrMain")));
    if (!tb)
        return;
    for (const char* key : {"Previous", "Next", "First", "Last"})
        tb->setButtonEnabled(QLatin1String(key), enabled);
}

int GetPageSize(const QString& pageKey) {
    // A stored text that is no number converts to 0, the same answer as nothing stored.
    return Settings::GetRegEdit(pageKey, QStringLiteral("PageSize"), 0, operatorId()).toInt();
}

void SavePageSize(const QString& pageKey, int size) {
    Settings::SaveRegEdit(pageKey, QStringLiteral("PageSize"), size, operatorId());
}

int LoadPageSize(const QString& pageKey, int maxSize) {
    const int stored = GetPageSize(pageKey);
    if (stored < 1)
        return DefaultPageSize;
    return std::min(stored, maxSize);
}

int ParsePageSize(const QString& text, bool* ok, int maxSize) {
    if (ok)
        *ok = true;
    if (text.trimmed().isEmpty())
        return DefaultPageSize;
    double v = 0;
    // Read as every typed number is: "1e3" or "1,000" is no number, never another size.
    if (!ReadAmountText(text, &v)) {
        if (ok)
            *ok = false;
        return DefaultPageSize;
    }
    // Tested before the conversion to int, so a huge typed number never reaches the cast.
    if (v > maxSize)
        return maxSize;
    // 2.5 becomes 2 and 3.5 becomes 4; 0.5 becomes 0 and so takes the default below.
    const double rounded = std::nearbyint(v); // half to even
    if (rounded <= 0)
        return DefaultPageSize;
    return static_cast<int>(rounded);
}

} // namespace korva::host
