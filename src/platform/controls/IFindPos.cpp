#include "platform/controls/IFindPos.h"
#include "platform/services/MessageBox.h"
#include <QInputDialog>

namespace korva::platform {

int FindPosStandIn::findRow(const IGrid& grid, const QString& text, int fromRow) {
    const QString needle = text.trimmed();
    const int first = std::max(1, grid.FixedRows());
    const int n = grid.Rows() - first;
    if (needle.isEmpty() || n <= 0)
        return 0;
    const int start = std::clamp(fromRow + 1, first, grid.Rows() - 1);
    for (int k = 0; k < n; ++k) {
        const int r = first + (start - first + k) % n;
        for (int c = 0; c < grid.Cols(); ++c)
            if (grid.TextMatrix(r, c).contains(needle, Qt::CaseInsensitive))
                return r;
    }
    return 0;
}

void FindPosStandIn::FindPos(QWidget* form, IGrid& grid) {
    QInputDialog dlg(form);
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setWindowTitle(QStringLiteral("查找"));
    dlg.setLabelText(QStringLiteral("查找内容："));
    if (DialogService::exec(dlg) != QDialog::Accepted)
        return;
    const int r = findRow(grid, dlg.textValue(), grid.Row());
    if (r > 0)
        grid.setRow(r);
}

} // namespace korva::platform
