#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class DataHub;

// Chooses the express template (trades.printmoudle) of every paid, unprinted order that has none,
// after a download (Tmyorder's setprmoudle). Each order gets the first of these that gives a name:
//
//   1. the seller memo: the last template, in template order, whose short name (pname1) the memo
//      holds; nothing when the memo also holds a word of refusal (refusalPattern);
//   2. the buyer message, the same way;
//   3. the area's express assignment (areacn.express), up to its first ",";
//   4. the highest-priority template among the companies with a coverage row for the area, when
//      that row's cover says the whole area (wholeAreaPattern); a lower row is never looked at;
//   5. the template of the company printed most often for the area (kdarea.num > 0);
//   6. the default template (sel).
//
// The name is written also when it is empty. Template order is the one the template list shows:
// priority (prnum) highest first, then storage order. Short names match as plain, case-sensitive
// substrings; an empty short name never matches.
class TemplateChoice
{
public:
    // hub may be nullptr: nothing is refreshed.
    explicit TemplateChoice(DataHub *hub = nullptr, const QSqlDatabase &db = QSqlDatabase::database());

    // Chooses and writes, then refreshes the hub's trades and MemTableEh1. Returns how many orders
    // were written. The writes share one transaction; a statement that fails ends the run with
    // SqlError, and the orders written before it keep their template.
    int setprmoudle();

    static QString refusalPattern();   // "拒收|不到|勿|不要|别发|不发"
    static QString wholeAreaPattern(); // "全境|全区"

    struct Template
    {
        QString shortName; // pname1
        QString name;      // printmoudle
    };
    // Rules 1 and 2 on one text.
    static QString fromText(const QString &text, const QList<Template> &templates);

private:
    QList<Template> templates() const;
    // Rules 3 to 6 for one area; read once per area and run.
    QString fromArea(const QString &areaId);

    DataHub *m_hub;
    QSqlDatabase m_db;
    QHash<QString, QString> m_byArea;
    QString m_default;
};
