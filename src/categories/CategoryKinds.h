#pragma once
#include "platform/data/ItemDictService.h"
#include <QString>
#include <array>
#include <vector>

namespace korva::categories {

// The five kinds of attendance category, by the number of their tree key ("r1".."r5").
enum Kind { KindDuty = 1, KindLeave = 2, KindVacation = 3, KindOverTime = 4, KindErrand = 5 };

struct KindInfo {
    int kind;
    QString key;     // "r1"
    QString table;   // "hr_tm_LeaveType"
    QString caption; // tree root: "请假类别"
    QString word;    // in messages: "请假"
    bool includeRest;
    bool formula;
};

const KindInfo& kindInfo(int kind); // kind 1..5
// The kind of a tree key ("r2", "r201"; any case), 0 when it names none.
int kindOfKey(const QString& key);

// The eight caption boxes, in the order the checks visit them.
enum CaptionBox {
    BoxShouldTime = 0, // edtShouldTime
    BoxFactTime,       // EdtFactTime
    BoxLateTime,       // edtLateTime
    BoxQuitTime,       // edtQuitTime
    BoxOutTime,        // edtOutTime
    BoxLateCount,      // edtLateCount
    BoxQuitCount,      // edtQuitCount
    BoxOutCount,       // edtOutCount
    BoxCount
};
using Captions = std::array<QString, BoxCount>;

// One summary column of a category: month table always, day table for the time column of
// leave, vacation, overtime and business-trip types.
struct SummaryItem {
    CaptionBox box;
    QString stem;    // the column is stem + code
    bool count;      // count group, else time group
    int monthLength; // decimal items; 0 for integer (count) items
    int monthDecimals;
    bool dayColumn;
};

// The items of a kind in the order the columns are added: duty types OptSumOutTime,
// OptSumLateTime, OptSumQuitTime, OptSumShould, OptSumFact, then OptSumOutCount,
// OptSumLateCount, OptSumQuitCount; the other kinds their time item, then their count item.
std::vector<SummaryItem> summaryItems(int kind);
// The items whose caption box is in use for the kind, in box order.
std::vector<SummaryItem> itemsByBox(int kind);
// The item of a box of a kind; nullptr when the kind does not use the box.
const SummaryItem* itemOfBox(int kind, CaptionBox box);

// Descriptors of one group's columns (month first, then the day column of the time group).
korva::platform::ItemFields groupColumns(int kind, bool countGroup, const QString& code, const Captions& captions);

// Default captions of a group as the editor fills them (empty for boxes the kind does not use).
Captions defaultCaptions(int kind, bool countGroup, const QString& name);

// Labels of the caption boxes, as the messages name them.
QString boxLabel(int kind, CaptionBox box);

} // namespace korva::categories
