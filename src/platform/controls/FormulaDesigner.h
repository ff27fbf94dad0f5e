#pragma once
#include "platform/services/FormulaLanguage.h"
#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;

namespace korva::platform {

class Connection;

// The designer's window: the context's items (double-click inserts one), operator and
// function buttons, the formula text, a check that shows where a fault is, OK and Cancel.
// OK accepts only a text that parses; storedText() then holds it with item codes.
class FormulaDesignerDialog : public QDialog {
    Q_OBJECT
public:
    FormulaDesignerDialog(const formula::Catalog& catalog, const QString& displayText, const QString& targetCaption,
                          QWidget* parent = nullptr);
    QString storedText() const { return m_stored; }
    QString text() const;
    void setText(const QString& display);
    // Inserts at the cursor; an item by caption (or by code when its caption is not unique).
    void insertItem(const formula::Item& item);
    void insertSnippet(const QString& snippet);
    // Parses the text and shows the outcome; true when it parses. The cursor goes to a fault.
    bool check();
    QString checkMessage() const;

public slots:
    void accept() override;

private:
    void onItemActivated(QListWidgetItem* item);
    const formula::Catalog& m_catalog;
    QListWidget* m_items = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_result = nullptr;
    QString m_stored;
};

// The designer as the screens call it: Init, Edit, Save, FormulaText.
class clsFormulaDesigner {
public:
    clsFormulaDesigner() = default;
    // The connection and the context ("0810", "0811" or "0102"); false for an unknown context.
    bool Init(Connection& conn, const QString& context);
    // Shows the designer for target ("table.itemcode", or the bare table code) starting from the
    // text of formula id sid ("" for a new formula). True when the clerk confirmed a sound text.
    bool Edit(const QString& target, const QString& sid, QWidget* parent = nullptr);
    // The same, starting from a display or stored text instead of a formula id.
    bool EditText(const QString& target, const QString& text, QWidget* parent = nullptr);
    // Writes the confirmed text at once: an empty sid gets a new id, an existing one keeps it.
    bool Save(QString& sid);
    // Stored text of a formula id.
    QString FormulaText(const QString& sid);
    // The confirmed text, stored form and display form.
    QString storedText() const { return m_stored; }
    QString displayText() const;
    QString lastError() const { return m_error; }
    const formula::Catalog& catalog() const { return m_catalog; }

private:
    Connection* m_conn = nullptr;
    QString m_context;
    QString m_target;
    QString m_stored;
    QString m_error;
    bool m_confirmed = false;
    formula::Catalog m_catalog;
};

} // namespace korva::platform
