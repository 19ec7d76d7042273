/*
 * Checks the report's text formatting against tables of pattern, input and expected text.
 * formatNumber takes printf-like patterns, formatFloat takes picture patterns with optional
 * sections, and formatDateTime takes date patterns. ReportDisplayFormat picks one of these by its
 * kind and applies it to a stored text value. Each _data slot builds the rows that the slot of the
 * same name fetches and compares, so a new case only needs a new row.
 */
#include "report/ReportFormat.h"

#include <QDateTime>
#include <QtTest>

class TestFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void numbers_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fixed") << "%2.2f" << 59.7 << "59.70";
        // 2.25 is exact in binary, so "2.3" shows that a half rounds away from zero, not to even.
        QTest::newRow("fixed rounds") << "%0.1f" << 2.25 << "2.3";
        QTest::newRow("thousands") << "%2.2n" << 1234567.891 << "1,234,567.89";
        QTest::newRow("thousands negative") << "%2.2n" << -1234.5 << "-1,234.50";
        // A result that rounds to zero loses its minus sign.
        QTest::newRow("negative rounds to zero") << "%2.2n" << -0.001 << "0.00";
        // %d rounds the double: 41.6 gives 42, not 41.
        QTest::newRow("integer") << "%d" << 41.6 << "42";
        QTest::newRow("integer digits") << "%.3d" << 7.0 << "007";
        QTest::newRow("width right") << "[%6.1f]" << 3.14159 << "[   3.1]";
        QTest::newRow("width left") << "[%-6.1f]" << 3.14159 << "[3.1   ]";
        // The sum is not exactly 59.7 in binary, yet %g prints the short form.
        QTest::newRow("general") << "%g" << 19.9 + 29.9 + 9.9 << "59.7";
        // Text around the conversion is kept, and %% gives a single percent sign.
        QTest::newRow("text around, percent sign") << "共%d件 100%%" << 3.0 << "共3件 100%";
        QTest::newRow("no conversion") << "元" << 3.0 << "元";
        // Widths and precisions are bounded: past 64 the number prints plainly.
        QTest::newRow("width 64") << "%64d" << 7.0 << QString(63, QLatin1Char(' ')) + QLatin1Char('7');
        QTest::newRow("width 65") << "%65d" << 7.0 << "7";
        // "Plainly" means the value's own text: 59.7, even under %d, which would otherwise round
        // it to 60.
        QTest::newRow("huge width") << "%2147483647d" << 59.7 << "59.7";
        // A width too large even for an int is treated like any other width past 64.
        QTest::newRow("width past int") << "%99999999999d" << 59.7 << "59.7";
        QTest::newRow("huge width and precision") << "%999999999.9f" << 59.7 << "59.7";
        QTest::newRow("huge precision") << "%.99999999999f" << 59.7 << "59.7";
        // Zeros before the width are not a fill flag: the width is read as 5 and padded with
        // blanks.
        QTest::newRow("leading zeros") << "[%0000000000000005d]" << 7.0 << "[    7]";
        // 1e20 lies past the 64-bit integer range, yet every digit is printed.
        QTest::newRow("integer beyond 64 bits") << "%d" << 1e20 << "100000000000000000000";
        // A comma between width and precision asks for a decimal comma, with no grouping added.
        QTest::newRow("decimal comma") << "%2,2f" << 1234.5 << "1234,50";
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("leading zeros") << "#000" << 7.0 << "007";
        QTest::newRow("more digits than placeholders") << "#000" << 12345.0 << "12345";
        QTest::newRow("fixed decimals") << "0.00" << 59.7 << "59.70";
        // Optional "#" decimals drop trailing zeros, and the point goes with them.
        QTest::newRow("optional decimals") << "0.##" << 1.0 << "1";
        QTest::newRow("optional decimals used") << "0.0#" << 2.345 << "2.35";
        QTest::newRow("thousands") << "#,##0.00" << 1234567.891 << "1,234,567.89";
        // A "#" before the point prints nothing when the integer part is zero.
        QTest::newRow("nothing before the point") << "#.##" << 0.5 << ".5";
        QTest::newRow("negative") << "0.00" << -3.456 << "-3.46";
        // -0.01 rounds to 0.0 at one decimal, and then no sign is printed.
        QTest::newRow("rounds to zero, no sign") << "0.0" << -0.01 << "0.0";
        // The second section serves negatives and prints the magnitude without a minus sign.
        QTest::newRow("negative section") << "0.00;(0.00)" << -3.5 << "(3.50)";
        // 0.001 rounds to zero under the first section's two decimals, so the third section's text
        // is used.
        QTest::newRow("zero section") << "0.00;-0.00;无" << 0.001 << "无";
        QTest::newRow("text around") << "￥#,##0.00元" << 1234.5 << "￥1,234.50元";
        QTest::newRow("quoted text") << "0\"件\"" << 3.0 << "3件";
        // Seven digits fill the seven zeros, and the dash stays between them.
        QTest::newRow("literal between digits") << "000-0000" << 1234567.0 << "123-4567";
        // 12345 is 1.2345E+04, cut to two decimals.
        QTest::newRow("scientific") << "0.00E+00" << 12345.0 << "1.23E+04";
        QTest::newRow("no placeholders") << "元" << 3.0 << "元";
    }
    void pictures()
    {
        QFETCH(QString, pattern);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(formatFloat(pattern, value), expected);
    }
    void numbers()
    {
        QFETCH(QString, pattern);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(formatNumber(pattern, value), expected);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("iso") << "yyyy-mm-dd hh:nn:ss" << "2024-03-05 08:09:10";
        // "mm" right after an hour field means minutes; elsewhere it means the month.
        QTest::newRow("minutes after hour") << "hh:mm" << "08:09";
        QTest::newRow("short") << "yy/m/d" << "24/3/5";
        QTest::newRow("chinese") << "yyyy年mm月dd日" << "2024年03月05日";
        // Text in single quotes prints as written, even when it looks like a field.
        QTest::newRow("quoted") << "yyyy'mm'dd" << "2024mm05";
        // "h" drops the leading zero, and am/pm keeps the case it is written in.
        QTest::newRow("twelve hour") << "h:nn am/pm" << "8:09 am";
    }
    void dates()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(formatDateTime(pattern, QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10))), expected);
    }

    void displayFormat_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("numeric") << "fkNumeric" << "%2.2f" << "59.7" << "59.70";
        // A numeric format leaves text that is not a number, and empty text, as it stands.
        QTest::newRow("numeric on text") << "fkNumeric" << "%2.2f" << "张三" << "张三";
        QTest::newRow("numeric on empty") << "fkNumeric" << "%2.2f" << "" << "";
        // The date-time kind parses the stored text before it formats it.
        QTest::newRow("date from stored text") << "fkDateTime" << "mm-dd hh:nn" << "2024-03-05 08:09:10"
                                               << "03-05 08:09";
        QTest::newRow("date on text") << "fkDateTime" << "yyyy" << "明天" << "明天";
        // A boolean format is "false text,true text": "True" picks the second part and "0" the
        // first.
        QTest::newRow("boolean") << "fkBoolean" << "否,是" << "True" << "是";
        QTest::newRow("boolean false") << "fkBoolean" << "否,是" << "0" << "否";
        // The text kind ignores the format string.
        QTest::newRow("text kind") << "fkText" << "%2.2f" << "59.7" << "59.7";
        // Past the width bound, the whole pattern is dropped, the text around it too, leaving only
        // "3".
        QTest::newRow("numeric too wide") << "fkNumeric" << "共%2147483647d件" << "3" << "3";
        QTest::newRow("numeric picture") << "fkNumeric" << "#,##0.00" << "1234.5" << "1,234.50";
    }
    void displayFormat()
    {
        QFETCH(QString, kind);
        QFETCH(QString, format);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // The third member is left empty here; decimalSeparator below shows what it does.
        QCOMPARE((ReportDisplayFormat{kind, format, {}}.apply(value)), expected);
    }

    void decimalSeparator()
    {
        // The given separator replaces only the decimal point, and thousands are still grouped
        // with commas: "1,234,50".
        QCOMPARE((ReportDisplayFormat{"fkNumeric", "%2.2n", ","}.apply("1234.5")), QStringLiteral("1,234,50"));
    }
};

QTEST_MAIN(TestFormat)
#include "tst_format.moc"
