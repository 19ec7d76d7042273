#include "core/text/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QElapsedTimer>
#include <QMutex>

#include <memory>

namespace uweb {

namespace {

// Every call of regfind, regsub or regreplace gets this much time in all. The engine's match
// limit counts per start position, so a pattern that backtracks heavily at each position of a
// long text would otherwise run for minutes.
constexpr qint64 kBudgetMs = 1000;

struct CodeDeleter
{
    void operator()(pcre2_code *code) const { pcre2_code_free(code); }
};

// One compiled pattern; the same engine (PCRE2, UTF-16) and defaults as QRegularExpression, so
// patterns mean what they always meant. Compiled with an offset limit, so that a search can be
// run over a few start positions at a time and the time budget checked in between.
struct Compiled
{
    QString pattern;
    bool ignoreCase = false;
    std::shared_ptr<pcre2_code> code;
    int groups = 0;
};

struct SharedRegex
{
    QMutex mutex;
    bool ignoreCase = false;
    Compiled compiled;
};

SharedRegex &shared()
{
    static SharedRegex s;
    return s;
}

Compiled compile(const QString &pattern, bool ignoreCase)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    const uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_USE_OFFSET_LIMIT
                             | (ignoreCase ? PCRE2_CASELESS : 0);
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                                     options, &error, &offset, nullptr);
    if (!code) {
        PCRE2_UCHAR message[256];
        const int len = pcre2_get_error_message(error, message, sizeof message / sizeof message[0]);
        throw RegexError(QStringLiteral("invalid regular expression \"%1\" at %2: %3")
                             .arg(pattern)
                             .arg(qulonglong(offset))
                             .arg(QString::fromUtf16(reinterpret_cast<const char16_t *>(message), qMax(len, 0)))
                             .toStdString());
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // the interpreter runs when JIT is not available
    uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    return {pattern, ignoreCase, std::shared_ptr<pcre2_code>(code, CodeDeleter()), int(groups)};
}

// Compiles the pattern with the current settings, setting IgnoreCase first when asked.
// No Multiline, no dot-matches-newline: the engine's defaults.
Compiled prepare(const QString &pattern, bool setIgnoreCase)
{
    SharedRegex &s = shared();
    QMutexLocker lock(&s.mutex);
    if (setIgnoreCase)
        s.ignoreCase = true;
    if (!s.compiled.code || s.compiled.pattern != pattern || s.compiled.ignoreCase != s.ignoreCase)
        s.compiled = compile(pattern, s.ignoreCase);
    return s.compiled;
}

// One match: where the whole match and each group start and end (-1 for a group that took no
// part).
class Match
{
public:
    Match(const QString &text, const PCRE2_SIZE *ovector, int groups) : m_text(text)
    {
        for (int i = 0; i <= groups; ++i) {
            const PCRE2_SIZE b = ovector[2 * i];
            const PCRE2_SIZE e = ovector[2 * i + 1];
            const bool set = b != PCRE2_UNSET && e != PCRE2_UNSET && e >= b;
            m_spans.append({set ? qsizetype(b) : -1, set ? qsizetype(e) : -1});
        }
    }
    qsizetype capturedStart(int n = 0) const { return n < m_spans.size() ? m_spans[n].first : -1; }
    qsizetype capturedEnd(int n = 0) const { return n < m_spans.size() ? m_spans[n].second : -1; }
    QString captured(int n = 0) const
    {
        const qsizetype b = capturedStart(n);
        return b < 0 ? QString() : m_text.mid(b, capturedEnd(n) - b);
    }

private:
    const QString &m_text;
    QList<std::pair<qsizetype, qsizetype>> m_spans;
};

[[noreturn]] void overBudget(const QString &pattern, const char *why)
{
    throw RegexError(QStringLiteral("regular expression \"%1\" %2").arg(pattern, QLatin1String(why)).toStdString());
}

// Walks the matches of the pattern in the text from left to right, as a global match does: after
// an empty match the next one may not be empty at the same place. The search runs over a number
// of start positions per engine call, fewer while calls are slow, and stops with RegexError once
// the call's time budget is spent, the caller's deadline has passed or the engine gives up.
template<typename OnMatch>
void forEachMatch(const Compiled &re, const QString &text, OnMatch onMatch,
                  const QDeadlineTimer &deadline = QDeadlineTimer(QDeadlineTimer::Forever))
{
    struct MatchData
    {
        pcre2_match_data *data;
        pcre2_match_context *context;
        ~MatchData()
        {
            pcre2_match_data_free(data);
            pcre2_match_context_free(context);
        }
    } md{pcre2_match_data_create_from_pattern(re.code.get(), nullptr), pcre2_match_context_create(nullptr)};
    if (!md.data || !md.context)
        throw std::bad_alloc();

    const auto *subject = reinterpret_cast<PCRE2_SPTR>(text.utf16());
    const auto length = PCRE2_SIZE(text.size());
    QElapsedTimer clock;
    clock.start();
    PCRE2_SIZE start = 0;
    PCRE2_SIZE span = 1024; // start positions per engine call
    bool afterEmpty = false;
    while (start <= length) {
        const uint32_t options = afterEmpty ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
        pcre2_set_offset_limit(md.context, start + span);
        const qint64 before = clock.elapsed();
        const int rc = pcre2_match(re.code.get(), subject, length, start, options, md.data, md.context);
        const qint64 took = clock.elapsed() - before;
        if (clock.elapsed() > kBudgetMs || deadline.hasExpired())
            overBudget(re.pattern, "ran out of time");
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (afterEmpty) {
                // Nothing non-empty here: move on by one character.
                afterEmpty = false;
                start += (start + 1 < length && QChar::isHighSurrogate(text.at(qsizetype(start)).unicode())
                          && QChar::isLowSurrogate(text.at(qsizetype(start + 1)).unicode()))
                             ? 2
                             : 1;
                continue;
            }
            if (start + span >= length)
                return;
            start += span + 1;
            if (took > 20)
                span = qMax<PCRE2_SIZE>(1, span / 4);
            else if (took < 2 && span < (PCRE2_SIZE(1) << 20))
                span *= 2;
            continue;
        }
        if (rc < 0) {
            if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT
                || rc == PCRE2_ERROR_JIT_STACKLIMIT)
                overBudget(re.pattern, "needs too much backtracking");
            overBudget(re.pattern, "could not be matched");
        }
        const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(md.data);
        onMatch(Match(text, ovector, re.groups));
        afterEmpty = ovector[1] == ovector[0];
        start = ovector[1];
    }
}

[[noreturn]] void tooLong(const QString &pattern, qsizetype limit)
{
    throw RegexError(
        QStringLiteral("regular expression \"%1\" grows the text beyond %2 characters").arg(pattern).arg(limit).toStdString());
}

// Appends a piece of the result, never past the limit.
void appendPiece(QString &out, QStringView piece, qsizetype limit, const QString &pattern)
{
    if (piece.size() > limit - out.size())
        tooLong(pattern, limit);
    out += piece;
}

void appendExpansion(QString &out, const QString &replacement, const Match &m, const QString &text, int groups,
                     const QString &pattern, qsizetype limit)
{
    const qsizetype n = replacement.size();
    const auto add = [&](QStringView piece) { appendPiece(out, piece, limit, pattern); };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = replacement.at(i);
        if (c != QLatin1Char('$') || i + 1 == n) {
            add(QStringView(&c, 1));
            continue;
        }
        const QChar next = replacement.at(i + 1);
        if (next == QLatin1Char('$')) {
            add(u"$");
            ++i;
        } else if (next == QLatin1Char('&')) {
            add(m.captured(0));
            ++i;
        } else if (next == QLatin1Char('`')) {
            add(QStringView(text).left(m.capturedStart(0)));
            ++i;
        } else if (next == QLatin1Char('\'')) {
            add(QStringView(text).mid(m.capturedEnd(0)));
            ++i;
        } else if (next.isDigit() && next.unicode() < 0x80) {
            // Two digits when that group exists, else one digit when that group exists.
            const int d1 = next.unicode() - '0';
            if (i + 2 < n && replacement.at(i + 2).unicode() >= '0' && replacement.at(i + 2).unicode() <= '9') {
                const int nn = d1 * 10 + (replacement.at(i + 2).unicode() - '0');
                if (nn >= 1 && nn <= groups) {
                    add(m.captured(nn));
                    i += 2;
                    continue;
                }
            }
            if (d1 >= 1 && d1 <= groups) {
                add(m.captured(d1));
                ++i;
            } else {
                add(QStringView(&c, 1));
            }
        } else {
            add(QStringView(&c, 1));
        }
    }
}

// Every match replaced by the replacement with its $ references expanded.
// At most `limit` characters (RegexError beyond).
QString replaceAll(const Compiled &re, const QString &text, const QString &replacement, qsizetype limit,
                   const QDeadlineTimer &deadline = QDeadlineTimer(QDeadlineTimer::Forever))
{
    QString out;
    qsizetype done = 0;
    bool matched = false;
    forEachMatch(re, text, [&](const Match &m) {
        matched = true;
        appendPiece(out, QStringView(text).mid(done, m.capturedStart(0) - done), limit, re.pattern);
        appendExpansion(out, replacement, m, text, re.groups, re.pattern, limit);
        done = m.capturedEnd(0);
    }, deadline);
    if (!matched) {
        if (text.size() > limit)
            tooLong(re.pattern, limit);
        return text;
    }
    appendPiece(out, QStringView(text).mid(done), limit, re.pattern);
    return out;
}

} // namespace

QString regfind(const QString &text, const QString &pattern)
{
    const Compiled re = prepare(pattern, true);
    QString last;
    forEachMatch(re, text, [&](const Match &m) { last = m.captured(0); });
    return last;
}

QStringList regsubList(const QString &pattern, const QString &text, int n)
{
    const Compiled re = prepare(pattern, true);
    if (n < 0 || n >= re.groups)
        throw RegexError(QStringLiteral("regular expression \"%1\" has no group %2").arg(pattern).arg(n + 1).toStdString());
    QStringList hits;
    forEachMatch(re, text, [&](const Match &m) { hits << m.captured(n + 1); });
    return hits;
}

QString regsub(const QString &pattern, const QString &text, int n)
{
    return hitText(regsubList(pattern, text, n));
}

qsizetype maxReplacedSize(qsizetype textSize)
{
    return 8 * textSize + (qsizetype(1) << 20);
}

QString regreplace(const QString &text, const QString &pattern, const QString &replacement)
{
    return replaceAll(prepare(pattern, false), text, replacement, maxReplacedSize(text.size()));
}

struct OwnedRegex::Data
{
    Compiled compiled;
};

OwnedRegex::OwnedRegex(const QString &pattern, bool ignoreCase)
    : d(std::make_shared<const Data>(Data{compile(pattern, ignoreCase)}))
{
}

const QString &OwnedRegex::pattern() const
{
    return d->compiled.pattern;
}

QString regreplace(const QString &text, const OwnedRegex &re, const QString &replacement, qsizetype maxSize,
                   const QDeadlineTimer &deadline)
{
    return replaceAll(re.d->compiled, text, replacement, maxSize < 0 ? maxReplacedSize(text.size()) : maxSize,
                      deadline);
}

QString hitText(const QStringList &hits)
{
    if (hits.isEmpty())
        return QString();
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
    s.compiled = Compiled();
}

} // namespace uweb
