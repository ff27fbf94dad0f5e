/*
 * Turns a formula text into SQL for PostgreSQL and into the postfix program that the exact
 * evaluator runs. Lexer cuts the text into tokens, Parser builds a tree of Node and resolves item
 * names against a Catalog, and Emitter checks types and writes both forms in one walk. compile()
 * runs these steps in that order and is where a thrown FormulaError becomes an error result. Trees
 * and translations point into the Catalog's items, so the Catalog must outlive them. Stored text
 * names items as {code}; toDisplay() and toStored() convert between that and the [caption] form.
 */
#include "FormulaLanguage.h"
#include "platform/data/Connection.h"
#include "platform/data/Dialect.h"
#include "platform/services/FormulaEvaluator.h"
#include <QRegularExpression>
#include <algorithm>

namespace korva::platform::formula {

namespace {

// Recursion levels of the parser (about eight per parenthesis or function call).
const int kMaxDepth = 800;
// Operators, items and numbers of one formula; the databases limit the depth of an expression.
const int kMaxNodes = 500;
// Parentheses the emitted value may nest (the databases' parsers stop at about 35 calls deep).
const int kMaxSqlNesting = 28;
// Arguments of MIN and MAX, and distinct items of one formula (each is an argument of the
// evaluating function on SQLite, which takes at most 127).
const int kMaxArguments = 100;

// Thrown by every stage and caught in compile(). pos is a zero-based offset into the formula text;
// compile() adds 1 for the message, while errorPos stays zero-based.
struct FormulaError {
    int pos;
    QString message;
};

// Since this never returns, callers may end a switch case or a whole function with it and need no
// value or break after it.
[[noreturn]] void fail(int pos, const QString& message) { throw FormulaError{pos, message}; }

// Only ASCII digits: other scripts' digits would reach the SQL as they stand.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Names that pass may be spliced into SQL unquoted. The pattern needs at least one character, so
// an empty table name is refused as well.
bool isPlainIdentifier(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

// One dot is allowed because items of the person table carry their table name in the code, as in
// hr_hi_person.dLeaveDate. A second dot is refused.
bool isItemCode(const QString& s) {
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    return re.match(s).hasMatch();
}

QString quoted(const QString& s) { return QStringLiteral("“%1”").arg(s); }

// ---- tokens --------------------------------------------------------------------------------

struct Token {
    // Item tokens hold the name without its brackets and blanks, words are in upper case and <>
    // stands for != too. So text may differ from the source, while pos is an offset into it.
    enum Type { Num, ItemCode, ItemCaption, Op, Word, LParen, RParen, Comma, End };
    Type type = End;
    QString text;
    int pos = 0;
    int end = 0; // one past the last character
};

// Holds only a reference to the text, so the string must live until run() has returned. The tokens
// own their text and may outlive both.
class Lexer {
public:
    explicit Lexer(const QString& text) : m_text(text) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        const int n = m_text.size();
        int i = 0;
        while (i < n) {
            const QChar c = m_text.at(i);
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i;
            // A number may start with a point, but then a digit must follow: .5 is a number and a
            // lone point ends in the unknown character error below.
            if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(m_text.at(i + 1)))) {
                int j = i;
                while (j < n && isDigit(m_text.at(j)))
                    ++j;
                if (j < n && m_text.at(j) == u'.') {
                    ++j;
                    // A point must be followed by a digit, so 5. fails while 5.0 passes.
                    if (j >= n || !isDigit(m_text.at(j)))
                        fail(j, QStringLiteral("小数点后缺少数字"));
                    while (j < n && isDigit(m_text.at(j)))
                        ++j;
                }
                // Rejects 1e5 and 1.2.3 here, so that the rest is not read as a separate token
                // after the number.
                if (j < n && (m_text.at(j).isLetter() || m_text.at(j) == u'.'))
                    fail(j, QStringLiteral("数字写法有误"));
                if (j - i > 30)
                    fail(i, QStringLiteral("数字太长"));
                t.type = Token::Num;
                t.text = m_text.mid(i, j - i);
                // Makes .5 into 0.5, the form that goes into both the SQL and the program. pos and
                // i still count characters of the source.
                if (t.text.startsWith(u'.'))
                    t.text.prepend(u'0');
                i = j;
            } else if (c == u'{' || c == u'[') {
                const QChar close = c == u'{' ? u'}' : u']';
                int j = i + 1;
                // Stops at a line end or at another opening bracket. In [A + [B] the error
                // therefore points at the first bracket, instead of the text yielding one item
                // named A + [B.
                while (j < n && m_text.at(j) != close && m_text.at(j) != u'\n' && m_text.at(j) != u'\r' &&
                       m_text.at(j) != u'{' && m_text.at(j) != u'[')
                    ++j;
                if (j >= n || m_text.at(j) != close)
                    fail(i, c == u'{' ? QStringLiteral("项目缺少右花括号“}”") : QStringLiteral("项目缺少右方括号“]”"));
                const QString inner = m_text.mid(i + 1, j - i - 1).trimmed();
                if (inner.isEmpty())
                    fail(i, QStringLiteral("项目名称为空"));
                // A name in square brackets that starts with a question mark is a code, not a
                // caption. toDisplay() writes this form for a code the catalog does not know, and
                // the parser then reports it as an unknown item unless the catalog has it.
                if (c == u'{' || inner.startsWith(u'?')) {
                    const QString code = c == u'{' ? inner : inner.mid(1).trimmed();
                    if (!isItemCode(code))
                        fail(i, QStringLiteral("项目代码%1写法有误").arg(quoted(code)));
                    t.type = Token::ItemCode;
                    t.text = code;
                } else {
                    t.type = Token::ItemCaption;
                    t.text = inner;
                }
                i = j + 1;
            } else if (c.isLetter() && c.unicode() < 128) {
                int j = i;
                while (j < n && m_text.at(j).unicode() < 128 &&
                       (m_text.at(j).isLetter() || isDigit(m_text.at(j)) || m_text.at(j) == u'_'))
                    ++j;
                t.type = Token::Word;
                // Upper case makes function names and AND, OR, NOT independent of case: the parser
                // compares with upper-case names only.
                t.text = m_text.mid(i, j - i).toUpper();
                i = j;
            } else if (c == u'(') {
                t.type = Token::LParen;
                ++i;
            } else if (c == u')') {
                t.type = Token::RParen;
                ++i;
            } else if (c == u',') {
                t.type = Token::Comma;
                ++i;
            } else if (c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'=') {
                t.type = Token::Op;
                t.text = QString(c);
                ++i;
            } else if (c == u'<' || c == u'>' || c == u'!') {
                t.type = Token::Op;
                QString op(c);
                // Joins <=, >=, != and <> into one token. <> is recognised only from the < side,
                // so >< stays two tokens and the parser rejects it.
                if (i + 1 < n && (m_text.at(i + 1) == u'=' || (c == u'<' && m_text.at(i + 1) == u'>'))) {
                    op += m_text.at(i + 1);
                    ++i;
                }
                if (op == QStringLiteral("!"))
                    fail(t.pos, QStringLiteral("无法识别的字符%1").arg(quoted(op)));
                t.text = op == QStringLiteral("!=") ? QStringLiteral("<>") : op;
                ++i;
            } else {
                fail(i, QStringLiteral("无法识别的字符%1").arg(quoted(QString(c))));
            }
            t.end = i;
            out.push_back(t);
        }
        // The closing End token lets the parser look at the current token without a bounds check:
        // no rule steps past it. Its position is the text length, so an incomplete formula such as
        // 1 + is reported one past its last character.
        Token end;
        end.type = Token::End;
        end.pos = end.end = n;
        out.push_back(end);
        return out;
    }

private:
    const QString& m_text;
};

// ---- parser --------------------------------------------------------------------------------

struct FunctionSpec {
    const char* name;
    int minArgs;
    int maxArgs; // -1: any number from minArgs
};

// A new function needs an entry here and a branch in Emitter::call(), which otherwise fails with
// the unknown name error. The operation it puts into the program must also be one the evaluator
// knows.
const FunctionSpec kFunctions[] = {
    {"IF", 3, 3},   {"ROUND", 2, 2}, {"ABS", 1, 1},  {"MIN", 2, -1},   {"MAX", 2, -1},
    {"NZ", 1, 1},   {"INT", 1, 1},   {"CEIL", 1, 1}, {"FLOOR", 1, 1},  {"YEARS", 2, 2},
};

const FunctionSpec* findFunction(const QString& name) {
    for (const FunctionSpec& f : kFunctions)
        if (name == QLatin1String(f.name))
            return &f;
    return nullptr;
}

// Recursive descent with one method per precedence level, from OR, the loosest, down to
// parsePrimary(). Binary operators are read in loops, which makes them left-associative: 10 - 4 -
// 3 becomes (10 - 4) - 3. The tokens must end with an End token, and the catalog must outlive the
// tree, because item nodes point into it.
class Parser {
public:
    Parser(std::vector<Token> tokens, const Catalog& catalog) : m_t(std::move(tokens)), m_catalog(catalog) {}

    int nodeCount() const { return m_nodes; }

    // A complete expression must be followed by the end. 1 2 stops at the second number as a
    // missing operator, and 1) as a surplus parenthesis.
    std::unique_ptr<Node> run() {
        auto root = parseOr(0);
        if (peek().type != Token::End)
            fail(peek().pos, peek().type == Token::RParen ? QStringLiteral("多余的右括号")
                                                          : QStringLiteral("这里缺少运算符"));
        return root;
    }

private:
    const Token& peek() const { return m_t[m_i]; }
    Token take() {
        ++m_nodes; // every token but parentheses and commas makes a node; close enough as a bound
        return m_t[m_i++];
    }
    bool isWord(const char* w) const { return peek().type == Token::Word && peek().text == QLatin1String(w); }
    bool isOp(const char* op) const { return peek().type == Token::Op && peek().text == QLatin1String(op); }

    // Each rule passes its depth plus one to the next, so this bounds the C++ stack before a deep
    // input can exhaust it. One pair of parentheses passes through eight rules: 99 nested pairs
    // around a number reach depth 8 * 99 + 7 = 799 and pass, 100 pairs fail.
    void enter(int depth) const {
        if (depth > kMaxDepth)
            fail(peek().pos, QStringLiteral("公式嵌套太深"));
    }

    static std::unique_ptr<Node> binary(const Token& op, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
        auto n = std::make_unique<Node>();
        n->kind = Node::Binary;
        n->text = op.text;
        n->pos = op.pos;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    std::unique_ptr<Node> parseOr(int d) {
        enter(d);
        auto left = parseAnd(d + 1);
        while (isWord("OR")) {
            const Token op = take();
            left = binary(op, std::move(left), parseAnd(d + 1));
        }
        return left;
    }
    std::unique_ptr<Node> parseAnd(int d) {
        enter(d);
        auto left = parseNot(d + 1);
        while (isWord("AND")) {
            const Token op = take();
            left = binary(op, std::move(left), parseNot(d + 1));
        }
        return left;
    }
    // NOT stands below AND and above comparison, so NOT a = b negates the whole comparison. The
    // method calls itself, so NOT NOT x is accepted.
    std::unique_ptr<Node> parseNot(int d) {
        enter(d);
        if (isWord("NOT")) {
            const Token op = take();
            auto n = std::make_unique<Node>();
            n->kind = Node::Unary;
            n->text = op.text;
            n->pos = op.pos;
            n->args.push_back(parseNot(d + 1));
            return n;
        }
        return parseCompare(d + 1);
    }
    // Reads at most one comparison. parseAdd() has already consumed arithmetic operators, so an
    // operator left after the right side is another comparison: 1 < 2 < 3 fails at the second
    // sign.
    std::unique_ptr<Node> parseCompare(int d) {
        enter(d);
        auto left = parseAdd(d + 1);
        if (peek().type == Token::Op && (isOp("=") || isOp("<>") || isOp("<") || isOp("<=") || isOp(">") ||
                                         isOp(">="))) {
            const Token op = take();
            left = binary(op, std::move(left), parseAdd(d + 1));
            if (peek().type == Token::Op && !isOp("+") && !isOp("-") && !isOp("*") && !isOp("/"))
                fail(peek().pos, QStringLiteral("比较不能连写，请用AND连接"));
        }
        return left;
    }
    std::unique_ptr<Node> parseAdd(int d) {
        enter(d);
        auto left = parseMul(d + 1);
        while (isOp("+") || isOp("-")) {
            const Token op = take();
            left = binary(op, std::move(left), parseMul(d + 1));
        }
        return left;
    }
    std::unique_ptr<Node> parseMul(int d) {
        enter(d);
        auto left = parseUnary(d + 1);
        while (isOp("*") || isOp("/")) {
            const Token op = take();
            left = binary(op, std::move(left), parseUnary(d + 1));
        }
        return left;
    }
    std::unique_ptr<Node> parseUnary(int d) {
        enter(d);
        if (isOp("-") || isOp("+")) {
            const Token op = take();
            auto inner = parseUnary(d + 1);
            // A unary plus leaves no node, so ROUND(x, +2) still sees a plain number as its second
            // argument. It also does not turn a date or a condition into a number; the type check
            // sees the inner expression.
            if (op.text == QLatin1String("+"))
                return inner;
            auto n = std::make_unique<Node>();
            n->kind = Node::Unary;
            n->text = op.text;
            n->pos = op.pos;
            n->args.push_back(std::move(inner));
            return n;
        }
        return parsePrimary(d + 1);
    }
    std::unique_ptr<Node> parsePrimary(int d) {
        enter(d);
        const Token t = peek();
        switch (t.type) {
        case Token::Num: {
            take();
            auto n = std::make_unique<Node>();
            n->kind = Node::Number;
            n->text = t.text;
            n->pos = t.pos;
            return n;
        }
        case Token::ItemCode:
        case Token::ItemCaption: {
            take();
            auto n = std::make_unique<Node>();
            n->kind = Node::ItemRef;
            n->pos = t.pos;
            n->item = resolve(t);
            return n;
        }
        case Token::LParen: {
            take();
            // Parentheses leave no node of their own; the grouping lives in the shape of the tree.
            // The emitter adds back only the ones it needs, so ((1)) gives the SQL 1.0.
            auto inner = parseOr(d + 1);
            if (peek().type != Token::RParen)
                fail(t.pos, QStringLiteral("括号不配对，缺少右括号"));
            take();
            return inner;
        }
        case Token::Word: {
            const FunctionSpec* f = findFunction(t.text);
            if (!f)
                fail(t.pos, QStringLiteral("不认识的名称%1").arg(quoted(t.text)));
            take();
            if (peek().type != Token::LParen)
                fail(peek().pos, QStringLiteral("函数%1后面缺少左括号").arg(t.text));
            const Token open = take();
            auto n = std::make_unique<Node>();
            n->kind = Node::Call;
            n->text = t.text;
            n->pos = t.pos;
            // An empty list is read without error here, so that ABS() is reported as a wrong
            // number of arguments and not as a missing operand.
            if (peek().type != Token::RParen) {
                n->args.push_back(parseOr(d + 1));
                while (peek().type == Token::Comma) {
                    take();
                    n->args.push_back(parseOr(d + 1));
                }
            }
            // At the end of the text the error points at the opening parenthesis that was never
            // closed. Otherwise something follows an argument without a comma, as in ABS(1 2), and
            // the error points there.
            if (peek().type != Token::RParen)
                fail(peek().type == Token::End ? open.pos : peek().pos,
                     peek().type == Token::End ? QStringLiteral("括号不配对，缺少右括号")
                                               : QStringLiteral("函数%1的参数之间缺少逗号").arg(t.text));
            take();
            const int count = static_cast<int>(n->args.size());
            if (count < f->minArgs || (f->maxArgs >= 0 && count > f->maxArgs))
                fail(t.pos, QStringLiteral("函数%1的参数个数不对").arg(t.text));
            if (count > kMaxArguments)
                fail(t.pos, QStringLiteral("函数%1的参数太多（最多%2个）").arg(t.text).arg(kMaxArguments));
            return n;
        }
        case Token::End:
            fail(t.pos, m_i == 0 ? QStringLiteral("公式为空") : QStringLiteral("公式不完整，缺少运算数"));
        case Token::RParen:
            fail(t.pos, QStringLiteral("这里缺少运算数"));
        default:
            fail(t.pos, QStringLiteral("这里缺少运算数"));
        }
    }

    // A code finds deleted and hidden items as well, so it needs checkUsable(). A caption search
    // returns usable items only, so a single hit can be taken as it is.
    const Item* resolve(const Token& t) const {
        if (t.type == Token::ItemCode) {
            const Item* it = m_catalog.byCode(t.text);
            if (!it)
                fail(t.pos, QStringLiteral("不认识的项目%1").arg(quoted(t.text)));
            checkUsable(*it, t.pos);
            return it;
        }
        const auto found = m_catalog.byCaption(t.text);
        if (found.size() > 1)
            fail(t.pos, QStringLiteral("项目名称%1不唯一，请写成{项目代码}").arg(quoted(t.text)));
        // No usable item has this caption. One that is deleted, hidden or of the wrong type may
        // still have it, and then checkUsable() throws with that reason; the general message is
        // for captions that are not in the catalog at all.
        if (found.empty()) {
            for (const Item& it : m_catalog.items())
                if (it.caption.trimmed() == t.text)
                    checkUsable(it, t.pos);
            fail(t.pos, QStringLiteral("不认识的项目%1").arg(quoted(t.text)));
        }
        return found.front();
    }

    // usable() also covers deletion and display, so the two specific tests must come first or each
    // case would end in the message about the type.
    static void checkUsable(const Item& it, int pos) {
        const QString name = quoted(it.caption.isEmpty() ? it.code : it.caption);
        if (it.deleted)
            fail(pos, QStringLiteral("项目%1已被删除").arg(name));
        if (!it.displayed)
            fail(pos, QStringLiteral("项目%1未显示，不能参与计算").arg(name));
        if (!it.usable())
            fail(pos, QStringLiteral("项目%1不是数值型项目").arg(name));
    }

    std::vector<Token> m_t;
    size_t m_i = 0;
    int m_nodes = 0;
    const Catalog& m_catalog;
};

// ---- type check and SQL --------------------------------------------------------------------

// Precedence of an emitted expression: operands are parenthesised only where needed, so a long
// chain stays flat (the databases limit parenthesis nesting).
enum Prec { POr = 2, PAnd = 3, PNot = 4, PCompare = 5, PAdd = 6, PMul = 7, PAtom = 9 };

// The value as SQL (exact numeric arithmetic, what PostgreSQL runs) and as a postfix program
// of the exact evaluator (what SQLite runs; see FormulaEvaluator.h).
struct Out {
    ValueType type;
    QString sql;
    int prec = PAtom;
    QString rpn;
};

// Adds parentheses where the operand binds more loosely than its operator, or equally on the right
// side. 10 - (4 - 3) keeps its parentheses and gives 9; without them SQL would compute 3. On the
// left, (10 - 4) - 3 is written flat.
QString operand(const Out& o, int prec, bool right) {
    return (o.prec < prec || (right && o.prec == prec)) ? QStringLiteral("(%1)").arg(o.sql) : o.sql;
}

// Walks the tree once and gathers the item values in m_args as it goes, so one Emitter serves one
// formula. The dialect and the values map are held by reference and pointer and must outlive it.
class Emitter {
public:
    Emitter(const Dialect& dialect, QString writeTable, const QHash<QString, QString>* values = nullptr)
        : m_dialect(dialect), m_table(std::move(writeTable)), m_values(values) {}

    Out gen(const Node& n) {
        switch (n.kind) {
        case Node::Number:
            // With a decimal point PostgreSQL reads a literal as numeric, never as a 32-bit integer.
            return {ValueType::Number, n.text.contains(u'.') ? n.text : n.text + QStringLiteral(".0"), PAtom, n.text};
        case Node::ItemRef:
            return item(*n.item, n.pos);
        case Node::Unary: {
            if (n.text == QLatin1String("NOT")) {
                const Out o = needOut(*n.args[0], ValueType::Condition);
                return {ValueType::Condition, QStringLiteral("NOT %1").arg(operand(o, PCompare, false)), PNot,
                        o.rpn + QStringLiteral(" not")};
            }
            // Always in parentheses: two minus signs in a row would start a comment.
            const Out o = needOut(*n.args[0], ValueType::Number);
            return {ValueType::Number, QStringLiteral("(-(%1))").arg(o.sql), PAtom, o.rpn + QStringLiteral(" ~")};
        }
        case Node::Binary:
            return binary(n);
        case Node::Call:
            return call(n);
        }
        fail(n.pos, QStringLiteral("公式有误"));
    }

    QString need(const Node& n, ValueType t) { return needOut(n, t).sql; }

    // The place where types are enforced; there is no implicit conversion between numbers,
    // conditions and dates. For an operator, n.pos is the operator itself, so in 1 + (2 > 1) the
    // error points at the > sign.
    Out needOut(const Node& n, ValueType t) {
        const Out o = gen(n);
        if (o.type != t) {
            switch (t) {
            case ValueType::Number:
                fail(n.pos, QStringLiteral("这里需要一个数值"));
            case ValueType::Condition:
                fail(n.pos, QStringLiteral("这里需要一个条件（比较）"));
            case ValueType::Date:
                fail(n.pos, QStringLiteral("这里需要一个日期项目"));
            default:
                fail(n.pos, QStringLiteral("类型不对"));
            }
        }
        return o;
    }

    // The item values the program reads (#k, @k), in order.
    const QStringList& arguments() const { return m_args; }

private:
    // Gives the item's SQL and its index in the argument list. An ordinary item is its bare column
    // or, when a values map is given, the mapped SQL in parentheses. A person item is looked up
    // through cPsn_Num of the row in m_table, so that table name must be a plain identifier too.
    Out item(const Item& it, int pos) {
        const bool person = it.person;
        const QString column = person ? it.code.section(u'.', 1) : it.code;
        if (!isPlainIdentifier(column) || (person && !isPlainIdentifier(m_table)))
            fail(pos, QStringLiteral("项目代码%1写法有误").arg(quoted(it.code)));
        // The map is keyed by lower-case column name. Person items skip it, and the default
        // iterator is never compared, because the code below tests person and m_values first.
        const auto given = person || !m_values ? QHash<QString, QString>::const_iterator()
                                               : m_values->constFind(column.toLower());
        const QString ref =
            person ? QStringLiteral("(SELECT hp.%1 FROM hr_hi_person hp WHERE hp.cPsn_Num = %2.cPsn_Num)")
                         .arg(column, m_table)
            : m_values && given != m_values->cend() ? QStringLiteral("(%1)").arg(*given)
                                                    : column;
        // Equal SQL shares one argument, so {A} + {A} gives the program #0 #0 + and passes the
        // column once. The limit therefore counts distinct items, not uses.
        int k = static_cast<int>(m_args.indexOf(ref));
        if (k < 0) {
            if (m_args.size() >= kMaxArguments)
                fail(pos, QStringLiteral("公式用到的项目太多（最多%1个）").arg(kMaxArguments));
            k = static_cast<int>(m_args.size());
            m_args << ref;
        }
        // A date stays NULL when it is missing, which makes a comparison with it NULL as well. A
        // number turns into 0 here, and the #k token does the same in the program.
        if (it.valueType == ValueType::Date)
            return {ValueType::Date, ref, PAtom, QStringLiteral("@%1").arg(k)};
        // 0.0: an integer column computes as numeric too.
        return {ValueType::Number, QStringLiteral("COALESCE(%1, 0.0)").arg(ref), PAtom, QStringLiteral("#%1").arg(k)};
    }

    Out binary(const Node& n) {
        const QString& op = n.text;
        // For operators whose two sides have the same type. The left side is generated first, so
        // items are numbered in reading order; the program puts both operands before the operator.
        auto chain = [&](ValueType t, int prec, ValueType result) {
            const Out a = needOut(*n.args[0], t);
            const Out b = needOut(*n.args[1], t);
            return Out{result, QStringLiteral("%1 %2 %3").arg(operand(a, prec, false), op, operand(b, prec, true)),
                       prec, QStringLiteral("%1 %2 %3").arg(a.rpn, b.rpn, op.toLower())};
        };
        if (op == QLatin1String("AND"))
            return chain(ValueType::Condition, PAnd, ValueType::Condition);
        if (op == QLatin1String("OR"))
            return chain(ValueType::Condition, POr, ValueType::Condition);
        if (op == QLatin1String("+") || op == QLatin1String("-"))
            return chain(ValueType::Number, PAdd, ValueType::Number);
        if (op == QLatin1String("*"))
            return chain(ValueType::Number, PMul, ValueType::Number);
        if (op == QLatin1String("/")) {
            // Division by zero gives 0; 1.0 keeps integer columns from integer division.
            const Out a = needOut(*n.args[0], ValueType::Number);
            const Out b = needOut(*n.args[1], ValueType::Number);
            // NULLIF turns a zero divisor into NULL and the outer COALESCE turns that result into
            // 0, so 7 / 0 gives 0. The function call is an atom, but a chain of divisions nests
            // two levels deeper each time: 14 divisions of plain numbers reach 28 and pass, 15
            // fail.
            return {ValueType::Number,
                    QStringLiteral("COALESCE((%1) * 1.0 / NULLIF(%2, 0), 0)").arg(a.sql, b.sql), PAtom,
                    QStringLiteral("%1 %2 /").arg(a.rpn, b.rpn)};
        }
        // A comparison: two numbers or two dates.
        const Out a = gen(*n.args[0]);
        const Out b = gen(*n.args[1]);
        if (a.type == ValueType::Number && b.type == ValueType::Number)
            return {ValueType::Condition,
                    QStringLiteral("%1 %2 %3").arg(operand(a, PAdd, false), op, operand(b, PAdd, false)), PCompare,
                    QStringLiteral("%1 %2 %3").arg(a.rpn, b.rpn, op)};
        if (a.type == ValueType::Date && b.type == ValueType::Date)
            return {ValueType::Condition,
                    QStringLiteral("%1 %2 %3").arg(m_dialect.dateText(a.sql), op, m_dialect.dateText(b.sql)),
                    PCompare, QStringLiteral("%1 %2 d%3").arg(a.rpn, b.rpn, op)};
        fail(n.pos, QStringLiteral("比较的两边必须同为数值或同为日期"));
    }

    Out call(const Node& n) {
        const QString& f = n.text;
        std::vector<Out> a;
        // Generates one argument and records it in a, which rpn() later joins. Calls must follow
        // the argument order and all come before rpn(), or the program would hold its operands in
        // the wrong order or lack some.
        auto num = [&](int i) {
            a.push_back(needOut(*n.args[static_cast<size_t>(i)], ValueType::Number));
            return a.back().sql;
        };
        // The program of the arguments so far, then the operation.
        auto rpn = [&](const QString& op) {
            QStringList parts;
            for (const Out& o : a)
                parts << o.rpn;
            parts << op;
            return parts.join(u' ');
        };
        auto one = [&](const char* sqlFunction, const char* op) {
            const QString x = num(0);
            return Out{ValueType::Number, QStringLiteral("%1(%2)").arg(QLatin1String(sqlFunction), x), PAtom,
                       rpn(QLatin1String(op))};
        };
        // A condition that is NULL, for example a comparison with a missing date, takes the ELSE
        // branch. Both branches must be numbers.
        if (f == QLatin1String("IF")) {
            a.push_back(needOut(*n.args[0], ValueType::Condition));
            const QString yes = num(1), no = num(2);
            return {ValueType::Number, QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3 END").arg(a[0].sql, yes, no),
                    PAtom, rpn(QStringLiteral("if"))};
        }
        if (f == QLatin1String("ROUND")) {
            const Node& places = *n.args[1];
            bool whole = false;
            // The number of places is part of the operation name, as in round2, and so must be a
            // literal. 2.0 fails because toInt() accepts no point, and -1 fails because it is a
            // unary node; both give the same message.
            const int p = places.kind == Node::Number ? places.text.toInt(&whole) : -1;
            if (!whole || p < 0 || p > 10)
                fail(places.pos, QStringLiteral("ROUND的小数位数必须是0到10的整数"));
            const QString x = num(0);
            // PostgreSQL has the two-argument ROUND for numeric only, hence the cast.
            return {ValueType::Number, QStringLiteral("ROUND(CAST(%1 AS NUMERIC), %2)").arg(x).arg(p), PAtom,
                    rpn(QStringLiteral("round%1").arg(p))};
        }
        if (f == QLatin1String("ABS"))
            return one("ABS", "abs");
        if (f == QLatin1String("NZ")) {
            const QString x = num(0);
            return {ValueType::Number, QStringLiteral("COALESCE(%1, 0.0)").arg(x), PAtom, rpn(QStringLiteral("nz"))};
        }
        // Cuts towards zero, unlike FLOOR: INT(-2.5) is -2 and FLOOR(-2.5) is -3.
        if (f == QLatin1String("INT"))
            return one("TRUNC", "int");
        if (f == QLatin1String("CEIL"))
            return one("CEIL", "ceil");
        if (f == QLatin1String("FLOOR"))
            return one("FLOOR", "floor");
        if (f == QLatin1String("MIN") || f == QLatin1String("MAX")) {
            QStringList parts;
            for (size_t i = 0; i < n.args.size(); ++i)
                parts << num(static_cast<int>(i));
            const QString fn = f == QLatin1String("MIN") ? QStringLiteral("LEAST") : QStringLiteral("GREATEST");
            // The argument count goes into the operation name, as in min3, because a postfix
            // program does not otherwise show how many operands belong to it.
            return {ValueType::Number, QStringLiteral("%1(%2)").arg(fn, parts.join(QStringLiteral(", "))), PAtom,
                    rpn(QStringLiteral("%1%2").arg(f.toLower()).arg(n.args.size()))};
        }
        if (f == QLatin1String("YEARS")) {
            a.push_back(needOut(*n.args[0], ValueType::Date));
            a.push_back(needOut(*n.args[1], ValueType::Date));
            const QString d1 = m_dialect.dateText(a[0].sql);
            const QString d2 = m_dialect.dateText(a[1].sql);
            // Whole years from the first date to the second. The year difference drops by one
            // while the month and day of the second come before those of the first: from
            // 2020-05-20 to 2024-05-19 it is 4 - 1 = 3, and a day later 4. Comparing text works
            // because month and day have fixed width. A missing date gives 0.
            return {ValueType::Number,
                    QStringLiteral("COALESCE(CAST(substr(%2, 1, 4) AS INTEGER) - CAST(substr(%1, 1, 4) AS INTEGER)"
                                   " - (CASE WHEN substr(%2, 6, 5) < substr(%1, 6, 5) THEN 1 ELSE 0 END), 0)")
                        .arg(d1, d2),
                    PAtom, rpn(QStringLiteral("years"))};
        }
        fail(n.pos, QStringLiteral("不认识的名称%1").arg(quoted(f)));
    }

    QStringList m_args;
    const Dialect& m_dialect;
    QString m_table;
    const QHash<QString, QString>* m_values;
};

// Check parsed before using the rest: when the nesting limit is exceeded, sql, rpn and arguments
// are already filled although the compilation failed.
struct Compiled {
    ParseResult parsed;
    QString sql;
    QString rpn;
    QStringList arguments;
};

// Runs all stages and does not let a FormulaError out. want is the type the whole formula must
// have, and values optionally replaces columns by other SQL.
Compiled compile(const QString& text, const Catalog& catalog, const QString& table,
                 ValueType want = ValueType::Number, const QHash<QString, QString>* values = nullptr) {
    Compiled c;
    try {
        if (text.size() > kMaxFormulaLength)
            fail(kMaxFormulaLength, QStringLiteral("公式太长（最多%1个字符）").arg(kMaxFormulaLength));
        Lexer lexer(text);
        Parser parser(lexer.run(), catalog);
        c.parsed.root = parser.run();
        // Must come before the emitter runs. A chain such as 1 + 1 + 1 is parsed in a loop, so the
        // depth check does not see it, yet its tree grows one level per operator and gen()
        // recurses down that tree.
        if (parser.nodeCount() > kMaxNodes)
            fail(0, QStringLiteral("公式太复杂（运算和项目最多%1个）").arg(kMaxNodes));
        // The limits are the same on every database: the SQL is checked even where the program runs.
        const auto postgres = Dialect::postgres();
        Emitter e(*postgres, table, values);
        const Out out = e.needOut(*c.parsed.root, want);
        c.sql = out.sql;
        c.rpn = out.rpn;
        c.arguments = e.arguments();
        int depth = 0, deepest = 0;
        // Measures the finished SQL, because its nesting differs from the source: redundant
        // parentheses are gone, while functions, divisions and minus signs bring their own.
        // Parentheses inside substituted values count too.
        for (const QChar ch : std::as_const(c.sql)) {
            if (ch == u'(')
                deepest = std::max(deepest, ++depth);
            else if (ch == u')')
                --depth;
        }
        if (deepest > kMaxSqlNesting)
            fail(0, QStringLiteral("公式嵌套太深，请减少括号和函数的层数"));
    } catch (const FormulaError& err) {
        c.parsed.root.reset();
        c.parsed.error = QStringLiteral("第%1个字符处：%2").arg(err.pos + 1).arg(err.message);
        c.parsed.errorPos = err.pos;
    }
    return c;
}

} // namespace

// ---- items and catalogs --------------------------------------------------------------------

bool Item::usable() const {
    if (deleted || !displayed)
        return false;
    if (valueType == ValueType::Date)
        return true;
    return valueType == ValueType::Number && (itemType == 3 || itemType == 4);
}

QString Catalog::tableOfContext(const QString& context) {
    if (context == QLatin1String(kDayContext))
        return QStringLiteral("hr_tm_dayresult");
    if (context == QLatin1String(kMonthContext))
        return QStringLiteral("hr_tm_monthresult");
    if (context == QLatin1String(kQuotaContext))
        return QStringLiteral("hr_tm_vacrate");
    return {};
}

// The reverse of tableOfContext(), except that blanks around the table name and its case do not
// matter. An unknown name gives an empty string.
QString Catalog::contextOfTable(const QString& table) {
    const QString t = table.trimmed().toLower();
    if (t == QLatin1String("hr_tm_dayresult"))
        return QString::fromLatin1(kDayContext);
    if (t == QLatin1String("hr_tm_monthresult"))
        return QString::fromLatin1(kMonthContext);
    if (t == QLatin1String("hr_tm_vacrate"))
        return QString::fromLatin1(kQuotaContext);
    return {};
}

Catalog Catalog::fromItems(const QString& context, std::vector<Item> items) {
    Catalog c;
    c.m_context = context;
    c.m_table = tableOfContext(context);
    c.m_items = std::move(items);
    return c;
}

// A fixed list in place of dictionary rows. The codes of person items keep their table prefix; the
// emitter cuts it off, so hr_hi_person.dLeaveDate reads the column dLeaveDate.
static std::vector<Item> quotaItems() {
    auto make = [](const char* code, const char* caption, ValueType vt, int type, int len, int dec, bool person) {
        Item it;
        it.code = QString::fromLatin1(code);
        it.caption = QString::fromUtf8(caption);
        it.valueType = vt;
        it.itemType = type;
        it.length = len;
        it.decimals = dec;
        it.system = true;
        it.person = person;
        return it;
    };
    // The quota row (the quota scratch table has these columns) and the row's person.
    return {
        make("nTotal", "休假额度", ValueType::Number, 4, 10, 4, false),
        make("dBeginDate", "额度开始日期", ValueType::Date, 5, 10, 0, false),
        make("dEndDate", "额度结束日期", ValueType::Date, 5, 10, 0, false),
        make("hr_hi_person.dEnterUnitDate", "进入本单位日期", ValueType::Date, 5, 10, 0, true),
        make("hr_hi_person.dLeaveDate", "离职日期", ValueType::Date, 5, 10, 0, true),
    };
}

// Keeps deleted and hidden rows, so that the parser can say why an item cannot be used instead of
// calling it unknown. An unknown context gives a default-constructed catalog, and the quota
// context does not query the database.
Catalog Catalog::load(Connection& conn, const QString& context) {
    const QString table = tableOfContext(context);
    if (table.isEmpty())
        return {};
    if (context == QLatin1String(kQuotaContext))
        return fromItems(context, quotaItems());
    const Recordset rs = conn.query(
        QStringLiteral("SELECT citemcode, vitemname, iitemtype, iitemlen, iitemdec, bsysflag, bdisplay, bdelflag "
                       "FROM hr_sys_itemdict WHERE lower(ctablecode) = ? ORDER BY ishoworder, citemcode"),
        {table});
    std::vector<Item> items;
    items.reserve(static_cast<size_t>(rs.RecordCount()));
    for (int r = 0; r < rs.RecordCount(); ++r) {
        Item it;
        it.code = rs.at(r, 0).toString().trimmed();
        it.caption = rs.at(r, 1).toString().trimmed();
        it.itemType = rs.at(r, 2).toInt();
        it.length = rs.at(r, 3).toInt();
        it.decimals = rs.at(r, 4).toInt();
        it.system = rs.at(r, 5).toInt() == 1;
        // NULL in the display flag counts as displayed; a value other than 1 hides the item.
        it.displayed = rs.at(r, 6).isNull() || rs.at(r, 6).toInt() == 1;
        it.deleted = rs.at(r, 7).toInt() == 1;
        it.valueType = (it.itemType == 3 || it.itemType == 4) ? ValueType::Number
                       : (it.itemType == 5 || it.itemType == 14) ? ValueType::Text
                                                                 : ValueType::Text;
        items.push_back(it);
    }
    return fromItems(context, std::move(items));
}

std::vector<const Item*> Catalog::usableItems() const {
    std::vector<const Item*> out;
    for (const Item& it : m_items)
        if (it.usable())
            out.push_back(&it);
    return out;
}

// Ignores case and returns the first match whether it is usable or not, so callers must check that
// themselves. The pointer is valid as long as the catalog's item list is unchanged.
const Item* Catalog::byCode(const QString& code) const {
    const QString c = code.trimmed();
    for (const Item& it : m_items)
        if (it.code.compare(c, Qt::CaseInsensitive) == 0)
            return &it;
    return nullptr;
}

// Matches exactly, including case, apart from blanks at the ends. Several hits mean that the
// caption is ambiguous; hidden or deleted namesakes do not make it so.
std::vector<const Item*> Catalog::byCaption(const QString& caption) const {
    const QString c = caption.trimmed();
    std::vector<const Item*> out;
    for (const Item& it : m_items)
        if (it.usable() && it.caption.trimmed() == c)
            out.push_back(&it);
    return out;
}

// ---- public calls --------------------------------------------------------------------------

ParseResult parse(const QString& text, const Catalog& catalog) {
    Compiled c = compile(text, catalog, catalog.table());
    return std::move(c.parsed);
}

// For a target A with two decimals, the formula {B} / 3 becomes korva_formula('#0 3 / round2', B)
// on SQLite, and a ROUND over the generated SQL on PostgreSQL. Errors about the target or the
// table name set no position, since they do not lie in the formula text.
Translation translate(const QString& text, const Catalog& catalog, const QString& targetCode,
                      const QString& writeTable, const Dialect& dialect, const QHash<QString, QString>* values) {
    Translation t;
    const Item* target = catalog.byCode(targetCode);
    // A date item is usable too, so the type is tested separately. A person item lies in another
    // table than the one written, and the code must be plain because it goes into the UPDATE as it
    // stands.
    if (!target || !target->usable() || target->valueType != ValueType::Number || target->person ||
        !isPlainIdentifier(target->code)) {
        t.error = QStringLiteral("公式要计算的项目%1不存在、已被删除或不是数值型项目").arg(quoted(targetCode));
        return t;
    }
    if (!isPlainIdentifier(writeTable)) {
        t.error = QStringLiteral("表名%1写法有误").arg(quoted(writeTable));
        return t;
    }
    Compiled c = compile(text, catalog, writeTable, ValueType::Number, values);
    if (!c.parsed.ok()) {
        t.error = c.parsed.error;
        t.errorPos = c.parsed.errorPos;
        return t;
    }
    // Keeps the places within the 0 to 10 that ROUND in a formula also accepts: a target with 12
    // decimals is rounded to 10.
    const int places = std::clamp(target->decimals, 0, 10);
    t.ok = true;
    t.target = target;
    if (dialect.isPostgres()) {
        t.expression = QStringLiteral("ROUND(CAST(%1 AS NUMERIC), %2)").arg(c.sql).arg(places);
    } else {
        // SQLite has no decimal arithmetic: the exact evaluator runs the program on the row's items.
        // The program holds only digits, operators and item numbers, never a quote.
        static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9.#@~+\\-*/<>= ]+$"));
        const QString program = c.rpn + QStringLiteral(" round%1").arg(places);
        if (!safe.match(program).hasMatch()) {
            // ok and target are already set by now, so the whole result is reset; setting only the
            // error would return a failure marked as ok.
            t = {};
            t.error = QStringLiteral("公式有误");
            return t;
        }
        QStringList call{QStringLiteral("'%1'").arg(program)};
        call << c.arguments;
        t.expression = QStringLiteral("%1(%2)").arg(QLatin1String(kSqlFunction), call.join(QStringLiteral(", ")));
    }
    // There is no WHERE clause: run as it stands, the statement writes every row of the table.
    t.statement = QStringLiteral("UPDATE %1 SET %2 = %3").arg(writeTable, target->code, t.expression);
    for (const QString& ref : std::as_const(c.arguments))
        if (isPlainIdentifier(ref))
            t.reads << ref;
    return t;
}

// The program is not rounded at the end, unlike in translate(), and its result may be another type
// than a number through want. The k in #k or @k is the index into itemCodes.
EvaluatorProgram compileForEvaluator(const QString& text, const Catalog& catalog, ValueType want) {
    EvaluatorProgram p;
    if (!catalog.valid()) {
        p.error = QStringLiteral("公式的项目无法确定");
        return p;
    }
    Compiled c = compile(text, catalog, catalog.table(), want);
    if (!c.parsed.ok()) {
        p.error = c.parsed.error;
        return p;
    }
    p.ok = true;
    p.program = c.rpn;
    p.itemCodes = c.arguments;
    return p;
}

QString toDisplay(const QString& stored, const Catalog& catalog) {
    QString out;
    out.reserve(stored.size() + 16);
    const int n = stored.size();
    int i = 0;
    while (i < n) {
        const QChar c = stored.at(i);
        if (c != u'{') {
            out += c;
            ++i;
            continue;
        }
        const int close = stored.indexOf(u'}', i + 1);
        // A brace without its partner is not an error here: the rest of the text is copied
        // unchanged, so a damaged formula can still be shown and edited.
        if (close < 0) {
            out += stored.mid(i);
            break;
        }
        const QString code = stored.mid(i + 1, close - i - 1).trimmed();
        const Item* it = catalog.byCode(code);
        if (!it) {
            out += QStringLiteral("[?%1]").arg(code);
        } else {
            const auto same = catalog.byCaption(it->caption);
            // The caption is used only if it leads back to this very item. A shared caption is
            // ambiguous, a ] would end the name early, and a leading question mark would be read
            // as a code; in these cases the {code} form is shown.
            if (it->usable() && same.size() == 1 && same.front() == it && !it->caption.isEmpty() &&
                !it->caption.contains(u']') && !it->caption.startsWith(u'?'))
                out += QStringLiteral("[%1]").arg(it->caption);
            else
                out += QStringLiteral("{%1}").arg(it->code);
        }
        i = close + 1;
    }
    return out;
}

// Replaces only the bracketed names; blanks, case and operators outside them stay as typed. Codes
// take the catalog's spelling, so {NTOTAL} becomes {nTotal}.
Conversion toStored(const QString& display, const Catalog& catalog) {
    Conversion conv;
    // The loop below depends on this check: it uses the closing bracket, the item pointer and the
    // first caption match without testing them. The same catalog must serve both steps.
    const ParseResult check = parse(display, catalog);
    if (!check.ok()) {
        conv.error = check.error;
        conv.errorPos = check.errorPos;
        return conv;
    }
    // It parsed, so every bracketed name resolves to exactly one item.
    QString out;
    const int n = display.size();
    int i = 0;
    while (i < n) {
        const QChar c = display.at(i);
        if (c != u'[' && c != u'{') {
            out += c;
            ++i;
            continue;
        }
        const int close = display.indexOf(c == u'[' ? u']' : u'}', i + 1);
        const QString inner = display.mid(i + 1, close - i - 1).trimmed();
        const Item* it = nullptr;
        if (c == u'{')
            it = catalog.byCode(inner);
        else if (inner.startsWith(u'?'))
            it = catalog.byCode(inner.mid(1));
        else
            it = catalog.byCaption(inner).front();
        out += QStringLiteral("{%1}").arg(it->code);
        i = close + 1;
    }
    conv.ok = true;
    conv.text = out;
    return conv;
}

} // namespace korva::platform::formula
