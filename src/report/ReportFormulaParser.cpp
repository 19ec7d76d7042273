/*
 * Turns a formula text into a tree of ReportFormulaNode. ReportFormula::parse first cuts off a
 * trailing inline format, then runs Parser over the rest. Parser is a recursive descent:
 * expression, simple, term, factor and primary each take one precedence level and share the read
 * position i. Any error throws ParseError, which parse catches, records as the formula's error,
 * and replaces the tree with one Name node holding the whole text. Nest guards bound the recursion
 * depth, and the functions table bounds how many arguments a call may have.
 */
#include "report/ReportFormula.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

// Reading formula texts into nodes: a recursive-descent parser over the Pascal syntax, and the
// inline format after " #".

namespace {

using Node = ReportFormulaNode;
using NodePtr = std::unique_ptr<Node>;

// Deep enough for any formula a person writes; a deeper one is refused rather than overflow the stack.
constexpr int MaxNesting = 64;

// Thrown from any depth and caught only in ReportFormula::parse, so one failure unwinds every
// level of the descent at once.
struct ParseError
{
    QString why;
};

// Functions by lower-case name: the least and the most arguments they take.
const QHash<QString, std::pair<int, int>> &functions()
{
    // call() checks the argument count against each pair. For example, IIF with two arguments
    // fails because iif needs exactly 3, while SUM takes 1 to 3.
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

class Parser
{
public:
    // s is held by reference, so the text must outlive the parser; parse keeps its local copy
    // alive for the whole try block.
    explicit Parser(const QString &text) : s(text) {}

    // Anything left after one whole expression, other than blanks, is an error. For example, "1 2"
    // reads 1 and then fails at "2".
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
    // The current recursion level, raised and lowered by Nest.
    int depth = 0;

    [[noreturn]] void fail(const QString &why) { throw ParseError{why}; }

    void space()
    {
        while (i < s.size() && s[i].isSpace())
            ++i;
    }
    // Unlike eat, this does not skip blanks first and consumes nothing.
    bool at(QLatin1String t) const { return QStringView(s).mid(i).startsWith(t); }
    // Matches the exact characters with no word boundary, so it is used only for symbol tokens.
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
        // The match ignores case, so "AND" and "And" are both taken.
        if (s.size() - i < word.size() || QStringView(s).mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        // Whole words only: in "a order", "or" is not taken as an operator because an identifier
        // character follows it.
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

    // Counted in expression and factor, so every parenthesis and every unary prefix adds a level.
    // A text nested deeper than MaxNesting fails instead of exhausting the stack.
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
        // Two-character tokens come before their one-character prefixes, so "<=" is not read as
        // "<" followed by a stray "=". Both "==" and "!=" are stored under their Pascal spellings,
        // "=" and "<>".
        static const std::pair<QLatin1String, const char *> relations[] = {
            {QLatin1String("<>"), "<>"}, {QLatin1String("<="), "<="}, {QLatin1String(">="), ">="},
            {QLatin1String("=="), "="},  {QLatin1String("!="), "<>"}, {QLatin1String("="), "="},
            {QLatin1String("<"), "<"},   {QLatin1String(">"), ">"},
        };
        // At most one relation is taken, because the function returns at the first match. As a
        // result, "a = b = c" leaves "= c" unread and parseAll fails.
        for (const auto &[token, op] : relations)
            if (eat(token))
                return binary(QString::fromLatin1(op), std::move(left), simple());
        return left;
    }

    // Left-associative: "1-2-3" becomes ((1-2)-3). As in Pascal, or and xor sit at the level of +
    // and -. So "a = 1 or b = 2" reads a = (1 or b) and then fails on the leftover "= 2" unless it
    // is bracketed.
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

    // and, like && , binds as tightly as * and /, so it has higher precedence than or.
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
        // "!" counts as not only when it does not begin "!=". In "!=", primary then fails because
        // a relation cannot start an operand.
        if (eatWord(QLatin1String("not")) || (space(), at(QLatin1String("!")) && !at(QLatin1String("!=")) && eat(QLatin1String("!"))))
            op = QStringLiteral("not");
        else if (eat(QLatin1String("-")))
            op = QStringLiteral("-");
        else if (eat(QLatin1String("+")))
            op = QStringLiteral("+");
        // Prefixes nest to the right: "- -1" becomes Unary(-, Unary(-, 1)).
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
        // A parenthesis starts again at the lowest precedence level, so relations are allowed
        // inside it.
        if (c == QLatin1Char('(')) {
            ++i;
            NodePtr n = expression();
            if (!eat(QLatin1String(")")))
                fail(QStringLiteral("缺少右括号"));
            return n;
        }
        // A number never starts with a sign or a dot. A leading minus is a unary node built by
        // factor.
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
        // A fraction is read only when a digit follows the dot, so in "1." the dot is left unread.
        if (i + 1 < s.size() && s[i] == QLatin1Char('.') && s[i + 1].isDigit()) {
            ++i;
            while (i < s.size() && s[i].isDigit())
                ++i;
        }
        // An exponent is taken only when digits follow it. "1.5e-3" reads as 0.0015, while in "2e"
        // the "e" is left over and the parse fails.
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
        // Values that overflow, such as "1e999", come out infinite and are refused.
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
                // At most six digits are read, so toUInt cannot overflow. "#1234567" reads 123456,
                // which is above 0xFFFF and so fails.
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
        // Double quotes switch off the closing ">", so <Orders."a>b"> gives dataset Orders and
        // field a>b.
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
        // The lazy group splits at the first `."`. So <A."x"> becomes a Field with dataset A and
        // name x, and <My Var> becomes a Name "My Var".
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
        // A trailing "#" belongs to the name, so Page# reaches the scope as "Page#".
        if (i < s.size() && s[i] == QLatin1Char('#')) // Page#, Line#, TotalPages#
            ++i;
        const QString name = s.mid(from, i - from);
        // dataset."field"
        if (i + 1 < s.size() && s[i] == QLatin1Char('.') && s[i + 1] == QLatin1Char('"')) {
            // The unbracketed field form ends at the next double quote and has no escape for a
            // quote inside the field name.
            const qsizetype end = s.indexOf(QLatin1Char('"'), i + 2);
            if (end < 0)
                fail(QStringLiteral("字段名缺少结尾的双引号"));
            NodePtr n = make(Node::Kind::Field);
            n->dataset = name;
            n->name = s.mid(i + 2, end - i - 2);
            i = end + 1;
            return n;
        }
        // Blanks before "(" are skipped, so "sum (x)" is still read as a call.
        space();
        if (i < s.size() && s[i] == QLatin1Char('('))
            return call(name);
        if (name.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            NodePtr n = make(Node::Kind::Literal);
            // Only "true" has four letters, so the length alone tells true from false.
            n->value = name.size() == 4;
            return n;
        }
        NodePtr n = make(Node::Kind::Name);
        n->name = name;
        return n;
    }

    NodePtr call(const QString &name)
    {
        // Calls are stored under the lower-case name, which is what isFormulaAggregate and the
        // functions table compare against.
        const QString f = name.toLower();
        const auto known = functions().constFind(f);
        if (known == functions().constEnd())
            fail(QStringLiteral("不支持函数 %1").arg(name));
        ++i; // '('
        NodePtr n = make(Node::Kind::Call);
        n->name = f;
        space();
        // An empty list is allowed for now() and the like, but sum() ends with zero arguments and
        // fails the count check.
        if (!at(QLatin1String(")"))) {
            do {
                // The band argument sits first for count and second for the other aggregates, so
                // COUNT(MasterData1) and SUM(<x>, MasterData1) each read a Band node there.
                const int index = int(n->args.size());
                // The band of an aggregate is a name, not a value: SUM(<x>, MasterData1), COUNT(MasterData1).
                if (isFormulaAggregate(f) && index == (f == QLatin1String("count") ? 0 : 1))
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

    // Takes plain identifier characters only. Brackets, quotes or an empty place fail.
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
    // The last match wins, and a match inside single or double quotes is skipped. In "'x #n'
    // #n0.00" only the second " #n" counts.
    qsizetype found = -1;
    QChar quote;
    // The loop stops two characters before the end, so a match always has a kind letter after the
    // "#".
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
} // namespace

ReportFormula ReportFormula::parse(const QString &expression)
{
    ReportFormula f;
    QString text = expression;
    const qsizetype at = inlineFormatAt(text);
    if (at >= 0) {
        // The kind letter is read in any case. n gives numeric, d gives date-time, and the only
        // remaining letter, b, gives boolean.
        const QChar kind = text[at + 2].toLower();
        f.m_format.kind = kind == QLatin1Char('n')   ? QStringLiteral("fkNumeric")
                          : kind == QLatin1Char('d') ? QStringLiteral("fkDateTime")
                                                     : QStringLiteral("fkBoolean");
        // Everything after the kind letter is the format string. For "<x> #n0.00" the format
        // string is "0.00" and the formula text is "<x>".
        f.m_format.formatStr = text.mid(at + 3);
        text.truncate(at);
    }
    // A text that is blank, or that held only an inline format, gets an error and no tree.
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
        // The fallback Name keeps the text without its inline format, which was already cut off.
        n->name = text.trimmed();
        f.m_root = std::move(n);
    }
    return f;
}

// The comparison is exact and case-sensitive, so callers pass the lower-case names that call()
// stores.
bool isFormulaAggregate(const QString &function)
{
    return function == QLatin1String("sum") || function == QLatin1String("min") || function == QLatin1String("max")
           || function == QLatin1String("avg") || function == QLatin1String("count");
}
