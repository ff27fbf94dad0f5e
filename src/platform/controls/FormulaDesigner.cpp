/*
 * Lets a user compose a formula over a catalog of items and hands it back in stored form, with
 * item codes. clsFormulaDesigner holds the connection, catalog and last confirmed text; Init must
 * succeed before EditText will open a dialog, and Save writes only after a confirmed edit. Text
 * enters the dialog through toDisplay, is parsed on the way out, and leaves through toStored. The
 * dialog and its owner share one catalog, so both conversions and the item list work from the same
 * items.
 */
#include "FormulaDesigner.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/FormulaEngine.h"
#include "platform/services/MessageBox.h"
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

namespace korva::platform {

using namespace formula;

// The catalog is kept by reference, so it must outlive the dialog; EditText meets this by passing
// its own member to a dialog on the stack.
FormulaDesignerDialog::FormulaDesignerDialog(const Catalog& catalog, const QString& displayText,
                                             const QString& targetCaption, QWidget* parent)
    : QDialog(parent), m_catalog(catalog) {
    setObjectName(QStringLiteral("frmFormulaDesigner"));
    setWindowTitle(targetCaption.isEmpty() ? QStringLiteral("公式设计")
                                           : QStringLiteral("公式设计 - %1").arg(targetCaption));
    auto* layout = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("项目（双击插入）"), this));
    m_items = new QListWidget(this);
    m_items->setObjectName(QStringLiteral("lstItems"));
    for (const Item* it : catalog.usableItems()) {
        auto* row = new QListWidgetItem(it->caption.isEmpty() ? it->code : it->caption, m_items);
        // The row carries the item code because the visible caption may be empty or shared by
        // several items; onItemActivated looks the item up by this code.
        row->setData(Qt::UserRole, it->code);
        row->setToolTip(it->code);
    }
    connect(m_items, &QListWidget::itemDoubleClicked, this, &FormulaDesignerDialog::onItemActivated);
    left->addWidget(m_items);
    layout->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* buttons = new QGridLayout;
    QStringList ops = {"+", "-", "*", "/", "(", ")", "=", "<>", "<", ">", "<=", ">=", "AND", "OR", "NOT", ","};
    QStringList fns = {"IF", "ROUND", "ABS", "MIN", "MAX", "NZ", "INT", "CEIL", "FLOOR"};
    if (catalog.context() == QLatin1String(kQuotaContext))
        fns << QStringLiteral("YEARS");
    int n = 0;
    for (const QString& op : ops) {
        auto* b = new QPushButton(op, this);
        b->setObjectName(QStringLiteral("cmdOp_") + op);
        // Qt makes push buttons in a dialog auto-default, so Enter could press one and insert its
        // text; the operator, function and check buttons all opt out.
        b->setAutoDefault(false);
        // Word operators get spaces so that they can't fuse with their neighbours: AND inserts "
        // AND ", while <= goes in as it is.
        const QString snippet = op.at(0).isLetter() ? QStringLiteral(" %1 ").arg(op) : op;
        connect(b, &QPushButton::clicked, this, [this, snippet] { insertSnippet(snippet); });
        buttons->addWidget(b, n / 8, n % 8);
        ++n;
    }
    // The 16 operators fill rows 0 and 1 of the eight-column grid, so functions start at row 2.
    // FLOOR has index 24 and lands in row 3, column 0; YEARS, when offered, follows in column 1.
    // Another operator would need this start moved.
    n = 16;
    for (const QString& fn : fns) {
        auto* b = new QPushButton(fn, this);
        b->setObjectName(QStringLiteral("cmdFn_") + fn);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, fn] { insertSnippet(fn + QLatin1Char('(')); });
        buttons->addWidget(b, n / 8, n % 8);
        ++n;
    }
    right->addLayout(buttons);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("txtFormula"));
    m_text->setPlainText(displayText);
    right->addWidget(m_text, 1);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("lblCheck"));
    m_result->setWordWrap(true);
    right->addWidget(m_result);
    auto* box = new QDialogButtonBox(this);
    auto* checkButton = box->addButton(QStringLiteral("检查"), QDialogButtonBox::ActionRole);
    checkButton->setObjectName(QStringLiteral("cmdCheck"));
    checkButton->setAutoDefault(false);
    auto* ok = box->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdOk"));
    auto* cancel = box->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(checkButton, &QPushButton::clicked, this, [this] { check(); });
    connect(box, &QDialogButtonBox::accepted, this, &FormulaDesignerDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &FormulaDesignerDialog::reject);
    right->addWidget(box);
    layout->addLayout(right, 2);
    resize(720, 420);
}

QString FormulaDesignerDialog::text() const { return m_text->toPlainText(); }

void FormulaDesignerDialog::setText(const QString& display) { m_text->setPlainText(display); }

// Replaces the selection, if there is one, and returns the focus to the text so that typing goes
// on after a button click.
void FormulaDesignerDialog::insertSnippet(const QString& snippet) {
    m_text->insertPlainText(snippet);
    m_text->setFocus();
}

void FormulaDesignerDialog::insertItem(const Item& item) {
    const auto same = m_catalog.byCaption(item.caption);
    // The bracket form needs a caption that finds exactly one item. A caption holding ] would
    // close the bracket early, and one that is empty or starts with ? isn't written in brackets
    // either; in all these cases the code goes in braces.
    const bool byCaption = same.size() == 1 && !item.caption.isEmpty() && !item.caption.contains(u']') &&
                           !item.caption.startsWith(u'?');
    insertSnippet(byCaption ? QStringLiteral("[%1]").arg(item.caption) : QStringLiteral("{%1}").arg(item.code));
}

void FormulaDesignerDialog::onItemActivated(QListWidgetItem* row) {
    if (!row)
        return;
    if (const Item* it = m_catalog.byCode(row->data(Qt::UserRole).toString()))
        insertItem(*it);
}

bool FormulaDesignerDialog::check() {
    const ParseResult p = parse(text(), m_catalog);
    if (p.ok()) {
        m_result->setText(QStringLiteral("公式正确。"));
        return true;
    }
    m_result->setText(p.error);
    QTextCursor c = m_text->textCursor();
    // The position is held within the text because a cursor can't be placed past its end: with 5
    // characters, a reported position of 9 becomes 5.
    c.setPosition(std::clamp(p.errorPos, 0, static_cast<int>(text().size())));
    m_text->setTextCursor(c);
    m_text->setFocus();
    return false;
}

QString FormulaDesignerDialog::checkMessage() const { return m_result->text(); }

// Overrides the dialog's accept, so every route to OK passes the parse and then the conversion. If
// either fails, the window stays open with the message shown and m_stored is untouched.
void FormulaDesignerDialog::accept() {
    if (!check())
        return;
    const Conversion conv = toStored(text(), m_catalog);
    if (!conv.ok) {
        m_result->setText(conv.error);
        return;
    }
    m_stored = conv.text;
    QDialog::accept();
}

// Keeps a pointer to the connection, which must stay alive for later FormulaText and Save calls. A
// database error returns false with its message in m_error; a catalog that loads but isn't valid
// returns false with m_error left empty.
bool clsFormulaDesigner::Init(Connection& conn, const QString& context) {
    m_conn = &conn;
    m_context = context;
    m_error.clear();
    try {
        m_catalog = Catalog::load(conn, context);
    } catch (const DbError& e) {
        m_error = e.message();
        return false;
    }
    return m_catalog.valid();
}

// Returns an empty text both without a connection and on a database error; only the error sets
// m_error.
QString clsFormulaDesigner::FormulaText(const QString& sid) {
    if (!m_conn)
        return {};
    try {
        return loadText(*m_conn, sid.trimmed());
    } catch (const DbError& e) {
        m_error = e.message();
        return {};
    }
}

bool clsFormulaDesigner::Edit(const QString& target, const QString& sid, QWidget* parent) {
    return EditText(target, sid.trimmed().isEmpty() ? QString() : FormulaText(sid), parent);
}

bool clsFormulaDesigner::EditText(const QString& target, const QString& text, QWidget* parent) {
    // Cleared before anything can return, so after a cancelled or refused edit Save can't write
    // the text confirmed by an earlier one.
    m_confirmed = false;
    if (!m_conn || !m_catalog.valid())
        return false;
    m_target = target.trimmed();
    // Takes everything after the first dot: "T1.0203" gives "0203". A bare "T1" gives an empty
    // code, so no item is looked up and the window title carries no caption.
    const QString code = m_target.section(u'.', 1);
    const Item* item = code.isEmpty() ? nullptr : m_catalog.byCode(code);
    FormulaDesignerDialog dialog(m_catalog, toDisplay(text, m_catalog), item ? item->caption : QString(), parent);
    // An accepted dialog with an empty stored text counts as not confirmed, and m_stored keeps its
    // former value.
    if (DialogService::exec(dialog) != QDialog::Accepted || dialog.storedText().isEmpty())
        return false;
    m_stored = dialog.storedText();
    m_confirmed = true;
    return true;
}

// Passes sid on by reference, so the caller's variable can receive the id of a new formula; a
// failure message goes to m_error.
bool clsFormulaDesigner::Save(QString& sid) {
    if (!m_conn || !m_confirmed)
        return false;
    return saveText(*m_conn, sid, m_context, m_target, m_stored, &m_error);
}

QString clsFormulaDesigner::displayText() const { return toDisplay(m_stored, m_catalog); }

} // namespace korva::platform
