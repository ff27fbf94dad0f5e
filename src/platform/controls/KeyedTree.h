#pragma once
#include <QHash>
#include <QIcon>
#include <QTreeWidget>

namespace korva::platform {

// A tree whose nodes are found by key and by index (1-based, in the order they were added,
// as the screens count them). Node images come from an image list by key.
class KeyedTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit KeyedTree(QWidget* parent = nullptr);

    void setImageList(const QHash<QString, QIcon>& images) { m_images = images; }
    // Adds a node under parentKey (empty: at the top). Returns its index, 0 when the key is
    // taken or the parent is missing.
    int AddNode(const QString& parentKey, const QString& key, const QString& text, const QString& image = QString());
    void ClearNodes();
    int NodeCount() const { return static_cast<int>(m_nodes.size()); }
    QTreeWidgetItem* Node(int index) const;
    int NodeIndex(const QString& key) const; // 0 when there is none
    QString NodeKey(int index) const;
    QString NodeText(int index) const;
    int ChildCount(int index) const;
    // Image when collapsed and when expanded.
    void setNodeImages(int index, const QString& image, const QString& expandedImage);
    // Root "RootC"/"RootO", a node with children "BranchC"/"BranchO", any other "Leaf".
    void AssignStandardImages();

    int SelectedIndex() const; // 0 when nothing is selected
    QString SelectedKey() const;
    bool SelectNode(int index); // without NodeClick, as setting the selection does
    // A click on the node as the user makes it.
    bool ClickNode(int index);

signals:
    void NodeClick(int index);
    void GotFocus();
    void LostFocus();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void refreshIcon(QTreeWidgetItem* item);
    int indexOf(const QTreeWidgetItem* item) const;
    QHash<QString, QIcon> m_images;
    std::vector<QTreeWidgetItem*> m_nodes;
    QHash<QString, QTreeWidgetItem*> m_byKey;
};

} // namespace korva::platform
