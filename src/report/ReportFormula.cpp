#include "report/ReportFormula.h"

// What a template as a whole holds for formulas: its own variables, and the expressions it has that
// cannot be worked out whatever the data.

#include "report/ReportExpression.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using Node = ReportFormulaNode;
using NodePtr = std::unique_ptr<Node>;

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
