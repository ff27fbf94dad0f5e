#pragma once
#include "platform/data/ColumnSetStore.h"
#include <QDialog>
#include <memory>

class QCheckBox;
class QPushButton;
class QTableWidget;

namespace korva::platform {

// The host's column-set dialog: the operator ticks, orders and sizes the columns of a key and
// may return to the key's default set. Saved per operator, key and language.
class clsColumnSetDialog : public QDialog {
    Q_OBJECT
public:
    explicit clsColumnSetDialog(ConnectionPtr conn, QString localeId = QStringLiteral("zh-CN"),
                                QWidget* parent = nullptr);
    ~clsColumnSetDialog() override;

    // status: 0 done, 1 failed.
    void Init(const QString& connectionString, const QString& userId, int& status);
    // Prepares the operator's set of the key (given the key's dictionary when the operator has
    // none) and fills the dialog with it.
    void LoadColumnSet(const QString& key, int reserved1, int reserved2, int& status);
    // Modal; 1 when the operator saved, 0 otherwise.
    int Show();

    // What the dialog shows and does, for the screens' tests.
    QTableWidget* table() const { return m_table; }
    QCheckBox* lockBox() const { return m_lock; }
    QPushButton* button(const QString& name) const;
    const ColumnSetEditor& editor() const { return m_editor; }
    QString key() const { return m_key; }
    // Saves what the dialog shows; false (with the message shown) when it could not.
    bool saveAndClose();

private:
    void refill(int currentRow);
    void readCell(int row, int col);
    void restoreDefaults();
    void move(int delta);

    ConnectionPtr m_conn;
    QString m_localeId, m_userId, m_key;
    std::unique_ptr<ColumnSetStore> m_store;
    ColumnSetEditor m_editor;
    QTableWidget* m_table = nullptr;
    QCheckBox* m_lock = nullptr;
    bool m_filling = false;
};

// The companion of the dialog; holds the context the host's column-set objects share.
class clsColumnSetContext {
public:
    void Init(const QString& connectionString, const QString& userId, int reserved, int& status) {
        m_connectionString = connectionString;
        m_userId = userId;
        (void)reserved;
        status = 0;
    }
    QString userId() const { return m_userId; }

private:
    QString m_connectionString, m_userId;
};

} // namespace korva::platform
