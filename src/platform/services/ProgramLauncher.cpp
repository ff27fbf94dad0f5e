#include "platform/services/ProgramLauncher.h"
#include <QFileInfo>
#include <QProcess>

namespace korva::platform {

namespace {
ProgramLauncher* s_override = nullptr;
}

ProgramLauncher& ProgramLauncher::instance() {
    static ProcessLauncher real;
    return s_override ? *s_override : real;
}

void ProgramLauncher::setInstance(ProgramLauncher* launcher) { s_override = launcher; }

bool ProcessLauncher::startDetached(const QString& commandLine) {
    // A picked program path may hold blanks without quotes: a line naming a file is that file.
    const QString whole = commandLine.trimmed();
    if (!whole.isEmpty() && QFileInfo(whole).isFile())
        return QProcess::startDetached(whole, {});
    const QStringList parts = QProcess::splitCommand(commandLine);
    if (parts.isEmpty() || parts.first().isEmpty())
        return false;
    return QProcess::startDetached(parts.first(), parts.mid(1));
}

} // namespace korva::platform
