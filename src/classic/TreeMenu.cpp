#include "TreeMenu.h"
#include "clsMenuBuilder.h"
#include <QHeaderView>

namespace korva::classic {

namespace {
constexpr int MenuIdRole = Qt::UserRole;
}

TreeMenu::TreeMenu(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("m_oMenu"));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) { activate(item); });
}

void TreeMenu::SetStatus(int status) {
    m_status = status;
    if (status == 1)
        clear();
}

void TreeMenu::SetMenu(QDomDocument& document) {
    clear();
    m_document = document;
    for (const MenuDocumentGroup& g : ReadMenuDocument(document)) {
        auto* group = new QTreeWidgetItem(this, {g.caption});
        for (const MenuDocumentItem& c : g.items) {
            auto* item = new QTreeWidgetItem(group, {c.caption});
            item->setData(0, MenuIdRole, c.menuId);
            item->setToolTip(0, c.menuId);
        }
    }
    expandAll();
    m_status = 0;
}

QStringList TreeMenu::CommandIds() const {
    QStringList ids;
    for (QTreeWidgetItemIterator it(const_cast<TreeMenu*>(this)); *it; ++it) {
        const QString id = (*it)->data(0, MenuIdRole).toString();
        if (!id.isEmpty())
            ids << id;
    }
    return ids;
}

QTreeWidgetItem* TreeMenu::FindCommand(const QString& menuId) const {
    for (QTreeWidgetItemIterator it(const_cast<TreeMenu*>(this)); *it; ++it)
        if ((*it)->data(0, MenuIdRole).toString().compare(menuId, Qt::CaseInsensitive) == 0)
            return *it;
    return nullptr;
}

bool TreeMenu::ActivateCommand(const QString& menuId) {
    QTreeWidgetItem* item = FindCommand(menuId);
    if (!item)
        return false;
    setCurrentItem(item);
    activate(item);
    return true;
}

void TreeMenu::activate(QTreeWidgetItem* item) {
    const QString id = item ? item->data(0, MenuIdRole).toString() : QString();
    if (!id.isEmpty())
        emit OnCommand(id, item->text(0));
}

} // namespace korva::classic
