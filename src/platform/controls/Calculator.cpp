/*
 * Evaluates typed arithmetic with a recursive-descent parser and shows the result in a small tool
 * window. Enter in the input field runs evaluateExpression, whose value, or "?" on failure, goes
 * to the label. Inside the parser, expr, term and factor advance one shared position, m_i, and
 * hand their value back through v, with false meaning failure. createCalculator prefers a
 * registered component to the built-in window.
 */
#include "platform/controls/Calculator.h"
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

namespace korva::platform {

namespace {
// Recursive descent over: expr = term {(+|-) term}; term = factor {(*|/) factor};
// factor = [+|-] (number | "(" expr ")").
class Parser {
public:
    explicit Parser(const QString& t) : m_t(t) {}
    bool parse(double& v) {
        if (!expr(v))
            return false;
        skip();
        // Text left over after a complete expression is a failure, so "2 3" is refused rather than
        // read as 2.
        return m_i == m_t.size();
    }

private:
    void skip() {
        while (m_i < m_t.size() && m_t.at(m_i).isSpace())
            ++m_i;
    }
    bool peek(QChar c) {
        skip();
        return m_i < m_t.size() && m_t.at(m_i) == c;
    }
    bool expr(double& v) {
        if (!term(v))
            return false;
        while (peek('+') || peek('-')) {
            const QChar op = m_t.at(m_i++);
            double r;
            if (!term(r))
                return false;
            // Folding each term into v at once groups from the left: "8-3-2" becomes 5-2 = 3.
            v = op == '+' ? v + r : v - r;
        }
        return true;
    }
    bool term(double& v) {
        if (!factor(v))
            return false;
        while (peek('*') || peek('/')) {
            const QChar op = m_t.at(m_i++);
            double r;
            if (!factor(r))
                return false;
            if (op == '/') {
                if (r == 0)
                    return false;
                v /= r;
            } else {
                v *= r;
            }
        }
        return true;
    }
    bool factor(double& v) {
        if (peek('-') || peek('+')) {
            const bool neg = m_t.at(m_i++) == '-';
            // Recursing into factor lets signs repeat and binds them tighter than * and /: "2*--3"
            // gives 6.
            if (!factor(v))
                return false;
            if (neg)
                v = -v;
            return true;
        }
        if (peek('(')) {
            ++m_i;
            if (!expr(v) || !peek(')'))
                return false;
            ++m_i;
            return true;
        }
        skip();
        const qsizetype start = m_i;
        while (m_i < m_t.size() && (m_t.at(m_i).isDigit() || m_t.at(m_i) == '.'))
            ++m_i;
        bool ok = false;
        // The conversion does the checking: "2+" leaves an empty slice here and "1.2.3" a
        // malformed one, and both fail.
        v = m_t.mid(start, m_i - start).toDouble(&ok);
        return ok;
    }
    QString m_t;
    qsizetype m_i = 0;
};
} // namespace

double evaluateExpression(const QString& text, bool* ok) {
    double v = 0;
    // A result that overflows to infinity counts as a failure too, and the caller then gets 0.
    const bool good = Parser(text).parse(v) && std::isfinite(v);
    if (ok)
        *ok = good;
    return good ? v : 0;
}

std::unique_ptr<ICalculator> createCalculator() {
    if (auto c = ProgIdRegistry::instance().create<ICalculator>(QStringLiteral("clsCalculator")))
        return c;
    return std::make_unique<BuiltinCalculator>();
}

void BuiltinCalculator::Show(QWidget* owner) {
    // One calculator window for the whole program: another call brings it forward, ready for typing.
    static QPointer<QDialog> shown;
    QDialog* dlg = shown;
    // Closing deletes the dialog, which clears the QPointer, so the next call builds a new one; a
    // dialog still open keeps its first owner.
    if (!dlg) {
        dlg = new QDialog(owner ? owner->window() : nullptr, Qt::Tool);
        shown = dlg;
        dlg->setObjectName(QStringLiteral("Calculator"));
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(dlg);
        auto* input = new QLineEdit(dlg);
        input->setObjectName(QStringLiteral("expression"));
        auto* result = new QLabel(dlg);
        result->setObjectName(QStringLiteral("result"));
        result->setAlignment(Qt::AlignRight);
        result->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(input);
        layout->addWidget(result);
        QObject::connect(input, &QLineEdit::returnPressed, dlg, [input, result]() {
            bool ok = false;
            const double v = evaluateExpression(input->text(), &ok);
            result->setText(ok ? QString::number(v, 'g', 15) : QStringLiteral("?"));
        });
        dlg->setFocusProxy(input);
        dlg->resize(240, dlg->sizeHint().height());
    }
    dlg->setWindowTitle(m_caption);
    // Positions arrive in twips, 15 to the pixel: 1500 moves to 100. With both at 0 the window is
    // not moved.
    if (m_left != 0 || m_top != 0)
        dlg->move(m_left / 15, m_top / 15);
    dlg->setWindowState(dlg->windowState() & ~Qt::WindowMinimized);
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
    if (auto* input = dlg->findChild<QLineEdit*>(QStringLiteral("expression"))) {
        input->setFocus(Qt::ActiveWindowFocusReason);
        input->selectAll();
    }
}

} // namespace korva::platform
