#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Tracking numbers that follow on from another: a prefix of letters or digits, then a run of
// digits that counts up. Shared by the batch-edit dialog and the order detail dialog.
//
// The digits are counted in 64-bit arithmetic, so real waybill numbers of 9 to 13 digits after
// their prefix count up as they should. A text that does not split, or whose digits (or the
// largest number asked for) would need more than MaxDigits digits, gives no number: never a
// wrapped or negative one.
namespace TrackingNumber {

// The greatest prefix length of a suggestion and of a numbered run.
constexpr int SuggestPrefix = 3;
constexpr int NumberPrefix = 4;
constexpr int MaxDigits = 18;

struct Parts
{
    QString prefix; // one to maxPrefix letters or digits, as few as needed for a digit to follow
    QString digits; // the whole run of digits after the prefix; what follows it is dropped
};

// Splits text by "(^[a-z0-9]{1,maxPrefix})([0-9]+)" without regard to case.
std::optional<Parts> split(const QString &text, int maxPrefix);

// The number after last (prefix SuggestPrefix): the digits plus one, padded with "0" to their
// width; a carry never reaches the prefix, so all nines grow by one digit.
std::optional<QString> next(const QString &last);

// The suggestion made from the last number used: last itself when it has 5 characters or
// fewer (empty too) or gives no next number, else next(last).
QString suggestion(const QString &last);

// count numbers from start (prefix NumberPrefix): start itself, start + 1, ... each padded to
// the width of start's digits. No number at all when any of them cannot be made.
std::optional<QStringList> sequence(const QString &start, int count);

} // namespace TrackingNumber
