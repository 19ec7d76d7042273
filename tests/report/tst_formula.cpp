/*
 * Parses formula text with ReportFormula::parse and evaluates the tree against a fixed scope, then
 * compares the printed text of the value with the expected text. "×" stands for a failed parse or
 * an evaluation that gives no value. A second table checks that an inline display format after "
 * #" is split off the formula. The scope answers field reads for one dataset only, two variable
 * names, and no aggregates.
 */
#include "report/ReportExpression.h"
#include "report/ReportFormula.h"

#include <QtTest>

namespace {

// Fields of one record and two variables; aggregates are the layout's (see tst_layout).
struct Scope : ReportFormulaScope
{
    // The fields mix a number, numeric text, empty text, plain text, an integer and a date-time,
    // so the rows can test conversions between them.
    QHash<QString, QVariant> fields{{QStringLiteral("实付"), 59.7},     {QStringLiteral("运费"), QStringLiteral("8")},
                                    {QStringLiteral("备注"), QString()}, {QStringLiteral("姓名"), QStringLiteral("王五")},
                                    {QStringLiteral("数量"), 3},         {QStringLiteral("付款"), QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10))}};
    QVariant field(const QString &dataset, const QString &name) override
    {
        // An unknown field, or a field of any other dataset, reads as empty text, not as a missing
        // value.
        return dataset == QStringLiteral("买家") ? fields.value(name, QString()) : QVariant(QString());
    }
    // Only these two names resolve, each to itself in square brackets; evaluation treats any other
    // name as unknown and fails.
    std::optional<QVariant> name(const QString &name) override
    {
        if (name == QStringLiteral("清单列表") || name == QStringLiteral("My Var"))
            return QVariant(QStringLiteral("[%1]").arg(name));
        return std::nullopt;
    }
    std::optional<QVariant> aggregate(const QString &, const ReportFormulaNode *, const QString &) override
    {
        // Aggregates are never answered, so any formula that uses one has no value.
        return std::nullopt;
    }
};

} // namespace

class TestFormula : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void evaluates_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected"); // "×": not evaluated
        const QString no = QStringLiteral("×");
        // Angle brackets are references where a value is expected and comparisons after one.
        QTest::newRow("reference compared with reference") << "<买家.\"实付\"> < <买家.\"数量\">" << "False";
        QTest::newRow("bare field") << "买家.\"姓名\"" << "王五";
        QTest::newRow("variable with a blank") << "<My Var>" << "[My Var]";
        // Without angle brackets, the whole text, blank included, is tried as one name.
        QTest::newRow("whole text as a name") << "My Var" << "[My Var]";
        // 1 + 6 - 2 = 5.
        QTest::newRow("precedence") << "1 + 2 * 3 - 4 / 2" << "5";
        QTest::newRow("parentheses and unary minus") << "-(1 + 2) * 2" << "-6";
        // 3 + 2 = 5.
        QTest::newRow("div and mod") << "17 div 5 + 17 mod 5" << "5";
        // The numeric text "8" plus 2 adds as numbers.
        QTest::newRow("text number adds to a number") << "<买家.\"运费\"> + 2" << "10";
        // Two texts join, even when both look like numbers.
        QTest::newRow("two texts join") << "<买家.\"运费\"> + '2'" << "82";
        QTest::newRow("empty text counts as 0") << "<买家.\"备注\"> - 1" << "-1";
        // A doubled quote inside quotes is one quote, and #9 is a character code joined to its
        // neighbours.
        QTest::newRow("quotes and character codes") << "'it''s'#9'x'" << "it's\tx";
        QTest::newRow("not") << "not (<买家.\"数量\"> > 5)" << "True";
        QTest::newRow("C-style operators") << "(1 == 1) && !(2 != 2) || false" << "True";
        QTest::newRow("xor") << "(1 = 1) xor (2 = 2)" << "False";
        QTest::newRow("case of names") << "iif(TRUE, uppercase('a'), 'b')" << "A";
        // Only the chosen branch is evaluated, so 1 / 0 never fails the formula.
        QTest::newRow("IIF evaluates only its branch") << "IIF(1 = 1, 'ok', 1 / 0)" << "ok";
        // Copy counts from 1 and cuts the count at the end of the text.
        QTest::newRow("Copy past the end") << "Copy('昌江黎族自治县', 3, 99)" << "黎族自治县";
        // A start before 1 moves to 1 and keeps the count of 2.
        QTest::newRow("Copy before the start") << "Copy('abc', -5, 2)" << "ab";
        QTest::newRow("Copy negative count") << "Copy('abc', 1, -1)" << "";
        QTest::newRow("Length of ideographs") << "Length('昌江')" << "2";
        QTest::newRow("IntToStr rounds") << "IntToStr(2.6)" << "3";
        // Prints 0.3, not every digit of the binary sum.
        QTest::newRow("FloatToStr") << "FloatToStr(0.1 + 0.2)" << "0.3";
        QTest::newRow("FormatDateTime on a date-time") << "FormatDateTime('yyyy-mm-dd hh:nn', <买家.\"付款\">)" << "2024-03-05 08:09";
        // A plain number is read as a day count; 45356 lands on 2024-03-05.
        QTest::newRow("FormatDateTime on a day number") << "FormatDateTime('yyyy-mm-dd', 45356)" << "2024-03-05";
        // The date-time compares with the text, read as a date.
        QTest::newRow("dates compare") << "<买家.\"付款\"> > '2024-01-01'" << "True";
        QTest::newRow("division by zero") << "1 / 0" << no;
        QTest::newRow("text in arithmetic") << "'a' * 2" << no;
        QTest::newRow("unknown name") << "Frobnicate" << no;
        QTest::newRow("unknown function") << "Frac(1.5)" << no;
        QTest::newRow("wrong argument count") << "IIF(1, 2)" << no;
        QTest::newRow("unclosed") << "(1 + 2" << no;
        QTest::newRow("IIF on a non-boolean") << "IIF('x', 1, 2)" << no;
        // 200 nested parentheses are refused, so no value results.
        QTest::newRow("deep nesting") << QString(200, QLatin1Char('(')) + "1" + QString(200, QLatin1Char(')')) << no;
    }
    void evaluates()
    {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        Scope scope;
        const ReportFormula f = ReportFormula::parse(expression);
        // After a failed parse, evaluation is skipped.
        const std::optional<QVariant> v = f.ok() ? evaluateFormula(*f.root(), scope) : std::nullopt;
        QCOMPARE(v ? reportValueText(*v) : QStringLiteral("×"), expected);
    }

    void inlineFormats_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("format");
        QTest::newRow("numeric") << "x.\"Serie\" #n#000" << "fkNumeric" << "#000";
        QTest::newRow("printf with a decimal comma") << "<v> #n%2,2f" << "fkNumeric" << "%2,2f";
        QTest::newRow("date") << "Date #ddd/mm/yyyy" << "fkDateTime" << "dd/mm/yyyy";
        QTest::newRow("boolean") << "<b> #b否,是" << "fkBoolean" << "否,是";
        // A " #n" inside a quoted text is part of the text, not a format.
        QTest::newRow("inside quotes is text") << "'a #n0'" << "" << "";
        // A "#" without a blank before it does not start a format.
        QTest::newRow("no blank before") << "Page#" << "" << "";
    }
    void inlineFormats()
    {
        QFETCH(QString, expression);
        QFETCH(QString, kind);
        QFETCH(QString, format);
        const ReportFormula f = ReportFormula::parse(expression);
        QCOMPARE(f.format().kind, kind);
        QCOMPARE(f.format().formatStr, format);
        // The formula that is left once its format is split off must still parse.
        QVERIFY(f.ok());
    }
};

QTEST_MAIN(TestFormula)
#include "tst_formula.moc"
