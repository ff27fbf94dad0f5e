#pragma once
#include <QString>
#include <QStringList>

class QComboBox;

namespace korva::platform {

// The list vocabulary of a combo box that shared routines fill: clear, add, count, item text
// and the selected position (-1: none).
class IComboList {
public:
    virtual ~IComboList() = default;
    virtual void clear() = 0;
    virtual void addItem(const QString& text) = 0;
    virtual int count() const = 0;
    virtual QString itemText(int index) const = 0;
    virtual int currentIndex() const = 0;
    virtual void setCurrentIndex(int index) = 0;
};

// A list without a window, for logic and tests.
class MemoryComboList : public IComboList {
public:
    void clear() override {
        m_items.clear();
        m_current = -1;
    }
    void addItem(const QString& text) override { m_items << text; }
    int count() const override { return static_cast<int>(m_items.size()); }
    QString itemText(int index) const override { return m_items.value(index); }
    int currentIndex() const override { return m_current; }
    void setCurrentIndex(int index) override { m_current = (index >= 0 && index < count()) ? index : -1; }
    const QStringList& items() const { return m_items; }

private:
    QStringList m_items;
    int m_current = -1;
};

// The vocabulary over a real QComboBox (not owned).
class QComboBoxList : public IComboList {
public:
    explicit QComboBoxList(QComboBox* box) : m_box(box) {}
    void clear() override;
    void addItem(const QString& text) override;
    int count() const override;
    QString itemText(int index) const override;
    int currentIndex() const override;
    void setCurrentIndex(int index) override;

private:
    QComboBox* m_box;
};

} // namespace korva::platform
