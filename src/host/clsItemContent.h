#pragma once
#include <QString>
#include <QVariant>
#include <vector>

namespace korva::host {

// One result item as a grid column: the item dictionary's description of a result-table
// column with the operator's choices of the column set.
struct clsItemContent {
    QString strCode; // field name in the result table; the item's key
    QString strName; // caption
    qint16 intType = 0; // 3 and 4 numeric, 9 a reference to another table
    qint16 intLen = 0;
    qint16 intPoint = 0; // decimals
    bool blnShow = true;
    bool blnNeed = false; // a value is required
    qint32 intColWidth = 0; // twips; 0 for a hidden column
    bool blnWidthSaved = false; // the width is the operator's, from his column set
    QVariant varDefault; // text
    qint16 intColIndex = 0; // position in the loaded set, from 1
    qint16 intAlign = 1; // grid alignment code
    QString strOrder; // sort direction, "" when the column does not sort
    bool blnFixed = false;
    bool blnDefault = false;
};

// The items of a column set in column order, each found by its code (case ignored).
class ColumnItems {
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    // 1-based, as the screens count columns.
    const clsItemContent& Item(int index) const { return m_items.at(static_cast<size_t>(index - 1)); }
    const clsItemContent* find(const QString& code) const {
        const QString c = code.trimmed().toLower();
        for (const clsItemContent& i : m_items)
            if (i.strCode.toLower() == c)
                return &i;
        return nullptr;
    }
    bool contains(const QString& code) const { return find(code) != nullptr; }
    // False when an item of that code is there already.
    bool add(clsItemContent item) {
        if (contains(item.strCode))
            return false;
        m_items.push_back(std::move(item));
        return true;
    }
    std::vector<clsItemContent>::const_iterator begin() const { return m_items.begin(); }
    std::vector<clsItemContent>::const_iterator end() const { return m_items.end(); }

private:
    std::vector<clsItemContent> m_items;
};

} // namespace korva::host
