#pragma once
#include <functional>

namespace korva::monthly {

class tbmMonthDataCollect;

// The commands of the month results window that other parts of the subsystem bring: the
// aggregation, editing and saving of month rows and the batch replace. A slot left empty keeps
// its button off. The window runs the rights, the edit-state checks and the toolbar around
// them; a slot does the work alone.
struct MonthWindowHooks {
    enum class AddOutcome {
        Refused,  // nothing entered (the routine said why)
        Entered,  // blank rows were added: the window is in add state
        NoNewRow, // every selected person has a row of the period already
    };
    // Collect's items, run with TM030104 held and only while browsing.
    std::function<void(tbmMonthDataCollect&)> collectPeriod;
    std::function<void(tbmMonthDataCollect&)> customSpan;
    // Add and Modify, run with their right taken; modify answers true when it entered its state.
    std::function<AddOutcome(tbmMonthDataCollect&)> addRows;
    std::function<bool(tbmMonthDataCollect&)> modifyRows;
    // Save answers true when the rows were written, Cancel when the edit was given up.
    std::function<bool(tbmMonthDataCollect&)> saveRows;
    std::function<bool(tbmMonthDataCollect&)> cancelEdit;
    // Replace, run with TM030105 held.
    std::function<void(tbmMonthDataCollect&)> batchReplace;
    // The classic start-up found the year carried forward: Check and UnCheck stay off.
    std::function<bool()> yearCarriedForward;

    static MonthWindowHooks& instance();
};

} // namespace korva::monthly
