#pragma once
#include <QByteArray>
#include <QString>

// The settings of the file-based time-clock interface and their file tbmConfig.ini: one line
// "KqszPath","KqjsPath","KqFileName",#DesEnd#,#DesFirst#,#Flag#,"FileFormat","FlagValue" CRLF.
// The file lives in the account's writable data folder.
namespace korva::timeclock {

struct InterfaceConfig {
    QString KqszPath;   // vendor's set-up program
    QString KqjsPath;   // vendor's receive program, writes the data file
    QString KqFileName; // the swipe data file
    bool DesFirst = false; // first line of the data file is a description
    bool DesEnd = false;   // last line is a description
    bool Flag = false;     // lines carry an attendance flag; only those equal to FlagValue are swipes
    QString FlagValue;
    QString FileFormat; // the line layout
    bool operator==(const InterfaceConfig&) const = default;
};

// Data file name and layout both given (the program paths may be empty).
bool ConfigIsComplete(const InterfaceConfig& cfg);

inline constexpr const char* kConfigFileName = "tbmConfig.ini";
// dataFolder + "/tbmConfig.ini"
QString ConfigFilePath(const QString& dataFolder);

// One record as the file holds it, CRLF included, UTF-8.
QByteArray FormatConfigRecord(const InterfaceConfig& cfg);

struct ConfigFileRead {
    enum Status { Ok, Missing, Unreadable };
    Status status = Ok;
    int records = 0;        // complete records in the file
    InterfaceConfig record; // the first complete record (unchanged input when there is none)
};
// Decodes UTF-8, or GB18030 for files written by other programs, then reads the values one
// after the other. A record cut short, or a Boolean that is not #TRUE#/#FALSE#, is Unreadable.
ConfigFileRead ParseConfigText(const QByteArray& bytes, const InterfaceConfig& start = {});
ConfigFileRead ReadConfigFile(const QString& path, const InterfaceConfig& start = {});
// Replaces the file with exactly one record (through a temporary file, so a failed write
// leaves the old file). False with the reason in *error.
bool WriteConfigFile(const QString& path, const InterfaceConfig& cfg, QString* error = nullptr);

// A text value cannot hold a double quote: it would end the value when read back.
bool IsStorableConfigText(const QString& value);

// Bytes of a text file to text: UTF-8 when they are valid UTF-8, else GB18030.
QString DecodeClockText(const QByteArray& bytes);

} // namespace korva::timeclock
