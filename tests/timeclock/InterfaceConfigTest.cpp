/*
 * Round-trips the clock interface's one-record settings file and checks the parser for the
 * bar-separated layout text kept inside it. A record is formatted to text, written, read back and
 * compared; then files typed by hand or encoded as GB18030 are read, some of them damaged. The
 * layout tests take the text apart into named, sized items, build it again, and probe the limits
 * on item count and width. Each file case reads into a copy of a starting record, which shows
 * whether a file without a record leaves the given values alone.
 */
#include "timeclock/FileLayout.h"
#include "timeclock/InterfaceConfig.h"
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korva::timeclock;

namespace {

// enc(s) yields a lazy proxy that refers to enc, so the bytes have to be produced here, by the
// conversion to the QByteArray return type. Qt gets this encoding from ICU rather than from its
// built-in converters.
QByteArray gb18030(const QString& s) {
    QStringEncoder enc("GB18030");
    return enc(s);
}

// WriteOnly truncates, so each call replaces the previous content. A failed ASSERT leaves this
// helper but not the calling test, and it is also why the helper returns void.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(InterfaceConfigFile, WritesFileOrderAndReadsItBack) {
    InterfaceConfig c;
    // The comma and the blank inside the quotes have to survive: a reader that split at each comma
    // would see nine fields or more instead of eight.
    c.KqszPath = "/opt/clock/setup, v2";
    c.KqjsPath = "";
    c.KqFileName = "/data/刷卡,数据.txt";
    c.DesFirst = true;
    c.DesEnd = false;
    c.Flag = false;
    c.FileFormat = "卡号|8|年|4|月|2|日|2|小时|2|分钟|2|";
    c.FlagValue = "A1";
    // DesEnd before DesFirst, FileFormat before FlagValue, CRLF.
    EXPECT_EQ(QString::fromUtf8(FormatConfigRecord(c)),
              "\"/opt/clock/setup, v2\",\"\",\"/data/刷卡,数据.txt\",#FALSE#,#TRUE#,#FALSE#,"
              "\"卡号|8|年|4|月|2|日|2|小时|2|分钟|2|\",\"A1\"\r\n");

    QTemporaryDir dir;
    // Neither sub nor folder exists in the new temporary directory, so the write below succeeds
    // only if the folders are made on the way.
    const QString path = ConfigFilePath(dir.path() + "/sub/folder");
    ASSERT_TRUE(WriteConfigFile(path, c));
    const ConfigFileRead r = ReadConfigFile(path);
    EXPECT_EQ(r.status, ConfigFileRead::Ok);
    EXPECT_EQ(r.records, 1);
    EXPECT_TRUE(r.record == c);

    // A double quote inside a value cannot be stored; the file stays as it was.
    InterfaceConfig bad = c;
    bad.KqFileName = "/data/a\"b.txt";
    EXPECT_FALSE(WriteConfigFile(path, bad));
    EXPECT_TRUE(ReadConfigFile(path).record == c);
}

TEST(InterfaceConfigFile, HandWrittenFiles) {
    // The marker name tells "nothing was read" apart from "an empty name was read": the empty file
    // has status Ok with 0 records and must still give back "unchanged".
    InterfaceConfig start;
    start.KqFileName = "unchanged";
    struct Case {
        const char* name;
        QByteArray bytes;
        ConfigFileRead::Status status;
        int records;
        const char* file;     // KqFileName of the record read
        const char* format;   // FileFormat
        const char* flag;     // FlagValue
        bool desFirst, desEnd, flagOn;
    } cases[] = {
        {"one record", "\"a\",\"b\",\"c.txt\",#TRUE#,#FALSE#,#TRUE#,\"卡号|8|\",\"01\"\r\n", ConfigFileRead::Ok, 1,
         "c.txt", "卡号|8|", "01", false, true, true},
        {"lower-case booleans, blanks, LF and no final line end",
         " \"a\" , \"b\",\"c.txt\", #false# ,#true#,#false#,\"F|1|\",\"\"", ConfigFileRead::Ok, 1, "c.txt", "F|1|",
         "", true, false, false},
        {"two records: the first counts",
         "\"a\",\"b\",\"first.txt\",#FALSE#,#FALSE#,#FALSE#,\"F|1|\",\"\"\r\n"
         "\"a\",\"b\",\"second.txt\",#TRUE#,#TRUE#,#FALSE#,\"G|2|\",\"\"\r\n",
         ConfigFileRead::Ok, 2, "first.txt", "F|1|", "", false, false, false},
        {"empty file: record unchanged", "", ConfigFileRead::Ok, 0, "unchanged", "", "", false, false, false},
        {"record cut short", "\"a\",\"b\",\"c.txt\",#TRUE#,#FALSE#\r\n", ConfigFileRead::Unreadable, 0,
         "unchanged", "", "", false, false, false},
        {"boolean that is none", "\"a\",\"b\",\"c.txt\",yes,#FALSE#,#FALSE#,\"F|1|\",\"\"\r\n",
         ConfigFileRead::Unreadable, 0, "unchanged", "", "", false, false, false},
        {"quote never closed", "\"a\",\"b\",\"c.txt,#TRUE#,#FALSE#,#FALSE#,\"F|1|\",\"\r\n",
         ConfigFileRead::Unreadable, 0, "unchanged", "", "", false, false, false},
        {"GB18030 bytes from the clock software",
         gb18030("\"D:\\考勤\\setup.exe\",\"\",\"D:\\考勤\\数据.txt\",#FALSE#,#TRUE#,#FALSE#,\"卡号|8|年|4|\",\"\"\r\n"),
         ConfigFileRead::Ok, 1, "D:\\考勤\\数据.txt", "卡号|8|年|4|", "", true, false, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("tbmConfig.ini");
        writeBytes(path, c.bytes);
        const ConfigFileRead r = ReadConfigFile(path, start);
        EXPECT_EQ(r.status, c.status);
        // A refused file is compared by status alone, so the remaining columns of the Unreadable
        // rows are placeholders that no check reads.
        if (c.status != ConfigFileRead::Ok)
            continue;
        EXPECT_EQ(r.records, c.records);
        EXPECT_EQ(r.record.KqFileName, QString::fromUtf8(c.file));
        EXPECT_EQ(r.record.FileFormat, QString::fromUtf8(c.format));
        EXPECT_EQ(r.record.FlagValue, QString::fromUtf8(c.flag));
        EXPECT_EQ(r.record.DesFirst, c.desFirst);
        EXPECT_EQ(r.record.DesEnd, c.desEnd);
        EXPECT_EQ(r.record.Flag, c.flagOn);
    }
    EXPECT_EQ(ReadConfigFile(dir.filePath("none.ini")).status, ConfigFileRead::Missing);
}

TEST(FileLayout, ParsesAndBuilds) {
    const QString def = "卡号|8|年|4|月|2|日|2|小时|2|分钟|2|考勤机号|3|无关项|6|";
    // Empty or blank text stands for the default layout of eight items, and building it from the
    // items must give the same text, final bar included.
    EXPECT_EQ(BuildFileFormat(ParseFileFormat("").items), def);
    EXPECT_EQ(BuildFileFormat(ParseFileFormat("   ").items), def);
    // 8 + 4 + 2 + 2 + 2 + 2 + 3 + 6 = 29 characters; the filler item 无关项 counts like the others.
    EXPECT_EQ(LayoutLineWidth(ParseFileFormat(def).items), 29);

    QString thirty, thirtyOne;
    for (int i = 0; i < 30; ++i)
        thirty += "无关项|1|";
    thirtyOne = thirty + "无关项|1|";
    // On an error the item list is expected to be empty, so a caller gets no half-parsed layout:
    // 31 items give 0, not the first 30.
    struct Case {
        const char* name;
        QString layout;
        LayoutParse::Error error;
        int items;
    } cases[] = {
        {"default", def, LayoutParse::None, 8},
        {"blanks around", "  卡号|8|年|4|  ", LayoutParse::None, 2},
        {"30 items", thirty, LayoutParse::None, 30},
        {"31 items", thirtyOne, LayoutParse::TooManyItems, 0},
        // 3 bars are 1.5 items, 5 bars 2.5: both would round (to even) and lose or misread an item.
        {"no final bar, 3 bars", "卡号|8|年|4", LayoutParse::MissingFinalBar, 0},
        {"no final bar, 5 bars", "卡号|8|年|4|月|2", LayoutParse::MissingFinalBar, 0},
        {"name without width", "卡号|8|年|", LayoutParse::MissingFinalBar, 0},
        {"width 0.4", "卡号|0.4|", LayoutParse::BadWidth, 0},
        {"width 2.5", "卡号|2.5|", LayoutParse::BadWidth, 0},
        {"width 8abc", "卡号|8abc|", LayoutParse::BadWidth, 0},
        {"width 0", "卡号|0|", LayoutParse::BadWidth, 0},
        {"width 100", "卡号|100|", LayoutParse::None, 1},
        {"width 101", "卡号|101|", LayoutParse::BadWidth, 0},
        {"width with blanks", "卡号| 8 |", LayoutParse::None, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutParse p = ParseFileFormat(c.layout);
        EXPECT_EQ(p.error, c.error);
        EXPECT_EQ(p.items.size(), c.items);
    }
    EXPECT_EQ(ParseFileFormat("卡号| 8 |").items.at(0).width, 8);
}

// A width typed on its own is read more leniently than one inside a layout: " 8abc " gives 8 here,
// while 卡号|8abc| is a BadWidth. The range is still checked before any rounding, so 100.4 is
// refused instead of becoming 100, and a refused entry reports width 0.
TEST(FileLayout, WidthEntriesAndRequiredItems) {
    struct Case {
        const char* text;
        bool ok;
        int width;
    } cases[] = {{"8", true, 8},     {" 8abc ", true, 8}, {"100", true, 100}, {"101", false, 0},
                 {"100.4", false, 0}, {"0.4", false, 0},  {"2.5", false, 0},  {"3.0", true, 3},
                 {"abc", false, 0},  {"", false, 0},     {"-3", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const WidthEntry e = ParseWidthEntry(c.text);
        EXPECT_EQ(e.ok, c.ok);
        EXPECT_EQ(e.width, c.width);
    }
    // Ties go to the even neighbour: 2.5 falls to 2 while 1.5 rises to 2, unlike std::round, which
    // would give 3 for the first.
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(1.5), 2);

    // The order of items is free; the result is the name of a missing item, or an empty string
    // when all six are there. Empty text is not replaced by the default layout here, so 卡号 is
    // reported as missing.
    EXPECT_EQ(MissingRequiredItem("分钟|2|小时|2|日|2|月|2|年|4|卡号|8|"), "");
    EXPECT_EQ(MissingRequiredItem("卡号|8|年|4|月|2|日|2|分钟|2|"), "小时");
    EXPECT_EQ(MissingRequiredItem(""), "卡号");

    // The flag item is offered as a ninth entry when the flag option is on, and its width comes
    // from the trimmed value: " AB1 " counts as 3 characters, not 5.
    const auto cat = LayoutCatalogue(true, " AB1 ");
    ASSERT_EQ(cat.size(), 9);
    EXPECT_EQ(cat.last().name, "考勤标志");
    EXPECT_EQ(cat.last().width, 3);
    EXPECT_EQ(LayoutCatalogue(false, "AB1").size(), 8);
}
