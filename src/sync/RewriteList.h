#pragma once

#include "core/text/Regex.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// The seller's rewrite list: text replacements that the order download, the unpaid-order
// fetch, the logistics download and the delivery-partner lookup apply to what the gateway
// sends before it is stored. It lives in `pagesize.sessionkey` as comma text whose items
// each read "pattern|replacement"; the seed database ships it empty.
//
// Build it once per run from the setting and hand it to the ReplyPage readers:
//   const RewriteList rewrite(uweb::getfield("sessionkey", "pagesize"));
//   for (const QString &bad : rewrite.invalidPatterns()) ... tell the operator once ...
//   const ReplyPage::ParsedPage page = ReplyPage::read(ReplyPage::Kind::Trades, body, rewrite);
//
// Items are split with uweb::commaSplit (so an item holding a blank must be quoted) and
// each item with uweb::getpart: piece 1 is the pattern, piece 2 the replacement. An item
// without "|" changes nothing. Patterns are compiled here, once, case-insensitive (the
// shared expression object is case-insensitive by the time a download runs), and never
// touch that shared object; the replacement takes $1..$99, $&, $`, $' and $$ as
// uweb::regreplace does. A pattern that does not compile, or an empty one (it would match
// between every two characters), is skipped and listed in invalidPatterns(). A pattern that
// runs out of the regular-expression time budget on some text, or would grow what the list
// gives past its bound, leaves that text as it was and is switched off for the rest of the
// run (failedPatterns()).
//
// The bounds hold for the list as a whole, so that many items cannot multiply what one may do:
// the text after every item may be at most uweb::maxReplacedSize() of the text the list was
// given (eight times it and 1 MB), and the whole list may take budgetMs over one text. The
// item running when the time is up is switched off like one out of its own budget, and the
// items after it leave that text as it is.
//
// Nothing but those switches changes after construction, and they are atomic: one instance
// may be used from several threads at once. Copies share the switches.
class RewriteList
{
public:
    RewriteList() = default; // empty: apply() returns its input
    explicit RewriteList(const QString &setting);

    bool isEmpty() const { return m_items.isEmpty(); }
    int size() const { return int(m_items.size()); }

    // Every item in list order, each replacing every match in the text, within the bounds
    // above. `failed` (when given) is set when an item ran out of time or room on this text,
    // was switched off before, or did not run for want of time.
    QString apply(const QString &text, bool *failed = nullptr) const;
    // The same over one piece of a page, within the page's bounds: the result is at most
    // maxSize characters, and no item starts once the deadline has passed.
    QString apply(const QString &text, bool *failed, qsizetype maxSize, const QDeadlineTimer &deadline) const;
    // The time the list may take over one page (one text, or all the pieces of one page).
    static constexpr int budgetMs = 2000;

    // The skipped patterns, each as "pattern: reason", in list order.
    const QStringList &invalidPatterns() const { return m_invalid; }
    // The patterns switched off so far, in list order.
    QStringList failedPatterns() const;

private:
    struct Item
    {
        uweb::OwnedRegex re;
        QString replacement;
        std::shared_ptr<std::atomic_bool> off;
    };
    QList<Item> m_items;
    QStringList m_invalid;
};
