#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

// Regular-expression helpers on the program's one shared expression object.
//
// The object keeps its settings between calls: matching is global, never multiline, and
// IgnoreCase is sticky: regfind and regsub switch it on and nothing switches it off, so a
// regreplace is case-sensitive only until the first regfind/regsub of the run. Callers
// rely on that, so it is kept. GUI thread only.
//
// Each call has a total time budget of about a second over all start positions; a pattern that
// backtracks past it (such as "(a+)+$" over a long text) fails like an invalid pattern.
namespace uweb {

// An invalid pattern, or one that ran out of its budget; callers decide what to do with it.
class RegexError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The value of the last match of the pattern in the text, empty when there is none.
// Switches IgnoreCase on.
QString regfind(const QString &text, const QString &pattern);

// Group n+1 (n = 0 is the first parenthesised group) of every match, in order; a group
// that took no part in a match gives an empty hit. Switches IgnoreCase on. Throws
// RegexError also when the pattern has no such group.
QStringList regsubList(const QString &pattern, const QString &text, int n);

// regsubList() as one text: no hit empty, one hit as it is, several as "hit","hit",...
// with double quotes inside a hit doubled, so that commaSplit() gives the hits back.
QString regsub(const QString &pattern, const QString &text, int n);

// Every match replaced by the replacement, in which $1..$99 stand for groups, $& for the
// match, $` and $' for the text before and after it and $$ for "$"; any other "$" (or a
// group number the pattern does not have) stays as it is. Does not touch IgnoreCase. Throws
// RegexError when the result would pass maxReplacedSize() of the text.
QString regreplace(const QString &text, const QString &pattern, const QString &replacement);

// A pattern compiled once and kept by its owner, apart from the shared object: for work off
// the GUI thread and for patterns used for a whole run (the seller's rewrite list). Same
// engine, defaults and time budget as the shared object's calls. It does not change once
// made, so one instance may be used from several threads at once.
class OwnedRegex
{
public:
    // Throws RegexError when the pattern does not compile.
    OwnedRegex(const QString &pattern, bool ignoreCase);
    const QString &pattern() const;

private:
    friend QString regreplace(const QString &text, const OwnedRegex &re, const QString &replacement, qsizetype maxSize,
                              const QDeadlineTimer &deadline);
    struct Data;
    std::shared_ptr<const Data> d;
};

// The longest text a replacement may leave of a text of that size: eight times it and 1 MB.
// "$`" and "$'" copy the text around every match, so a short replacement could otherwise turn a
// page into gigabytes.
qsizetype maxReplacedSize(qsizetype textSize);

// regreplace() with an owned expression; the shared object is not touched. The result may be at
// most maxSize characters, maxReplacedSize() of the text when maxSize is negative; a replacement
// that would leave more, or that is still matching when the deadline passes, throws RegexError.
QString regreplace(const QString &text, const OwnedRegex &re, const QString &replacement, qsizetype maxSize = -1,
                   const QDeadlineTimer &deadline = QDeadlineTimer(QDeadlineTimer::Forever));

// Hits in the quoted-list form regsub() returns.
QString hitText(const QStringList &hits);

// State of the shared object, for tests and for a fresh run.
bool regexIgnoreCase();
void resetRegexState();

} // namespace uweb
