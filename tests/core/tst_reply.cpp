/*
 * Tests the text helpers used on gateway replies: XML element extraction, regular-expression find,
 * submatch and replace, the reply check topcheck, and small piece functions. A result with several
 * values comes back as one comma-separated string, with each value quoted and inner quotes
 * doubled; a single value comes back bare. The regex helpers share a sticky ignore-case state. It
 * starts off, and regfind, regsub and getxml switch it on. That is why init resets it before each
 * test function and data row, so each one begins case-sensitive.
 */
#include "core/text/CommaText.h"
#include "core/text/Regex.h"
#include "core/text/Reply.h"

#include <QtTest>

using namespace uweb;

class TestReply : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { resetRegexState(); }

    void elements_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("hits");
        QTest::newRow("two") << "tid" << "<r><tid>1</tid><x>9</x><tid>2</tid></r>" << "\"1\",\"2\""
                             << QStringList{"1", "2"};
        QTest::newRow("one") << "tid" << "<r><tid>1</tid></r>" << "1" << QStringList{"1"};
        QTest::newRow("none") << "tid" << "<r><oid>1</oid></r>" << "" << QStringList{};
        // An empty element still counts as a hit, so the list holds one empty string even though
        // the joined text is empty.
        QTest::newRow("empty element") << "msg" << "<r><msg></msg></r>" << "" << QStringList{""};
        QTest::newRow("several with quotes") << "a" << "<a>say \"hi\"</a><a>x, y</a>"
                                             << "\"say \"\"hi\"\"\",\"x, y\""
                                             << QStringList{"say \"hi\"", "x, y"};
        QTest::newRow("one with quotes") << "a" << "<a>say \"hi\"</a>" << "say \"hi\""
                                         << QStringList{"say \"hi\""};
        // The marker character U+FFE1 is dropped from the element text.
        QTest::newRow("marker removed") << "a" << "<a>x\uFFE1y</a>" << "xy" << QStringList{"xy"};
        QTest::newRow("lines and chinese") << "a" << "<a>收货\n地址</a>" << "收货\n地址"
                                           << QStringList{"收货\n地址"};
        // Only a bare opening tag matches; a tag carrying attributes yields nothing.
        QTest::newRow("attributes not matched") << "items" << "<items list=\"true\"><a>1</a></items>"
                                                << "" << QStringList{};
        QTest::newRow("nested pairs in order") << "a" << "<a>1<a>2</a>3</a>" << "\"1\",\"3\""
                                               << QStringList{"1", "3"};
    }
    void elements()
    {
        QFETCH(QString, tag);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QStringList, hits);
        QCOMPARE(getxml(tag, text), expected);
        QCOMPARE(getxmlList(tag, text), hits);
        // commaSplit must turn the joined form back into the same list. This is checked only for
        // several hits, since a single hit is not quoted.
        if (hits.size() > 1)
            QCOMPARE(commaSplit(expected), hits);
    }

    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        // regfind returns the last match, not the first, and ignores case. ^ anchors only at the
        // very start of the text.
        QTest::newRow("last match") << "x1 x2 x3" << "x[0-9]" << "x3";
        QTest::newRow("no match") << "abc" << "z" << "";
        QTest::newRow("ignores case") << "ABC" << "b" << "B";
        QTest::newRow("not multiline") << "a\nb" << "^b" << "";
        QTest::newRow("chinese") << "中文ab" << "文." << "文a";
    }
    void find()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(regfind(text, pattern), expected);
    }

    void submatches_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        // n picks the capture group counting from 0, so n=1 is the second group. Each match of the
        // pattern adds one value, and several values are joined in the quoted comma form.
        QTest::newRow("two matches") << "(a)(b)" << "ab ab" << 1 << "\"b\",\"b\"";
        QTest::newRow("one match") << "(a)(b)" << "xab" << 0 << "a";
        QTest::newRow("none") << "(a)(b)" << "xy" << 0 << "";
        // A group that did not take part in the match gives an empty value.
        QTest::newRow("group not taking part") << "(a)|(b)" << "b" << 0 << "";
        QTest::newRow("quote doubled") << "([^,]+)" << "a\"b,c" << 0 << "\"a\"\"b\",\"c\"";
        QTest::newRow("ignores case") << "(a)" << "A" << 0 << "A";
    }
    void submatches()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(regsub(pattern, text, n), expected);
    }

    void replace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");
        // In the replacement, $ followed by a group number inserts that group, $& the whole match,
        // $` the text before it, $' the text after it, and $$ a literal dollar. A number naming no
        // group, and $0, stay as written.
        QTest::newRow("groups") << "x1 y2" << "([a-z])([0-9])" << "$2$1" << "1x 2y";
        QTest::newRow("whole match") << "ab" << "b" << "[$&]" << "a[b]";
        QTest::newRow("before and after") << "abc" << "b" << "$`|$'" << "aa|cc";
        QTest::newRow("dollar") << "a" << "a" << "$$1" << "$1";
        QTest::newRow("missing group stays") << "a" << "(a)" << "$2" << "$2";
        QTest::newRow("zero stays") << "a" << "(a)" << "$0" << "$0";
        // With one group, $10 reads as group 1 followed by "0". With eleven groups, as in the next
        // row, $11 and $10 are read as two-digit group numbers.
        QTest::newRow("one digit then text") << "a" << "(a)" << "$10" << "a0";
        QTest::newRow("two digits") << "abcdefghijk" << "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)" << "$11$10$1"
                                    << "kja";
        QTest::newRow("group not taking part") << "a" << "(a)|(b)" << "[$2]" << "[]";
        QTest::newRow("trailing dollar") << "a" << "a" << "b$" << "b$";
        // The empty pattern matches at every position, including the end, so a three-character
        // text gets the replacement four times.
        QTest::newRow("empty matches") << "abc" << "x*" << "-" << "-a-b-c-";
        QTest::newRow("start only") << "a\nb" << "^" << ">" << ">a\nb";
        // Fresh after init, regreplace alone does not ignore case.
        QTest::newRow("case-sensitive at first") << "ABC" << "b" << "x" << "ABC";
        QTest::newRow("remove") << "a\uFFE1b\uFFE1" << "\uFFE1" << "" << "ab";
    }
    void replace()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        QCOMPARE(regreplace(text, pattern, replacement), expected);
    }

    void stickyIgnoreCase()
    {
        // The state starts off. The regfind call switches it on even though it finds nothing, and
        // from then on regreplace ignores case too.
        QVERIFY(!regexIgnoreCase());
        QCOMPARE(regreplace("ABC", "b", "x"), QStringLiteral("ABC"));
        QCOMPARE(regfind("q", "z"), QString());
        QVERIFY(regexIgnoreCase());
        QCOMPARE(regreplace("ABC", "b", "x"), QStringLiteral("AxC"));
        QCOMPARE(regreplace("ABC", "b", "x"), QStringLiteral("AxC")); // stays on

        resetRegexState();
        QCOMPARE(regreplace("ABC", "b", "x"), QStringLiteral("ABC"));
        // regsub on empty text also switches the state on.
        regsub("(q)", "", 0);
        QCOMPARE(regreplace("ABC", "b", "x"), QStringLiteral("AxC"));

        // getxml's own replacements follow the same state.
        resetRegexState();
        // The first getxml call runs case-sensitive and misses the upper-case tag, but it leaves
        // the state on, so the same call then finds the tag.
        QCOMPARE(getxml("tid", "<TID>1</TID>"), QString());
        QCOMPARE(getxml("tid", "<TID>1</TID>"), QStringLiteral("1"));
    }

    void invalidPattern()
    {
        // Invalid patterns, and asking regsub for a group the pattern lacks, all throw RegexError
        // instead of returning empty text.
        QVERIFY_THROWS_EXCEPTION(RegexError, regfind("x", "("));
        QVERIFY_THROWS_EXCEPTION(RegexError, regsub("(", "x", 0));
        QVERIFY_THROWS_EXCEPTION(RegexError, regreplace("x", "[", ""));
        QVERIFY_THROWS_EXCEPTION(RegexError, getxml("a(", "<a(>1</a(>"));
        QVERIFY_THROWS_EXCEPTION(RegexError, regsub("(a)", "a", 1)); // no second group
        // A bad pattern leaves the object usable.
        QCOMPARE(regfind("x1", "x[0-9]"), QStringLiteral("x1"));
    }

    void backtrackingBeyondTheBudgetFails()
    {
        // Runs of 20 "a": every start position backtracks a million steps, below the engine's
        // own limit, over 20 KB of text; a long run hits the engine's limit at once. Both end
        // with RegexError within the call's budget, like an invalid pattern.
        QString runs;
        while (runs.size() < 20000)
            runs += QString(20, QLatin1Char('a')) + QLatin1Char('b');
        const QString longRun = QString(40, QLatin1Char('a')) + QLatin1Char('b');
        QVERIFY_THROWS_EXCEPTION(RegexError, regreplace(runs, "(a+)+$", "x"));
        QVERIFY_THROWS_EXCEPTION(RegexError, regreplace(longRun, "(a+)+$", "x"));
        QVERIFY_THROWS_EXCEPTION(RegexError, regfind(longRun, "(a+)+$"));
        QVERIFY_THROWS_EXCEPTION(RegexError, regsub("((a+)+$)", longRun, 0));
        // The object stays usable, and the same text with a sound pattern is read in full.
        QCOMPARE(regreplace(runs, "a+b", "-"), QString(runs.size() / 21, QLatin1Char('-')));
    }

    void topcheckTexts_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");
        // A reply with a non-empty code gives the error text with the code put in. An empty code,
        // no code element, or an empty reply all give the success text.
        QTest::newRow("error") << "<error_response><code>27</code><msg>Invalid session</msg></error_response>"
                               << "错误：27数据未能提取成功，请稍后从新获取授权！";
        QTest::newRow("empty code") << "<r><code></code></r>" << "数据有效，提取成功！";
        QTest::newRow("no code") << "<trades_sold_get_response/>" << "数据有效，提取成功！";
        QTest::newRow("empty reply") << "" << "数据有效，提取成功！";
    }
    void topcheckTexts()
    {
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        QCOMPARE(topcheck(reply), expected);
    }

    void pieces_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        // getpart counts bar-separated parts from 1. An n past the end gives the last part, 0
        // gives empty, and text without a bar comes back whole.
        QTest::newRow("part 2") << "getpart" << "a|b|c" << 2 << "b";
        QTest::newRow("part 1") << "getpart" << "a|b|c" << 1 << "a";
        QTest::newRow("part without bar") << "getpart" << "abc" << 2 << "abc";
        QTest::newRow("part past the end") << "getpart" << "a|b|c" << 5 << "c";
        QTest::newRow("part empty last") << "getpart" << "a|b|" << 3 << "";
        QTest::newRow("part zero") << "getpart" << "a|b" << 0 << "";
        // skuvalues keeps what follows the first colon of each semicolon-separated pair and joins
        // the values with spaces. A trailing semicolon leaves a trailing space, and a pair without
        // a colon is kept whole.
        QTest::newRow("sku one") << "skuvalues" << "尺码:XL" << 0 << "XL";
        QTest::newRow("sku final semicolon") << "skuvalues" << "尺码:XL;" << 0 << "XL ";
        QTest::newRow("sku two") << "skuvalues" << "颜色分类:红色;尺码:XL" << 0 << "红色 XL";
        QTest::newRow("sku no colon") << "skuvalues" << "均码" << 0 << "均码";
        QTest::newRow("sku empty value") << "skuvalues" << "尺码:" << 0 << "";
        QTest::newRow("sku colon in last value") << "skuvalues" << "a:b:c" << 0 << "b:c";
        QTest::newRow("sku colon after pair") << "skuvalues" << "颜色:红;型号:L:大" << 0 << "红 L:大";
        // charcount counts UTF-16 code units, so one character above U+FFFF counts as 2.
        QTest::newRow("count chinese") << "charcount" << "中文ab" << 0 << "4";
        QTest::newRow("count empty") << "charcount" << "" << 0 << "0";
        QTest::newRow("count surrogate pair") << "charcount" << "\U0001F600" << 0 << "2";
        // xmldecode replaces each entity once, and &amp; before the others: &amp;lt; becomes &lt;
        // and then <, while &amp;amp; stops at &amp;. Entity names are case-sensitive.
        QTest::newRow("decode chain") << "xmldecode" << "&amp;lt;" << 0 << "<";
        QTest::newRow("decode all") << "xmldecode" << "a &quot;b&quot; &gt; c &lt; d" << 0
                                    << "a \"b\" > c < d";
        QTest::newRow("decode case-sensitive") << "xmldecode" << "&AMP;&Lt;" << 0 << "&AMP;&Lt;";
        QTest::newRow("decode once") << "xmldecode" << "&amp;amp;" << 0 << "&amp;";
    }
    void pieces()
    {
        QFETCH(QString, function);
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QString got;
        if (function == "getpart")
            got = getpart(text, n);
        else if (function == "skuvalues")
            got = skuvalues(text);
        else if (function == "charcount")
            got = charcount(text);
        else
            got = xmldecode(text);
        QCOMPARE(got, expected);
    }
};

QTEST_MAIN(TestReply)
#include "tst_reply.moc"
