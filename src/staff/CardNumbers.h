#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace korva::platform {
class Connection;
}

namespace korva::staff {

// A run of card numbers: fixed head, running number (its typed width counts), fixed tail.
struct CardPattern {
    QString head, middle, tail;
};

constexpr qint64 MaxCardNumber = 999999999;

// The running numbers of a run of count cards as the boxes show them: both padded with zeros
// to the wider of the typed start and the last number. nullopt when the start is no number
// or the last number passes the maximum.
struct MiddleRange {
    QString start, end;
};
std::optional<MiddleRange> WidenMiddle(const QString& middle, int count);

// "" when a run of count cards can be made, else the message.
QString CheckCardRun(const CardPattern& pattern, int count);
// The card of the i-th person (from 0) of a run of count cards.
QString CardNumberAt(const CardPattern& pattern, int count, int i);

// Answers to the overwrite question, by the buttons 是, 全是, 否, 全否, 取消.
enum class Overwrite { Yes = 0, YesAll = 1, No = 2, NoAll = 3, Cancel = 4 };

struct CardRunResult {
    bool completed = false; // every person handled
    bool cancelled = false; // 取消 was answered
    QString message;        // why it stopped; "" otherwise
    int written = 0;
};

// Gives the persons (codes, in order) consecutive cards. ask gets the question text for a
// person who already has another card. Each person's check and write is one transaction; a
// stop keeps the persons written before it.
CardRunResult AssignCardNumbers(korva::platform::Connection& conn, const QStringList& persons,
                                const CardPattern& pattern,
                                const std::function<Overwrite(const QString& question)>& ask);

} // namespace korva::staff
