#pragma once
#include "platform/data/Connection.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace korva::platform {

// The item dictionary of the result tables: run-time columns of hr_tm_DayResult and
// hr_tm_MonthResult (category summary columns, user items) together with their rows in
// hr_sys_itemdict and hr_sys_itemdict_base.
//
// Rules every caller can rely on:
// - Tables: only "hr_tm_dayresult" and "hr_tm_monthresult" (any case). Table codes are stored
//   in lower case; item codes as given, and compared without regard to case.
// - Item codes match ^[A-Za-z][A-Za-z0-9_]{0,29}$ and are checked before any DDL is built;
//   nothing else reaches a statement except through bound values.
// - Columns are created so that an unquoted name finds them on both databases (lower case on
//   PostgreSQL). Readers find them through items()/item(), never by guessing.
// - Types: 3 integer, 4 numeric(length, decimals) with 1 <= length <= 38, 0 <= decimals <=
//   length. Both databases keep the declared numeric(p,s); PostgreSQL rounds to the scale on
//   write, SQLite stores the value as given, so writers round to item().decimals.
// - Every call is all or nothing and runs inside the caller's transaction when one is open
//   (its own otherwise). A false return has rolled back its own part and, inside an outer
//   transaction, leaves that transaction doomed: the caller rolls back and reports.
// - Only run-time items (bsysflag 0) are ever dropped; fixed columns are refused.
// - On SQLite a drop is a real ALTER TABLE ... DROP COLUMN (SQLite 3.35 or later); run-time
//   columns therefore must never be indexed or used by a view.
struct ItemField {
    QString tableCode{};   // "hr_tm_MonthResult", "hr_tm_dayresult"...
    QString itemCode{};    // the column name
    QString itemName{};    // caption: vitemname and vdescription (add only)
    int itemType = 4;      // 3 integer, 4 decimal
    int itemLength = 0;    // numeric precision (decimal items)
    int itemDecimals = 0;  // numeric scale (decimal items)
    bool display = true;   // bdisplay
};
using ItemFields = std::vector<ItemField>;

// A row of hr_sys_itemdict of a result table, its values as stored.
struct ResultItem {
    QString table; // lower case
    QString code;  // trimmed
    QString name;  // trimmed
    QVariant type, length, decimals, deleted;
};
// The rows of both result tables. Inside a transaction they are read once: an entry's checks and
// the month plan they project read the dictionary in one statement instead of six. Outside one
// they are read at every call. ItemDictService's writes drop the transaction's copy.
std::shared_ptr<const std::vector<ResultItem>> resultItems(Connection& conn);

struct ItemInfo {
    QString tableCode; // lower case
    QString itemCode;  // as stored
    QString itemName;
    int itemType = 0;
    int itemLength = 0;
    int decimals = 0;
    bool system = false; // a fixed column of the schema
    bool display = true;
};

class ItemDictService {
public:
    explicit ItemDictService(Connection& conn, QString localeId = QStringLiteral("zh-CN"));

    // Adds each column with its dictionary rows. Refused (false) when a column of that name
    // already exists in the table, whatever its case.
    bool AddColumns(const ItemFields& fields);
    // Drops each column with its dictionary rows; a column that is not there is nothing to
    // do. Only tableCode and itemCode are read.
    bool DropColumns(const ItemFields& fields);
    // Sets the caption (vitemname, vdescription) of an item in both dictionary tables.
    // False when the item has no hr_sys_itemdict row.
    bool RenameItem(const QString& tableCode, const QString& itemCode, const QString& caption);

    // Developer text of the last refusal or failure (screens show their own message).
    QString lastError() const { return m_error; }

    // Dictionary rows of a table whose column really exists, in display order.
    std::vector<ItemInfo> items(const QString& tableCode);
    std::optional<ItemInfo> item(const QString& tableCode, const QString& itemCode);
    bool columnExists(const QString& tableCode, const QString& column);
    // Column names of the table as the database reports them.
    QStringList columns(const QString& tableCode);

    static bool isValidItemCode(const QString& code);
    // "hr_tm_dayresult"/"hr_tm_monthresult" for a known result table (any case), else empty.
    static QString tableKey(const QString& tableCode);

private:
    bool fail(const QString& text);
    QString quoted(const QString& column) const;
    QString tableName(const QString& key) const;
    bool checkField(const ItemField& f, bool forAdd);

    Connection& m_conn;
    QString m_locale;
    QString m_error;
};

} // namespace korva::platform
