#pragma once
#include "platform/data/Recordset.h"
#include <QStringList>
#include <QVariantList>
#include <algorithm>
#include <vector>

namespace korva::daily {

// The rows [offset, offset + count) of a list read whole and kept for its pages, as the records
// `record` makes of them under `columns`.
template <typename Row, typename Record>
platform::Recordset KeptPage(const std::vector<Row>& rows, int offset, int count, const QStringList& columns,
                             Record record) {
    const int all = static_cast<int>(rows.size());
    const int first = std::clamp(offset, 0, all);
    const int last = std::clamp(first + std::max(0, count), first, all);
    std::vector<QVariantList> records;
    records.reserve(static_cast<size_t>(last - first));
    for (int i = first; i < last; ++i)
        records.push_back(record(rows[static_cast<size_t>(i)]));
    return platform::Recordset(columns, std::move(records));
}

} // namespace korva::daily
