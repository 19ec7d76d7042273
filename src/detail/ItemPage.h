#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// One order line as the item page shows it; numbers already as text.
struct ItemLine
{
    QString tid, payTime, picPath, numIid, title, outerIid, outerSkuId, skuProperties;
    QString price, num, payment, status;
    bool refuse = false;
};

// The item page of the order detail: an HTML page listing the lines of an order and its merged
// orders under one header per order, with picture, item link, merchant code, variant, price,
// number, payment, status and a refund mark. Kept as list.htm in the data folder.
//
// Every value is HTML-escaped, in texts and in attributes alike, so a title or a note with markup
// in it shows as text and cannot change the page; characters the GBK file cannot hold are
// written as character references. The page is joined from its pieces, never by replacing
// placeholders in a finished text, so a value can never be taken for a later placeholder.
class ItemPage
{
public:
    // The lines under the detail's line filter (a where-text built with sqlFilter), in the
    // table's order. Throws SqlError.
    static QList<ItemLine> linesFor(const QString &lineFilter, const QSqlDatabase &db = QSqlDatabase::database());

    // The page for the lines, with the note text as the title of the head's "备注" link. The
    // background picture is taken from the maker's server, item links go to the item host.
    static QString build(const QList<ItemLine> &lines, const QString &note);
    static QString build(const QList<ItemLine> &lines, const QString &note, const QString &makerServer,
                         const QString &itemHost);

    // The picture address of a line (its pic_path + "_sum.jpg") and the distinct addresses of the
    // lines that may be fetched (https, or http on loopback), in line order.
    static QString pictureAddress(const ItemLine &line);
    static QStringList pictureAddresses(const QList<ItemLine> &lines);

    // The file's bytes: GBK, every line break CR LF, ending in a line break.
    static QByteArray fileBytes(const QString &page);
    // Writes the page as list.htm in the data folder (through a side file renamed into place, so
    // a failed write leaves the previous page). False when it could not be written.
    static bool save(const QString &page);
    static bool save(const QString &page, const QString &file);
    static QString file(); // list.htm in the data folder

    // Text made safe for HTML text and attribute values.
    static QString escape(const QString &text);
};
