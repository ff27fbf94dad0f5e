/*
 * Lets the clerk build a person search line by line and turns it into a WHERE part with bound
 * values. clsQueryDefine is used in a fixed order: Init checks login, connection and scheme, Show
 * runs the dialog and keeps its terms, and Condition translates them with the dialect of the open
 * connection. The dialog reads its lines through terms(), and BuildQueryCondition checks them
 * again against the same field and operator tables that filled its lists. Column names and
 * operators in the SQL come from those tables, and what the clerk types goes into the parameters.
 */
#include "clsQueryDefine.h"
#include "CommonChecks.h"
#include "LibraryState.h"
#include "Messages.h"
#include "TbmCommon.h"
#include "platform/data/Connection.h"
#include "platform/services/MessageBox.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace korva::host {

QString LikeEscaped(QString text) {
    // The backslash has to come first. Escaping '%' first would turn "5%" into "5\%", and the
    // backslash step would then double that new backslash, leaving the '%' a wildcard again.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    text.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return text;
}

// ---- custom condition --------------------------------------------------------------------

const std::vector<QueryField>& QueryFields() {
    static const std::vector<QueryField> fields{
        {QStringLiteral("cPsn_Num"), QStringLiteral("人员编号")},
        {QStringLiteral("cPsn_Name"), QStringLiteral("人员姓名")},
        {QStringLiteral("cDept_num"), QStringLiteral("部门编码")},
        {QStringLiteral("rPersonType"), QStringLiteral("人员类别")},
        {QStringLiteral("vCardNo"), QStringLiteral("考勤卡号")},
        {QStringLiteral("bTakeTm"), QStringLiteral("是否考勤")},
        {QStringLiteral("rtbmRule"), QStringLiteral("考勤规则编码")},
        {QStringLiteral("cDutyClass"), QStringLiteral("班组编码")},
        {QStringLiteral("dEnterUnitDate"), QStringLiteral("到职日期")},
        {QStringLiteral("dLeaveDate"), QStringLiteral("离职日期")},
    };
    return fields;
}

const QStringList& QueryOperators() {
    static const QStringList ops{QStringLiteral("="),    QStringLiteral("<>"),     QStringLiteral(">"),
                                 QStringLiteral(">="),   QStringLiteral("<"),      QStringLiteral("<="),
                                 QStringLiteral("包含"), QStringLiteral("开头是"), QStringLiteral("为空")};
    return ops;
}

std::optional<SqlCondition> BuildQueryCondition(const std::vector<QueryTerm>& terms,
                                                const korva::platform::Dialect& dialect, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<SqlCondition> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    SqlCondition out;
    for (const QueryTerm& t : terms) {
        // A field may be given by its column name in any letter case or by its exact caption. The
        // SQL is then built from the table's own spelling, not from the text passed in.
        const auto f = std::find_if(QueryFields().begin(), QueryFields().end(), [&](const QueryField& q) {
            return q.column.compare(t.field, Qt::CaseInsensitive) == 0 || q.caption == t.field;
        });
        if (f == QueryFields().end())
            return fail(QStringLiteral("查询项目不存在：%1").arg(t.field));
        if (!QueryOperators().contains(t.op))
            return fail(QStringLiteral("比较方式不正确：%1").arg(t.op));
        if (const QString refusal = SearchTextRefusal(t.value); !refusal.isEmpty())
            return fail(refusal);
        const QString column = QStringLiteral("hr_hi_person.") + f->column;
        // Dates are told by the first letter of the column name, so a column added to
        // QueryFields() whose name starts with a small 'd' is compared as a date.
        const bool isDate = f->column.startsWith(QLatin1Char('d'));
        const bool isFlag = f->column == QLatin1String("bTakeTm");
        const QString value = t.value.trimmed();
        QString piece;
        QVariant bound;
        if (t.op == QStringLiteral("为空")) {
            // A text column also counts as empty when it holds ''. Date and flag columns are
            // tested for NULL alone, since '' is no value of theirs.
            piece = isDate || isFlag ? QStringLiteral("%1 IS NULL").arg(column)
                                     : QStringLiteral("(%1 IS NULL OR %1 = '')").arg(column);
        } else if (t.op == QStringLiteral("包含") || t.op == QStringLiteral("开头是")) {
            if (isDate || isFlag)
                return fail(QStringLiteral("%1不能按“%2”比较").arg(f->caption, t.op));
            piece = QStringLiteral("%1 LIKE ? ESCAPE '\\'").arg(column);
            // For the value "5%", "包含" binds "%5\%%" and "开头是" binds "5\%%": the outer signs are
            // wildcards, the escaped one is the character itself.
            bound = (t.op == QStringLiteral("包含") ? QStringLiteral("%") : QString()) + LikeEscaped(value) +
                    QStringLiteral("%");
        } else if (isDate) {
            const QDate d = DateFromText(value);
            if (!d.isValid())
                return fail(QStringLiteral("%1不是正确的日期：%2").arg(f->caption, value));
            piece = QStringLiteral("%1 %2 ?").arg(dialect.dateText(column), t.op);
            // The value is bound in the fixed form yyyy-MM-dd, in which text order is date order,
            // so "<" and ">=" work on it as on dates.
            bound = d.toString(QStringLiteral("yyyy-MM-dd"));
        } else if (isFlag) {
            // A negative result means the text is neither yes nor no; "1" and "0" are then still
            // taken as the flag itself.
            int flag = YesNoToBool(value);
            if (flag < 0 && (value == QLatin1String("1") || value == QLatin1String("0")))
                flag = value.toInt();
            if (flag < 0)
                return fail(QStringLiteral("是否考勤只能是“是”或“否”"));
            piece = QStringLiteral("%1 %2 ?").arg(column, t.op);
            bound = flag;
        } else {
            piece = QStringLiteral("%1 %2 ?").arg(column, t.op);
            bound = value;
        }
        // No brackets are set around groups of terms, so SQL's precedence holds: A OR B AND C
        // reads as A OR (B AND C).
        if (!out.text.isEmpty())
            out.text += t.orWithPrevious ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
        out.text += QStringLiteral("(") + piece + QStringLiteral(")");
        // "为空" has no placeholder and leaves bound invalid. Adding it anyway would shift the later
        // values against their question marks.
        if (bound.isValid())
            out.params << bound;
    }
    return out;
}

// ---- the dialog ------------------------------------------------------------------------------

PersonQueryDialog::PersonQueryDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PersonQueryDialog"));
    setWindowTitle(QStringLiteral("查询定义"));
    auto* l = new QVBoxLayout(this);
    m_grid = new QGridLayout();
    l->addLayout(m_grid);
    auto* add = new QPushButton(QStringLiteral("增加条件"), this);
    auto* clear = new QPushButton(QStringLiteral("清空条件"), this);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    auto* b = new QHBoxLayout();
    b->addWidget(add);
    b->addWidget(clear);
    b->addStretch();
    b->addWidget(ok);
    b->addWidget(cancel);
    l->addLayout(b);
    connect(add, &QPushButton::clicked, this, [this] { addTerm(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearTerms(); });
    // Although named through QDialog, accept is virtual, so the click lands in
    // PersonQueryDialog::accept and its check of the values.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    addTerm();
}

int PersonQueryDialog::addTerm(const QueryTerm& term) {
    Line line;
    line.join = new QComboBox(this);
    line.join->addItems({QStringLiteral("并且"), QStringLiteral("或者")});
    line.join->setCurrentIndex(term.orWithPrevious ? 1 : 0);
    line.field = new QComboBox(this);
    for (const QueryField& f : QueryFields())
        line.field->addItem(f.caption, f.column);
    // An empty or unknown field gives -1 and the box stays on its first entry.
    const int fi = line.field->findData(term.field);
    if (fi >= 0)
        line.field->setCurrentIndex(fi);
    line.op = new QComboBox(this);
    line.op->addItems(QueryOperators());
    if (!term.op.isEmpty())
        line.op->setCurrentText(term.op);
    line.value = new QLineEdit(term.value, this);
    const int row = static_cast<int>(m_lines.size());
    // The first line has nothing before it to be joined with, so its join box stays hidden.
    line.join->setVisible(row > 0);
    m_grid->addWidget(line.join, row, 0);
    m_grid->addWidget(line.field, row, 1);
    m_grid->addWidget(line.op, row, 2);
    m_grid->addWidget(line.value, row, 3);
    m_lines.push_back(line);
    return row;
}

void PersonQueryDialog::clearTerms() {
    // Deleting a widget also takes it out of the grid layout. The list must be emptied before
    // addTerm(), which takes the new row number from its size.
    for (const Line& l : m_lines) {
        delete l.join;
        delete l.field;
        delete l.op;
        delete l.value;
    }
    m_lines.clear();
    addTerm();
}

void PersonQueryDialog::accept() {
    // A value no database holds is refused here, the lines kept for the clerk to mend.
    for (const Line& l : m_lines) {
        if (const QString refusal = SearchTextRefusal(l.value->text()); !refusal.isEmpty()) {
            ShowInfo(refusal);
            l.value->setFocus();
            return;
        }
    }
    QDialog::accept();
}

std::vector<QueryTerm> PersonQueryDialog::terms() const {
    std::vector<QueryTerm> out;
    for (const Line& l : m_lines) {
        QueryTerm t{l.field->currentData().toString(), l.op->currentText(), l.value->text(),
                    l.join->currentIndex() == 1 && !out.empty()};
        // A line without a value asks nothing, unless its operator needs none.
        if (t.value.trimmed().isEmpty() && t.op != QStringLiteral("为空"))
            continue;
        out.push_back(t);
    }
    return out;
}

// ---- the query definition --------------------------------------------------------------------

bool clsQueryDefine::Init(korva::platform::clsLogin* login, const QString& scheme) {
    m_ready = login && state().connection && state().connection->isOpen() &&
              scheme.trimmed() == QLatin1String("0102");
    return m_ready;
}

bool clsQueryDefine::Show(QWidget* parent) {
    // What an earlier run confirmed is forgotten first, so after a cancel Condition() gives null
    // and not the old search.
    m_confirmed = false;
    m_terms.clear();
    if (!m_ready)
        return false;
    PersonQueryDialog dialog(parent);
    dialog.setWindowTitle(m_caption);
    if (korva::platform::DialogService::exec(dialog) != QDialog::Accepted)
        return false;
    m_confirmed = true;
    // The lines are read while the dialog object still exists; closing it has only hidden it.
    m_terms = dialog.terms();
    return true;
}

std::unique_ptr<clsQueryCondition> clsQueryDefine::Condition(QString* error) const {
    if (!m_confirmed || !state().connection)
        return nullptr;
    // Confirming without any filled line gives an empty WHERE text, not a null result. Null with
    // *error untouched means that nothing was confirmed or the connection is gone.
    const auto where = BuildQueryCondition(m_terms, state().connection->dialect(), error);
    if (!where)
        return nullptr;
    auto out = std::make_unique<clsQueryCondition>();
    out->FromPart = QStringLiteral("hr_hi_person");
    out->WherePart = *where;
    return out;
}

} // namespace korva::host
