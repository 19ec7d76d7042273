/*
 * Parses the comma-text setting into compiled rewrite items, then runs them in list order over a
 * text under one shared size bound and deadline. The constructor alone fills m_items and
 * m_invalid. After that, apply() changes nothing but each item's off switch, which a RegexError
 * sets and failedPatterns() reads back.
 */
#include "sync/RewriteList.h"

#include "core/text/CommaText.h"
#include "core/text/Reply.h"

RewriteList::RewriteList(const QString &setting)
{
    for (const QString &item : uweb::commaSplit(setting)) {
        // An item without '|' is dropped quietly and is not listed among the invalid patterns.
        if (!item.contains(QLatin1Char('|')))
            continue;
        const QString pattern = uweb::getpart(item, 1);
        if (pattern.isEmpty()) {
            m_invalid << QStringLiteral("%1: empty pattern").arg(item);
            continue;
        }
        try {
            m_items.append({uweb::OwnedRegex(pattern, true), uweb::getpart(item, 2),
                            std::make_shared<std::atomic_bool>(false)});
        } catch (const uweb::RegexError &e) {
            m_invalid << pattern + QStringLiteral(": ") + QString::fromStdString(e.what());
        }
    }
}

QString RewriteList::apply(const QString &text, bool *failed) const
{
    // The one-text form builds its own bounds: the size limit is taken from this text's length,
    // and a fresh budgetMs deadline starts at the call.
    return apply(text, failed, uweb::maxReplacedSize(text.size()), QDeadlineTimer(budgetMs));
}

QString RewriteList::apply(const QString &text, bool *failed, qsizetype maxSize, const QDeadlineTimer &deadline) const
{
    bool missed = false;
    QString out = text;
    for (const Item &item : m_items) {
        // A switched-off item, or any item reached after the deadline, still marks the text as
        // missed, so the caller learns that not every item ran.
        if (item.off->load() || deadline.hasExpired()) {
            missed = true;
            continue;
        }
        try {
            // Each item works on the previous item's output, so maxSize and the deadline bound the
            // whole chain rather than one item.
            out = uweb::regreplace(out, item.re, item.replacement, maxSize, deadline);
        } catch (const uweb::RegexError &) {
            item.off->store(true);
            missed = true;
        }
    }
    if (missed && failed)
        *failed = true;
    return out;
}

QStringList RewriteList::failedPatterns() const
{
    QStringList out;
    for (const Item &item : m_items)
        if (item.off->load())
            out << item.re.pattern();
    return out;
}
