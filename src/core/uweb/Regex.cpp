/*
 * Regex helpers that all share one mutex-guarded state: a case-insensitive flag, and a one-entry
 * cache of the last compiled pattern with its options. regfind and regsubList switch the flag on,
 * and only resetRegexState clears it. regfind keeps the last whole match, regsubList collects one
 * capture group from every match, and regsub joins that list with hitText. regreplace rewrites
 * each match with $-expansion; because the flag is sticky, it also ignores case once any search
 * has run. An invalid pattern throws RegexError.
 */
#include "core/uweb/Regex.h"

#include <QMutex>
#include <QRegularExpression>

namespace uweb {

namespace {

// The shared object: its sticky IgnoreCase and the last compiled pattern, so that
// callers looping over many texts with one pattern do not recompile it every time.
struct SharedRegex
{
    QMutex mutex;
    bool ignoreCase = false;
    QRegularExpression compiled;
    bool hasCompiled = false;
};

SharedRegex &shared()
{
    static SharedRegex s;
    return s;
}

// Compiles the pattern with the current settings, setting IgnoreCase first when asked.
// No Multiline, no dot-matches-newline: the engine's defaults. A match that runs into
// the engine's match limit ends the search as if nothing more matched.
QRegularExpression prepare(const QString &pattern, bool setIgnoreCase)
{
    SharedRegex &s = shared();
    QMutexLocker lock(&s.mutex);
    if (setIgnoreCase)
        s.ignoreCase = true;
    const auto options = s.ignoreCase ? QRegularExpression::CaseInsensitiveOption
                                      : QRegularExpression::NoPatternOption;
    // The cache is reused only when both the pattern and the options are the same, so turning the
    // flag on recompiles an otherwise identical pattern.
    if (!s.hasCompiled || s.compiled.pattern() != pattern || s.compiled.patternOptions() != options) {
        QRegularExpression re(pattern, options);
        // A bad pattern leaves the cache as it was. The error gives the pattern, the offset and
        // the engine's message.
        if (!re.isValid()) {
            throw RegexError(QStringLiteral("invalid regular expression \"%1\" at %2: %3")
                                 .arg(pattern)
                                 .arg(re.patternErrorOffset())
                                 .arg(re.errorString())
                                 .toStdString());
        }
        s.compiled = re;
        s.hasCompiled = true;
    }
    return s.compiled;
}

// Expands $$, $&, $` (the text before the match), $' (the text after it) and $N group references.
// A trailing $, or a $ before anything else, is copied as is, and the next character is handled on
// the next pass.
void appendExpansion(QString &out, const QString &replacement, const QRegularExpressionMatch &m,
                     const QString &text, int groups)
{
    const qsizetype n = replacement.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = replacement.at(i);
        if (c != QLatin1Char('$') || i + 1 == n) {
            out += c;
            continue;
        }
        const QChar next = replacement.at(i + 1);
        if (next == QLatin1Char('$')) {
            out += QLatin1Char('$');
            ++i;
        } else if (next == QLatin1Char('&')) {
            out += m.captured(0);
            ++i;
        } else if (next == QLatin1Char('`')) {
            out += QStringView(text).left(m.capturedStart(0));
            ++i;
        } else if (next == QLatin1Char('\'')) {
            out += QStringView(text).mid(m.capturedEnd(0));
            ++i;
        } else if (next.isDigit() && next.unicode() < 0x80) {
            // Two digits when that group exists, else one digit when that group exists.
            const int d1 = next.unicode() - '0';
            // With groups = 3, "$12" cannot be group 12, so it falls back to group 1 followed by a
            // literal 2; with 12 groups it is group 12. "$0" copies the $ and then the 0.
            if (i + 2 < n && replacement.at(i + 2).unicode() >= '0' && replacement.at(i + 2).unicode() <= '9') {
                const int nn = d1 * 10 + (replacement.at(i + 2).unicode() - '0');
                if (nn >= 1 && nn <= groups) {
                    out += m.captured(nn);
                    i += 2;
                    continue;
                }
            }
            if (d1 >= 1 && d1 <= groups) {
                out += m.captured(d1);
                ++i;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
}

} // namespace

QString regfind(const QString &text, const QString &pattern)
{
    const QRegularExpression re = prepare(pattern, true);
    QString last;
    auto it = re.globalMatch(text);
    // Each match overwrites the one before, so only the last is kept; with no match the result is
    // an empty string.
    while (it.hasNext())
        last = it.next().captured(0);
    return last;
}

QStringList regsubList(const QString &pattern, const QString &text, int n)
{
    const QRegularExpression re = prepare(pattern, true);
    // n counts from zero. For "(a)(b)" captureCount is 2, so n 0 and 1 read groups 1 and 2, and n
    // = 2 throws naming group 3.
    if (n < 0 || n >= re.captureCount())
        throw RegexError(QStringLiteral("regular expression \"%1\" has no group %2").arg(pattern).arg(n + 1).toStdString());
    QStringList hits;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        hits << it.next().captured(n + 1);
    return hits;
}

QString regsub(const QString &pattern, const QString &text, int n)
{
    return hitText(regsubList(pattern, text, n));
}

QString regreplace(const QString &text, const QString &pattern, const QString &replacement)
{
    const QRegularExpression re = prepare(pattern, false);
    const int groups = re.captureCount();
    QString out;
    qsizetype done = 0;
    bool matched = false;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        matched = true;
        const QRegularExpressionMatch m = it.next();
        // Copies the unmatched stretch from the previous match's end up to this match's start.
        out += QStringView(text).mid(done, m.capturedStart(0) - done);
        appendExpansion(out, replacement, m, text, groups);
        done = m.capturedEnd(0);
    }
    if (!matched)
        return text;
    out += QStringView(text).mid(done);
    return out;
}

QString hitText(const QStringList &hits)
{
    if (hits.isEmpty())
        return QString();
    // A single hit is returned bare. Two or more are each quoted, with inner quotes doubled, and
    // joined by commas: a and b"c give "a","b""c".
    if (hits.size() == 1)
        return hits.first();
    QString out;
    for (const QString &hit : hits) {
        if (!out.isEmpty())
            out += QLatin1Char(',');
        QString doubled = hit;
        doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        out += QLatin1Char('"') + doubled + QLatin1Char('"');
    }
    return out;
}

bool regexIgnoreCase()
{
    SharedRegex &s = shared();
    QMutexLocker lock(&s.mutex);
    return s.ignoreCase;
}

void resetRegexState()
{
    SharedRegex &s = shared();
    QMutexLocker lock(&s.mutex);
    s.ignoreCase = false;
    s.compiled = QRegularExpression();
    s.hasCompiled = false;
}

} // namespace uweb
