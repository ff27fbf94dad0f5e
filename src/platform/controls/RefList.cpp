#include "RefList.h"
#include "platform/services/MessageBox.h"
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace korva::platform {

RefList::RefList(QWidget* parent, const QString& caption, const QStringList& headers,
                 const std::vector<QStringList>& rows, const QList<int>& widths)
    : QDialog(parent), m_table(new QTableWidget(this)), m_rows(rows) {
    setObjectName(QStringLiteral("RefList"));
    setWindowTitle(caption);
    m_table->setColumnCount(static_cast<int>(headers.size()));
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setRowCount(static_cast<int>(rows.size()));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < rows[r].size() && c < headers.size(); ++c)
            m_table->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    for (int c = 0; c < widths.size() && c < headers.size(); ++c)
        m_table->setColumnWidth(c, widths[c] / 15);
    if (!rows.empty())
        m_table->selectRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { pickRow(m_table->currentRow()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { pickRow(r); });
    auto* l = new QVBoxLayout(this);
    l->addWidget(m_table);
    l->addWidget(buttons);
    resize(480, 360);
}

void RefList::pickRow(int row) {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) {
        reject();
        return;
    }
    m_picked = m_rows[row];
    accept();
}

QStringList RefList::pick(QWidget* parent, const QString& caption, const QStringList& headers,
                          const std::vector<QStringList>& rows, const QList<int>& widths) {
    RefList list(parent, caption, headers, rows, widths);
    if (DialogService::exec(list) != QDialog::Accepted)
        return {};
    return list.picked();
}

} // namespace korva::platform
