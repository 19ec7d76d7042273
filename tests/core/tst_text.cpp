/*
 * Table-driven QtTest checks for the text helpers: trimming, byte length, number and date-time
 * formatting, comma-list splitting and joining, name=value lookup in such lists, and '|' flag
 * lists. Each *_data slot adds named rows, and the slot of the same name without the suffix runs
 * once per row, fetching that row's columns and comparing the helper's result with the expected
 * one. QTEST_MAIN runs the private slots in order, and the moc include supplies the meta-object
 * the Q_OBJECT class needs.
 */
#include "core/text/CommaText.h"
#include "core/text/Text.h"

#include <QtTest>

using namespace uweb;

class TestText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void trim_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks") << QStringLiteral("  a b  ") << QStringLiteral("a b");
        // Characters below the blank, such as tab, CR, LF and U+0001, are stripped from both ends
        // just like blanks.
        QTest::newRow("controls") << QStringLiteral("\t\r\nx\n\x01") << QStringLiteral("x");
        // U+3000 lies outside the stripped range, so it survives trimming; the "mixed" row shows
        // that only the ASCII blanks around it are removed.
        QTest::newRow("ideographic space kept") << QStringLiteral("\u3000a\u3000")
                                                << QStringLiteral("\u3000a\u3000");
        QTest::newRow("mixed") << QStringLiteral(" \u3000 ") << QStringLiteral("\u3000");
        // Input made only of blanks trims to an empty result, the same as empty input.
        QTest::newRow("all blank") << QStringLiteral(" \t ") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void trim()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(delphiTrim(text), expected);
    }

    void gbk_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        // Each Chinese character counts two bytes and each Latin letter one, so 2*2 + 2*1 = 6.
        QTest::newRow("chinese and latin") << QStringLiteral("中文ab") << 6;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("ascii") << QStringLiteral("abc 1") << 5;
        QTest::newRow("ideographic space") << QStringLiteral("\u3000") << 2;
        // Full-width symbols outside the ideograph block also count as two bytes.
        QTest::newRow("fullwidth pound") << QStringLiteral("\uFFE1") << 2;
    }
    void gbk()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QCOMPARE(gbkLength(text), bytes);
    }

    void number_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // 59.7 has no exact binary double, so the sum carries a tiny error; floatText must round
        // it away instead of printing every digit.
        QTest::newRow("price sum") << 19.9 + 29.9 + 9.9 << QStringLiteral("59.7");
        QTest::newRow("tenths") << 0.1 + 0.2 << QStringLiteral("0.3");
        QTest::newRow("whole") << 3.0 << QStringLiteral("3");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0");
        QTest::newRow("negative") << -2.5 << QStringLiteral("-2.5");
        // 1/3 shows that output is cut to 15 significant digits.
        QTest::newRow("third") << 1.0 / 3.0 << QStringLiteral("0.333333333333333");
        QTest::newRow("15 digits") << 999999999999999.0 << QStringLiteral("999999999999999");
        // A value that needs 16 digits switches to an exponent, written with a capital E and no
        // plus sign or leading zeros, while 15 nines still print in fixed form.
        QTest::newRow("16 digits") << 1e15 << QStringLiteral("1E15");
        QTest::newRow("large") << 1.5e20 << QStringLiteral("1.5E20");
        QTest::newRow("small fixed") << 0.0001 << QStringLiteral("0.0001");
        // 0.0001 stays fixed but 0.00001 becomes 1E-5, so the switch for small values lies between
        // them.
        QTest::newRow("small scientific") << 0.00001 << QStringLiteral("1E-5");
        QTest::newRow("long tracking-like") << 123456789012.0 << QStringLiteral("123456789012");
    }
    void number()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(floatText(value), expected);
    }

    void dateTime()
    {
        const QDateTime t(QDate(2011, 3, 4), QTime(5, 6, 7));
        // The text form is year-month-day with a blank and then 24-hour time with seconds, and it
        // parses back to the same local value.
        QCOMPARE(dateTimeText(t), QStringLiteral("2011-03-04 05:06:07"));
        QCOMPARE(parseDateTimeText(dateTimeText(t)), t);
        // Surrounding blanks are trimmed, a date alone parses to midnight, and a time without
        // seconds is also accepted.
        QCOMPARE(parseDateTimeText(QStringLiteral(" 2011-03-04 ")), QDateTime(QDate(2011, 3, 4), QTime(0, 0)));
        QCOMPARE(parseDateTimeText(QStringLiteral("2011-03-04 05:06")), QDateTime(QDate(2011, 3, 4), QTime(5, 6)));
        // Any other date layout gives an invalid QDateTime instead of a guess, and an invalid
        // value formats as an empty string.
        QVERIFY(!parseDateTimeText(QStringLiteral("04/03/2011")).isValid());
        QVERIFY(!parseDateTimeText(QString()).isValid());
        QCOMPARE(dateTimeText(QDateTime()), QString());
    }

    void commaSplitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("plain") << QStringLiteral("a,b,c") << QStringList{"a", "b", "c"};
        // Unquoted blanks separate items just as commas do, and blanks next to a comma add no
        // extra items.
        QTest::newRow("blank separates") << QStringLiteral("a b") << QStringList{"a", "b"};
        QTest::newRow("blanks around commas") << QStringLiteral("  a , b  ") << QStringList{"a", "b"};
        // A comma always starts another item, so a trailing comma yields an empty last item and a
        // lone comma yields two empty items; empty or all-blank input gives no items at all.
        QTest::newRow("final comma") << QStringLiteral("a,") << QStringList{"a", ""};
        QTest::newRow("empty middle") << QStringLiteral("a,,b") << QStringList{"a", "", "b"};
        QTest::newRow("blank between commas") << QStringLiteral("a, ,b") << QStringList{"a", "", "b"};
        QTest::newRow("leading comma") << QStringLiteral(",a") << QStringList{"", "a"};
        QTest::newRow("lone comma") << QStringLiteral(",") << QStringList{"", ""};
        // Inside quotes a doubled quote stands for one quote, and blanks and commas are kept as
        // text.
        QTest::newRow("quoted") << QStringLiteral("\"x y\",\"q\"\"t\"") << QStringList{"x y", "q\"t"};
        QTest::newRow("quoted comma") << QStringLiteral("\"a,b\"") << QStringList{"a,b"};
        QTest::newRow("quoted list") << QStringLiteral("\"1\",\"2\"") << QStringList{"1", "2"};
        QTest::newRow("empty quoted") << QStringLiteral("\"\"") << QStringList{""};
        // An unclosed quote runs to the end of the input, and text right after a closing quote
        // starts a new item.
        QTest::newRow("unclosed quote") << QStringLiteral("\"abc d") << QStringList{"abc d"};
        QTest::newRow("text after quote") << QStringLiteral("\"a\"b") << QStringList{"a", "b"};
        QTest::newRow("name=value") << QStringLiteral("k=v,\"n=a b\"") << QStringList{"k=v", "n=a b"};
        // Only ASCII blanks separate items, so U+3000 stays inside its item.
        QTest::newRow("ideographic space is not a blank")
            << QStringLiteral("a\u3000b") << QStringList{QStringLiteral("a\u3000b")};
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("only blanks") << QStringLiteral("   ") << QStringList{};
    }
    void commaSplitting()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(commaSplit(text), items);
    }

    void commaRoundTrip_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("text");
        // Each row is checked both ways: join must produce exactly this text, and split must give
        // back the same items.
        QTest::newRow("plain") << QStringList{"a", "b"} << QStringLiteral("a,b");
        // Items containing a blank, a quote, a comma or a tab are quoted, with any inner quote
        // doubled.
        QTest::newRow("blank") << QStringList{"x y"} << QStringLiteral("\"x y\"");
        QTest::newRow("quote") << QStringList{"q\"t"} << QStringLiteral("\"q\"\"t\"");
        QTest::newRow("comma") << QStringList{"a,b", "c"} << QStringLiteral("\"a,b\",c");
        QTest::newRow("tab") << QStringList{"a\tb"} << QStringLiteral("\"a\tb\"");
        // A lone empty item must be written as "" because empty text splits to no items; empty
        // items among others are written bare.
        QTest::newRow("lone empty") << QStringList{""} << QStringLiteral("\"\"");
        QTest::newRow("empty last") << QStringList{"a", ""} << QStringLiteral("a,");
        QTest::newRow("empty first") << QStringList{"", "a"} << QStringLiteral(",a");
        QTest::newRow("two empty") << QStringList{"", ""} << QStringLiteral(",");
        QTest::newRow("empty middle") << QStringList{"a", "", "b"} << QStringLiteral("a,,b");
        QTest::newRow("none") << QStringList{} << QString();
        // Non-ASCII text and U+3000 do not force quotes, which matches split not treating U+3000
        // as a separator.
        QTest::newRow("chinese and U+3000")
            << QStringList{QStringLiteral("尺码\u3000XL"), "k=v"} << QStringLiteral("尺码\u3000XL,k=v");
        QTest::newRow("options") << QStringList{"sms=1", "memo=a \"b\""}
                                 << QStringLiteral("sms=1,\"memo=a \"\"b\"\"\"");
    }
    void commaRoundTrip()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        QCOMPARE(commaJoin(items), text);
        QCOMPARE(commaSplit(text), items);
    }

    void commaValues()
    {
        // Names match without regard to case, and the value is everything after the first '='. An
        // item without '=', a missing name and an empty value all give an empty result.
        QStringList items{"Name=1", "plain", "other=x=y", "Last="};
        QCOMPARE(commaValue(items, "NAME"), QStringLiteral("1"));
        QCOMPARE(commaValue(items, "other"), QStringLiteral("x=y"));
        QCOMPARE(commaValue(items, "plain"), QString());
        QCOMPARE(commaValue(items, "missing"), QString());
        QCOMPARE(commaValue(items, "last"), QString());

        // The replaced item takes the name as passed, here lower case, and stays at its original
        // position; an unknown name is appended at the end.
        commaSetValue(items, "name", "2"); // replaced where it stood
        QCOMPARE(items, (QStringList{"name=2", "plain", "other=x=y", "Last="}));
        commaSetValue(items, "new", "a b");
        QCOMPARE(items.last(), QStringLiteral("new=a b"));
        commaSetValue(items, "OTHER", QString()); // an empty value removes the name
        // Removal also matches without regard to case, so "last" removes "Last=".
        commaSetValue(items, "last", QString());
        QCOMPARE(items, (QStringList{"name=2", "plain", "new=a b"}));
        // The list must still survive a join and split round trip when a value holds a blank.
        QCOMPARE(commaSplit(commaJoin(items)), items);

        QStringList twice{"a=1", "A=2"};
        // Every item matching the name is removed, not just the first.
        commaSetValue(twice, "a", QString());
        QVERIFY(twice.isEmpty());
    }

    void flags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("flags");
        // Flags split only on '|' and keep empty pieces, joining must give back the same text, and
        // the empty string maps to the empty list.
        QTest::newRow("digits") << QStringLiteral("1|0|1") << QStringList{"1", "0", "1"};
        QTest::newRow("words") << QStringLiteral("True|False") << QStringList{"True", "False"};
        QTest::newRow("one") << QStringLiteral("1") << QStringList{"1"};
        QTest::newRow("empty pieces") << QStringLiteral("|1|") << QStringList{"", "1", ""};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void flags()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, flags);
        QCOMPARE(flagSplit(text), flags);
        QCOMPARE(flagJoin(flags), text);
    }
};

QTEST_MAIN(TestText)
#include "tst_text.moc"
