#include "report/ReportFormula.h"

#include "report/ReportExpression.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

using Node = ReportFormulaNode;
using NodePtr = std::unique_ptr<Node>;

// Deep enough for any formula a person writes; a deeper one is refused rather than overflow the stack.
constexpr int MaxNesting = 64;

struct ParseError
{
    QString why;
};

// Functions by lower-case name: the least and the most arguments they take.
const QHash<QString, std::pair<int, int>> &functions()
{
    static const QHash<QString, std::pair<int, int>> table = {
        {QStringLiteral("iif"), {3, 3}},        {QStringLiteral("trim"), {1, 1}},
        {QStringLiteral("uppercase"), {1, 1}},  {QStringLiteral("lowercase"), {1, 1}},
        {QStringLiteral("copy"), {3, 3}},       {QStringLiteral("length"), {1, 1}},
        {QStringLiteral("formatfloat"), {2, 2}}, {QStringLiteral("formatdatetime"), {2, 2}},
        {QStringLiteral("inttostr"), {1, 1}},   {QStringLiteral("floattostr"), {1, 1}},
        {QStringLiteral("date"), {0, 0}},       {QStringLiteral("time"), {0, 0}},
        {QStringLiteral("now"), {0, 0}},        {QStringLiteral("sum"), {1, 3}},
        {QStringLiteral("min"), {1, 3}},        {QStringLiteral("max"), {1, 3}},
        {QStringLiteral("avg"), {1, 3}},        {QStringLiteral("count"), {1, 2}},
    };
    return table;
}

bool isAggregate(const QString &f)
{
    return f == QLatin1String("sum") || f == QLatin1String("min") || f == QLatin1String("max")
           || f == QLatin1String("avg") || f == QLatin1String("count");
}

class Parser
{
public:
    explicit Parser(const QString &text) : s(text) {}

    NodePtr parseAll()
    {
        NodePtr n = expression();
        space();
        if (i < s.size())
            fail(QStringLiteral("“%1”处无法理解").arg(s.mid(i, 10)));
        return n;
    }

private:
    const QString &s;
    qsizetype i = 0;
    int depth = 0;

    [[noreturn]] void fail(const QString &why) { throw ParseError{why}; }

    void space()
    {
        while (i < s.size() && s[i].isSpace())
            ++i;
    }
    bool at(QLatin1String t) const { return QStringView(s).mid(i).startsWith(t); }
    bool eat(QLatin1String t)
    {
        space();
        if (!at(t))
            return false;
        i += t.size();
        return true;
    }
    static bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
    static bool identPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
    // A keyword operator (and, or, div ...) as a whole word.
    bool eatWord(QLatin1String word)
    {
        space();
        if (s.size() - i < word.size() || QStringView(s).mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        if (i + word.size() < s.size() && identPart(s[i + word.size()]))
            return false;
        i += word.size();
        return true;
    }

    static NodePtr make(Node::Kind kind)
    {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        return n;
    }
    static NodePtr binary(const QString &op, NodePtr a, NodePtr b)
    {
        NodePtr n = make(Node::Kind::Binary);
        n->op = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    struct Nest
    {
        explicit Nest(Parser &p) : parser(p)
        {
            if (++parser.depth > MaxNesting)
                parser.fail(QStringLiteral("嵌套太深"));
        }
        ~Nest() { --parser.depth; }
        Parser &parser;
    };

    NodePtr expression()
    {
        Nest nest(*this);
        NodePtr left = simple();
        static const std::pair<QLatin1String, const char *> relations[] = {
            {QLatin1String("<>"), "<>"}, {QLatin1String("<="), "<="}, {QLatin1String(">="), ">="},
            {QLatin1String("=="), "="},  {QLatin1String("!="), "<>"}, {QLatin1String("="), "="},
            {QLatin1String("<"), "<"},   {QLatin1String(">"), ">"},
        };
        for (const auto &[token, op] : relations)
            if (eat(token))
                return binary(QString::fromLatin1(op), std::move(left), simple());
        return left;
    }

    NodePtr simple()
    {
        NodePtr left = term();
        for (;;) {
            if (eat(QLatin1String("+")))
                left = binary(QStringLiteral("+"), std::move(left), term());
            else if (eat(QLatin1String("-")))
                left = binary(QStringLiteral("-"), std::move(left), term());
            else if (eat(QLatin1String("||")) || eatWord(QLatin1String("or")))
                left = binary(QStringLiteral("or"), std::move(left), term());
            else if (eatWord(QLatin1String("xor")))
                left = binary(QStringLiteral("xor"), std::move(left), term());
            else
                return left;
        }
    }

    NodePtr term()
    {
        NodePtr left = factor();
        for (;;) {
            if (eat(QLatin1String("*")))
                left = binary(QStringLiteral("*"), std::move(left), factor());
            else if (eat(QLatin1String("/")))
                left = binary(QStringLiteral("/"), std::move(left), factor());
            else if (eatWord(QLatin1String("div")))
                left = binary(QStringLiteral("div"), std::move(left), factor());
            else if (eatWord(QLatin1String("mod")))
                left = binary(QStringLiteral("mod"), std::move(left), factor());
            else if (eat(QLatin1String("&&")) || eatWord(QLatin1String("and")))
                left = binary(QStringLiteral("and"), std::move(left), factor());
            else
                return left;
        }
    }

    NodePtr factor()
    {
        Nest nest(*this);
        QString op;
        if (eatWord(QLatin1String("not")) || (space(), at(QLatin1String("!")) && !at(QLatin1String("!=")) && eat(QLatin1String("!"))))
            op = QStringLiteral("not");
        else if (eat(QLatin1String("-")))
            op = QStringLiteral("-");
        else if (eat(QLatin1String("+")))
            op = QStringLiteral("+");
        if (op.isEmpty())
            return primary();
        NodePtr n = make(Node::Kind::Unary);
        n->op = op;
        n->args.push_back(factor());
        return n;
    }

    NodePtr primary()
    {
        space();
        if (i >= s.size())
            fail(QStringLiteral("表达式不完整"));
        const QChar c = s[i];
        if (c == QLatin1Char('(')) {
            ++i;
            NodePtr n = expression();
            if (!eat(QLatin1String(")")))
                fail(QStringLiteral("缺少右括号"));
            return n;
        }
        if (c.isDigit())
            return number();
        if (c == QLatin1Char('\'') || c == QLatin1Char('#'))
            return string();
        if (c == QLatin1Char('<'))
            return reference();
        if (identStart(c))
            return identifier();
        fail(QStringLiteral("“%1”处无法理解").arg(s.mid(i, 10)));
    }

    NodePtr number()
    {
        const qsizetype from = i;
        while (i < s.size() && s[i].isDigit())
            ++i;
        if (i + 1 < s.size() && s[i] == QLatin1Char('.') && s[i + 1].isDigit()) {
            ++i;
            while (i < s.size() && s[i].isDigit())
                ++i;
        }
        if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
            qsizetype j = i + 1;
            if (j < s.size() && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
                ++j;
            if (j < s.size() && s[j].isDigit()) {
                i = j;
                while (i < s.size() && s[i].isDigit())
                    ++i;
            }
        }
        bool ok = false;
        const double v = QStringView(s).mid(from, i - from).toDouble(&ok);
        if (!ok || !std::isfinite(v))
            fail(QStringLiteral("数字“%1”无法读取").arg(s.mid(from, i - from)));
        NodePtr n = make(Node::Kind::Literal);
        n->value = v;
        return n;
    }

    // 'text' with '' for a quote, and #13 character codes, run together as Pascal allows.
    NodePtr string()
    {
        QString out;
        for (;;) {
            if (i < s.size() && s[i] == QLatin1Char('\'')) {
                ++i;
                for (;;) {
                    if (i >= s.size())
                        fail(QStringLiteral("文字缺少结尾的单引号"));
                    if (s[i] == QLatin1Char('\'')) {
                        if (i + 1 < s.size() && s[i + 1] == QLatin1Char('\'')) {
                            out += QLatin1Char('\'');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    out += s[i++];
                }
            } else if (i + 1 < s.size() && s[i] == QLatin1Char('#') && s[i + 1].isDigit()) {
                ++i;
                const qsizetype from = i;
                while (i < s.size() && s[i].isDigit() && i - from < 6)
                    ++i;
                const uint code = QStringView(s).mid(from, i - from).toUInt();
                if (code == 0 || code > 0xFFFF)
                    fail(QStringLiteral("字符码 #%1 无法使用").arg(code));
                out += QChar(char16_t(code));
            } else {
                break;
            }
        }
        NodePtr n = make(Node::Kind::Literal);
        n->value = out;
        return n;
    }

    // <dataset."field"> or <variable>: the brackets allow names with blanks.
    NodePtr reference()
    {
        ++i; // '<'
        const qsizetype from = i;
        bool quoted = false;
        while (i < s.size() && (quoted || s[i] != QLatin1Char('>'))) {
            if (s[i] == QLatin1Char('"'))
                quoted = !quoted;
            ++i;
        }
        if (i >= s.size())
            fail(QStringLiteral("“<”缺少对应的“>”"));
        const QString inner = s.mid(from, i - from).trimmed();
        ++i; // '>'
        return named(inner);
    }

    static NodePtr named(const QString &inner)
    {
        static const QRegularExpression field(QStringLiteral("^(.+?)\\.\"(.*)\"$"));
        const auto m = field.match(inner);
        if (m.hasMatch()) {
            NodePtr n = make(Node::Kind::Field);
            n->dataset = m.captured(1).trimmed();
            n->name = m.captured(2);
            return n;
        }
        NodePtr n = make(Node::Kind::Name);
        n->name = inner;
        return n;
    }

    NodePtr identifier()
    {
        const qsizetype from = i;
        while (i < s.size() && identPart(s[i]))
            ++i;
        if (i < s.size() && s[i] == QLatin1Char('#')) // Page#, Line#, TotalPages#
            ++i;
        const QString name = s.mid(from, i - from);
        // dataset."field"
        if (i + 1 < s.size() && s[i] == QLatin1Char('.') && s[i + 1] == QLatin1Char('"')) {
            const qsizetype end = s.indexOf(QLatin1Char('"'), i + 2);
            if (end < 0)
                fail(QStringLiteral("字段名缺少结尾的双引号"));
            NodePtr n = make(Node::Kind::Field);
            n->dataset = name;
            n->name = s.mid(i + 2, end - i - 2);
            i = end + 1;
            return n;
        }
        space();
        if (i < s.size() && s[i] == QLatin1Char('('))
            return call(name);
        if (name.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            NodePtr n = make(Node::Kind::Literal);
            n->value = name.size() == 4;
            return n;
        }
        NodePtr n = make(Node::Kind::Name);
        n->name = name;
        return n;
    }

    NodePtr call(const QString &name)
    {
        const QString f = name.toLower();
        const auto known = functions().constFind(f);
        if (known == functions().constEnd())
            fail(QStringLiteral("不支持函数 %1").arg(name));
        ++i; // '('
        NodePtr n = make(Node::Kind::Call);
        n->name = f;
        space();
        if (!at(QLatin1String(")"))) {
            do {
                const int index = int(n->args.size());
                // The band of an aggregate is a name, not a value: SUM(<x>, MasterData1), COUNT(MasterData1).
                if (isAggregate(f) && index == (f == QLatin1String("count") ? 0 : 1))
                    n->args.push_back(bandName());
                else
                    n->args.push_back(expression());
            } while (eat(QLatin1String(",")));
        }
        if (!eat(QLatin1String(")")))
            fail(QStringLiteral("%1 缺少右括号").arg(name));
        const int count = int(n->args.size());
        if (count < known->first || count > known->second)
            fail(QStringLiteral("%1 的参数个数不对").arg(name));
        return n;
    }

    NodePtr bandName()
    {
        space();
        const qsizetype from = i;
        while (i < s.size() && identPart(s[i]))
            ++i;
        if (i == from)
            fail(QStringLiteral("此处应是数据栏的名字"));
        NodePtr n = make(Node::Kind::Band);
        n->name = s.mid(from, i - from);
        return n;
    }
};

// Where the inline format starts: the last " #" followed by a format kind, outside quotes.
qsizetype inlineFormatAt(const QString &text)
{
    qsizetype found = -1;
    QChar quote;
    for (qsizetype i = 0; i + 2 < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char(' ') && text[i + 1] == QLatin1Char('#')
            && QStringLiteral("nNdDbB").contains(text[i + 2]))
            found = i;
    }
    return found;
}

// ---- values

QString textOf(const QVariant &v)
{
    return reportValueText(v);
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray || !v.isValid();
}

bool isNumberType(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isDateType(const QVariant &v)
{
    return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QTime;
}

// Empty texts and nulls count as 0 in arithmetic: an empty fee adds nothing.
std::optional<double> arithmeticNumber(const QVariant &v)
{
    if (v.isNull() || (isText(v) && v.toString().trimmed().isEmpty()))
        return 0.0;
    return formulaNumber(v);
}

std::optional<bool> truth(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumberType(v))
        return v.toDouble() != 0;
    const QString t = v.toString().trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

// TDateTime numbers count days from 1899-12-30.
std::optional<QDateTime> dateTimeOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    if (v.typeId() == QMetaType::QTime)
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    if (isNumberType(v)) {
        const double days = v.toDouble();
        if (!std::isfinite(days) || std::fabs(days) > 3e6)
            return std::nullopt;
        return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(std::llround(days * 86400000.0)));
    }
    return readReportDateTime(v.toString());
}

QString delphiTrimmed(const QString &t)
{
    qsizetype from = 0, to = t.size();
    while (from < to && t[from].unicode() <= 0x20)
        ++from;
    while (to > from && t[to - 1].unicode() <= 0x20)
        --to;
    return t.mid(from, to - from);
}

std::optional<int> compare(const QVariant &a, const QVariant &b)
{
    auto sign = [](double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; };
    if (isNumberType(a) || isNumberType(b) || a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool) {
        const auto x = formulaNumber(a);
        const auto y = formulaNumber(b);
        if (x && y)
            return sign(*x - *y);
    }
    if (isDateType(a) || isDateType(b)) {
        const auto x = dateTimeOf(a);
        const auto y = dateTimeOf(b);
        if (x && y)
            return *x < *y ? -1 : *x > *y ? 1 : 0;
    }
    return sign(textOf(a).compare(textOf(b)));
}

std::optional<QVariant> binaryOp(const QString &op, const QVariant &a, const QVariant &b)
{
    if (op == QLatin1String("=") || op == QLatin1String("<>") || op == QLatin1String("<") || op == QLatin1String(">")
        || op == QLatin1String("<=") || op == QLatin1String(">=")) {
        const auto c = compare(a, b);
        if (!c)
            return std::nullopt;
        if (op == QLatin1String("="))
            return *c == 0;
        if (op == QLatin1String("<>"))
            return *c != 0;
        if (op == QLatin1String("<"))
            return *c < 0;
        if (op == QLatin1String(">"))
            return *c > 0;
        if (op == QLatin1String("<="))
            return *c <= 0;
        return *c >= 0;
    }
    if (op == QLatin1String("xor")) {
        const auto x = truth(a);
        const auto y = truth(b);
        if (!x || !y)
            return std::nullopt;
        return *x != *y;
    }
    if (op == QLatin1String("+")) {
        // Texts join; a number added to a text that is a number adds up, to any other text joins.
        if (isText(a) && isText(b))
            return textOf(a) + textOf(b);
        const auto x = arithmeticNumber(a);
        const auto y = arithmeticNumber(b);
        if (x && y)
            return *x + *y;
        return textOf(a) + textOf(b);
    }
    const auto x = arithmeticNumber(a);
    const auto y = arithmeticNumber(b);
    if (!x || !y)
        return std::nullopt;
    if (op == QLatin1String("-"))
        return *x - *y;
    if (op == QLatin1String("*"))
        return *x * *y;
    if (op == QLatin1String("/")) {
        if (*y == 0)
            return std::nullopt;
        return *x / *y;
    }
    // div and mod work on whole numbers.
    if (std::fabs(*x) >= 9e18 || std::fabs(*y) >= 9e18)
        return std::nullopt;
    const qint64 p = qint64(std::trunc(*x));
    const qint64 q = qint64(std::trunc(*y));
    if (q == 0)
        return std::nullopt;
    return double(op == QLatin1String("div") ? p / q : p % q);
}

std::optional<QVariant> callFunction(const Node &n, ReportFormulaScope &scope)
{
    const QString &f = n.name;
    if (isAggregate(f)) {
        const bool count = f == QLatin1String("count");
        const Node *expression = count ? nullptr : n.args[0].get();
        const Node *band = count ? n.args[0].get() : n.args.size() > 1 ? n.args[1].get() : nullptr;
        return scope.aggregate(f, expression, band ? band->name : QString());
    }
    if (f == QLatin1String("date") || f == QLatin1String("time") || f == QLatin1String("now"))
        return scope.name(f);
    if (f == QLatin1String("iif")) {
        const auto c = evaluateFormula(*n.args[0], scope);
        if (!c)
            return std::nullopt;
        const auto t = truth(*c);
        if (!t)
            return std::nullopt;
        return evaluateFormula(*n.args[*t ? 1 : 2], scope);
    }
    std::vector<QVariant> a;
    for (const NodePtr &arg : n.args) {
        auto v = evaluateFormula(*arg, scope);
        if (!v)
            return std::nullopt;
        a.push_back(std::move(*v));
    }
    if (f == QLatin1String("trim"))
        return delphiTrimmed(textOf(a[0]));
    if (f == QLatin1String("uppercase"))
        return textOf(a[0]).toUpper();
    if (f == QLatin1String("lowercase"))
        return textOf(a[0]).toLower();
    if (f == QLatin1String("length"))
        return double(textOf(a[0]).size());
    if (f == QLatin1String("copy")) {
        const QString t = textOf(a[0]);
        const auto from = formulaNumber(a[1]);
        const auto count = formulaNumber(a[2]);
        if (!from || !count)
            return std::nullopt;
        // Positions count from 1; a start before 1 starts at 1, a negative count copies nothing.
        const double start = qMax(1.0, std::round(*from));
        if (start > double(t.size()) || *count < 1)
            return QString();
        return t.mid(qsizetype(start) - 1, qsizetype(qMin(std::round(*count), double(t.size()))));
    }
    if (f == QLatin1String("formatfloat")) {
        const auto v = formulaNumber(a[1]);
        if (!v)
            return std::nullopt;
        return formatFloat(textOf(a[0]), *v);
    }
    if (f == QLatin1String("formatdatetime")) {
        const auto v = dateTimeOf(a[1]);
        if (!v)
            return std::nullopt;
        return formatDateTime(textOf(a[0]), *v);
    }
    if (f == QLatin1String("inttostr")) {
        const auto v = formulaNumber(a[0]);
        if (!v || std::fabs(*v) >= 9e18)
            return std::nullopt;
        return QString::number(qint64(std::llround(*v)));
    }
    if (f == QLatin1String("floattostr")) {
        const auto v = formulaNumber(a[0]);
        if (!v)
            return std::nullopt;
        return QString::number(*v, 'g', 15);
    }
    return std::nullopt;
}

} // namespace

ReportFormula ReportFormula::parse(const QString &expression)
{
    ReportFormula f;
    QString text = expression;
    const qsizetype at = inlineFormatAt(text);
    if (at >= 0) {
        const QChar kind = text[at + 2].toLower();
        f.m_format.kind = kind == QLatin1Char('n')   ? QStringLiteral("fkNumeric")
                          : kind == QLatin1Char('d') ? QStringLiteral("fkDateTime")
                                                     : QStringLiteral("fkBoolean");
        f.m_format.formatStr = text.mid(at + 3);
        text.truncate(at);
    }
    if (text.trimmed().isEmpty()) {
        f.m_error = QStringLiteral("表达式是空的");
        return f;
    }
    try {
        Parser parser(text);
        f.m_root = parser.parseAll();
    } catch (const ParseError &e) {
        f.m_error = e.why;
        // A name the program supplies may hold blanks or signs ("[买家 留言]"): the whole text
        // is still asked for as one name, as before.
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::Name;
        n->name = text.trimmed();
        f.m_root = std::move(n);
    }
    return f;
}

std::optional<double> formulaNumber(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (isNumberType(value)) {
        const double v = value.toDouble();
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    if (!isText(value))
        return std::nullopt;
    bool ok = false;
    const double v = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<QVariant> evaluateFormula(const ReportFormulaNode &n, ReportFormulaScope &scope)
{
    switch (n.kind) {
    case Node::Kind::Literal:
        return n.value;
    case Node::Kind::Field:
        return scope.field(n.dataset, n.name);
    case Node::Kind::Name:
        return scope.name(n.name);
    case Node::Kind::Band:
        return std::nullopt;
    case Node::Kind::Unary: {
        const auto v = evaluateFormula(*n.args[0], scope);
        if (!v)
            return std::nullopt;
        if (n.op == QLatin1String("not")) {
            const auto t = truth(*v);
            return t ? std::optional<QVariant>(!*t) : std::nullopt;
        }
        const auto x = arithmeticNumber(*v);
        if (!x)
            return std::nullopt;
        return n.op == QLatin1String("-") ? -*x : *x;
    }
    case Node::Kind::Binary: {
        const auto a = evaluateFormula(*n.args[0], scope);
        if (!a)
            return std::nullopt;
        // and/or stop as soon as the result is known, as compiled Pascal does.
        if (n.op == QLatin1String("and") || n.op == QLatin1String("or")) {
            const auto x = truth(*a);
            if (!x)
                return std::nullopt;
            if (*x == (n.op == QLatin1String("or")))
                return *x;
            const auto b = evaluateFormula(*n.args[1], scope);
            if (!b)
                return std::nullopt;
            const auto y = truth(*b);
            return y ? std::optional<QVariant>(*y) : std::nullopt;
        }
        const auto b = evaluateFormula(*n.args[1], scope);
        if (!b)
            return std::nullopt;
        return binaryOp(n.op, *a, *b);
    }
    case Node::Kind::Call:
        return callFunction(n, scope);
    }
    return std::nullopt;
}

QHash<QString, QString> templateVariables(const ReportTemplate &tpl)
{
    QHash<QString, QString> out;
    for (const ReportElement &list : tpl.report().children()) {
        if (list.className() != QLatin1String("Variables"))
            continue;
        // Items whose name starts with a blank are the designer's category headings.
        for (const ReportElement &item : list.children()) {
            const QString name = item.attribute(QStringLiteral("Name"));
            if (!name.isEmpty() && !name.startsWith(QLatin1Char(' ')))
                out.insert(name, item.attribute(QStringLiteral("Value")));
        }
    }
    return out;
}

namespace {

bool namesKnown(const ReportFormulaNode &n, const QSet<QString> &known)
{
    static const QSet<QString> builtIn = {
        QStringLiteral("date"),  QStringLiteral("time"),       QStringLiteral("now"),         QStringLiteral("page"),
        QStringLiteral("page#"), QStringLiteral("totalpages"), QStringLiteral("totalpages#"), QStringLiteral("line"),
        QStringLiteral("line#"),
    };
    if (n.kind == Node::Kind::Name && !builtIn.contains(n.name.toLower()) && !known.contains(n.name))
        return false;
    return std::all_of(n.args.begin(), n.args.end(), [&](const NodePtr &a) { return namesKnown(*a, known); });
}

} // namespace

QStringList expressionsNotUnderstood(const ReportTemplate &tpl, const QStringList &knownVariables)
{
    QSet<QString> known(knownVariables.begin(), knownVariables.end());
    const QHash<QString, QString> own = templateVariables(tpl);
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        known.insert(it.key());
    QStringList out;
    auto consider = [&](const QString &expression) {
        if (expression.trimmed().isEmpty())
            return;
        const ReportFormula f = ReportFormula::parse(expression);
        const bool understood = f.ok() && (f.error().isEmpty() || known.contains(f.root()->name))
                                && namesKnown(*f.root(), known);
        const QString shown = QLatin1Char('[') + expression.left(200) + QLatin1Char(']');
        if (!understood && !out.contains(shown))
            out.append(shown);
    };
    for (const ReportElement &e : tpl.allObjects()) {
        if (e.kind() == ReportElementKind::Text && e.allowExpressions() && e.attribute(QStringLiteral("DataField")).isEmpty()) {
            QString open = QStringLiteral("["), close = QStringLiteral("]");
            const QStringList delims = e.attribute(QStringLiteral("ExpressionDelimiters")).split(QLatin1Char(','));
            if (delims.size() == 2 && !delims[0].isEmpty() && !delims[1].isEmpty()) {
                open = delims[0];
                close = delims[1];
            }
            expandExpressions(
                e.text(), [&](const QString &x) { consider(x); return QString(); }, open, close);
        } else if (e.kind() == ReportElementKind::Barcode) {
            consider(e.attribute(QStringLiteral("Expression")));
        } else if (e.bandType() == ReportBandType::GroupHeader) {
            QString c = e.attribute(QStringLiteral("Condition")).trimmed();
            if (c.size() >= 2 && c.startsWith(QLatin1Char('[')) && c.endsWith(QLatin1Char(']')))
                c = c.mid(1, c.size() - 2);
            consider(c);
        }
    }
    return out;
}

QString notEvaluatedWarning(const QStringList &expressions)
{
    constexpr int named = 10;
    QString list = expressions.mid(0, named).join(QStringLiteral("、"));
    if (expressions.size() > named)
        list += QStringLiteral(" 等 %1 个").arg(expressions.size());
    return QStringLiteral("以下表达式无法计算，打印为空：%1").arg(list);
}
