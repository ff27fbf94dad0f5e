#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace korva::platform {

// Starts outside programs (vendor programs, a text viewer) as separate processes without
// waiting for them. Tests replace it to record what would be started.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // A command line: program and arguments, split the way a shell would (quotes group).
    // False when nothing could be started (an empty command line included).
    virtual bool startDetached(const QString& commandLine) = 0;

    static ProgramLauncher& instance();
    // Replaces the launcher (nullptr: back to the real one); the caller keeps ownership.
    static void setInstance(ProgramLauncher* launcher);
};

// The real one, over QProcess::startDetached.
class ProcessLauncher : public ProgramLauncher {
public:
    bool startDetached(const QString& commandLine) override;
};

// Test double: records every command line and answers with a set result.
class RecordingLauncher : public ProgramLauncher {
public:
    bool startDetached(const QString& commandLine) override {
        m_started.push_back(commandLine);
        return m_result;
    }
    void setResult(bool ok) { m_result = ok; }
    const std::vector<QString>& started() const { return m_started; }

private:
    std::vector<QString> m_started;
    bool m_result = true;
};

} // namespace korva::platform
