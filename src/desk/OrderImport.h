#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

class Prompts;

// Orders from a worksheet: each rule pairs a worksheet column with an order field, and every
// worksheet row becomes one order row in trades (no order lines, no area, no template unless a
// rule fills it), waiting in the paid queue as not printed.
//
// Values reach the database bound, never as SQL text; column names in the statement come from
// the fixed target list. The whole import is one transaction: a database failure keeps nothing
// of it. Rows whose numeric cells do not read as numbers are refused and named by their sheet
// row; blank rows (every mapped cell empty) are passed over. Orders already stored are not
// looked at: importing the same worksheet twice stores its orders twice.
class OrderImport
{
public:
    // An order field a rule can fill: its title in the import window, the trades column it
    // fills, and the field of the paid-queue grid that shows it.
    struct Target
    {
        QString title;
        QString column;
        QString gridField;
        bool numeric = false; // num, total_fee, payment, post_fee
    };
    // The 20 targets, in the paid-queue grid's designed column order.
    static const QList<Target> &targets();
    static const Target *targetByColumn(const QString &column);
    // The targets ordered as the given grid fields (the paid-queue grid's columns in their
    // shown order); a target whose field is missing keeps its designed place after the others.
    static QList<Target> targetsInOrder(const QStringList &gridFields);

    struct Rule
    {
        QString source; // worksheet column name
        QString target; // trades column, one of targets()
        // What the rule list shows: source + "--->>>---" + the target's title.
        QString text() const;
        bool operator==(const Rule &other) const = default;
    };

    struct Sheet
    {
        QStringList columns;
        QList<QStringList> rows;
        int headerRow = 1; // sheet row number of the column names; rows follow it
    };

    struct Result
    {
        enum Outcome {
            Done,          // imported (some rows may be refused or blank)
            NoRule,        // nothing to do
            MissingColumn, // a rule's source column is not in the sheet; nothing written
            Failed,        // the database refused; everything rolled back
        };
        Outcome outcome = Done;
        int imported = 0;
        int blank = 0;
        QList<int> refused; // sheet row numbers, in order
        QString detail;     // the missing column, or the database's reason
    };

    // Called after each worksheet row with the number of rows done and the number of rows.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // Imports the sheet's rows under the rules. now becomes each order's download time; status
    // is "买家已付款" and seller_nick the given seller unless a rule fills them.
    static Result run(const Sheet &sheet, const QList<Rule> &rules, const QDateTime &now,
                      const QString &seller, const Progress &progress = {},
                      const QSqlDatabase &db = QSqlDatabase::database());

    // Shows the outcome: the stop messages, one box for the refused rows, the failure or the
    // completion with the number of orders stored.
    static void report(const Result &result, Prompts &prompts);

    // A numeric target's cell as a number: blanks around it allowed, nothing else.
    static bool readNumber(const QString &cell, double *value);
};
