#include "report/ReportExpression.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

QString expandExpressions(const QString &text, const std::function<QString(const QString &)> &evaluate,
                          const QString &open, const QString &close, qsizetype maxLength)
{
    const auto bounded = [maxLength](QString s) {
        if (maxLength >= 0 && s.size() > maxLength) {
            s.truncate(maxLength);
            s.squeeze();
        }
        return s;
    };
    if (open.isEmpty() || close.isEmpty() || !text.contains(open))
        return bounded(text);
    QString out;
    out.reserve(maxLength >= 0 ? qMin(text.size(), maxLength) : text.size());
    qsizetype i = 0;
    while (i < text.size() && (maxLength < 0 || out.size() < maxLength)) {
        const qsizetype start = text.indexOf(open, i);
        if (start < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, start - i);
        // Find the matching end, skipping nested expressions and quoted strings.
        qsizetype j = start + open.size();
        int depth = 1;
        QChar quote;
        qsizetype end = -1;
        while (j < text.size()) {
            const QChar c = text[j];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                ++j;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
                ++j;
            } else if (QStringView(text).mid(j).startsWith(close)) {
                if (--depth == 0) {
                    end = j;
                    break;
                }
                j += close.size();
            } else if (QStringView(text).mid(j).startsWith(open)) {
                ++depth;
                j += open.size();
            } else {
                ++j;
            }
        }
        if (end < 0) {
            out += QStringView(text).mid(start);
            break;
        }
        out += evaluate(text.mid(start + open.size(), end - start - open.size()));
        i = end + close.size();
    }
    return bounded(out);
}

ReportExpression ReportExpression::parse(const QString &expression)
{
    ReportExpression e;
    QString s = expression.trimmed();
    if (s.size() >= 2 && s.startsWith(QLatin1Char('<')) && s.endsWith(QLatin1Char('>')))
        s = s.mid(1, s.size() - 2).trimmed();
    static const QRegularExpression field(QStringLiteral("^(.+?)\\.\"(.*)\"$"));
    const auto m = field.match(s);
    if (m.hasMatch()) {
        e.type = Type::Field;
        e.dataset = m.captured(1).trimmed();
        e.field = m.captured(2);
        return e;
    }
    if (s.size() >= 2 && s.startsWith(QLatin1Char('\'')) && s.endsWith(QLatin1Char('\''))) {
        e.type = Type::Literal;
        e.name = s.mid(1, s.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        return e;
    }
    const QString lower = s.toLower();
    if (lower == QLatin1String("date"))
        e.type = Type::Date;
    else if (lower == QLatin1String("time"))
        e.type = Type::Time;
    else if (lower == QLatin1String("page#"))
        e.type = Type::Page;
    else if (lower == QLatin1String("totalpages#"))
        e.type = Type::TotalPages;
    else if (lower == QLatin1String("line#"))
        e.type = Type::Line;
    else
        e.name = s;
    return e;
}

QString reportValueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}
