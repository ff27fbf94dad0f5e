#pragma once
#include "host/clsField.h"
#include "host/clsItemContent.h"
#include <QStringList>
#include <optional>
#include <vector>

namespace korva::platform {
class IGrid;
}

namespace korva::host {

// Rows of a column-set grid: row 0 the captions, rows 1 to 10 the hidden descriptor rows of
// each column, data from row 11; column 0 is a hidden empty column.
enum ColumnDescriptorRow {
    DescCaption = 0,
    DescType = 1,
    DescLen = 2,
    DescPoint = 3,
    DescShow = 4,
    DescAlign = 5,
    DescWidth = 6,
    DescDefault = 7,
    DescNeed = 8,
    DescDefaultFlag = 9,
    DescField = 10,
    FirstDataRow = 11
};

// The result items of a table in the operator's column set of a key (the table code when the
// key is empty), with the select list, from clause, order list and number of fixed items of
// the query that fills the grid. Nothing when the table has no displayed item; an error shows
// the fixed message and gives nothing, leaving the outputs as they were.
std::optional<ColumnItems> LoadColumnItems(const QString& tableCode, QString& selectList, QString& fromClause,
                                           qint16& fixedCount, QString& orderList,
                                           const QString& columnKey = QString());

// Brings the key's column dictionary and the operator's column set up to the item dictionary
// in one transaction. True when it ran.
bool RebuildColumnSet(const QString& tableCode, const QString& columnKey = QString());

// True when the operator locked the column widths of the key's column set (its block flag);
// false when nothing says so or the question cannot be answered.
bool ColumnSetLocked(const QString& columnKey);

// Forgets the cached column dictionary of a key; errors are ignored.
void ClearColumnCache(const QString& cacheKey);

// The first grid column whose field-name descriptor (row 10) is the field, case and blanks
// ignored; 0 when none.
int FindColumnByField(const QString& fieldName, const korva::platform::IGrid& grid);

// A selected data row of a column-set grid: the texts of the asked columns and its row number.
struct MarkedRow {
    QStringList values;
    int row = 0;
};
// The selected data rows (descriptor and caption rows never count), top to bottom.
std::vector<MarkedRow> CollectMarkedGridRows(const korva::platform::IGrid& grid, const std::vector<int>& columns);

// Lays out a grid's columns from the items: one column per item after the hidden column 0,
// captions in row 0, the descriptor rows 1 to 10 (hidden), widths and alignments. Data rows
// already there stay; the grid gets at least the caption and descriptor rows.
void WriteColumnDescriptors(korva::platform::IGrid& grid, const ColumnItems& items);

// True for a name that may stand in a select list: a plain identifier of letters, digits and '_'.
bool IsColumnIdentifier(const QString& name);

} // namespace korva::host
