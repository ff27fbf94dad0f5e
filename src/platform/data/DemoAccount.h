#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace korva::platform {

class Connection;

// A small company for trying the module out and for benchmarks. The same options always
// give the same rows.
struct DemoOptions {
    QString accountId = QStringLiteral("999");
    int persons = 40;
    quint32 seed = 20261213;
    int year = 2026;
    // Time clocks: createDemoAccount writes a month of swipe files into swipeFolder (empty: the
    // folder "swipes" beside the account file), month swipeMonth of the year (0: the current
    // month in the current year, else January); with settingsFolder given and no tbmConfig.ini
    // there, it writes the interface settings that read the month's first file.
    QString swipeFolder;
    int swipeMonth = 0;
    // Valid: the swipes of this day's month dated before it are also stored in hr_tm_OriCardData,
    // as if imported, so that the swipe list has work at once (the month's own year only).
    QDate storedSwipesBefore;
    QString settingsFolder;
    // The month of the year that gets a schedule (person-day rows by class team rotation, with
    // rest days); 0 for none.
    int scheduleMonth = 0;
};

// Makes a fresh SQLite account in dir and fills it. Returns its connection string, empty on failure.
QString createDemoAccount(const QString& dir, const DemoOptions& opt, QString* error = nullptr);

// Fills an account whose schema exists but which holds no company yet, in one transaction.
// System rows already there (the account's module rows, the operators) are kept as they are.
bool fillDemoAccount(Connection& conn, const DemoOptions& opt, QString* error = nullptr);

// Time clocks: one swipe file per day of the month (a description line, then one fixed-width line
// "card(10) yyyyMMddhhmm machine(3)" per swipe of the attendance persons: around each period of
// their scheduled shift and registered overtime where the month has a schedule, none on a day's
// leave, trip or vacation, none in the afternoon of an afternoon off, else in and out on weekdays).
// Returns the files written, in day order; empty on failure.
QStringList writeDemoSwipeFiles(Connection& conn, const DemoOptions& opt, const QString& folder, int month,
                                QString* error = nullptr);
// The swipes of storedSwipesBefore's month before that day, into hr_tm_OriCardData.
bool addDemoStoredSwipes(Connection& conn, const DemoOptions& opt, QString* error = nullptr);
// The same swipes written straight into hr_tm_OriCardData, in one transaction.
bool addDemoSwipes(Connection& conn, const DemoOptions& opt, int month, QString* error = nullptr);
// The layout of those files.
QString demoSwipeLayout();
// Time clocks for the device screens in the account's data folder: machine.xml (unless one is
// there) naming two simulated types, two simulated clocks holding the swipes of the first days'
// files and a few enrolments, and their rows in hr_tm_machine.
bool writeDemoDevices(Connection& conn, const DemoOptions& opt, const QString& dataFolder,
                      const QStringList& swipeFiles, QString* error = nullptr);
// Writes tbmConfig.ini into folder reading dataFile with the demo layout, unless one is there.
bool writeDemoInterfaceSettings(const QString& folder, const QString& dataFile, QString* error = nullptr);

} // namespace korva::platform
