/*
 * Drives the swipe import from raw file bytes to stored rows, first through its building blocks
 * and then as a whole against a database. A line is trimmed, cut by the compiled layout into card
 * and minute, matched to attendance persons, checked against sealed periods, merged by distance
 * and inserted, while refused lines go to a dated log. The fixture holds the persons, the settings
 * and the log folder that the import tests share; a test writes a file, calls import() and
 * compares counters, rows and log lines. Several tests bring in a second connection or thread to
 * show that the import waits for a competing writer and then works with what that writer left.
 */
#include "timeclock/SwipeImporter.h"
#include "host/Messages.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/WriterLock.h"
#include "support/KorvaFixture.h"
#include "support/OtherClerk.h"
#include "timeclock/CardErrLog.h"
#include "timeclock/SwipeLine.h"
#include "timeclock/SwipeMerge.h"
#include "timeclock/SwipeRepository.h"
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <QWaitCondition>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace korva::timeclock;
using korva::test::KorvaFixture;

namespace {

// The fields add up to 8 + 4 + 2 + 2 + 2 + 2 = 20 characters, the length of the plain swipe lines
// below.
const QString kLayout = "卡号|8|年|4|月|2|日|2|小时|2|分钟|2|";

QDateTime at(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

// A reader stuck opening the named pipe gets an end of file after a while (a writer comes and
// goes), so a fault fails the test instead of hanging it.
class PipeUnblocker {
public:
    // The path is encoded and copied into the thread, which therefore does not depend on the
    // caller's string. For 10 seconds the thread just polls the stop flag every 50 ms; after that
    // it tries the open once per round until it is stopped.
    explicit PipeUnblocker(const QString& path) {
        m_thread.reset(QThread::create([this, p = QFile::encodeName(path)] {
            QDeadlineTimer patience(10000);
            while (!m_stop.loadAcquire()) {
                QThread::msleep(50);
                if (!patience.hasExpired())
                    continue;
                // O_NONBLOCK matters here: a plain write-only open of a pipe without a reader
                // would block this thread, and the destructor would then wait for it forever.
                const int fd = ::open(p.constData(), O_WRONLY | O_NONBLOCK); // fails while no reader waits
                if (fd >= 0)
                    ::close(fd);
            }
        }));
        m_thread->start();
    }
    // The flag is raised before the wait, so the thread leaves within about one 50 ms round.
    // Destroying a QThread that is still running would abort the program.
    ~PipeUnblocker() {
        m_stop.storeRelease(1);
        m_thread->wait();
    }

private:
    QAtomicInt m_stop;
    // Declared after m_stop and so destroyed before it; the flag outlives the thread that polls
    // it.
    std::unique_ptr<QThread> m_thread;
};

} // namespace

TEST(SwipeLineCut, WorkedExample) {
    const LineLayout four = LineLayout::compile(ParseFileFormat(kLayout).items, "");
    const QString line = "   ABCD1234200905060830";
    // Widths are counted from the first character after trimming. With the three blanks left in,
    // the card would be cut as "   ABCD1" and each later field would shift by three.
    const CutLine c = CutSwipeLine(TrimBlanks(line), four);
    EXPECT_EQ(c.card.toString(), "ABCD1234");
    ASSERT_TRUE(c.timeValid);
    EXPECT_EQ(c.minute, MinuteOf(at(2009, 5, 6, 8, 30)));
    EXPECT_EQ(MinuteText(c.minute), "2009-05-06 08:30:00");

    // A year two characters wide is completed to this century: "09" must give the same minute as
    // "2009".
    const LineLayout two = LineLayout::compile(ParseFileFormat("卡号|8|年|2|月|2|日|2|小时|2|分钟|2|").items, "");
    const CutLine c2 = CutSwipeLine(TrimBlanks(QString("ABCD12340905060830")), two);
    ASSERT_TRUE(c2.timeValid);
    EXPECT_EQ(c2.minute, c.minute);

    struct Case {
        const char* line;
        bool valid;
    } cases[] = {{"ABCD1234200913060830", false},  // month 13
                 {"ABCD1234200902300830", false},  // 30 February
                 {"ABCD1234200905062460", false},  // hour 24
                 {"ABCD12342009050608", false},    // cut short: no minute
                 {"ABCD12342009O5060830", false},  // a letter O for a zero
                 {"ABCD1234", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        EXPECT_EQ(CutSwipeLine(TrimBlanks(QString(k.line)), four).timeValid, k.valid);
    }
}

TEST(SwipeMergeTest, DistanceCountsFromTheLastKeptSwipe) {
    // MergeSwipes sorts and shrinks the vector it is given, so the pairs come in by value and the
    // caller's list stays usable for the next distance. mid(11, 5) takes "08:06" out of
    // "2026-03-02 08:06:00".
    auto run = [](int distance, std::vector<SwipePair> pairs) {
        MergeSwipes(pairs, distance);
        QStringList out;
        for (const SwipePair& p : pairs)
            out << QString::number(p.card) + "@" + MinuteText(p.minute).mid(11, 5);
        return out.join(' ').toStdString();
    };
    const qint32 eight = MinuteOf(at(2026, 3, 2, 8, 0));
    // Card 1 at 08:09, 08:00, 08:06, 08:03 (any order), card 2 at 08:01 and 08:02.
    const std::vector<SwipePair> pairs = {{1, eight + 9, 0}, {1, eight, 0},     {2, eight + 1, 1},
                                          {1, eight + 6, 0}, {1, eight + 3, 0}, {2, eight + 2, 1},
                                          {1, eight + 3, 0}};
    // With distance 5, 08:00 is kept, 08:03 is 3 minutes later and goes, 08:06 is 6 minutes after
    // 08:00 and stays, and 08:09 goes for being 3 after 08:06. Measured from the previous swipe
    // instead, 08:06 would be lost too. Distance 0 removes just the exact repeat, and with
    // distance 3 a gap of exactly 3 is enough to stay.
    EXPECT_EQ(run(5, pairs), "1@08:00 1@08:06 2@08:01");
    EXPECT_EQ(run(0, pairs), "1@08:00 1@08:03 1@08:06 1@08:09 2@08:01 2@08:02");
    EXPECT_EQ(run(3, pairs), "1@08:00 1@08:03 1@08:06 1@08:09 2@08:01");
    std::vector<SwipePair> counted = pairs;
    const MergeCounts c = MergeSwipes(counted, 5);
    // The seven pairs split into 3 kept, 1 repeat (the second 08:03) and 3 merged away: 08:03 and
    // 08:09 of card 1, 08:02 of card 2. A repeat is not counted as merged as well.
    EXPECT_EQ(c.repeats, 1);
    EXPECT_EQ(c.mergedAway, 3);

    // Sorted in runs of two through a scratch file, or all in memory: the same swipes and counts.
    for (size_t runPairs : {size_t(2), size_t(3), SwipeSorter::kRunPairs}) {
        SCOPED_TRACE(runPairs);
        for (int distance : {0, 3, 5}) {
            SwipeSorter sorter(runPairs);
            for (const SwipePair& p : pairs)
                sorter.add(p);
            // The bounds span all cards and are available before the merge, whatever order the
            // pairs were added in.
            EXPECT_EQ(sorter.firstMinute(), eight);
            EXPECT_EQ(sorter.lastMinute(), eight + 9);
            std::vector<SwipePair> kept;
            MergeCounts counts;
            ASSERT_TRUE(sorter.merge(distance, counts, [&](const SwipePair& p) {
                kept.push_back(p);
                return true;
            }));
            std::vector<SwipePair> expected = pairs;
            const MergeCounts expectedCounts = MergeSwipes(expected, distance);
            // The sizes have to agree before the loop indexes expected by positions of kept.
            ASSERT_EQ(kept.size(), expected.size()) << distance;
            for (size_t i = 0; i < kept.size(); ++i) {
                EXPECT_EQ(kept[i].card, expected[i].card);
                EXPECT_EQ(kept[i].minute, expected[i].minute);
                EXPECT_EQ(kept[i].spelling, expected[i].spelling);
            }
            EXPECT_EQ(counts.repeats, expectedCounts.repeats);
            EXPECT_EQ(counts.mergedAway, expectedCounts.mergedAway);
        }
    }
}

TEST(CardErrLogTest, SizeRuleAndFolders) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("TM/CardErrLog"); // neither folder exists yet
    // A log of exactly the limit is still appended to, and one byte more makes it start again: the
    // first round ends at the limit plus 8 bytes, the second at 8.
    for (qint64 size : {kCardErrLogLimit, kCardErrLogLimit + 1}) {
        SCOPED_TRACE(size);
        const QString path = CardErrLog::filePath(folder, QDate(2026, 3, 15), "刷卡导入错误");
        EXPECT_TRUE(path.endsWith("/20260315刷卡导入错误.log"));
        QDir().mkpath(folder);
        {
            // The inner block closes the file, which puts the padding on disk before CardErrLog
            // looks at the size.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(size, 'x'));
        }
        CardErrLog log(folder, QDate(2026, 3, 15), "刷卡导入错误");
        EXPECT_TRUE(log.append("行一"));
        log.close();
        EXPECT_EQ(QFileInfo(path).size(), size == kCardErrLogLimit ? size + 8 : 8); // "行一\r\n" is 8 bytes
    }
    // None of a, b and c exists, so the first append has to create the whole chain of folders.
    CardErrLog fresh(dir.filePath("a/b/c"), QDate(2026, 3, 15), "x");
    EXPECT_TRUE(fresh.append("one"));
    EXPECT_TRUE(fresh.append("two"));
    fresh.close();
    QFile f(fresh.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("one\r\ntwo\r\n"));
}

// Three attendance persons: 000001 card C0000001, 000002 card C0000002, and 000003 holding
// " c0000001" (the same card once blanks and case are set aside). 000004 does not take attendance.
class SwipeImporterTest : public KorvaFixture {
protected:
    // A fatal failure in the base SetUp returns from that function alone, hence the check before
    // the database is used. The log folder is left uncreated on purpose for the import to make,
    // and no swipe file exists until a test writes one.
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, rCheckInFlag, bTakeTm, vCardNo) VALUES "
                  "('000001', '甲', 1, 1, 'C0000001'), ('000002', '乙', 1, 1, 'C0000002'), "
                  "('000003', '丙', 1, 1, ' c0000001'), ('000004', '丁', 1, 0, 'C0000004')");
        m_cfg.KqFileName = m_files.filePath("swipes.txt");
        m_cfg.FileFormat = kLayout;
        m_log = m_files.filePath("log/TM/CardErrLog");
    }
    void writeFile(const QByteArray& bytes, const QString& name = "swipes.txt") {
        QFile f(m_files.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The server time is fixed because it ends up in the log's file name and in each log line. The
    // config is copied at the call, so a test may change m_cfg between two imports.
    ImportResult import() {
        ImportRequest req;
        req.connection = &db();
        req.config = m_cfg;
        req.logFolder = m_log;
        req.serverTime = QDateTime(QDate(2026, 3, 15), QTime(10, 0, 0));
        return ImportSwipeFile(req);
    }
    // Stored swipes as "person card yyyy-MM-dd HH:mm effect manual", in order.
    QStringList stored() {
        // The comparisons rely on the repository returning rows by person and then by time. The
        // last two digits are effect and manual run together: "10" is an imported swipe, "01" one
        // entered by hand.
        QStringList out;
        SwipeRepository repo(db());
        for (const RawSwipe& s : repo.read({}))
            out << QString("%1 %2 %3 %4%5")
                       .arg(s.cPsn_Num, s.vCardNo, korva::procedures::instantText(s.dDateTime).left(16))
                       .arg(s.bEffect)
                       .arg(s.bManual);
        return out;
    }
    // A log that does not exist reads as an empty list, and skipping empty parts drops the piece
    // after the final CRLF, so the size is the number of lines.
    QStringList logLines() {
        QFile f(CardErrLog::filePath(m_log, QDate(2026, 3, 15), "刷卡导入错误"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    }
    // Goes straight to the repository, past the importer's card and period checks, and prints as
    // "01" in stored().
    void hand(const QString& person, const QString& card, const QDateTime& t) {
        RawSwipe s;
        s.cPsn_Num = person;
        s.vCardNo = card;
        s.dDateTime = InstantOfMinute(MinuteOf(t));
        s.bManual = 1;
        s.bEffect = 0;
        SwipeRepository(db()).insert({s});
    }
    QTemporaryDir m_files;
    InterfaceConfig m_cfg;
    QString m_log;
};

TEST_F(SwipeImporterTest, ImportsLogsAndReimportsNothing) {
    // Blank lines anywhere (the first data line too), a leading blank, a card in other case, a
    // shared card, an unknown card, a non-attendance card, a bad month, a short line, a repeat.
    writeFile("\r\n"
              "   C0000002202603020800\r\n"
              "c0000001202603020801\n"
              "\n"
              "X9999999202603020802\r\n"
              "C0000004202603020803\r\n"
              "C0000002202613020804\r\n"
              "C00000022026030208\r\n"
              "C0000002202603020800\r\n");
    const ImportResult r = import();
    ASSERT_EQ(r.outcome, ImportResult::Imported) << r.error.toStdString();
    // Blank lines are not counted: the 7 are two good lines, two unknown cards, two bad times and
    // one repeat. The two good lines make three rows because c0000001 belongs to two persons, and
    // the repeat is not among the 4 rejected.
    EXPECT_EQ(r.lines, 7);
    EXPECT_EQ(r.inserted, 3);
    EXPECT_EQ(r.unknownCard, 2);
    EXPECT_EQ(r.badTime, 2);
    EXPECT_EQ(r.repeats, 1);
    EXPECT_EQ(r.rejected(), 4);
    EXPECT_FALSE(r.logFailed);
    // The card is stored as the file spells it: person 000001 has C0000001 on record but gets
    // c0000001 from the line.
    EXPECT_EQ(stored().join(" | ").toStdString(),
              "000001 c0000001 2026-03-02 08:01 10 | 000002 C0000002 2026-03-02 08:00 10 | "
              "000003 c0000001 2026-03-02 08:01 10");
    const QStringList log = logLines();
    // One log line for each of the 4 rejected lines, in file order, and the summary at the end.
    ASSERT_EQ(log.size(), 5);
    EXPECT_EQ(log[0], "X9999999202603020802[卡号不属于任何考勤人员，2026-03-15 10:00:00]");
    EXPECT_EQ(log[2], "C0000002202613020804[刷卡时间无法识别，2026-03-15 10:00:00]");
    EXPECT_EQ(log[4], "共有4行数据导入失败[2026-03-15 10:00:00]");

    // The same file again adds nothing; the log grows by the new lines.
    const ImportResult again = import();
    ASSERT_EQ(again.outcome, ImportResult::Imported);
    EXPECT_EQ(again.inserted, 0);
    EXPECT_EQ(again.alreadyStored, 3);
    EXPECT_EQ(stored().size(), 3);
    EXPECT_EQ(logLines().size(), 10);
}

TEST_F(SwipeImporterTest, HandSwipesAreReplacedOnlyByWhatIsInserted) {
    // This parameter is the merge distance in minutes; each test that needs one other than the
    // fixture's sets it before importing.
    db().exec("UPDATE hr_tm_Parameters SET vvalue = '5' WHERE ccode = 'SignTimeSpace'");
    hand("000002", "C0000002", at(2026, 3, 2, 8, 0));  // replaced: 08:00 is kept
    hand("000002", "C0000002", at(2026, 3, 2, 8, 3));  // stays: the merge drops 08:03
    // Of these four, 08:00 and 08:06 are kept, while 08:03 and 08:09 lie 3 minutes after a kept
    // one and are merged away. The stored hand swipe at 08:03 takes no part in that: otherwise
    // 08:06, just 3 minutes after it, would go as well.
    writeFile("C0000002202603020800\r\nC0000002202603020803\r\nC0000002202603020806\r\nC0000002202603020809\r\n");
    const ImportResult r = import();
    ASSERT_EQ(r.outcome, ImportResult::Imported) << r.error.toStdString();
    EXPECT_EQ(r.mergedAway, 2);
    EXPECT_EQ(r.replaced, 1);
    EXPECT_EQ(r.inserted, 2);
    EXPECT_EQ(stored().join(" | ").toStdString(),
              "000002 C0000002 2026-03-02 08:00 10 | 000002 C0000002 2026-03-02 08:03 01 | "
              "000002 C0000002 2026-03-02 08:06 10");
    // Swipes merged away are not failures, so the log closes with the success line.
    EXPECT_EQ(logLines().last(), "考勤数据导入成功[2026-03-15 10:00:00]");
}

TEST_F(SwipeImporterTest, TheLastSealedDayIsSealed) {
    db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
              "('2026', '1', '2026-01-01', '2026-01-31', 1), ('2026', '2', '2026-02-01', '2026-02-28', 0)");
    // Two lines fall on the last sealed day, at its first minute and at 17:30. Comparing with the
    // end date as midnight would let the 17:30 swipe through. The third line is the first minute
    // of the open month and the one row expected.
    writeFile("C0000002202601310000\r\nC0000002202601311730\r\nC0000002202602010000\r\nC0000002202601150800\r\n");
    const ImportResult r = import();
    ASSERT_EQ(r.outcome, ImportResult::Imported) << r.error.toStdString();
    EXPECT_EQ(r.sealed, 3);
    EXPECT_EQ(r.inserted, 1);
    EXPECT_EQ(stored().join(" | ").toStdString(), "000002 C0000002 2026-02-01 00:00 10");
    EXPECT_EQ(logLines().at(1), "C0000002202601311730[刷卡时间在封存期间内，2026-03-15 10:00:00]");
}

// Another clerk seals February while the import reads its file: the write waits for the seal and
// refuses February's swipes.
TEST_F(SwipeImporterTest, APeriodSealedMeanwhileRefusesItsSwipes) {
    db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
              "('2026', '2', '2026-02-01', '2026-02-28', 0)");
    writeFile("C0000002202602100800\r\n");
    ImportResult r;
    {
        korva::test::OtherClerk other(db().connectionString(), [](korva::platform::Connection& o) {
            o.exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '2'");
        });
        // The seal has to be under way before the import starts; if it came later, the import
        // could write the February swipe first and the test would prove nothing.
        ASSERT_TRUE(other.ran());
        r = import();
        EXPECT_TRUE(other.finish());
    }
    ASSERT_EQ(r.outcome, ImportResult::Imported) << r.error.toStdString();
    EXPECT_EQ(r.sealed, 1);
    EXPECT_EQ(stored().join(" | ").toStdString(), "");
}

// Another clerk's import holds the swipes past the wait allowed: a busy failure, nothing written.
TEST_F(SwipeImporterTest, AWaitTooLongForAnotherImportIsBusyAndWritesNothing) {
    // The import's own connection gets a wait of 200 ms, through lock_timeout on PostgreSQL and
    // busy_timeout on SQLite, so the failure comes quickly and while the other clerk still holds
    // the table.
    db().exec(db().isPostgres() ? QStringLiteral("SET lock_timeout = 200") : QStringLiteral("PRAGMA busy_timeout = 200"));
    writeFile("C0000002202603020800\r\n");
    ImportResult r;
    {
        korva::test::OtherClerk other(
            db().connectionString(),
            [](korva::platform::Connection& o) { korva::platform::lockForWriter(o, QStringLiteral("hr_tm_OriCardData")); },
            1000);
        ASSERT_TRUE(other.ran());
        r = import();
        EXPECT_TRUE(other.finish());
    }
    EXPECT_EQ(r.outcome, ImportResult::Failed);
    // busy is reported beside the Failed outcome, which lets a caller tell a wait that ran out
    // from other failures.
    EXPECT_TRUE(r.busy) << r.error.toStdString();
    EXPECT_EQ(stored().join(" | ").toStdString(), "");
}

TEST_F(SwipeImporterTest, LineEndsAndEncodingsGiveTheSameRows) {
    // A description line, the flag option and a flag item: only flag "01" lines are swipes.
    m_cfg.FileFormat = "卡号|8|年|4|月|2|日|2|小时|2|分钟|2|考勤标志|2|";
    m_cfg.FlagValue = "01";
    m_cfg.Flag = true;
    m_cfg.DesFirst = true;
    m_cfg.DesEnd = true;
    // Without its first and last line the text leaves three swipes. The 12:00 one ends in flag
    // "02" and is skipped without being rejected; the shared card at 17:00 gives two rows, so
    // three rows are stored.
    const QString text = "考勤数据 第一行说明\n"
                         "C000000220260302080001\n"
                         "C000000220260302120002\n"
                         "C000000120260302170001\n"
                         "合计 3 行";
    QString crText = text;
    // Lone carriage returns as line ends, combined with GB18030 and no final line end, make the
    // first variant; the second is UTF-8 with line feeds and a final one. That last line feed must
    // not open a further line, or DesEnd would drop it instead of the totals line.
    crText.replace('\n', '\r');
    QStringEncoder gb("GB18030");
    writeFile(gb(crText));
    const ImportResult a = import();
    ASSERT_EQ(a.outcome, ImportResult::Imported) << a.error.toStdString();
    EXPECT_EQ(a.flagSkipped, 1);
    EXPECT_EQ(a.rejected(), 0);
    const QStringList rowsA = stored();
    EXPECT_EQ(rowsA.size(), 3);

    // Without the deletion the rows of the first import would still be there, and the comparison
    // at the end would pass even if the second import stored nothing.
    db().exec("DELETE FROM hr_tm_OriCardData");
    writeFile((text + "\n").toUtf8());
    const ImportResult b = import();
    ASSERT_EQ(b.outcome, ImportResult::Imported);
    EXPECT_EQ(stored(), rowsA);
}

TEST_F(SwipeImporterTest, BadInputIsRefusedWithItsReason) {
    struct Case {
        const char* name;
        QByteArray bytes; // null: no file
        QString layout;
        ImportResult::Outcome outcome;
    } cases[] = {
        {"missing file", QByteArray(), kLayout, ImportResult::FileMissing},
        {"empty file", QByteArray(""), kLayout, ImportResult::EmptyFile},
        {"blank lines only", QByteArray("\r\n  \r\n"), kLayout, ImportResult::NoData},
        {"binary garbage", QByteArray("\x00\x01\x02\xff\xfe\r\n\x00", 8), kLayout, ImportResult::NotText},
        {"layout without its final bar", QByteArray("C0000002202603020800\r\n"), "卡号|8|年|4", ImportResult::BadLayout},
        {"no layout", QByteArray("C0000002202603020800\r\n"), "", ImportResult::NoFileOrLayout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_cfg.KqFileName);
        // isNull() separates the missing file from the empty one; isEmpty() is true for both and
        // would leave the empty file unwritten.
        if (!c.bytes.isNull())
            writeFile(c.bytes);
        // The importer refuses an empty layout as NoFileOrLayout, although ParseFileFormat("") on
        // its own would fall back to the default layout.
        m_cfg.FileFormat = c.layout;
        EXPECT_EQ(import().outcome, c.outcome);
        EXPECT_TRUE(stored().isEmpty());
    }
}

// What is not a regular file would block the read or never end: refused at once, nothing read.
TEST_F(SwipeImporterTest, OnlyARegularFileIsRead) {
    const QString pipe = m_files.filePath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Starts once the pipe exists and lives until the test ends, so it covers every import in the
    // loop. Opening a pipe for reading normally blocks until a writer comes.
    PipeUnblocker unblocker(pipe);
    QDir().mkpath(m_files.filePath("folder"));
    writeFile("C0000002202603020800\r\n");
    const QString link = m_files.filePath("link.txt");
    ASSERT_TRUE(QFile::link(m_cfg.KqFileName, link));
    struct Case {
        const char* name;
        QString path;
        ImportResult::Outcome outcome;
    } cases[] = {
        {"a named pipe no one writes to", pipe, ImportResult::FileUnreadable},
        {"an endless device", "/dev/zero", ImportResult::FileUnreadable},
        {"a folder", m_files.filePath("folder"), ImportResult::FileUnreadable},
        {"a link to a missing file", m_files.filePath("dangling.txt"), ImportResult::FileMissing},
        {"a link to a swipe file", link, ImportResult::Imported},
    };
    // gone.txt is never created, so the link points nowhere. The table above holds just the path,
    // which is why the link may be made after it.
    ASSERT_TRUE(QFile::link(m_files.filePath("gone.txt"), m_files.filePath("dangling.txt")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_cfg.KqFileName = c.path;
        const ImportResult r = import();
        EXPECT_EQ(r.outcome, c.outcome) << r.error.toStdString();
    }
    // One row after five attempts: the link to the swipe file was followed, and the four refused
    // paths stored nothing.
    EXPECT_EQ(stored().size(), 1);
}

// A time the local clock skips (the hour it springs forward) is a swipe like any other, and the
// same file imports the same rows under any process time zone.
TEST_F(SwipeImporterTest, TimesTheLocalClockSkipsAreSwipes) {
    // Both clocks jump at 02:00 to 03:00 on these dates, so 02:30 does not exist locally. A
    // conversion through local time would move it, for instance to 03:30.
    struct Case {
        const char* zone;
        const char* line;
        const char* stored;
    } cases[] = {
        {"America/New_York", "C0000002202603080230", "000002 C0000002 2026-03-08 02:30 10"},
        {"Europe/Berlin", "C0000002202603290230", "000002 C0000002 2026-03-29 02:30 10"},
    };
    const QByteArray saved = qgetenv("TZ");
    // The time zone belongs to the whole process, so it has to be put back even when an ASSERT
    // leaves the test early. A variable that was unset is removed again instead of being set to an
    // empty text, and tzset() makes the C library read the change.
    auto restore = qScopeGuard([&] {
        if (saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved);
        tzset();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        qputenv("TZ", c.zone);
        tzset();
        db().exec("DELETE FROM hr_tm_OriCardData");
        writeFile(QByteArray(c.line) + "\r\n");
        const ImportResult r = import();
        ASSERT_EQ(r.outcome, ImportResult::Imported) << r.error.toStdString();
        EXPECT_EQ(r.inserted, 1);
        EXPECT_EQ(stored().join(" | ").toStdString(), c.stored);
        // Read back for the merge: stored once, not again.
        const ImportResult again = import();
        EXPECT_EQ(again.inserted, 0);
        EXPECT_EQ(again.alreadyStored, 1);
    }
}

// The same file imported twice at the same moment, on two connections: the second import waits
// while the first holds the account's swipes, then merges against its rows.
TEST_F(SwipeImporterTest, TwoImportsAtOnceRunOneAfterTheOther) {
    writeFile("C0000001202603020800\r\nC0000002202603020801\r\nC0000002202603021700\r\n");
    // The texts are loaded before the threads read them.
    korva::host::GetResString("ZN.HR.TM.KORVA.tbmDataImport.0010");
    QMutex mutex;
    QWaitCondition changed;
    // All four flags are read and written under the mutex, and each change another thread may be
    // waiting for is followed by wakeAll().
    bool firstHolds = false, released = false, secondLocked = false, secondBeforeRelease = false;
    // Each thread writes its own element, and the test reads them after both threads have been
    // waited for.
    ImportResult results[2];
    const QString cs = m_db.connectionString();
    auto importer = [&](int n) {
        // n is copied because this inner function runs after the call to importer has returned.
        // What it holds by reference are locals of the test, which outlive the threads thanks to
        // the waits further down.
        return QThread::create([&, n] {
            korva::platform::Connection conn; // a connection belongs to the thread that opens it
            if (!conn.open(cs)) {
                results[n].error = "cannot open";
                QMutexLocker lock(&mutex);
                // An importer that cannot connect would never reach the hook, so it raises the
                // flags itself; otherwise the main thread would wait for firstHolds forever.
                firstHolds = secondLocked = true;
                changed.wakeAll();
                return;
            }
            ImportRequest req;
            req.connection = &conn;
            req.config = m_cfg;
            req.serverTime = QDateTime(QDate(2026, 3, 15), QTime(10, 0));
            // Called from within the import at the point where it holds the swipes. The first
            // import parks here until it is released and so keeps its hold, while the second notes
            // whether it got this far too early.
            req.locked = [&, n] {
                QMutexLocker lock(&mutex);
                if (n == 0) {
                    firstHolds = true;
                    changed.wakeAll();
                    while (!released)
                        changed.wait(&mutex);
                } else {
                    secondLocked = true;
                    secondBeforeRelease = !released;
                    changed.wakeAll();
                }
            };
            results[n] = ImportSwipeFile(req);
        });
    };
    std::unique_ptr<QThread> first(importer(0)), second(importer(1));
    first->start();
    {
        QMutexLocker lock(&mutex);
        // The condition is tested again after each wake-up, since a wait may end without the flag
        // having changed.
        while (!firstHolds)
            changed.wait(&mutex);
    }
    // Started after the first import is known to hold the swipes, which fixes who comes first and
    // makes the expected counts below certain.
    second->start();
    {
        // The second import must not get past the first; give it the time to try.
        QMutexLocker lock(&mutex);
        // One deadline spans all wake-ups, so the wait lasts 500 ms at most. In a passing run that
        // time is used up in full, because the second import stays blocked and nothing sets
        // secondLocked.
        QDeadlineTimer deadline(500);
        while (!secondLocked && changed.wait(&mutex, deadline)) {
        }
        released = true;
        changed.wakeAll();
    }
    // Both threads must have ended before the results are read, and before the locals they refer
    // to go away.
    first->wait();
    second->wait();
    EXPECT_FALSE(secondBeforeRelease) << "both imports held the swipes at once";
    ASSERT_EQ(results[0].outcome, ImportResult::Imported) << results[0].error.toStdString();
    ASSERT_EQ(results[1].outcome, ImportResult::Imported) << results[1].error.toStdString();
    EXPECT_EQ(results[0].inserted, 4); // 000001 and 000003 share a card
    // The second import works from the rows the first one left: had it looked them up before
    // waiting, it would try to insert the same 4 again.
    EXPECT_EQ(results[1].inserted, 0);
    EXPECT_EQ(results[1].alreadyStored, 4);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_OriCardData").toInt(), 4);
}

TEST_F(SwipeImporterTest, ALogThatCannotBeWrittenUndoesNothing) {
    // The log folder's place is taken by a file.
    writeFile("x", "log");
    writeFile("X9999999202603020802\r\nC0000002202603020800\r\n");
    const ImportResult r = import();
    // A failed log is reported by a flag beside the Imported outcome, and the good swipe stays
    // stored next to the counted unknown card.
    ASSERT_EQ(r.outcome, ImportResult::Imported) << r.error.toStdString();
    EXPECT_TRUE(r.logFailed);
    EXPECT_EQ(r.inserted, 1);
    EXPECT_EQ(r.unknownCard, 1);
    EXPECT_EQ(stored().size(), 1);
}

// How a line is framed and spelt in the file: each file stores what its good lines say and
// counts each bad line once under its reason.
TEST_F(SwipeImporterTest, FramingAndSpellingOfLines) {
    const QByteArray good = "C0000002202603020800";
    // At 3 MiB the line has to be carried across reads or given up in pieces; either way it must
    // count as one line with one error.
    const QByteArray huge(3 * 1024 * 1024, 'x'); // longer than a read of the file
    struct Case {
        const char* name;
        QByteArray bytes;
        // Refused lines are still part of lines: the full-width case counts 2 lines, 1 inserted
        // and 1 bad time, because digits outside ASCII are not accepted in a date even though they
        // look right.
        qint64 lines, inserted, badTime, otherError;
    } cases[] = {
        {"a byte-order mark before the first card", "\xEF\xBB\xBF" + good + "\r\n", 1, 1, 0, 0},
        {"a byte-order mark and a blank first line", "\xEF\xBB\xBF\r\n" + good, 1, 1, 0, 0},
        {"seconds after the minute are no part of the layout", good + "59\r\n", 1, 1, 0, 0},
        {"full-width digits", QString("C0000002２０２６0302０８００\r\n").toUtf8() + good, 2, 1, 1, 0},
        {"a huge line between two swipes", good + "\r\n" + huge + "\r\nC0000002202603020900\r\n", 3, 2, 0, 1},
        {"a huge last line without its end", good + "\n" + huge, 2, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the same swipe, so a row left from the case before would be counted as
        // already stored and inserted would be 0.
        db().exec("DELETE FROM hr_tm_OriCardData");
        writeFile(c.bytes);
        const ImportResult r = import();
        ASSERT_EQ(r.outcome, ImportResult::Imported) << r.error.toStdString();
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(r.inserted, c.inserted);
        EXPECT_EQ(r.badTime, c.badTime);
        EXPECT_EQ(r.otherError, c.otherError);
        // A byte-order mark left on the first line would become part of the card and show up here
        // as an unknown one.
        EXPECT_EQ(r.unknownCard, 0);
        // C0000002 belongs to one person, so each accepted swipe makes exactly one row.
        EXPECT_EQ(stored().size(), c.inserted);
    }
}
