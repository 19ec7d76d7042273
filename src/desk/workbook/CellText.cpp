#include "desk/workbook/CellText.h"

#include "core/text/Text.h"

#include <QDate>

#include <cmath>

namespace workbook {

QString numberText(double value)
{
    constexpr double kExact = 9007199254740992.0; // 2^53
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) <= kExact)
        return QString::number(qint64(value));
    return uweb::floatText(value);
}

QString dateText(double serial, bool base1904)
{
    constexpr double kLastSerial = 2958466.0; // 10000-01-01 counted from 1899-12-30
    if (!std::isfinite(serial) || serial < 0 || serial >= kLastSerial)
        return numberText(serial);
    const qint64 seconds = std::llround(serial * 86400.0);
    qint64 days = seconds / 86400;
    const qint64 ofDay = seconds % 86400;

    QString date;
    if (base1904) {
        date = QDate(1904, 1, 1).addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    } else if (days == 60) {
        date = QStringLiteral("1900-02-29"); // the day the spreadsheet counts and the calendar lacks
    } else {
        if (days > 0 && days < 60)
            ++days; // before the phantom day the spreadsheet is one day ahead
        date = QDate(1899, 12, 30).addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (date.isEmpty()) // rounding pushed the serial past the last day
        return numberText(serial);
    if (ofDay == 0)
        return date;
    return date + QStringLiteral(" %1:%2:%3")
                      .arg(ofDay / 3600, 2, 10, QLatin1Char('0'))
                      .arg(ofDay / 60 % 60, 2, 10, QLatin1Char('0'))
                      .arg(ofDay % 60, 2, 10, QLatin1Char('0'));
}

bool isDateFormatId(int id)
{
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36)
           || (id >= 50 && id <= 58);
}

bool isDateFormatCode(const QString &code)
{
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        switch (ch.unicode()) {
        case '"': { // quoted literal text
            const qsizetype end = code.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                return false;
            i = end;
            break;
        }
        case '[': { // colour, condition or locale, except the elapsed-time units [h] [mm] [ss]
            const qsizetype end = code.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                return false;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            static const QString kElapsed = QStringLiteral("hms");
            if (!inner.isEmpty() && inner.size() <= 3
                && std::all_of(inner.begin(), inner.end(), [&](QChar c) { return c == inner.at(0); })
                && kElapsed.contains(inner.at(0)))
                return true;
            i = end;
            break;
        }
        case '\\': // the next character is literal
        case '_':  // the next character gives the width of a blank
        case '*':  // the next character fills the cell
            ++i;
            break;
        case 'y': case 'Y': case 'm': case 'M': case 'd': case 'D':
        case 'h': case 'H': case 's': case 'S':
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace workbook
