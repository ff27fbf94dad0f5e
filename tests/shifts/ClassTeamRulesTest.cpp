/*
 * Runs the class team checks on tables of hand-built input, with no database behind them. Rotation
 * windows carry day offsets, while segments are bare times of day, so a segment that ends before
 * it begins runs past midnight. Each table row is traced by its name, so a failure points to its
 * case. The rotation and segment checks treat a shared minute as a conflict, which is why many
 * rows sit on that edge.
 */
#include "shifts/ClassTeams.h"
#include "shifts/ShiftTestTimes.h"
#include <gtest/gtest.h>

using namespace korva::shifts;

namespace {

// A shift class with its union window: begin and end times of day with their day offsets.
RotationEntry shift(const char* code, const char* begin, int beginDay, const char* end, int endDay) {
    return {QLatin1String(code), SwipeWindow{{t(begin), beginDay}, {t(end), endDay}}};
}

// A rest has the same empty window as noWindow below, yet it may stand in a rotation; only the
// code tells the two apart.
RotationEntry rest() {
    return {kRestShift, SwipeWindow{}};
}

} // namespace

// Neighbours are compared on real dates. With cycle 1 the day shift of date D closes at 19:00 on
// D, and the night shift of D+1 opens at 19:00 on D, so they share a minute and are refused;
// opening at 19:01 passes.
TEST(ClassTeamRules, ContinuousScheduling) {
    const RotationEntry day = shift("01", "07:00:00", 0, "19:00:00", 0);
    // Night shifts whose window opens on the evening before the duty date.
    const RotationEntry nightTouching = shift("02", "19:00:00", -1, "07:00:00", 0);
    const RotationEntry nightMinuteLater = shift("02", "19:01:00", -1, "06:59:00", 0);
    // Follows the day shift without touching it, but closes at 07:00 on D+2, just when the day
    // shift comes round again. Only comparing the last entry with the first finds this.
    const RotationEntry nightIntoNextDay = shift("02", "19:01:00", -1, "07:00:00", 1);
    // Exactly 24 hours, so on two days running it would touch itself at midnight. That happens
    // with cycle 2 or as the only shift, but not in a pair with cycle 1.
    const RotationEntry fullDay = shift("03", "00:00:00", 0, "00:00:00", 1);
    const RotationEntry almostDay = shift("03", "07:00:00", 0, "06:59:00", 1);
    const RotationEntry evening = shift("04", "08:00:00", 0, "18:00:00", 0);
    // Ends on the morning after; the shift after a rest opens the day before its duty date.
    const RotationEntry late = shift("05", "20:00:00", 0, "08:00:00", 1);
    // With late on D, closing at 08:00 on D+1, and a rest between, cycle 1 puts this shift on D+2,
    // where it opens at 08:00 on D+1 and touches. Cycle 2 moves it further away.
    const RotationEntry early = shift("06", "08:00:00", -1, "20:00:00", -1);
    const RotationEntry noWindow = {QStringLiteral("07"), SwipeWindow{}};

    struct Case {
        const char* name;
        std::vector<RotationEntry> rotation;
        int cycle;
        bool allowed;
    } cases[] = {
        {"touching minute refused", {day, nightTouching}, 1, false},
        {"one minute later accepted", {day, nightMinuteLater}, 1, true},
        {"last against first", {day, nightIntoNextDay}, 1, false},
        {"cycle 1 skips the length test", {fullDay, evening}, 1, true},
        {"cycle 2 makes the length test", {fullDay, evening}, 2, false},
        {"one shift of a whole day", {fullDay}, 0, false},
        {"one shift a minute short of a day", {almostDay}, 0, true},
        {"one shift touching itself is no neighbour", {nightTouching}, 0, true},
        {"after rest: one cycle later touches", {late, rest(), early}, 1, false},
        {"after rest: two cycles later passes", {late, rest(), early}, 2, true},
        {"rest with one shift", {day, rest()}, 3, true},
        {"rest first", {rest(), day}, 1, true},
        {"shift without a window", {day, noWindow}, 1, false},
        {"no shift", {}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckContinuousScheduling(c.rotation, c.cycle), c.allowed);
    }
}

TEST(ClassTeamRules, NotOnlyRest) {
    EXPECT_FALSE(CheckNotOnlyRest({"_A"}));
    EXPECT_TRUE(CheckNotOnlyRest({"_A", "01"}));
    EXPECT_TRUE(CheckNotOnlyRest({"01"}));
}

TEST(ClassTeamRules, SegmentConflicts) {
    auto seg = [](const char* code, const char* b, const char* e) { return SegmentSpan{code, t(b), t(e)}; };
    const SegmentSpan lunch = seg("1", "12:00:00", "13:00:00");
    const SegmentSpan night = seg("1", "22:00:00", "06:00:00");
    struct Case {
        const char* name;
        SegmentSpan segment;
        SegmentSpan other;
        bool free;
    } cases[] = {
        {"touching at the end", lunch, seg("2", "13:00:00", "14:00:00"), false},
        {"touching at the begin", lunch, seg("2", "11:00:00", "12:00:00"), false},
        {"a minute apart", lunch, seg("2", "13:01:00", "14:00:00"), true},
        {"overlapping", lunch, seg("2", "12:30:00", "14:00:00"), false},
        {"inside", lunch, seg("2", "12:15:00", "12:45:00"), false},
        {"around", lunch, seg("2", "11:00:00", "14:00:00"), false},
        {"across midnight, before midnight", night, seg("2", "23:00:00", "23:30:00"), false},
        {"across midnight, after midnight", night, seg("2", "01:00:00", "02:00:00"), false},
        {"across midnight, ends inside", night, seg("2", "05:00:00", "07:00:00"), false},
        {"across midnight, the day between", night, seg("2", "07:00:00", "21:00:00"), true},
        {"other across midnight", lunch, seg("2", "23:00:00", "12:30:00"), false},
        {"both across midnight", night, seg("2", "23:00:00", "01:00:00"), false},
        {"itself by code", lunch, seg("1", "12:00:00", "13:00:00"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list holds the segment itself, as a stored list would; it must be skipped by its
        // code, or even the free cases would conflict with themselves.
        EXPECT_EQ(CheckTimeUselessConflict(c.segment, {c.segment, c.other}), c.free);
    }
}

// Blanks count as no input, so a code of one space is reported as missing, not as too short. The
// cycle is asked for only from two shifts on.
TEST(ClassTeamRules, TeamInput) {
    struct Case {
        const char* name;
        QString code, teamName;
        int shifts;
        QString cycle;
        QString message;
        TeamFocus focus;
    } cases[] = {
        {"no code", " ", "甲", 1, "", "班组编码没有输入！", TeamFocus::EdtCode},
        {"one character", "1", "甲", 1, "", "班组编码必须为两位！", TeamFocus::EdtCode},
        {"no name", "01", "  ", 1, "", "班组名称没有输入！", TeamFocus::EdtName},
        {"one shift needs no cycle", "01", "甲", 1, "", "", TeamFocus::None},
        {"no shift passes here", "01", "甲", 0, "", "", TeamFocus::None},
        {"two shifts without cycle", "01", "甲", 2, " ", "轮换周期必须输入！", TeamFocus::EdtPeriod},
        {"cycle 0", "01", "甲", 2, "0", "轮换周期必须大于0！", TeamFocus::EdtPeriod},
        {"cycle 3", "01", "甲", 3, "3", "", TeamFocus::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = CheckTeamInput(c.code, c.teamName, c.shifts, c.cycle);
        EXPECT_EQ(r ? r->message : QString(), c.message);
        EXPECT_EQ(r ? r->focus : TeamFocus::None, c.focus);
    }
}
