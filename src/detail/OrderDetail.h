#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class DataHub;
class Settings;

// One order with the orders merged into it (mgcell = its tid), as the order detail dialog shows
// and edits it. No widgets: the dialog forwards what the operator does and shows what this holds.
//
// Opening on a row id reads the order and its group, sets the data hub's views of the group (the
// line filter of tradelist, the print queries addr and product, the seller and the coverage rows)
// and builds the note text. Every write goes to the order's row by its id with columns from a
// fixed list; edits made in the fields wait in pendingEdits() until the next write (a suggestion,
// a checked number, an address choice, prdata or closing), which stores them with it.
class OrderDetail
{
public:
    // settings gives the Ao and Refuse options (nullptr: both off).
    OrderDetail(DataHub &hub, const Settings *settings);

    // The columns the dialog may write, in the order they are stored.
    static const QStringList &editableColumns();

    // --- opening
    // Opens the order stored in this row of trades. False, with nothing changed, when there is
    // no such row or the database cannot read it.
    bool open(qint64 rowId);
    bool isOpen() const { return m_rowId >= 0; }
    void clear();

    qint64 rowId() const { return m_rowId; }
    QString tid() const { return m_tid; }
    // The order's stored row as read at opening and updated by every write, pending edits
    // not included.
    QVariantMap order() const { return m_order; }
    QVariant value(const QString &column) const;
    // The group: the order and every order merged into it, by row id.
    QList<qint64> groupIds() const { return m_groupIds; }
    QStringList groupTids() const { return m_groupTids; }
    // The where-text over tradelist that shows the group's lines (never empty).
    QString lineFilter() const { return m_lineFilter; }
    // Totals, messages and memos of the group: the item grid's and the item page's tool tip.
    QString noteText() const { return m_noteText; }
    // " " + buyer_nick + " 的交易清单 ": the caption of the item grid's group box.
    QString listCaption() const;

    // --- edits in the fields
    // Holds a new value of an editable column until the next write; others are ignored.
    void edit(const QString &column, const QVariant &value);
    QVariantMap pendingEdits() const { return m_pending; }
    // Stores the pending edits, and extra values with them, in one statement. False (the
    // edits still pending, the operator told why) when the database refuses.
    bool post(const QVariantMap &extra = {});

    // --- express template and tracking number
    // The template chosen in mkd (empty when none is chosen).
    QString templateName() const { return m_template; }
    // A template in mkd, chosen by the operator or, on opening, the order's own: while Ao is on,
    // suggests the next free tracking number of its series (BatchEdit::nextFreeNumber, this
    // order's own rows aside). The operator's choice
    // stores the template and the suggestion; opening fills only an empty number. An empty
    // suggestion never replaces a number. Returns the stored suggestion; nothing when no number
    // was stored.
    std::optional<QString> mkdClick(const QString &name, bool chosen = true);
    // The tracking number typed into DBEdit9 and confirmed with Enter: the stored number, or
    // nothing when it does not fit the template's pattern (the operator has been told).
    std::optional<QString> checkTrackingNumber(const QString &text);

    // --- address cascade
    QStringList provinces() const;
    QStringList cities(const QString &province) const;
    QStringList districts(const QString &city) const;
    // The cascade put these texts in the address fields: stores them, with the area code when
    // the district differs from the stored one. Returns the stored area code, or nothing when
    // the district did not change or the write failed.
    std::optional<QString> chooseAddress(const QString &province, const QString &city, const QString &district);
    // The area code of a district in a city; "888888" when unknown or on a database error.
    static QString areaCode(const QString &district, const QString &city);

    // --- printing and closing
    // Stores the pending edits and readies addr for a print: only this order when onlyThis,
    // else the whole group. False when no order is open, the edits could not be stored (the
    // operator has been told) or addr could not be read.
    bool prdata(bool onlyThis);
    // Closing: stores the pending edits; a printed order still waiting for shipment asks
    // whether to go back to ship it. False when the dialog should stay open. Otherwise the
    // queues are refreshed when the order's print or trade state changed while it was open.
    bool closeCheck();

    // The settings options this reads (tests and the dialog use them).
    bool autoSuggest() const;
    bool onlyPaidLines() const;

private:
    void setViews();
    void buildNotes();

    DataHub &m_hub;
    const Settings *m_settings;
    qint64 m_rowId = -1;
    QString m_tid;
    QVariantMap m_order;
    QList<qint64> m_groupIds;
    QStringList m_groupTids;
    QString m_linePattern; // the line filter with "?" for its values
    QVariantList m_lineBinds;
    QString m_lineFilter;
    QString m_noteText;
    QVariantMap m_pending;
    QString m_template;
    QVariant m_openedPrinted; // alprintstatus and status when the order was opened
    QVariant m_openedStatus;
};
