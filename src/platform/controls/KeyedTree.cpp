/*
 * A single-column tree whose nodes are reached by key or by a 1-based index. m_nodes holds the
 * items in the order they were added and gives the index, while m_byKey finds an item by key;
 * AddNode and ClearNodes change both together. Mouse clicks, keys that move the current item and
 * ClickNode all end in NodeClick, but SelectNode alone does not emit it. Icons follow from image
 * keys stored on each item and are chosen again when it opens or closes.
 */
#include "platform/controls/KeyedTree.h"
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>

namespace korva::platform {

namespace {
// Counted from Qt::UserRole, below which Qt keeps the roles for its own use.
constexpr int KeyRole = Qt::UserRole;
constexpr int ImageRole = Qt::UserRole + 1;
constexpr int ExpandedImageRole = Qt::UserRole + 2;
} // namespace

KeyedTree::KeyedTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (const int i = indexOf(item))
            emit NodeClick(i);
    });
    connect(this, &QTreeWidget::itemExpanded, this, &KeyedTree::refreshIcon);
    connect(this, &QTreeWidget::itemCollapsed, this, &KeyedTree::refreshIcon);
}

// Gives the new node's index, or 0 with nothing added when the key is taken or the parent is
// unknown, so parents must be added before their children. An empty parentKey makes a root.
int KeyedTree::AddNode(const QString& parentKey, const QString& key, const QString& text, const QString& image) {
    if (m_byKey.contains(key))
        return 0;
    QTreeWidgetItem* parent = nullptr;
    if (!parentKey.isEmpty()) {
        parent = m_byKey.value(parentKey);
        if (!parent)
            return 0;
    }
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, KeyRole, key);
    item->setData(0, ImageRole, image);
    // The index is the order of adding, not the place in the tree: a third node gets 3 even as a
    // child of the first.
    m_nodes.push_back(item);
    m_byKey.insert(key, item);
    refreshIcon(item);
    return NodeCount();
}

// clear() deletes the items, so both containers must be emptied with it or they would hold
// dangling pointers.
void KeyedTree::ClearNodes() {
    clear();
    m_nodes.clear();
    m_byKey.clear();
}

QTreeWidgetItem* KeyedTree::Node(int index) const {
    return index >= 1 && index <= NodeCount() ? m_nodes[size_t(index - 1)] : nullptr;
}

// Walks the whole list. Null gives 0, which is how an unknown key or no current item comes out as
// "no node".
int KeyedTree::indexOf(const QTreeWidgetItem* item) const {
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i] == item)
            return static_cast<int>(i) + 1;
    return 0;
}

int KeyedTree::NodeIndex(const QString& key) const { return indexOf(m_byKey.value(key)); }

QString KeyedTree::NodeKey(int index) const {
    QTreeWidgetItem* n = Node(index);
    return n ? n->data(0, KeyRole).toString() : QString();
}

QString KeyedTree::NodeText(int index) const {
    QTreeWidgetItem* n = Node(index);
    return n ? n->text(0) : QString();
}

int KeyedTree::ChildCount(int index) const {
    QTreeWidgetItem* n = Node(index);
    return n ? n->childCount() : 0;
}

void KeyedTree::setNodeImages(int index, const QString& image, const QString& expandedImage) {
    if (QTreeWidgetItem* n = Node(index)) {
        n->setData(0, ImageRole, image);
        n->setData(0, ExpandedImageRole, expandedImage);
        refreshIcon(n);
    }
}

// Call it once the tree is filled: a node marked Leaf keeps that image when it later gets a child.
// A root gets the root images even without children.
void KeyedTree::AssignStandardImages() {
    for (int i = 1; i <= NodeCount(); ++i) {
        QTreeWidgetItem* n = Node(i);
        if (!n->parent())
            setNodeImages(i, QStringLiteral("RootC"), QStringLiteral("RootO"));
        else if (n->childCount() > 0)
            setNodeImages(i, QStringLiteral("BranchC"), QStringLiteral("BranchO"));
        else
            setNodeImages(i, QStringLiteral("Leaf"), QString());
    }
}

void KeyedTree::refreshIcon(QTreeWidgetItem* item) {
    const QString expanded = item->data(0, ExpandedImageRole).toString();
    // An open node without an expanded image keeps its normal one. A key that m_images lacks gives
    // an empty icon.
    const QString key = item->isExpanded() && !expanded.isEmpty() ? expanded : item->data(0, ImageRole).toString();
    item->setIcon(0, m_images.value(key));
}

int KeyedTree::SelectedIndex() const { return indexOf(currentItem()); }

QString KeyedTree::SelectedKey() const { return NodeKey(SelectedIndex()); }

bool KeyedTree::SelectNode(int index) {
    QTreeWidgetItem* n = Node(index);
    if (!n)
        return false;
    setCurrentItem(n);
    return true;
}

// Emits NodeClick even when the node was already the current one.
bool KeyedTree::ClickNode(int index) {
    if (!SelectNode(index))
        return false;
    emit NodeClick(index);
    return true;
}

void KeyedTree::keyPressEvent(QKeyEvent* e) {
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(e);
    // The base class moves the current item first, then the two are compared. A key that moves
    // nothing, such as Down on the last node, emits nothing.
    if (currentItem() != before)
        if (const int i = indexOf(currentItem()))
            emit NodeClick(i);
}

void KeyedTree::focusInEvent(QFocusEvent* e) {
    QTreeWidget::focusInEvent(e);
    // Coming back to the window or closing a popup menu does not count as entering the tree.
    // focusOutEvent leaves out the same reasons, so GotFocus and LostFocus stay paired.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        emit GotFocus();
}

void KeyedTree::focusOutEvent(QFocusEvent* e) {
    QTreeWidget::focusOutEvent(e);
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        emit LostFocus();
}

} // namespace korva::platform
