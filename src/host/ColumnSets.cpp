/*
 * Turns the item dictionary and an operator's saved column set into two things: the SQL pieces of
 * a result query and the column layout of the grid that shows it. LoadColumnItems reads both
 * sources and yields items numbered from 1. WriteColumnDescriptors lays these out as grid columns
 * with hidden descriptor rows, which FindColumnByField searches later. RebuildColumnSet renews the
 * stored rows that a later load works from. Table and column names cannot be bound as parameters,
 * so LoadColumnItems checks them with IsColumnIdentifier before they enter SQL text.
 */
#include "host/ColumnSets.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/controls/IGrid.h"
#include "platform/data/ColumnSetStore.h"
#include "platform/data/DbError.h"
#include <QDebug>
#include <QRegularExpression>
#include <limits>

using namespace korva::platform;

namespace korva::host {

namespace {

// A value of an item row that cannot be read as the item needs it.
struct BadItem {
    // Goes to the log only; the operator sees the fixed message.
    QString what;
};

// Null and blank values both come out empty, so callers can test isEmpty() for no value.
QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

// Reads through double, so 2.6 becomes 3. The range is checked before the cast, since 40000 does
// not fit a qint16. A null or empty value is no number and throws, which ends the whole load.
qint16 shortOf(const QVariant& v, const char* what) {
    bool ok = false;
    const double d = textOf(v).toDouble(&ok);
    if (!ok || d < std::numeric_limits<qint16>::min() || d > std::numeric_limits<qint16>::max())
        throw BadItem{QString::fromLatin1(what)};
    return static_cast<qint16>(qRound(d));
}

// The 32-bit twin of shortOf, for saved widths: a caption of 110 characters starts at 300 * 110 =
// 33000, already past a qint16.
qint32 longOf(const QVariant& v, const char* what) {
    bool ok = false;
    const double d = textOf(v).toDouble(&ok);
    if (!ok || d < std::numeric_limits<qint32>::min() || d > std::numeric_limits<qint32>::max())
        throw BadItem{QString::fromLatin1(what)};
    return static_cast<qint32>(qRound64(d));
}

// A Boolean as the item dictionary holds it: a number (not 0 is true) or true/false.
bool boolOf(const QVariant& v, const char* what) {
    const QString t = textOf(v).toLower();
    if (t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("false"))
        return false;
    // Neither word: 0 is false, 2 or -1 is true, and an empty value throws instead of counting as
    // false.
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok)
        throw BadItem{QString::fromLatin1(what)};
    return d != 0;
}

// Column-set flags: 1 or true in any case.
bool setFlag(const QVariant& v) {
    // Narrower than boolOf and without a throw: 2, blank and null are all false here.
    const QString t = textOf(v).toLower();
    return t == QLatin1String("1") || t == QLatin1String("true");
}

// Gives the trimmed name ready for SQL text, or throws with the name in the message for the log.
QString identifier(const QString& name, const char* what) {
    const QString n = name.trimmed();
    if (!IsColumnIdentifier(n))
        throw BadItem{QStringLiteral("%1 '%2'").arg(QString::fromLatin1(what), n)};
    return n;
}

QString languageId() {
    // Items and set rows are matched by language, so a login without one reads the zh-CN rows.
    const QString l = state().login ? state().login->LanguageId().trimmed() : QString();
    return l.isEmpty() ? QStringLiteral("zh-CN") : l;
}

QString userId() { return state().login ? state().login->UserId() : QString(); }

// A blank column key falls back to the table code. Load and rebuild both form their key here, so
// they meet the same stored rows.
QString keyOf(const QString& tableCode, const QString& columnKey) {
    return ColumnSetStore::normalizeKey(columnKey.trimmed().isEmpty() ? tableCode : columnKey);
}

// The spelling flags have in the descriptor rows; code that compares them with regard to case must
// expect True, not true.
QString descriptorBool(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

} // namespace

bool IsColumnIdentifier(const QString& name) {
    // One to 63 characters, the first not a digit: hr_dept2 passes; 2dept, a.b and an empty name
    // do not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

std::optional<ColumnItems> LoadColumnItems(const QString& tableCode, QString& selectList, QString& fromClause,
                                           qint16& fixedCount, QString& orderList, const QString& columnKey) {
    // The early exits, here and for a table without items, are silent; the message at the end
    // follows only a failed statement or an unreadable item.
    Connection* conn = openSessionConnection();
    if (!conn || !state().login)
        return std::nullopt;
    const QString table = tableCode.trimmed();
    const QString key = keyOf(table, columnKey);
    const QString user = userId();
    const QString lang = languageId();
    try {
        // Checked first, so a bad table code ends the load before ensureOperatorSet runs.
        const QString t = identifier(table, "table code");
        // What the column-set dialog's load does: the operator gets the key's default set
        // when he has none yet.
        ColumnSetStore(state().connection, user, lang).ensureOperatorSet(key);

        // The operator's own rows only: an item another operator has in his set still shows.
        const Recordset rs = conn->query(
            QStringLiteral(
                "SELECT d.citemcode, d.vitemname, d.iitemtype, d.iitemlen, d.iitemdec, d.bnullflag, d.vdefault, "
                "d.bdefault, d.vreferenceobj, s.vdisplayitem, s.vmainkey, "
                "c.bDisp AS cs_bdisp, c.iColWidth AS cs_icolwidth, c.iAlign AS cs_ialign, "
                "c.bFixed AS cs_bfixed, c.corder AS cs_corder "
                "FROM hr_sys_itemdict_base d "
                "LEFT JOIN hr_sys_setdict s ON lower(d.vreferenceobj) = lower(s.ctablecode) "
                "LEFT JOIN AA_Columnset_base c ON lower(d.citemcode) = lower(c.cFld) AND d.localeid = c.localeid "
                "AND lower(c.cKey) = ? AND c.cuserid = ? "
                "WHERE lower(d.ctablecode) = ? AND d.bdisplay = 1 AND d.localeid = ? "
                "AND COALESCE(d.bdelflag, 0) <> 1 "
                "ORDER BY CASE WHEN c.cuserid IS NULL THEN 1 ELSE 0 END, c.iColPos, c.autoid, d.ishoworder"),
            {key, user, table.toLower(), lang});
        if (rs.isEmpty())
            return std::nullopt;

        ColumnItems items;
        QString select, from = t, order, defaultOrder;
        qint16 fixed = 0;
        for (int r = 0; r < rs.RecordCount(); ++r) {
            // Grid column 0 is the hidden one, so the first item gets index 1. The same number
            // makes the join aliases below unique.
            const qint16 p = static_cast<qint16>(r + 1);
            const QString code = identifier(textOf(rs.at(r, QStringLiteral("citemcode"))), "item code");
            // The first two items form the fallback order, such as emp.code,emp.name, for a set
            // without a sort direction.
            if (r < 2)
                defaultOrder += t + QLatin1Char('.') + code + QLatin1Char(',');

            clsItemContent item;
            item.strCode = code;
            item.strName = textOf(rs.at(r, QStringLiteral("vitemname")));
            item.intType = shortOf(rs.at(r, QStringLiteral("iitemtype")), "item type");
            item.intLen = shortOf(rs.at(r, QStringLiteral("iitemlen")), "item length");
            item.intPoint = shortOf(rs.at(r, QStringLiteral("iitemdec")), "item decimals");
            item.blnNeed = boolOf(rs.at(r, QStringLiteral("bnullflag")), "required flag");
            item.blnDefault = boolOf(rs.at(r, QStringLiteral("bdefault")), "default flag");
            item.varDefault = textOf(rs.at(r, QStringLiteral("vdefault")));
            item.strOrder = textOf(rs.at(r, QStringLiteral("cs_corder")));
            item.intColIndex = p;

            const QVariant disp = rs.at(r, QStringLiteral("cs_bdisp"));
            // An item with no row in the operator's set comes back null from the left join and
            // counts as shown.
            item.blnShow = disp.isNull() || setFlag(disp);
            // A hidden item gets width 0 but stays in the select list, so query fields and items
            // keep the same positions.
            if (!item.blnShow)
                item.intColWidth = 0;
            else if (textOf(rs.at(r, QStringLiteral("cs_icolwidth"))).isEmpty())
                item.intColWidth = 300 * item.strName.size();
            else {
                item.intColWidth = longOf(rs.at(r, QStringLiteral("cs_icolwidth")), "column width");
                // Tells WriteColumnDescriptors that the width comes from the set. It is still
                // treated as a starting width when it equals 300 a caption character: with four
                // characters 1200 is not kept, 1500 is.
                item.blnWidthSaved = true;
            }

            const QVariant align = rs.at(r, QStringLiteral("cs_ialign"));
            // Types 3 and 4 default to alignment 7 and the others to 1, the same rule
            // RebuildColumnSet writes into new rows.
            if (textOf(align).isEmpty())
                item.intAlign = (item.intType == 3 || item.intType == 4) ? 7 : 1;
            else
                item.intAlign = shortOf(align, "alignment");

            const QVariant fixedFlag = rs.at(r, QStringLiteral("cs_bfixed"));
            // The item counts as fixed when the set does not say, while fixedCount below takes
            // only a flag that is really set.
            item.blnFixed = fixedFlag.isNull() || setFlag(fixedFlag);

            // Types 3 and 4 are wrapped so that a null reads as 0 in the result.
            if (item.intType == 3 || item.intType == 4) {
                select += QStringLiteral("COALESCE( %1.%2 ,0) ,").arg(t, code);
            } else if (item.intType == 9) {
                // Type 9 shows a field of the table it refers to. If item 3 of emp is dept,
                // referring to hr_dept with display item dname and main key dcode, the select list
                // gets hr_dept3.dname and the from clause gets left join hr_dept as hr_dept3 on
                // emp.dept=hr_dept3.dcode. The number keeps two items that refer to one table
                // apart; the left join keeps rows whose code has no match.
                const QString ref = identifier(textOf(rs.at(r, QStringLiteral("vreferenceobj"))), "reference table");
                const QString display = identifier(textOf(rs.at(r, QStringLiteral("vdisplayitem"))), "display item");
                const QString mainKey = identifier(textOf(rs.at(r, QStringLiteral("vmainkey"))), "main key");
                const QString alias = ref + QString::number(p);
                select += alias + QLatin1Char('.') + display + QLatin1Char(',');
                from += QStringLiteral(" left join %1 as %2 on %3.%4=%2.%5").arg(ref, alias, t, code, mainKey);
            } else {
                select += t + QLatin1Char('.') + code + QLatin1Char(',');
            }

            if (!item.strOrder.isEmpty()) {
                // The direction goes into the SQL text, so anything but asc or desc fails the
                // load. Sorted items are listed in row order, so the column positions of the set
                // decide which sorts first.
                const QString dir = item.strOrder.toLower();
                if (dir != QLatin1String("asc") && dir != QLatin1String("desc"))
                    throw BadItem{QStringLiteral("sort direction '%1'").arg(item.strOrder)};
                order += QStringLiteral("%1.%2 %3 ,").arg(t, code, dir);
            }
            if (!fixedFlag.isNull() && setFlag(fixedFlag))
                ++fixed;
            // A doubled row in a joined table repeats its item; the load then fails rather than
            // show the column twice.
            if (!items.add(item))
                throw BadItem{QStringLiteral("item code '%1' twice").arg(code)};
        }
        // Each appended piece ends in a comma, and chop removes the last one. At least one row was
        // read, so neither the select list nor the fallback order is empty.
        select.chop(1);
        if (order.trimmed().isEmpty())
            order = defaultOrder;
        order.chop(1);

        // The outputs are written only here, after the last check that can throw.
        selectList = select;
        fromClause = from;
        fixedCount = fixed;
        orderList = order;
        return items;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: column items of" << table << key << e.message();
    } catch (const BadItem& e) {
        qWarning().noquote() << "korva: column items of" << table << key << "unreadable" << e.what;
    }
    ShowInfo(GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmTransCommonFunction.014")));
    return std::nullopt;
}

// Works in a fixed order: drop sets that do not match, renew the key's dictionary rows, add the
// set rows the operator lacks, empty the cache. A failed statement leaves before the commit, is
// logged and answers false; nothing is shown, so telling the operator is up to the caller.
bool RebuildColumnSet(const QString& tableCode, const QString& columnKey) {
    Connection* conn = openSessionConnection();
    if (!conn || !state().login)
        return false;
    const QString table = tableCode.trimmed().toLower();
    const QString key = keyOf(tableCode, columnKey);
    const QString user = userId();
    const QString lang = languageId();
    // Shared by both inserts. Its one placeholder is the table code, which therefore stands after
    // the key in the first parameter list and before the second user and key in the other.
    const QString shownItems = QStringLiteral(
        "FROM hr_sys_itemdict_base d LEFT JOIN hr_bd_defaultorderfields o "
        "ON lower(d.ctablecode) = lower(o.ckey) AND lower(d.citemcode) = lower(o.cfld) "
        "WHERE d.bdisplay = 1 AND lower(d.ctablecode) = ? AND COALESCE(d.bdelflag, 0) <> 1 ");
    // Must keep the order of the insert lists from cFld to corder. An item without a row in
    // hr_bd_defaultorderfields gets null for bFixed and corder, so it loads without a sort
    // direction and outside fixedCount.
    const QString columns = QStringLiteral(
        "d.citemcode, d.citemcode, d.localeid, d.ishoworder, d.vitemname, o.itype / 2, 1, "
        "LENGTH(RTRIM(d.vitemname)) * 300, CASE d.iitemtype WHEN 3 THEN 7 WHEN 4 THEN 7 ELSE 1 END, 0, "
        "CASE WHEN d.bdelflag = 1 OR d.bnullflag = 1 THEN 1 ELSE 0 END, o.cOrder ");
    try {
        // Sets are compared with the dictionary by row count: 12 saved rows against 13 displayed
        // items drop the set, equal counts keep it.
        TransactionGuard tx(*conn);
        // An operator's set that no longer matches the item dictionary (in the login's language)
        // goes back to the default; the sets of the other operators are their own.
        conn->exec(QStringLiteral(
                       "DELETE FROM AA_Columnset_base WHERE lower(cKey) = ? AND cuserid IN ("
                       "SELECT x.cuserid FROM AA_Columnset_base x WHERE lower(x.cKey) = ? AND x.localeid = ? "
                       "GROUP BY x.cuserid HAVING COUNT(*) <> (SELECT COUNT(*) FROM hr_sys_itemdict_base i "
                       "WHERE i.localeid = ? AND i.bdisplay = 1 AND lower(i.ctablecode) = ? "
                       "AND COALESCE(i.bdelflag, 0) <> 1)) "
                       "AND EXISTS (SELECT 1 FROM AA_Columndic_base y WHERE lower(y.cKey) = ?)"),
                   {key, key, lang, lang, table, key});
        // Must follow the statement above, whose EXISTS looks for these rows: with them gone
        // first, no set would be dropped.
        conn->exec(QStringLiteral("DELETE FROM AA_Columndic_base WHERE lower(cKey) = ?"), {key});
        // Rows of all languages are written, each with its dictionary row's localeid; only the
        // comparison above is tied to the login's language.
        conn->exec(QStringLiteral("INSERT INTO AA_Columndic_base (cKey, cFld, cQryField, localeid, iColPos, cCaption, "
                                  "bFixed, bDisp, iColWidth, iAlign, bLock, bMustsel, corder) "
                                  "SELECT CAST(? AS varchar(60)), ") +
                       columns + shownItems,
                   {key, table});
        // The operator's default set, only for columns he does not have: a second load must
        // not find an item twice.
        conn->exec(QStringLiteral("INSERT INTO AA_Columnset_base (cuserid, cKey, cFld, cQryField, localeid, iColPos, "
                                  "cCaption, bFixed, bDisp, iColWidth, iAlign, bLock, bMustsel, corder) "
                                  "SELECT CAST(? AS varchar(20)), CAST(? AS varchar(60)), ") +
                       columns + shownItems +
                       QStringLiteral("AND NOT EXISTS (SELECT 1 FROM AA_Columnset_base x WHERE x.cuserid = ? "
                                      "AND lower(x.cKey) = ? AND lower(x.cFld) = lower(d.citemcode) "
                                      "AND x.localeid = d.localeid)"),
                   {user, key, table, user, key});
        // The cached copies go in the same transaction, so a commit does not leave an old cache
        // beside new rows.
        conn->exec(QStringLiteral("DELETE FROM AA_ColumnDicCache_Detail WHERE lower(ckey) = ?"), {key});
        conn->exec(QStringLiteral("DELETE FROM AA_ColumnDicCache_Main WHERE lower(ckey) = ?"), {key});
        return tx.commit();
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: rebuilding the column set" << key << e.message();
        return false;
    }
}

// The key is only trimmed and lowered. There is no table code to fall back on, so an empty key
// touches only rows whose ckey is empty.
void ClearColumnCache(const QString& cacheKey) {
    Connection* conn = openSessionConnection();
    if (!conn)
        return;
    const QString key = cacheKey.trimmed().toLower();
    try {
        TransactionGuard tx(*conn);
        conn->exec(QStringLiteral("DELETE FROM AA_ColumnDicCache_Detail WHERE lower(ckey) = ?"), {key});
        conn->exec(QStringLiteral("DELETE FROM AA_ColumnDicCache_Main WHERE lower(ckey) = ?"), {key});
        tx.commit();
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: clearing the column cache" << key << e.message();
    }
}

bool ColumnSetLocked(const QString& columnKey) {
    Connection* conn = openSessionConnection();
    if (!conn || !state().login)
        return false;
    try {
        const QVariant v = conn->scalar(
            QStringLiteral("select distinct block from aa_columnset where cuserid = ? and ckey = ?"),
            {state().login->UserId(), columnKey});
        // Only the text true locks; a null has empty text and leaves the widths free.
        return v.toString().trimmed().toLower() == QLatin1String("true");
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: column lock of" << columnKey << "unreadable:" << e.message();
        return false;
    }
}

// 0 can mean not found because column 0 is the hidden column without an item. A field name that
// occurs twice gives its leftmost column.
int FindColumnByField(const QString& fieldName, const IGrid& grid) {
    // Row 10 exists only in a grid of at least 11 rows; a shorter one has no field names to read.
    if (grid.Rows() <= DescField)
        return 0;
    const QString f = fieldName.trimmed().toLower();
    for (int c = 0; c < grid.Cols(); ++c)
        if (grid.TextMatrix(DescField, c).trimmed().toLower() == f)
            return c;
    return 0;
}

// Values follow the order of the asked columns: for columns 3 and 1, values[0] is the text of
// column 3. The row is the grid's own number, 11 for the first data row.
std::vector<MarkedRow> CollectMarkedGridRows(const IGrid& grid, const std::vector<int>& columns) {
    std::vector<MarkedRow> out;
    for (int r = FirstDataRow; r < grid.Rows(); ++r) {
        if (!grid.isRowSelected(r))
            continue;
        MarkedRow m;
        m.row = r;
        for (int c : columns)
            m.values << grid.TextMatrix(r, c);
        out.push_back(std::move(m));
    }
    return out;
}

// Column i takes item i, so field i - 1 of the select list from LoadColumnItems belongs in column
// i.
void WriteColumnDescriptors(IGrid& grid, const ColumnItems& items) {
    grid.setCols(items.Count() + 1);
    if (grid.Rows() < FirstDataRow)
        grid.setRows(FirstDataRow);
    grid.setColWidth(0, 0);
    // The descriptors stay readable through TextMatrix at height 0; the loop starts at row 1 to
    // leave the caption row visible.
    for (int r = DescType; r <= DescField; ++r)
        grid.setRowHeight(r, 0);
    for (int i = 1; i <= items.Count(); ++i) {
        const clsItemContent& it = items.Item(i);
        grid.setTextMatrix(DescCaption, i, it.strName);
        grid.setTextMatrix(DescType, i, QString::number(it.intType));
        grid.setTextMatrix(DescLen, i, QString::number(it.intLen));
        grid.setTextMatrix(DescPoint, i, QString::number(it.intPoint));
        grid.setTextMatrix(DescShow, i, descriptorBool(it.blnShow));
        grid.setTextMatrix(DescAlign, i, QString::number(it.intAlign));
        grid.setTextMatrix(DescWidth, i, QString::number(it.intColWidth));
        grid.setTextMatrix(DescDefault, i, it.varDefault.toString());
        grid.setTextMatrix(DescNeed, i, descriptorBool(it.blnNeed));
        grid.setTextMatrix(DescDefaultFlag, i, descriptorBool(it.blnDefault));
        grid.setTextMatrix(DescField, i, it.strCode);
        grid.setColAlignment(i, it.intAlign);
        // The operator's saved width stands; any other is the least the column shows. The width a
        // new column set starts with (300 a caption character) is no operator's choice.
        if (it.blnWidthSaved && it.intColWidth != 300 * it.strName.trimmed().size())
            grid.setKeptColWidth(i, it.intColWidth);
        else
            grid.setColWidth(i, it.intColWidth);
    }
}

} // namespace korva::host
