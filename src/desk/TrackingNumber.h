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

// The number that follows on in last's series (the numbers whose prefix SuggestPrefix is
// last's): one past the highest of them among ours (the numbers of orders of the same template,
// last among them), and past every one of them in held (numbers other orders hold), so no order
// is ever given a number another already has. Padded with "0" to the width of the highest; a
// carry never reaches the prefix, so all nines grow by one digit. An empty text when last is
// empty or has 5 characters or fewer (such a number counts nothing up); nothing when last does
// not split or no number within MaxDigits is free.
std::optional<QString> nextFree(const QString &last, const QStringList &ours = {}, const QStringList &held = {});

// count numbers from start (prefix NumberPrefix): start itself, start + 1, ... each padded to
// the width of start's digits. No number at all when any of them cannot be made.
std::optional<QStringList> sequence(const QString &start, int count);

} // namespace TrackingNumber
