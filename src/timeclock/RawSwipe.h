#pragma once
#include "procedures/WallClock.h"
#include <QDateTime>
#include <QString>
#include <QVariant>

// The raw swipe: one row of hr_tm_OriCardData, one swipe of one card at one minute, assigned to
// the person holding the card. Every reader and writer of the table goes through this record.
namespace korva::timeclock {

// Processing state iFlag.
enum SwipeFlag : int {
    SwipeUnprocessed = 0, // normal
    SwipeConsumed = 8,    // consumed by a late-departure conversion into overtime
    SwipeVoided = 9,      // voided; every reader but the swipe list skips it
};

struct RawSwipe {
    qint64 uRecordId = 0;  // assigned by the database
    QString cPsn_Num;      // person holding the card
    QString vCardNo;       // card as read from the clock or file
    korva::procedures::Instant dDateTime = korva::procedures::kNoInstant; // the swipe, wall-clock time
    int bManual = 0;       // 0 from a clock or file, 1 entered or changed by hand (NULL reads as 0)
    int iFlag = SwipeUnprocessed;
    int bEffect = 0;       // 1 on swipes from a file or a clock; a hand swipe (0) may be replaced by an import
    int bDuty = 0;         // make-up swipe generated from the schedule
    int bOverTime = 0;
    QDateTime dSysTime;    // server time of the last operator action
    QString cOptPsn_Num;   // operator of the last action
    QString vRemark;
    QString vReason;       // a code of the one reason list hr_ct320
    QVariant iPeriodId;    // kept as stored (NULL when none)

    bool voided() const { return iFlag == SwipeVoided; }
    bool consumed() const { return iFlag == SwipeConsumed; }
};

// Display texts of the swipe list: "原始数据"/"手工维护" and "作废"/"有效" (8 counts as valid).
QString ManualText(int bManual);
QString FlagText(int iFlag);

} // namespace korva::timeclock
