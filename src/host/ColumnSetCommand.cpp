/*
 * Opens the column-set dialog for the logged-in operator and passes its answer back; without a
 * session or connection the answer is 0.
 */
#include "host/ColumnSetCommand.h"
#include "host/LibraryState.h"
#include "platform/controls/clsColumnSetDialog.h"

using namespace korva::platform;

namespace korva::host {

int ShowColumnSetDialog(const QString& columnKey, QWidget* parent) {
    if (!sessionReady() || !openSessionConnection())
        return 0;
    QString language = state().login->LanguageId().trimmed();
    if (language.isEmpty())
        language = QStringLiteral("zh-CN");
    clsColumnSetDialog dialog(state().connection, language, parent);
    clsColumnSetContext context;
    int status = 0;
    dialog.Init(state().login->ConnectionString(), state().login->UserId(), status);
    context.Init(state().connection->connectionString(), state().login->UserId(), 0, status);
    dialog.LoadColumnSet(columnKey, 0, 0, status);
    // One status runs through the calls above and is read only here, so the dialog is not shown
    // after a failed load.
    if (status != 0)
        return -1;
    return dialog.Show();
}

} // namespace korva::host
