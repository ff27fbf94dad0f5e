/*
 * Fills an empty account with an invented company: departments, calendar, shifts, persons, a
 * month's schedule, leave and overtime, and clock swipes. The basic data is written in one
 * transaction; creating a new account then adds report rows, late departures and swipes after that
 * commit. Later steps build on earlier ones: the persons step hands its list to the schedule and
 * quota steps, while business records and swipes are worked out from rows read back from the
 * tables. The random generators here are seeded from the options, so the order of the draws is
 * part of the result.
 */
#include "platform/data/DemoAccount.h"
#include "platform/data/DemoCheckRules.h"
#include "platform/data/DemoDailyExceptions.h"
#include "platform/data/DemoDelay.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/DemoCrossPeriod.h"
#include "platform/data/DemoMonthly.h"
#include "platform/data/DemoReports.h"
#include "platform/data/SchemaApplier.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimeZone>

namespace korva::platform {

namespace {

// A wall-clock time as bound text. Built in UTC so that a time in a daylight-saving gap of the
// machine's zone (02:30 on a spring-forward night) still exists; minutes past midnight run on.
QVariant wallClock(const QDate& d, int minuteOfDay) {
    // Minute 1530 of the 5th becomes 01:30 on the 6th, because the seconds are added to midnight
    // instead of being put into a QTime, which cannot pass 23:59.
    return bindDateTime(QDateTime(d, QTime(0, 0), QTimeZone::utc()).addSecs(qint64(minuteOfDay) * 60));
}

constexpr int kMaxPersons = 999999; // six-digit person codes

// A null that still has the text type, bound for the card, team and rule of persons who have none.
const QVariant kNullText{QMetaType::fromType<QString>()};

// Multi-row inserts: one prepared statement per chunk keeps thousands of persons to a few calls
// on both databases. Table and columns come from this file only.
class RowBatch {
public:
    // Keeps a reference, so the connection must outlive the batch. There is no destructor that
    // writes: rows added since the last full chunk reach the table only when the caller calls
    // flush().
    RowBatch(Connection& conn, QString table, QStringList columns, int rowsPerStatement = 200)
        : m_conn(conn), m_table(std::move(table)), m_columns(std::move(columns)), m_chunk(rowsPerStatement) {}

    void add(const QVariantList& row) {
        // The values of all rows lie in one flat list, so a row of the wrong length would shift
        // the values of the rows after it. The assertion checks this in debug builds only.
        Q_ASSERT(row.size() == m_columns.size());
        m_values += row;
        if (++m_rows == m_chunk)
            flush();
    }
    void flush() {
        // Makes a final flush() harmless when the last add() has just filled a chunk; without it
        // the statement would have no value rows and be invalid SQL.
        if (m_rows == 0)
            return;
        m_conn.exec(statement(m_rows), m_values);
        m_values.clear();
        m_rows = 0;
    }

private:
    // Two columns and three rows give VALUES (?, ?), (?, ?), (?, ?). Table and column names are
    // set into the text because placeholders can stand for values only.
    QString statement(int rows) const {
        QString one = QStringLiteral("(?");
        for (int i = 1; i < m_columns.size(); ++i)
            one += QStringLiteral(", ?");
        one += QLatin1Char(')');
        QStringList all;
        all.reserve(rows);
        for (int i = 0; i < rows; ++i)
            all << one;
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(m_table, m_columns.join(QStringLiteral(", ")), all.join(QStringLiteral(", ")));
    }

    Connection& m_conn;
    QString m_table;
    QStringList m_columns;
    int m_chunk;
    int m_rows = 0;
    QVariantList m_values;
};

// One department of the sample company. Codes nest by prefix, so "0401" lies under "04", and the
// grade gives the depth.
struct Dept {
    const char* code;
    const char* name;
    int grade;
    bool leaf;
    int weight; // share of the persons
};

// The weights add up to 15, so department 0401 gets about 5 persons in 15. Department 04 has
// weight 0: it is not a leaf, and nobody is placed in it directly. addPersons recognises the
// workshops by the prefix "04".
const Dept kDepts[] = {
    {"01", "总经办", 1, true, 1},  {"02", "行政人事部", 1, true, 2}, {"03", "财务部", 1, true, 1},
    {"04", "生产部", 1, false, 0}, {"0401", "装配车间", 2, true, 5}, {"0402", "机加车间", 2, true, 4},
    {"05", "销售部", 1, true, 2},
};

const char16_t kSurnames[] =
    u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡";
const char16_t kGiven[] = u"伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚英华玉萍红鹏飞建文辉力斌宇浩凯婷雪琳晨"
                          u"欣佳博思雨志海峰俊亮倩颖慧鑫";

// Person kinds repeat in blocks of twenty so that even a small company has every kind.
enum class Kind { Attending, Leaver, NotAttending, Unapproved };
// Depends on the index alone, not on the random generator, so the mix is the same for any seed: of
// twenty persons two are leavers, three do not attend, one is unapproved and fourteen attend.
// Index 27 gives 7, which is NotAttending.
Kind kindOf(int i) {
    switch (i % 20) {
    case 4:
    case 13:
        return Kind::Leaver;
    case 7:
    case 16:
    case 19:
        return Kind::NotAttending;
    case 10:
        return Kind::Unapproved;
    default:
        return Kind::Attending;
    }
}

// Takes a single UTF-16 unit, so the character tables may hold only characters that fit in one
// unit; half of a surrogate pair would be a broken name.
QString pick(const char16_t* chars, qsizetype count, QRandomGenerator& rng) {
    return QString(QChar(chars[rng.bounded(static_cast<int>(count))]));
}

QString personName(QRandomGenerator& rng) {
    // std::size counts the literal's terminating zero as well. Without the -1 a name could contain
    // a null character.
    const qsizetype nSurnames = std::size(kSurnames) - 1;
    const qsizetype nGiven = std::size(kGiven) - 1;
    QString name = pick(kSurnames, nSurnames, rng) + pick(kGiven, nGiven, rng);
    // Seven names in ten get a second given character. The number of draws therefore differs from
    // person to person.
    if (rng.bounded(10) < 7)
        name += pick(kGiven, nGiven, rng);
    return name;
}

// Both ends can be drawn: the +1 makes up for bounded() excluding its limit. The end must not lie
// before the start, or the limit would be zero or negative.
QDate dayBetween(const QDate& from, const QDate& to, QRandomGenerator& rng) {
    return from.addDays(rng.bounded(static_cast<int>(from.daysTo(to)) + 1));
}

int scalarInt(Connection& conn, const QString& sql, const QVariantList& params = {}) {
    return conn.scalar(sql, params).toInt();
}

// Each insert is preceded by a count, so rows that are already there stay as they are. This
// matters because fillDemoAccount checks only the account's own tables for emptiness, not these
// qvsystem tables.
void addSystemRows(Connection& conn, const DemoOptions& opt) {
    const QDate start(opt.year, 1, 1);
    for (const QString& sub : {QStringLiteral("HM"), QStringLiteral("TM")}) {
        if (scalarInt(conn,
                      QStringLiteral(
                          "SELECT count(*) FROM qvsystem.ua_account_sub WHERE cacc_id = ? AND csub_id = ? "
                          "AND iYear = 9999"),
                      {opt.accountId, sub}) == 0)
            conn.exec(
                QStringLiteral("INSERT INTO qvsystem.ua_account_sub (cacc_id, csub_id, iYear, dsuboridate, "
                               "dSubSysUsed) VALUES (?, ?, 9999, ?, ?)"),
                {opt.accountId, sub, bindDate(start), bindDate(start)});
    }

    if (scalarInt(conn, QStringLiteral("SELECT count(*) FROM qvsystem.ua_account WHERE cacc_id = ?"),
                  {opt.accountId}) == 0)
        conn.exec(QStringLiteral("INSERT INTO qvsystem.ua_account (cacc_id, cacc_name, cunitname) VALUES (?, ?, ?)"),
                  {opt.accountId, QStringLiteral("演示账套"), QStringLiteral("示例精密制造有限公司")});

    struct User {
        const char* id;
        const char* name;
        int admin;
    } const users[] = {{"demo", "演示操作员", 1}, {"kq01", "考勤员", 0}, {"cx01", "查询员", 0}};
    // Users are looked up by their id alone, not by account. A user who already exists keeps the
    // present name and administrator flag.
    for (const User& u : users) {
        const QString id = QString::fromUtf8(u.id);
        if (scalarInt(conn, QStringLiteral("SELECT count(*) FROM qvsystem.UA_User WHERE cUser_Id = ?"),
                      {id}) == 0)
            conn.exec(QStringLiteral(
                          "INSERT INTO qvsystem.UA_User (cUser_Id, cUser_Name, bAdmin) VALUES (?, ?, ?)"),
                      {id, QString::fromUtf8(u.name), u.admin});
    }

    // The clerk holds every right of the module, the viewer the reports only.
    QStringList clerkRights;
    // The clerk's rights come from the rights table, so that table must be filled beforehand; with
    // no entry starting with TM the clerk is granted nothing.
    const Recordset all = conn.query(
        QStringLiteral("SELECT cAuth_Id FROM qvsystem.ua_auth WHERE cAuth_Id LIKE 'TM%' ORDER BY cAuth_Id"));
    for (int i = 0; i < all.RecordCount(); ++i)
        clerkRights << all.at(i, 0).toString();
    const QStringList viewerRights = {QStringLiteral("TM0302"), QStringLiteral("TM0303"),
                                      QStringLiteral("TM0304"), QStringLiteral("TM0305"),
                                      QStringLiteral("TM0306")};
    // Holds pointers to the two lists, so both must be complete and stay alive until the loop
    // ends. The user "demo" has no grants here; that row is marked as administrator instead.
    const std::pair<QString, const QStringList*> grants[] = {{QStringLiteral("kq01"), &clerkRights},
                                                             {QStringLiteral("cx01"), &viewerRights}};
    for (const auto& [user, rights] : grants) {
        for (const QString& right : *rights) {
            // Checked per account, user and right, so a partly granted set is completed without
            // duplicates.
            if (scalarInt(conn,
                          QStringLiteral(
                              "SELECT count(*) FROM qvsystem.ua_holdauth WHERE cAcc_Id = ? AND cUser_Id = ? "
                              "AND cAuth_Id = ?"),
                          {opt.accountId, user, right}) == 0)
                conn.exec(
                    QStringLiteral(
                        "INSERT INTO qvsystem.ua_holdauth (cAcc_Id, cUser_Id, cAuth_Id) VALUES (?, ?, ?)"),
                    {opt.accountId, user, right});
        }
    }
}

void addCompany(Connection& conn) {
    RowBatch depts(conn, QStringLiteral("Department"),
                   {QStringLiteral("cDepCode"), QStringLiteral("cDepName"), QStringLiteral("iDepGrade"),
                    QStringLiteral("bDepEnd")});
    for (const Dept& d : kDepts)
        depts.add({QString::fromUtf8(d.code), QString::fromUtf8(d.name), d.grade, d.leaf ? 1 : 0});
    depts.flush();

    // addPersons writes these type codes into rPersonType as plain text: 1001 by default, 1002 for
    // newcomers and the unapproved, 2001 for leavers, 9001 for a few of the attending. A code
    // changed here must be changed there too.
    RowBatch types(conn, QStringLiteral("HR_CT000"),
                   {QStringLiteral("ccodeid"), QStringLiteral("vdescription")});
    types.add({QStringLiteral("1001"), QStringLiteral("正式员工")});
    types.add({QStringLiteral("1002"), QStringLiteral("试用员工")});
    types.add({QStringLiteral("2001"), QStringLiteral("离职人员")});
    types.add({QStringLiteral("9001"), QStringLiteral("返聘人员")});
    types.flush();
}

void addCalendar(Connection& conn, int year) {
    const QString y = QString::number(year);
    RowBatch periods(conn, QStringLiteral("hr_tm_Period"),
                     {QStringLiteral("cYear"), QStringLiteral("cMonth"), QStringLiteral("dBeginDate"),
                      QStringLiteral("dEndDate"), QStringLiteral("bSeal")});
    // The periods are calendar months. The end is found by going one month on and one day back, so
    // February ends on the 28th or 29th without a special case. The month is stored without a
    // leading zero, "1" and not "01".
    for (int m = 1; m <= 12; ++m) {
        const QDate begin(year, m, 1);
        periods.add({y, QString::number(m), bindDate(begin), bindDate(begin.addMonths(1).addDays(-1)), 0});
    }
    periods.flush();

    RowBatch rest(conn, QStringLiteral("hr_tm_RestDay"),
                  {QStringLiteral("cCode"), QStringLiteral("dRestDate"), QStringLiteral("vRestName")});
    // Runs until the date rolls over into the next year, which covers leap years. The rows carry
    // code '00', the rest type that both class teams name, and addSchedule works out the same
    // Saturdays and Sundays by itself; the two must agree.
    for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1)) {
        if (d.dayOfWeek() == Qt::Saturday)
            rest.add({QStringLiteral("00"), bindDate(d), QStringLiteral("星期六")});
        else if (d.dayOfWeek() == Qt::Sunday)
            rest.add({QStringLiteral("00"), bindDate(d), QStringLiteral("星期日")});
    }
    rest.flush();
}

// A day shift of two periods and a night shift across midnight, with their union swipe windows,
// and two class teams on them.
void addShifts(Connection& conn) {
    // Both shifts below point to this type through their cCode '01', so it has to exist for them.
    conn.exec(QStringLiteral(
                  "INSERT INTO hr_tm_DutyType (cCode, vName, bSumTime, bCountTime, vSumField1, vSumField2, "
                  "vSumField3, vCountField1, vCountField2, vCountField3, vManHourField, vManHourField1) "
                  "VALUES (?, ?, 0, 0, '', '', '', '', '', '', '', '')"),
              {QStringLiteral("01"), QStringLiteral("正常班")});

    RowBatch basic(conn, QStringLiteral("hr_tm_DutyBasic"),
                   {QStringLiteral("cDutyCode"), QStringLiteral("vDutyName"), QStringLiteral("cCode"),
                    QStringLiteral("ManHours"), QStringLiteral("bOverDate"), QStringLiteral("bOverTime"),
                    QStringLiteral("cOverTimeCode"), QStringLiteral("dBeginOverTime"),
                    QStringLiteral("dEndOverTime"), QStringLiteral("bReCount"), QStringLiteral("bTimeType"),
                    QStringLiteral("bDisplayFlag"), QStringLiteral("dStartCTime"),
                    QStringLiteral("bStartOver"), QStringLiteral("dEndCTime"), QStringLiteral("bEndOver")});
    const QString zero = QStringLiteral("00:00:00");
    basic.add({QStringLiteral("01"), QStringLiteral("白班"), QStringLiteral("01"), 8.0, 0, 0,
               QStringLiteral(""), zero, zero, 0, 0, 1, QStringLiteral("07:00:00"), 0,
               QStringLiteral("20:00:00"), 0});
    // The night's card window closes before the day shift's opens (07:00): a day shift may
    // follow a night without a rest day between.
    basic.add({QStringLiteral("02"), QStringLiteral("夜班"), QStringLiteral("01"), 8.0, 1, 0,
               QStringLiteral(""), zero, zero, 0, 0, 1, QStringLiteral("20:00:00"), 0,
               QStringLiteral("06:30:00"), 1});
    basic.flush();

    RowBatch periods(conn, QStringLiteral("hr_tm_DutyPeriod"),
                     {QStringLiteral("cDutyCode"), QStringLiteral("iOrder"), QStringLiteral("dDutyTime"),
                      QStringLiteral("bOverDate"), QStringLiteral("dOffTime"), QStringLiteral("bOverDate2"),
                      QStringLiteral("dBeginTime"), QStringLiteral("dEndTime"), QStringLiteral("nMaxDelay"),
                      QStringLiteral("nMaxLeave"), QStringLiteral("nAbsent0"), QStringLiteral("nAbsent1"),
                      QStringLiteral("nAbsent2"), QStringLiteral("nAbsent3"), QStringLiteral("nRestTime")});
    // The two periods make up the shift's 8 hours: 08:30 to 12:00 is 3.5 and 13:00 to 17:30 is
    // 4.5. Their card windows meet without overlapping, 07:00 to 12:30 and 12:31 to 20:00, so a
    // swipe at a given minute falls into one period only.
    periods.add({QStringLiteral("01"), 1, QStringLiteral("08:30:00"), 0, QStringLiteral("12:00:00"), 0,
                 QStringLiteral("07:00:00"), QStringLiteral("12:30:00"), 30, 30, 3.5, 3.5, 0.5, 0.5, 0});
    periods.add({QStringLiteral("01"), 2, QStringLiteral("13:00:00"), 0, QStringLiteral("17:30:00"), 0,
                 QStringLiteral("12:31:00"), QStringLiteral("20:00:00"), 30, 30, 4.5, 4.5, 0.5, 0.5, 0});
    // The off time has its over-date flag set because 06:00 belongs to the next day. demoSwipes
    // relies on the flag when it adds 1440 minutes; without it the shift would end before it
    // starts.
    periods.add({QStringLiteral("02"), 1, QStringLiteral("22:00:00"), 0, QStringLiteral("06:00:00"), 1,
                 QStringLiteral("20:00:00"), QStringLiteral("06:30:00"), 30, 30, 8.0, 8.0, 0.5, 0.5, 0});
    periods.flush();

    // addSchedule does not read these teams back but holds their shift lists and cycle in a table
    // of its own. Whoever changes a team's shifts or cycle here must change that table as well, or
    // the schedule will not fit the team.
    RowBatch teams(conn, QStringLiteral("hr_tm_DutyClass"),
                   {QStringLiteral("cCode"), QStringLiteral("vName"), QStringLiteral("vDefaultBc"),
                    QStringLiteral("iShiftCycle"), QStringLiteral("cRestType"),
                    QStringLiteral("vTimeUseless")});
    teams.add({QStringLiteral("01"), QStringLiteral("常白班"), QStringLiteral("01"), 0, QStringLiteral("00"),
               QStringLiteral("")});
    // Five working days of each shift: with the weekends as rest days the turn from nights to
    // days falls on a Monday, so the rest pair keeps the two windows apart.
    teams.add({QStringLiteral("02"), QStringLiteral("倒班组"), QStringLiteral("01 02"), 5,
               QStringLiteral("00"), QStringLiteral("")});
    teams.flush();
    // Persons without a class team work the day shift of rule '00'.
    conn.exec(QStringLiteral("UPDATE hr_tm_Rule SET cDefaultDuty = ? WHERE cCode = ?"),
              {QStringLiteral("01"), QStringLiteral("00")});
}

// The business categories a company keeps: leave, vacation, business trips and overtime. Trips
// and the annual vacation count as attendance; only the wedding leave and the trips away run
// over rest days. Their summary columns come with the month set-up (DemoMonthly).
void addCategories(Connection& conn) {
    struct Type {
        const char* code;
        const char* name;
        int includeRest;
        int includeDuty;
    };
    // Leave, vacation and trip types have the same eight columns, so one helper serves the three
    // tables. Overtime types lack the two include flags and get their own batch below.
    const auto add = [&](const QString& table, std::initializer_list<Type> types) {
        RowBatch rows(conn, table,
                      {QStringLiteral("cCode"), QStringLiteral("vName"), QStringLiteral("bSumTime"),
                       QStringLiteral("vSumField"), QStringLiteral("bCountTime"),
                       QStringLiteral("vCountField"), QStringLiteral("bIncludeRest"),
                       QStringLiteral("bIncludeDuty")});
        for (const Type& t : types)
            rows.add({QString::fromUtf8(t.code), QString::fromUtf8(t.name), 0, QStringLiteral(""), 0,
                      QStringLiteral(""), t.includeRest, t.includeDuty});
        rows.flush();
    };
    add(QStringLiteral("hr_tm_LeaveType"),
        {{"01", "事假", 0, 0}, {"02", "病假", 0, 0}, {"03", "婚假", 1, 0}});
    add(QStringLiteral("hr_tm_VacType"), {{"01", "年假", 0, 1}});
    add(QStringLiteral("hr_tm_ErrandType"), {{"01", "公出", 0, 1}, {"02", "出差", 1, 1}});
    // addBusiness uses '01' for evening overtime on the day shift and '02' for overtime on rest
    // days.
    RowBatch overtime(conn, QStringLiteral("hr_tm_OverTimeType"),
                      {QStringLiteral("cCode"), QStringLiteral("vName"), QStringLiteral("bSumTime"),
                       QStringLiteral("vSumField"), QStringLiteral("bCountTime"),
                       QStringLiteral("vCountField")});
    overtime.add(
        {QStringLiteral("01"), QStringLiteral("平时加班"), 0, QStringLiteral(""), 0, QStringLiteral("")});
    overtime.add(
        {QStringLiteral("02"), QStringLiteral("周末加班"), 0, QStringLiteral(""), 0, QStringLiteral("")});
    overtime.add(
        {QStringLiteral("03"), QStringLiteral("节假日加班"), 0, QStringLiteral(""), 0, QStringLiteral("")});
    overtime.flush();
}

// What the schedule needs of an attending person.
struct Scheduled {
    // addPersons fills one record for each approved person who takes attendance; addSchedule and
    // addQuotas read them. Copying the fields here saves reading the persons back from the table.
    QString code;
    QString name;
    QString dept;
    QString team; // empty: the rule's default shift
    QDate entry;
    QDate leave; // invalid: still in service
};

// A month of person-day rows as the automatic run writes them: a class team's rotation of
// default shifts over its working dates (rest days do not advance it), the rule's default
// shift for persons without a team, and a rest row '_A' on every rest day. All teams and the
// rule use rest type '00' (the weekends), so one calendar serves everyone.
void addSchedule(Connection& conn, const DemoOptions& opt, const std::vector<Scheduled>& persons) {
    // Month 0 is a valid option meaning no schedule, so this returns quietly instead of failing.
    if (opt.scheduleMonth < 1 || opt.scheduleMonth > 12)
        return;
    const QDate first(opt.year, opt.scheduleMonth, 1);
    const int days = first.daysInMonth();
    std::vector<bool> rest(days);
    // Qt numbers the weekdays from Monday 1 to Sunday 7, so the comparison catches Saturday and
    // Sunday. Index 0 is the first of the month.
    for (int i = 0; i < days; ++i)
        rest[i] = first.addDays(i).dayOfWeek() >= Qt::Saturday;

    // Shift code per day of the month, per team ("" the rule's default shift).
    struct Rotation {
        QStringList codes; // trimmed vDefaultBc split on blanks
        int cycle;
    };
    // Repeats what addShifts stores for the teams. Each team that addPersons can assign needs an
    // entry, and so does the empty name: the lookup by team further down would otherwise produce
    // an empty list, and reading a day from it would run out of bounds.
    const QHash<QString, Rotation> teams{{QStringLiteral("01"), {{QStringLiteral("01")}, 1}},
                                         {QStringLiteral("02"), {{QStringLiteral("01"), QStringLiteral("02")}, 5}},
                                         {QString(), {{QStringLiteral("01")}, 1}}};
    QHash<QString, std::vector<QString>> plan;
    for (auto it = teams.begin(); it != teams.end(); ++it) {
        std::vector<QString> codes(days);
        // Start on the rotation day of the first working date's weekday, so a cycle of five
        // begins on a Monday.
        int start = 1;
        // The loop looks for the first working date and takes its weekday, Monday being 1. A month
        // that begins on a Saturday starts with Monday the 3rd and so keeps 1.
        for (int i = 0; i < days; ++i)
            if (!rest[i]) {
                start = first.addDays(i).dayOfWeek();
                break;
            }
        const Rotation& r = it.value();
        int k = 0;
        for (int i = 0; i < days; ++i) {
            if (rest[i]) {
                codes[i] = QStringLiteral("_A");
                continue;
            }
            // For team 02 in a month starting on a Thursday, start is 4. Thursday and Friday (k 0
            // and 1) give 3/5 and 4/5, both 0, so shift 01. The next Monday (k 2) gives 5/5 = 1,
            // shift 02, and that lasts until Friday (k 6, 9/5 = 1). The Monday after gives 10/5 =
            // 2, which wraps round to shift 01.
            const int index = ((start + k - 1) / r.cycle) % r.codes.size();
            codes[i] = r.codes[index];
            // Counts working days only; the rest-day branch skips it, so a weekend does not use up
            // part of the cycle.
            ++k;
        }
        plan.insert(it.key(), codes);
    }

    // The dates are turned into text once per day and shared by all persons, not formatted again
    // for each row.
    std::vector<QVariant> dates(days);
    for (int i = 0; i < days; ++i)
        dates[i] = bindDate(first.addDays(i));
    BatchWriter writer(conn, QStringLiteral("hr_tm_DayResult"),
                       {QStringLiteral("cPsn_Num"), QStringLiteral("cPsn_Name"), QStringLiteral("dDutyDate"),
                        QStringLiteral("cDutyCode"), QStringLiteral("bManual"), QStringLiteral("cDepCode")});
    const QDate last = first.addDays(days - 1);
    for (const Scheduled& p : persons) {
        // Skips persons whose service does not touch the month at all, such as those who left last
        // year or enter later.
        if (p.entry > last || (p.leave.isValid() && p.leave < first))
            continue;
        const std::vector<QString>& codes = plan[p.team];
        for (int i = 0; i < days; ++i) {
            const QDate d = first.addDays(i);
            // The entry day and the leave day themselves still get a row. Someone leaving on the
            // 10th has rows up to and including the 10th, rest days among them.
            if (d < p.entry || (p.leave.isValid() && d > p.leave))
                continue;
            writer.add({p.code, p.name, dates[i], codes[i], 0, p.dept});
        }
    }
    writer.finish();
}

void addPersons(Connection& conn, const DemoOptions& opt, std::vector<Scheduled>* scheduled) {
    // One generator serves all persons in turn. Adding, removing or reordering a draw anywhere in
    // the loop, or in personName, changes the rest of that person and all persons after, even with
    // the same seed.
    QRandomGenerator rng(opt.seed);
    int totalWeight = 0;
    for (const Dept& d : kDepts)
        totalWeight += d.weight;
    const QDate yearStart(opt.year, 1, 1);
    const QDate earliestEntry(opt.year - 10, 1, 1);

    RowBatch persons(conn, QStringLiteral("hr_hi_person"),
                     {QStringLiteral("cPsn_Num"), QStringLiteral("cPsn_Name"), QStringLiteral("cDept_num"),
                      QStringLiteral("rPersonType"), QStringLiteral("rCheckInFlag"),
                      QStringLiteral("dEnterUnitDate"), QStringLiteral("dLeaveDate"),
                      QStringLiteral("bTakeTm"), QStringLiteral("vCardNo"), QStringLiteral("cDutyClass"),
                      QStringLiteral("rtbmRule")});
    for (int i = 0; i < opt.persons; ++i) {
        // Index 0 becomes "000001". The six digits are why validOptions caps the number of persons
        // at kMaxPersons.
        const QString code = QString::number(i + 1).rightJustified(6, QLatin1Char('0'));
        const QString name = personName(rng);
        // A weighted choice: w lies between 0 and 14 and each department takes away its weight
        // until w fits. With w = 9 the steps leave 8, 6, 5, 5 (department 04 weighs 0) and 0, so
        // the person lands in 0402.
        int w = rng.bounded(totalWeight);
        const Dept* dept = &kDepts[0];
        for (const Dept& d : kDepts) {
            if (w < d.weight) {
                dept = &d;
                break;
            }
            w -= d.weight;
        }
        const bool workshop = QByteArray(dept->code).startsWith("04");
        QString type = QStringLiteral("1001");
        int approved = 1;
        int takesAttendance = 1;
        // By default a person entered in the ten years before the account's year and so is in
        // service from its first day. The kinds below may draw another date, but this draw has
        // been made all the same.
        QDate entry = dayBetween(earliestEntry, yearStart.addDays(-1), rng);
        QDate leave;
        // Numbers counted up from the index are unique and have ten digits, which fills the
        // ten-character card field of the swipe files exactly.
        QVariant card = QString::number(1000000001LL + i);
        QVariant team = kNullText;
        QVariant rule = QStringLiteral("00");

        switch (kindOf(i)) {
        case Kind::Leaver:
            // Half left last year, half leave during the year and still take attendance until then.
            leave = dayBetween(yearStart.addMonths(-6), yearStart.addMonths(6).addDays(-1), rng);
            // Leave dates run from 1 July of last year to 30 June of this one. The entry is drawn
            // anew because the default one could lie after the leave date; it now lies at least 30
            // days before it.
            entry = dayBetween(earliestEntry, leave.addDays(-30), rng);
            type = QStringLiteral("2001");
            // Only those who leave within the account's year are still scheduled, up to their last
            // day. Those gone last year keep their card number but take no attendance, which also
            // keeps them out of the swipes.
            takesAttendance = leave.year() == opt.year ? 1 : 0;
            break;
        case Kind::NotAttending:
            takesAttendance = 0;
            card = kNullText;
            rule = kNullText;
            break;
        case Kind::Unapproved:
            // Unapproved persons entered between 1 January and 1 April of the account's year.
            // Having neither approval nor attendance, they are left out of the scheduled list and
            // so get no schedule and no quota.
            approved = 0;
            takesAttendance = 0;
            type = QStringLiteral("1002");
            entry = dayBetween(yearStart, yearStart.addMonths(3), rng);
            card = kNullText;
            rule = kNullText;
            break;
        case Kind::Attending: {
            // Of a hundred attending persons about eight are on type 1002 and entered this year,
            // three are on type 9001, and the others keep type 1001.
            const int roll = rng.bounded(100);
            if (roll < 8) {
                type = QStringLiteral("1002");
                entry = dayBetween(yearStart, yearStart.addMonths(3), rng);
            } else if (roll < 11) {
                type = QStringLiteral("9001");
            }
            break;
        }
        }
        if (takesAttendance == 1) {
            // In the workshops half go to the rotating team 02, three in ten to team 01 and two in
            // ten to none. Elsewhere eight in ten are in team 01 and two in ten have no team,
            // which leaves them on the default shift.
            const int roll = rng.bounded(10);
            if (workshop && roll < 5)
                team = QStringLiteral("02");
            else if (roll < 8)
                team = QStringLiteral("01");
        }
        // The leave date of a person still in service is invalid, and bindDate turns it into NULL.
        persons.add({code, name, QString::fromUtf8(dept->code), type, approved, bindDate(entry),
                     bindDate(leave), takesAttendance, card, team, rule});
        // Keeps the order of the person codes, on which the draws in addQuotas depend. A null team
        // becomes an empty string, the key of the default shift in addSchedule.
        if (approved == 1 && takesAttendance == 1)
            scheduled->push_back({code, name, QString::fromUtf8(dept->code),
                                  team.isNull() ? QString() : team.toString(), entry, leave});
    }
    persons.flush();
}

// A month of business records on the schedule: now and then a day's leave, an afternoon's leave,
// a day's business trip, a day's annual vacation or an afternoon of overtime taken as rest on the
// day shift, evening overtime after it (compute type 3, times given) and rest-day overtime in the
// morning (type 4, from the swipes).
void addBusiness(Connection& conn, const DemoOptions& opt) {
    if (opt.scheduleMonth < 1 || opt.scheduleMonth > 12)
        return;
    const QDate first(opt.year, opt.scheduleMonth, 1);
    // Needs the rows of addSchedule to be there already. The ORDER BY is essential: one random
    // number is drawn per row, so another row order would give the records to other persons and
    // days.
    const Recordset days = conn.query(
        QStringLiteral("SELECT cPsn_Num, cDepCode, dDutyDate, cDutyCode FROM hr_tm_DayResult "
                       "WHERE dDutyDate BETWEEN ? AND ? ORDER BY cPsn_Num, dDutyDate"),
        {bindDate(first), bindDate(first.addMonths(1).addDays(-1))});
    // The month is mixed into the seed so that two accounts differing only in their schedule month
    // do not get the same sequence.
    QRandomGenerator rng(opt.seed + 7919u * static_cast<quint32>(opt.scheduleMonth));
    BatchWriter leave(conn, QStringLiteral("hr_tm_Leave"),
                      {QStringLiteral("cPsn_Num"), QStringLiteral("cDepCode"), QStringLiteral("cLeaveType"),
                       QStringLiteral("dBeginDate"), QStringLiteral("dEndDate"), QStringLiteral("nLeaveHours"),
                       QStringLiteral("bLastFlag")});
    BatchWriter trips(conn, QStringLiteral("hr_tm_Errand"),
                      {QStringLiteral("cPsn_Num"), QStringLiteral("cDepCode"), QStringLiteral("cErrandType"),
                       QStringLiteral("dBeginDate"), QStringLiteral("dEndDate"), QStringLiteral("nErrandDates"),
                       QStringLiteral("bLastFlag")});
    BatchWriter overtime(
        conn, QStringLiteral("hr_tm_OverTimeResult"),
        {QStringLiteral("cPsn_Num"), QStringLiteral("dJbDate"), QStringLiteral("vJbCode"),
         QStringLiteral("iComputeType"), QStringLiteral("nManHours"), QStringLiteral("nOverTimeHours"),
         QStringLiteral("dDutyTime"), QStringLiteral("bOverDate"), QStringLiteral("dOffTime"),
         QStringLiteral("bOverDate2"), QStringLiteral("dBeginTime"), QStringLiteral("dEndTime"),
         QStringLiteral("nRestTime"), QStringLiteral("nMaxDelay"), QStringLiteral("nMaxLeave"),
         QStringLiteral("nAbsent0"), QStringLiteral("nAbsent1")});
    BatchWriter vacation(conn, QStringLiteral("hr_tm_Vac"),
                         {QStringLiteral("cPsn_Num"), QStringLiteral("cDepCode"), QStringLiteral("cVacType"),
                          QStringLiteral("dBeginDate"), QStringLiteral("dEndDate"), QStringLiteral("nVacDays"),
                          QStringLiteral("bLastFlag")});
    BatchWriter rest(conn, QStringLiteral("hr_tm_OverTimeToRest"),
                     {QStringLiteral("cPsn_Num"), QStringLiteral("dBeginDate"), QStringLiteral("dEndDate"),
                      QStringLiteral("nOTtoRest"), QStringLiteral("bLastFlag")});
    // Overtime is taken as rest only out of the hours a person brought in.
    QHash<QString, double> balance;
    // The balances come from addQuotas, which must have run first. Codes are trimmed here and in
    // the loop below, so blank padding cannot make the lookup miss.
    const Recordset brought =
        conn.query(QStringLiteral("SELECT cPsn_Num, SUM(nOverTimeBalance) FROM hr_tm_OverTimeBalance GROUP BY cPsn_Num"));
    for (int i = 0; i < brought.RecordCount(); ++i)
        balance.insert(brought.at(i, 0).toString().trimmed(), brought.at(i, 1).toDouble());
    const auto at = [](const QDate& d, int h, int m) { return wallClock(d, h * 60 + m); };
    for (int i = 0; i < days.RecordCount(); ++i) {
        const QString person = days.at(i, 0).toString().trimmed(), dept = days.at(i, 1).toString().trimmed();
        const QDate d = dateFromDb(days.at(i, 2));
        const QString duty = days.at(i, 3).toString().trimmed();
        // Drawn before any branch, also for rows that end up with no record. Changing what one
        // branch does therefore leaves the draws of later rows alone.
        const int roll = static_cast<int>(rng.bounded(1000));
        if (duty == QLatin1String("_A")) {
            // Three rest days in a hundred get overtime from 09:00 to 12:00, with cards accepted
            // from 08:30 to 12:30. Its hours are stored as 0.
            if (roll < 30)
                overtime.add({person, bindDate(d), QStringLiteral("02"), 4, 0, 0, QStringLiteral("09:00:00"), 0,
                              QStringLiteral("12:00:00"), 0, QStringLiteral("08:30:00"), QStringLiteral("12:30:00"),
                              0, 0, 0, 0, 0});
            continue;
        }
        // Only day-shift rows go on. The fixed times below fit that shift and would make no sense
        // on a night.
        if (duty != QLatin1String("01"))
            continue;
        // A single roll out of 1000 decides, so a day gets one record at most: 2% a full day's
        // leave, 1% a trip, 1.5% an afternoon's leave, 1% vacation, 0.7% time off for overtime if
        // the balance allows, and 5% evening overtime. The other days stay plain.
        if (roll < 20)
            leave.add({person, dept, QStringLiteral("01"), at(d, 8, 30), at(d, 17, 30), 8, 0});
        else if (roll < 30)
            trips.add({person, dept, QStringLiteral("01"), at(d, 8, 30), at(d, 17, 30), 1, 0});
        else if (roll < 45)
            leave.add({person, dept, QStringLiteral("02"), at(d, 13, 0), at(d, 17, 30), 4.5, 0});
        else if (roll < 55)
            vacation.add({person, dept, QStringLiteral("01"), at(d, 8, 30), at(d, 17, 30), 1, 0});
        else if (roll < 62 && balance.value(person) >= 4.5) {
            // An afternoon costs 4.5 hours, taken off at once so that later days see what is left.
            // A person with 6 hours gets one such afternoon; the 1.5 hours remaining fail the test
            // above, and the day then stays without a record.
            rest.add({person, at(d, 13, 0), at(d, 17, 30), 4.5, 0});
            balance[person] -= 4.5;
        }
        else if (roll >= 950)
            overtime.add({person, bindDate(d), QStringLiteral("01"), 3, 2, 0, QStringLiteral("20:30:00"), 0,
                          QStringLiteral("22:30:00"), 0, QStringLiteral("20:15:00"), QStringLiteral("23:00:00"), 0,
                          10, 10, 2, 1});
    }
    leave.finish();
    trips.finish();
    overtime.finish();
    vacation.finish();
    rest.finish();
    // The number the remaining-quota procedure knows a vacation by.
    conn.exec(QStringLiteral("UPDATE hr_tm_Vac SET iRecordID = pk_hr_tm_Vac WHERE iRecordID IS NULL"));
}

// A vacation quota of the year for every attending person (5 days, 10 after ten years), and for
// some the last year's quota, valid into the year's first quarter, with time already taken
// before this account (nRested); some bring overtime hours in.
void addQuotas(Connection& conn, const DemoOptions& opt, const std::vector<Scheduled>& persons) {
    // An offset of its own keeps these draws from repeating the sequence used for the persons.
    QRandomGenerator rng(opt.seed + 104729u);
    const QDate yearStart(opt.year, 1, 1);
    BatchWriter quotas(conn, QStringLiteral("hr_tm_VacRate"),
                       {QStringLiteral("cPsn_Num"), QStringLiteral("vDepCode"), QStringLiteral("cYear"),
                        QStringLiteral("cVacType"), QStringLiteral("dBeginDate"), QStringLiteral("dEndDate"),
                        QStringLiteral("nTotal"), QStringLiteral("nRested"), QStringLiteral("bLastFlag")});
    BatchWriter balances(conn, QStringLiteral("hr_tm_OverTimeBalance"),
                         {QStringLiteral("cPsn_Num"), QStringLiteral("nOverTimeBalance")});
    for (size_t i = 0; i < persons.size(); ++i) {
        const Scheduled& p = persons[i];
        // The tenth anniversary must have come by 1 January. For the year 2024 an entry on 1
        // January 2014 counts, one on 2 January 2014 does not.
        const bool senior = p.entry.isValid() && p.entry.addYears(10) <= yearStart;
        quotas.add({p.code, p.dept, QString::number(opt.year), QStringLiteral("01"), bindDate(yearStart),
                    bindDate(QDate(opt.year, 12, 31)), senior ? 10 : 5, 0, 0});
        const int roll = static_cast<int>(rng.bounded(100));
        // About twelve in a hundred, provided they entered more than a year before this year
        // began, also carry last year's 5 days, valid until 31 March. Of these 0.5 to 4 days are
        // marked as taken, in half-day steps, so at least one day is left to use up.
        if (roll < 12 && p.entry.isValid() && p.entry < yearStart.addYears(-1))
            quotas.add({p.code, p.dept, QString::number(opt.year - 1), QStringLiteral("01"),
                        bindDate(yearStart.addYears(-1)), bindDate(QDate(opt.year, 3, 31)), 5,
                        0.5 * (1 + static_cast<int>(rng.bounded(8))), 0});
        // One person in five brings 4 to 16 hours, in steps of two. Four hours are too few for the
        // 4.5 that an afternoon off costs in addBusiness.
        if (roll >= 80)
            balances.add({p.code, 2 * (2 + static_cast<int>(rng.bounded(7)))});
    }
    quotas.finish();
    balances.finish();
}

// Returns false in all cases, so a caller can report and leave in one statement. A null error
// pointer is allowed and simply drops the text.
bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// Both entry points call this before they touch a database or create a file. The length limit
// applies to the account id as given, blanks included. The swipe month is not checked here,
// because addDemoSwipeFiles replaces a value outside 1 to 12.
bool validOptions(const DemoOptions& opt, QString* error) {
    if (opt.accountId.trimmed().isEmpty() || opt.accountId.size() > 3)
        return fail(error, QStringLiteral("the account id must have one to three characters"));
    if (opt.persons < 0 || opt.persons > kMaxPersons)
        return fail(error,
                    QStringLiteral("the number of persons must lie between 0 and %1").arg(kMaxPersons));
    if (opt.scheduleMonth < 0 || opt.scheduleMonth > 12)
        return fail(error, QStringLiteral("the schedule month must lie between 0 (none) and 12"));
    if (opt.year < 1900 || opt.year > 2999)
        return fail(error, QStringLiteral("the year must lie between 1900 and 2999"));
    return true;
}

} // namespace

namespace {
// Declared ahead because createDemoAccount uses it before its definition. The unnamed namespace is
// reopened further down, and within one source file both blocks are the same namespace.
bool addDemoSwipeFiles(Connection& conn, const DemoOptions& opt, const QString& dir, QString* error);
} // namespace

bool fillDemoAccount(Connection& conn, const DemoOptions& opt, QString* error) {
    if (!validOptions(opt, error))
        return false;
    try {
        // Rows in any one of the four tables are enough to refuse, so demo data is not mixed into
        // a real company. The check comes before the transaction and before the first insert.
        if (scalarInt(conn, QStringLiteral("SELECT count(*) FROM hr_hi_person")) > 0 ||
            scalarInt(conn, QStringLiteral("SELECT count(*) FROM Department")) > 0 ||
            scalarInt(conn, QStringLiteral("SELECT count(*) FROM hr_tm_Period")) > 0 ||
            scalarInt(conn, QStringLiteral("SELECT count(*) FROM hr_tm_DutyPeriod")) > 0)
            return fail(error, QStringLiteral("the account already holds a company"));

        // The steps share one transaction, so the company becomes permanent as a whole at
        // commit(). Each early return below leaves without reaching it.
        TransactionGuard tx(conn);
        if (!tx.active())
            return fail(error, QStringLiteral("cannot start a transaction"));
        addSystemRows(conn, opt);
        addCompany(conn);
        addCalendar(conn, opt.year);
        addShifts(conn);
        addCategories(conn);
        addDemoMonthItems(conn);
        // Filled by addPersons, then read by addSchedule and addQuotas. addBusiness has to come
        // after both, since it reads the schedule rows and the overtime balances from the tables.
        std::vector<Scheduled> scheduled;
        addPersons(conn, opt, &scheduled);
        addSchedule(conn, opt, scheduled);
        addQuotas(conn, opt, scheduled);
        addBusiness(conn, opt);
        addDemoCrossPeriodBusiness(conn, opt);
        addDemoRestAfternoons(conn, opt);
        addDemoCheckRules(conn);
        addDemoDailyExceptions(conn, opt);
        if (!tx.commit())
            return fail(error, QStringLiteral("commit failed"));
    } catch (const DbError& e) {
        return fail(error, e.message());
    }
    return true;
}

// Returns the connection string of the new account, or an empty string at the first step that
// fails, with the reason in error. The steps after fillDemoAccount lie outside its transaction, so
// when one of them fails the company has already been committed and the database stays in the
// folder.
QString createDemoAccount(const QString& dir, const DemoOptions& opt, QString* error) {
    if (!validOptions(opt, error))
        return {};
    const QString cs = SchemaApplier::createSqliteAccount(dir, opt.accountId, error);
    if (cs.isEmpty())
        return {};
    Connection conn;
    if (!conn.open(cs, error))
        return {};
    if (!fillDemoAccount(conn, opt, error))
        return {};
    if (!addDemoReportRows(conn, opt, opt.scheduleMonth - 1, error))
        return {};
    if (!addDemoLateDepartures(conn, opt, error))
        return {};
    if (!addDemoSwipeFiles(conn, opt, dir, error))
        return {};
    if (!addDemoStoredSwipes(conn, opt, error))
        return {};
    return cs;
}

// ---- Time clocks: a month of swipe files ----

namespace {

bool addDemoSwipeFiles(Connection& conn, const DemoOptions& opt, const QString& dir, QString* error) {
    // With no usable month given, an account for the current year gets the present month and any
    // other year gets January. In the first case the result depends on the day of the run, not
    // only on the options.
    int month = opt.swipeMonth;
    if (month < 1 || month > 12)
        month = opt.year == QDate::currentDate().year() ? QDate::currentDate().month() : 1;
    const QString folder = opt.swipeFolder.isEmpty() ? QDir(dir).filePath(QStringLiteral("swipes")) : opt.swipeFolder;
    const QStringList files = writeDemoSwipeFiles(conn, opt, folder, month, error);
    // A month has at least 28 files, even without a single swipe, so an empty list can only mean
    // failure; error has been set by then.
    if (files.isEmpty())
        return false;
    // The settings name the file of the first of the month. The devices are written only after the
    // settings have succeeded, because && stops at the first false.
    if (!opt.settingsFolder.isEmpty())
        return writeDemoInterfaceSettings(opt.settingsFolder, files.first(), error) &&
               writeDemoDevices(conn, opt, opt.settingsFolder, files, error);
    return true;
}

} // namespace

// Pairs of field name and width, 10+4+2+2+2+2+3 = 25 characters a line. They must match, in order
// and width, the line that writeDemoSwipeFiles puts together; a change to one needs the same
// change to the other.
QString demoSwipeLayout() {
    return QStringLiteral("卡号|10|年|4|月|2|日|2|小时|2|分钟|2|考勤机号|3|");
}

namespace {

struct SwipeHolder {
    QString person, card;
    QDate leave;
};
struct DemoSwipe {
    // An index into the holders list and not a pointer, so a swipe stays small and remains correct
    // if the list is moved.
    int holder;
    // The calendar day on which the swipe falls. For the end of a night shift this is the day
    // after the shift's own date.
    QDate day;
    int minute; // of the day
};

// The swipes of a month, in day order: around the periods of each person's scheduled shift where
// the month has a schedule (none on a day's leave, trip or vacation, none in the afternoon of an
// afternoon's leave or rest, in and out of a registered overtime), else in and out on weekdays; now and then late,
// missing or doubled a minute later.
bool demoSwipes(Connection& conn, const DemoOptions& opt, int month, std::vector<SwipeHolder>& holders,
                std::vector<DemoSwipe>& swipes, QString* error) {
    struct Period {
        int on, off; // minutes from the start of the shift's day (the night's off time past 1440)
    };
    struct Business {
        bool away = false;          // a whole day's leave or trip
        bool afternoonOff = false;  // leave from 13:00
        std::vector<Period> overtime;
    };
    QHash<QString, std::vector<Period>> shifts;
    QHash<QString, QHash<QDate, QString>> schedule; // person -> date -> shift code
    QHash<QString, QHash<QDate, Business>> business;
    const QDate first(opt.year, month, 1);
    const QDate last = first.addMonths(1).addDays(-1);
    // "08:30:00" gives 510. Only the first eight characters are read, so fractions of a second do
    // no harm. Unreadable text gives -1, and the loops below leave such a period out.
    const auto minutes = [](const QVariant& v) {
        const QTime t = QTime::fromString(v.toString().trimmed().left(8), QStringLiteral("HH:mm:ss"));
        return t.isValid() ? t.hour() * 60 + t.minute() : -1;
    };
    try {
        // Takes approved persons with attendance and a card, which leaves out those who left last
        // year. The fixed order keeps the random draws below with the same persons on each run.
        const Recordset rs = conn.query(QStringLiteral(
            "SELECT cPsn_Num, vCardNo, dLeaveDate FROM hr_hi_person WHERE rCheckInFlag = 1 AND bTakeTm = 1 "
            "AND vCardNo IS NOT NULL ORDER BY cPsn_Num"));
        for (int i = 0; i < rs.RecordCount(); ++i)
            holders.push_back({rs.at(i, 0).toString().trimmed(), rs.at(i, 1).toString().trimmed(),
                               dateFromDb(rs.at(i, 2))});
        const Recordset periods = conn.query(QStringLiteral(
            "SELECT cDutyCode, dDutyTime, bOverDate, dOffTime, bOverDate2 FROM hr_tm_DutyPeriod ORDER BY cDutyCode, iOrder"));
        for (int i = 0; i < periods.RecordCount(); ++i) {
            // The flags push times past midnight beyond 1440: the night from 22:00 to 06:00
            // becomes 1320 to 1800, so the off time is larger than the on time.
            const int on = minutes(periods.at(i, 1)), off = minutes(periods.at(i, 3));
            if (on >= 0 && off >= 0)
                shifts[periods.at(i, 0).toString().trimmed()].push_back(
                    {on + 1440 * periods.at(i, 2).toInt(), off + 1440 * periods.at(i, 4).toInt()});
        }
        const QVariantList range{bindDate(first), bindDate(last)};
        const Recordset days = conn.query(
            QStringLiteral("SELECT cPsn_Num, dDutyDate, cDutyCode FROM hr_tm_DayResult WHERE dDutyDate BETWEEN ? AND ?"),
            range);
        for (int i = 0; i < days.RecordCount(); ++i)
            schedule[days.at(i, 0).toString().trimmed()].insert(dateFromDb(days.at(i, 1)),
                                                                days.at(i, 2).toString().trimmed());
        // The end is midnight after the last day and is itself excluded, so records that begin
        // during the last day are included. The platform:: prefix is needed: without it the
        // minute-based wallClock of the unnamed namespace would hide the one that takes a QTime.
        const QVariantList spans{bindDateTime(platform::wallClock(first, QTime(0, 0))),
                                 bindDateTime(platform::wallClock(last.addDays(1), QTime(0, 0)))};
        for (const char* table : {"hr_tm_Leave", "hr_tm_Errand", "hr_tm_Vac", "hr_tm_OverTimeToRest"}) {
            const Recordset rows = conn.query(
                QStringLiteral("SELECT cPsn_Num, dBeginDate, dEndDate FROM %1 WHERE dBeginDate >= ? AND dBeginDate < ?")
                    .arg(QLatin1String(table)),
                spans);
            for (int i = 0; i < rows.RecordCount(); ++i) {
                const QDateTime begin = dateTimeFromDb(rows.at(i, 1)), end = dateTimeFromDb(rows.at(i, 2));
                Business& b = business[rows.at(i, 0).toString().trimmed()][begin.date()];
                // A start at noon or later means the afternoon is off, as with 13:00 to 17:30. An
                // earlier start with an end at 17:00 or later means the whole day, as with 08:30
                // to 17:30. A record for the morning alone changes nothing. The first branch must
                // come first, since an afternoon also ends after 17:00.
                if (begin.time() >= QTime(12, 0))
                    b.afternoonOff = true;
                else if (end.time() >= QTime(17, 0))
                    b.away = true;
            }
        }
        const Recordset overtime = conn.query(
            QStringLiteral("SELECT cPsn_Num, dJbDate, dDutyTime, bOverDate, dOffTime, bOverDate2 FROM "
                           "hr_tm_OverTimeResult WHERE dJbDate BETWEEN ? AND ? AND iComputeType BETWEEN 2 AND 5"),
            range);
        for (int i = 0; i < overtime.RecordCount(); ++i) {
            const int on = minutes(overtime.at(i, 2)), off = minutes(overtime.at(i, 4));
            if (on >= 0 && off >= 0)
                business[overtime.at(i, 0).toString().trimmed()][dateFromDb(overtime.at(i, 1))].overtime.push_back(
                    {on + 1440 * overtime.at(i, 3).toInt(), off + 1440 * overtime.at(i, 5).toInt()});
        }
    } catch (const DbError& e) {
        return fail(error, e.message());
    }
    // The same options, month and table rows give the same swipes, so the files and the rows
    // stored by addDemoSwipes agree although each works them out separately.
    QRandomGenerator rng(opt.seed + static_cast<quint32>(month));
    for (int h = 0; h < static_cast<int>(holders.size()); ++h) {
        const SwipeHolder& holder = holders[static_cast<size_t>(h)];
        const QHash<QDate, QString> planned = schedule.value(holder.person);
        const QHash<QDate, Business> registered = business.value(holder.person);
        for (QDate d = first; d <= last; d = d.addDays(1)) {
            // The last day of service itself still gets swipes.
            if (holder.leave.isValid() && holder.leave < d)
                continue;
            // Records one swipe unless it is among the 1 in 25 that are missed; 1 in 15 is
            // repeated a minute later. Minute 1805 becomes 06:05 on the next day, and what falls
            // past the month's end is dropped, so writeDemoSwipeFiles can index its files by day.
            // The minute must not be negative, because the division would not step back to the day
            // before.
            auto swipe = [&](int minute) {
                if (rng.bounded(25) == 0)
                    return;
                for (int twice = rng.bounded(15) == 0 ? 2 : 1, k = 0; k < twice; ++k) {
                    const QDate day = d.addDays((minute + k) / 1440);
                    if (day <= last)
                        swipes.push_back({h, day, (minute + k) % 1440});
                }
            };
            const auto it = planned.constFind(d);
            if (it == planned.constEnd()) {
                // A month without a schedule: in and out on weekdays. In a scheduled month a day
                // without a row is a day the person was not employed.
                if (schedule.isEmpty() && d.dayOfWeek() < Qt::Saturday) {
                    // In between 08:05 and 08:39, out between 17:30 and 18:14.
                    swipe(8 * 60 + 5 + static_cast<int>(rng.bounded(35)));
                    swipe(17 * 60 + 30 + static_cast<int>(rng.bounded(45)));
                }
                continue;
            }
            const Business b = registered.value(d);
            if (!b.away) {
                // The rest code '_A' has no entry among the shifts, so a rest day yields no
                // periods and goes straight on to the overtime below.
                const std::vector<Period> periods = shifts.value(*it);
                for (size_t k = 0; k < periods.size(); ++k) {
                    // Keeps the first period and drops the later ones: on the day shift the
                    // morning's swipes remain and the afternoon's are left out.
                    if (b.afternoonOff && k > 0)
                        break;
                    const Period& p = periods[k];
                    // One start in twelve is 1 to 20 minutes late, the others 2 to 26 minutes
                    // early. For a start at 08:30 that is 08:31 to 08:50, or 08:04 to 08:28.
                    const bool late = rng.bounded(12) == 0;
                    swipe(late ? p.on + 1 + static_cast<int>(rng.bounded(20))
                               : p.on - 2 - static_cast<int>(rng.bounded(25)));
                    swipe(p.off + static_cast<int>(rng.bounded(15)));
                }
            }
            // Stands outside the test for a day away, so registered overtime gets its swipes on
            // rest days too. For 20:30 to 22:30 the person comes between 20:20 and 20:34 and goes
            // between 22:30 and 22:49.
            for (const Period& p : b.overtime) {
                swipe(p.on - 10 + static_cast<int>(rng.bounded(15)));
                swipe(p.off + static_cast<int>(rng.bounded(20)));
            }
        }
    }
    // The swipes were made person by person over the whole month, so they must be brought into day
    // order here. Only the day is compared, and the stable sort keeps the order of persons within
    // a day; the times in a day's file are therefore not ascending overall.
    std::stable_sort(swipes.begin(), swipes.end(),
                     [](const DemoSwipe& x, const DemoSwipe& y) { return x.day < y.day; });
    return true;
}

} // namespace

QStringList writeDemoSwipeFiles(Connection& conn, const DemoOptions& opt, const QString& folder, int month,
                                QString* error) {
    std::vector<SwipeHolder> holders;
    std::vector<DemoSwipe> swipes;
    if (!demoSwipes(conn, opt, month, holders, swipes, error))
        return {};
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        fail(error, QStringLiteral("cannot make the folder %1").arg(folder));
        return {};
    }
    // The clock numbers have a generator of their own, so drawing them does not disturb the swipes
    // themselves.
    QRandomGenerator machines(opt.seed);
    const QDate first(opt.year, month, 1);
    // One file a day: a swipe is in the file of its own date (a night's end in the next day's).
    std::vector<QByteArray> out(static_cast<size_t>(first.daysInMonth()));
    // Each file begins with a heading line, also on a day without swipes. It corresponds to the
    // first-line flag that writeDemoInterfaceSettings sets to true.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = QStringLiteral("考勤数据 %1\r\n")
                     .arg(first.addDays(static_cast<qint64>(i)).toString(QStringLiteral("yyyy-MM-dd")))
                     .toUtf8();
    // Card 1000000001 on 5 March 2024 at 08:27 on clock 2 gives 1000000001202403050827002. Shorter
    // cards are padded with blanks on the left and longer ones cut to ten characters, since a
    // reader finds the fields by position alone.
    for (const DemoSwipe& s : swipes)
        out[static_cast<size_t>(first.daysTo(s.day))] +=
            QStringLiteral("%1%2%3%4%5\r\n")
                .arg(holders[static_cast<size_t>(s.holder)].card.left(10).rightJustified(10, QLatin1Char(' ')))
                .arg(s.day.toString(QStringLiteral("yyyyMMdd")))
                .arg(s.minute / 60, 2, 10, QLatin1Char('0'))
                .arg(s.minute % 60, 2, 10, QLatin1Char('0'))
                .arg(1 + machines.bounded(3), 3, 10, QLatin1Char('0'))
                .toUtf8();
    QStringList files;
    for (size_t i = 0; i < out.size(); ++i) {
        const QDate d = first.addDays(static_cast<qint64>(i));
        const QString path =
            QDir(folder).filePath(QStringLiteral("swipes_%1.txt").arg(d.toString(QStringLiteral("yyyyMMdd"))));
        QFile f(path);
        // Existing files of the same name are replaced. A short write counts as failure too; files
        // of earlier days written before it stay in the folder.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(out[i]) != out[i].size()) {
            fail(error, QStringLiteral("cannot write %1").arg(path));
            return {};
        }
        files << path;
    }
    return files;
}

// Stores a month's swipes directly as rows, without the detour through files. It uses the same
// demoSwipes, so the schedule and business records must already be in the tables.
bool addDemoSwipes(Connection& conn, const DemoOptions& opt, int month, QString* error) {
    std::vector<SwipeHolder> holders;
    std::vector<DemoSwipe> swipes;
    if (!demoSwipes(conn, opt, month, holders, swipes, error))
        return false;
    try {
        BatchWriter w(conn, QStringLiteral("hr_tm_OriCardData"),
                      {QStringLiteral("cPsn_Num"), QStringLiteral("vCardNo"), QStringLiteral("dDateTime"),
                       QStringLiteral("bManual"), QStringLiteral("iFlag"), QStringLiteral("bEffect")});
        for (const DemoSwipe& s : swipes) {
            const SwipeHolder& h = holders[static_cast<size_t>(s.holder)];
            // The integer minute selects this file's own wallClock, which already returns bound
            // text.
            w.add({h.person, h.card, wallClock(s.day, s.minute), 0, 0, 1});
        }
        // Kept inside the try so that a DbError raised by the closing write also ends up in error.
        w.finish();
    } catch (const DbError& e) {
        return fail(error, e.message());
    }
    return true;
}

bool writeDemoInterfaceSettings(const QString& folder, const QString& dataFile, QString* error) {
    const QString path = QDir(folder).filePath(QStringLiteral("tbmConfig.ini"));
    // An existing settings file is left untouched and counts as success, so a user's own settings
    // are not overwritten. It may then name another data file than the one passed in.
    if (QFileInfo::exists(path))
        return true;
    // The result is not looked at here; if the folder cannot be made, opening the file below fails
    // and reports the path.
    QDir().mkpath(folder);
    // The settings file's one record: programs, data file, last/first line descriptions, flag, layout, flag value.
    const QByteArray line = QStringLiteral("\"\",\"\",\"%1\",#FALSE#,#TRUE#,#FALSE#,\"%2\",\"\"\r\n")
                                .arg(dataFile, demoSwipeLayout())
                                .toUtf8();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(line) != line.size())
        return fail(error, QStringLiteral("cannot write %1").arg(path));
    return true;
}

} // namespace korva::platform
