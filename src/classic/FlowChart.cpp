/*
 * Turns a menu document into a grid of push buttons, one captioned block per group. Each button
 * carries its menu id as object name, which is how boxes are listed and found again. Clicks, by
 * mouse or through ClickBox, leave as the Command signal.
 */
#include "FlowChart.h"
#include "clsMenuBuilder.h"
#include "tbmLinkDesktop.h"
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace korva::classic {

FlowChart::FlowChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("oFlowChart"));
    new QGridLayout(this);
}

void FlowChart::LoadFromDatabase(const QString&, const QString&, const QString&) {
    ++m_loads;
}

void FlowChart::SaveToDatabase(const QString& subId, const QString& userId, const QString& connString) {
    ++m_saves;
    m_lastSaved = subId + QLatin1Char('|') + userId + QLatin1Char('|') + connString;
}

void FlowChart::SetMenuDocument(const QDomDocument& document) {
    auto* grid = static_cast<QGridLayout*>(layout());
    // takeAt hands over only the layout item; its widget is still a child of the chart and must be
    // deleted separately, or old boxes would stay visible.
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The menu panel stands on the chart's left while the window is active: keep the boxes clear of it.
    grid->setContentsMargins(tbmLinkDesktop::DockedPanelTwips / tbmLinkDesktop::TwipsPerPixel + 16, 16, 16,
                             16);
    constexpr int BoxesPerRow = 6;
    int row = 0;
    for (const MenuDocumentGroup& g : ReadMenuDocument(document)) {
        auto* caption = new QLabel(g.caption, this);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        grid->addWidget(caption, row++, 0, 1, BoxesPerRow);
        int col = 0;
        for (const MenuDocumentItem& c : g.items) {
            auto* box = new QPushButton(c.caption, this);
            box->setObjectName(c.menuId);
            box->setMinimumSize(std::max(120, box->fontMetrics().horizontalAdvance(c.caption) + 32), 48);
            // Id and caption are captured by copy, as the loop variables are gone when a click
            // comes.
            connect(box, &QPushButton::clicked, this, [this, id = c.menuId, name = c.caption] {
                emit Command(id, name, QString(), QString());
            });
            grid->addWidget(box, row, col);
            if (++col == BoxesPerRow) {
                col = 0;
                ++row;
            }
        }
        // Eight items leave col at 2, so the half-filled row is closed here; after exactly six the
        // wrap has already moved on.
        if (col > 0)
            ++row;
    }
    // The stretch goes to the first unused row and column, keeping the boxes packed at the top
    // left.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(BoxesPerRow, 1);
}

QStringList FlowChart::Boxes() const {
    QStringList ids;
    auto* grid = static_cast<QGridLayout*>(layout());
    for (int i = 0; i < grid->count(); ++i)
        if (auto* box = qobject_cast<QPushButton*>(grid->itemAt(i)->widget()))
            ids << box->objectName();
    return ids;
}

bool FlowChart::ClickBox(const QString& menuId) {
    auto* box = findChild<QPushButton*>(menuId);
    if (!box)
        return false;
    // click() emits clicked synchronously, so Command's directly connected receivers have run
    // before true is returned.
    box->click();
    return true;
}

} // namespace korva::classic
