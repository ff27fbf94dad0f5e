/*
 * Finds text that does not fit where it is shown and returns one line for each find, so an empty
 * list means that no checked text was too wide. cutCells walks the cells of a table that are not
 * hidden, cutDateBoxes the visible date boxes under a widget. Both measure the text in the font it
 * is shown in and compare that with the width left after margins and frame.
 */
#include "Legibility.h"
#include <QAbstractItemModel>
#include <QDateEdit>
#include <QFontMetrics>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>

namespace korva::test {

// 2026/03/15 passes as a date only, the slash being no code character; 10.50 passes as a code,
// while 1,200 and text with spaces or Chinese characters do not.
bool isDateOrCode(const QString& text) {
    static const QRegularExpression date(QStringLiteral("^\\d{4}[-/]\\d{2}[-/]\\d{2}$"));
    static const QRegularExpression code(QStringLiteral("^[0-9A-Za-z_.\\-]+$"));
    return date.match(text).hasMatch() || code.match(text).hasMatch();
}

QStringList cutCells(const QTableView& view, bool datesAndCodesOnly) {
    QStringList out;
    const QAbstractItemModel* model = view.model();
    if (!model)
        return out;
    // The delegate's text rectangle: the focus-frame margin and a pixel on each side, and the
    // grid line at the right.
    const int margin = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1) +
                       (view.showGrid() ? 1 : 0);
    for (int c = 0; c < model->columnCount(); ++c) {
        if (view.isColumnHidden(c))
            continue;
        for (int r = 0; r < model->rowCount(); ++r) {
            if (view.isRowHidden(r))
                continue;
            const QModelIndex idx = model->index(r, c);
            const QString text = idx.data(Qt::DisplayRole).toString();
            if (text.isEmpty() || (datesAndCodesOnly && !isDateOrCode(text)))
                continue;
            const QVariant f = idx.data(Qt::FontRole);
            // The painted text is laid out in fractions of a pixel: a fraction over the room elides it.
            const QFontMetricsF fm(f.isValid() ? f.value<QFont>() : view.font());
            const qreal need = fm.horizontalAdvance(text);
            // With a focus margin of 2 and a grid, margin is 2 * (2 + 1) + 1 = 7: a column of 80
            // leaves 73, and text of 73.4 is reported.
            const int room = view.columnWidth(c) - margin;
            if (need > room)
                out << QStringLiteral("%1 %2,%3 '%4' needs %5 px of %6")
                           .arg(view.objectName())
                           .arg(r)
                           .arg(c)
                           .arg(text)
                           .arg(need)
                           .arg(room);
        }
    }
    return out;
}

QStringList cutDateBoxes(const QWidget& root) {
    QStringList out;
    for (const QDateEdit* box : root.findChildren<QDateEdit*>()) {
        // A box under a hidden parent is not visible either, so root must be shown first or no box
        // is checked.
        if (!box->isVisible())
            continue;
        const QLineEdit* edit = box->findChild<QLineEdit*>();
        if (!edit)
            continue;
        // The line edit scrolls once its text and cursor need more than its inner width.
        const QMargins m = edit->textMargins();
        const int frame = edit->hasFrame() ? 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
        const int room = edit->width() - frame - m.left() - m.right() - 4;
        // A frameless edit 100 wide without text margins has 96 of room; text of 95.5 needs 96.5
        // and is reported.
        const qreal need = QFontMetricsF(edit->font()).horizontalAdvance(edit->text()) + 1;
        if (need > room)
            out << QStringLiteral("%1 '%2' needs %3 px of %4 (box %5 wide, asks %6)")
                       .arg(box->objectName(), edit->text())
                       .arg(need)
                       .arg(room)
                       .arg(box->width())
                       .arg(box->sizeHint().width());
    }
    return out;
}

} // namespace korva::test
