#include "report/ReportFormula.h"

#include "report/ReportExpression.h"

#include <QDateTime>

#include <cmath>

// Working out parsed formulas: values and their types as Pascal converts them, operators and the
// built-in functions.

namespace {

using Node = ReportFormulaNode;
using NodePtr = std::unique_ptr<Node>;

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
    if (isFormulaAggregate(f)) {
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
