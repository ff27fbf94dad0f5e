#pragma once
#include <QString>

namespace korva::platform {

// The log of a program's warnings and errors: each also goes on to stderr as before, and to a file
// in the per-user data folder, so a message that says "详细原因已记入日志" is true. Qt's message
// handler is one per process, so the library a program loads logs into the same file.
class MessageLog {
public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;
    // korva.log in the per-user data folder (Settings::dataRoot(); KORVA_DATA_DIR overrides it).
    static QString defaultPath();
    // Installed once at program start; a later call changes nothing and returns false. Past
    // maxBytes the file becomes <path>.1 (an older .1 is dropped) and a new one starts.
    static bool install(const QString& path, qint64 maxBytes = kMaxBytes);
    // Gives the handler back to the one before (tests).
    static void uninstall();
    static QString path(); // empty while none is installed
};

} // namespace korva::platform
