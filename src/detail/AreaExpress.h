#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class DataHub;

// The express assignment per district: filters of the district table (data hub cn, table
// areacn), marking districts (sel) and writing a list of waybill template names into the marked
// ones (express: names joined by ",", the first preferred). Every value is bound or goes through
// sqlFilter. Statements that fail throw SqlError for the caller's error box.
class AreaExpress
{
public:
    static QString keywordPlaceholder(); // "关键词搜索"
    static QString expressPlaceholder(); // "按地区指定快递"

    explicit AreaExpress(DataHub &hub) : m_hub(hub) {}

    // The districts of one province; empty (every row) for an empty name.
    static QString provinceFilter(const QString &province);
    // The districts whose province, city or district contains the keyword as typed ("%" and "_"
    // are no wildcards); empty for a blank keyword or the placeholder.
    static QString keywordFilter(const QString &keyword);
    // What Edit1 shows after a click: the template names joined by "," when it is empty or
    // holds the placeholder (unchanged when there is no template), else what it holds.
    static QString edit1Text(const QString &current, const QStringList &templateNames);
    // The province list: the table state, or the provinces of the area table in id order.
    static QStringList provinces(bool inAreaOrder);

    // Replaces the table's filter (each filter replaces the other).
    void setFilter(const QString &where);
    // "全选": marks (or unmarks) every row the filter shows; nothing when it shows none.
    void CheckBox1Click(bool checked);
    // "选中阴影行" / "取消阴影行": the highlighted rows by row id.
    void markRows(const QList<qint64> &ids, bool on);
    // "指定快递": writes the trimmed text into the marked rows the filter shows; nothing for a
    // blank text.
    void Label41Click(const QString &text);
    // A title click: "field" or "field DESC".
    void sort(const QString &order);

private:
    DataHub &m_hub;
};
