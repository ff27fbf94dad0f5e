#include "HeldAccount.h"
#include "platform/data/StatementError.h"
#include "platform/services/Edition.h"
#include <QCursor>
#include <QGuiApplication>

namespace korva::test {

QString busyAfter(const QString& lead) {
    return lead + QLatin1Char('\n') + platform::busyText();
}

namespace {
bool isPostgres(const QString& account) {
    platform::Connection c;
    return c.open(account) && c.isPostgres();
}
} // namespace

void runBusyWriters(const std::vector<BusyWriter>& rows, const QString& account,
                    platform::ScriptedMessageBox& msg,
                    const std::function<QVariant(const QString&)>& scalar) {
    for (const BusyWriter& row : rows) {
        if (!row.pgMeetsIt && isPostgres(account))
            continue;
        for (platform::Edition edition : row.editions) {
        SCOPED_TRACE(std::string(row.command) + " -> " + row.writer +
                     (edition == platform::Edition::Classic ? " (classic)" : " (korva)"));
        platform::setEdition(edition);
        msg.clear();
        const std::function<void()> act = row.prepare();
        ASSERT_TRUE(act) << "the screen could not be made ready";
        ASSERT_TRUE(msg.shown().empty()) << msg.lastPrompt().toStdString();
        const QVariant before = scalar(row.written);
        // Each wait the hold ends is looked at as it ends: the clerk saw the wait cursor.
        int waits = 0, bare = 0;
        struct StopObserving {
            ~StopObserving() { platform::setBusyObserver({}); }
        } stopObserving;
        platform::setBusyObserver([&] {
            ++waits;
            const QCursor* cursor = QGuiApplication::overrideCursor();
            if (!cursor || cursor->shape() != Qt::WaitCursor)
                ++bare;
        });
        if (row.holdsItself) {
            act();
        } else {
            HeldAccount held(account, row.pgTables);
            ASSERT_TRUE(held.held()) << held.error().toStdString();
            act();
        }
        platform::setBusyObserver({});
        EXPECT_GT(waits, 0) << "no statement met the hold";
        EXPECT_EQ(bare, 0) << "waited under the plain arrow";
        // Every message the clerk read says so, and at least one did (questions answered on the
        // way are the command's own).
        QStringList said;
        for (const platform::ScriptedMessageBox::Shown& box : msg.shown())
            if ((box.buttons & 0x7) == 0)
                said << box.prompt;
        EXPECT_FALSE(said.isEmpty()) << "a failure shown as nothing";
        for (const QString& s : said)
            EXPECT_EQ(s.toStdString(), row.expected.toStdString()) << said.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(scalar(row.written), before) << "written while held: " << row.written.toStdString();
        if (row.after)
            row.after();
        if (row.savedAgain.isValid()) {
            msg.clear();
            (row.saveAgain ? row.saveAgain : act)();
            EXPECT_TRUE(msg.shown().empty()) << "saved again: " << msg.lastPrompt().toStdString();
            const QVariant now = scalar(row.written);
            if (row.savedAgain.typeId() == QMetaType::Double || row.savedAgain.typeId() == QMetaType::Int)
                EXPECT_DOUBLE_EQ(now.toDouble(), row.savedAgain.toDouble())
                    << "saved again: " << row.written.toStdString();
            else
                EXPECT_EQ(now.toString().toStdString(), row.savedAgain.toString().toStdString())
                    << "saved again: " << row.written.toStdString();
        }
        }
    }
    platform::setEdition(platform::Edition::Korva);
}

} // namespace korva::test
