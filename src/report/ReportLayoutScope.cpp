/*
 * Answers the data and formula questions of a layout run. Field values come from the record each
 * dataset is currently on, kept in m_current. Names resolve to built-in values, provider variables
 * or the template's own variable expressions. Aggregates walk the rows of a data band; they and
 * groupEnd move m_current and put it back afterwards. Parsed formulas are cached by their text,
 * and each warning and each unevaluated expression is reported once. Text taken from data is
 * capped in length and stripped of page markers.
 */
#include "report/ReportLayoutParts.h"

// The data and formula scope of a layout run: fields, variables, formulas, aggregates over bands.

namespace ReportLayoutParts {

QImage LayoutRun::fieldPicture(const ObjectInfo &o)
{
    const QVariant *value = fieldRaw(o.dataSet, o.dataField);
    if (!value || value->isNull())
        return {};
    // Pictures pass through sharedPicture, so the same picture on many records is held once.
    if (value->typeId() == QMetaType::QImage)
        return sharedPicture(value->value<QImage>());
    if (value->typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value->toByteArray();
        if (bytes.isEmpty())
            return {};
        const QImage image = decodePictureBytes(bytes);
        if (image.isNull())
            warn(QStringLiteral("%1：字段“%2”中的图片数据无法识别，没有打印").arg(o.name, o.dataField));
        return sharedPicture(image);
    }
    // Any other non-empty value warns; a null or empty value prints no picture and gives no
    // warning.
    if (!value->toString().isEmpty())
        warn(QStringLiteral("%1：字段“%2”的值不是图片数据，没有打印").arg(o.name, o.dataField));
    return {};
}

void LayoutRun::warn(const QString &message)
{
    // Each distinct message is kept once, in first-seen order, so a fault that repeats on every
    // record warns a single time.
    if (m_warned.contains(message))
        return;
    m_warned.insert(message);
    m_warnings.append(message);
}

QString LayoutRun::userName(const ReportElement &band) const
{
    // The band's own dataset name wins. Otherwise the DataSet attribute is mapped through the
    // template's dataset names, and an unknown one gives an empty name.
    const QString name = band.dataSetName();
    if (!name.isEmpty())
        return name;
    return m_datasetUserNames.value(band.attribute(QStringLiteral("DataSet")));
}

QString LayoutRun::fieldValue(const QString &dataset, const QString &field)
{
    const QVariant *value = fieldRaw(dataset, field);
    if (!value)
        return {};
    return dataText(reportValueText(*value));
}

QString LayoutRun::dataText(QString v)
{
    if (v.size() > ReportLimits::MaxTextLength)
        v.truncate(ReportLimits::MaxTextLength);
    // Markers are removed so a field value is never turned into a page number or page total by
    // run().
    v.remove(PageMarker);
    v.remove(TotalPagesMarker);
    return v;
}

// Returns a pointer into m_current that stays valid only until that hash changes. It returns null,
// after a warning, when the field is missing.
const QVariant *LayoutRun::fieldRaw(const QString &dataset, const QString &field)
{
    auto it = m_current.constFind(dataset);
    if (it == m_current.constEnd()) {
        // A dataset no band walks prints its first record.
        const QList<ReportRow> rows = m_provider.rows(dataset);
        // The first row, or an empty row, is stored, so the provider is asked once per dataset no
        // band walks.
        it = m_current.insert(dataset, rows.isEmpty() ? ReportRow() : rows.first());
    }
    const auto value = it->constFind(field);
    if (value == it->constEnd()) {
        // A name the print data lacks prints nothing: say which, so a blank waybill has a reason.
        const QString who = m_context.isEmpty() ? QString() : m_context + QStringLiteral("："); 
        // An empty row means no record was found, so the warning names the dataset rather than the
        // field.
        if (it->isEmpty())
            warn(who + QStringLiteral("数据集“%1”没有记录（为空或不存在）").arg(dataset));
        else
            warn(who + QStringLiteral("数据集“%2”中没有字段“%1”").arg(field, dataset));
        return nullptr;
    }
    return &*value;
}

ReportFormula LayoutRun::formula(const QString &expression)
{
    // Each distinct expression is parsed once; a failed parse is cached too and reports !ok() on
    // every later call.
    auto parsed = m_formulas.constFind(expression);
    if (parsed == m_formulas.constEnd())
        parsed = m_formulas.insert(expression, ReportFormula::parse(expression));
    return *parsed;
}

QString LayoutRun::evaluate(const QString &expression, const ReportDisplayFormat *objectFormat)
{
    if (expression.trimmed().isEmpty())
        return {};
    const ReportFormula f = formula(expression);
    const std::optional<QVariant> value = f.ok() ? evaluateFormula(*f.root(), *this) : std::nullopt;
    if (!value) {
        notEvaluated(expression);
        return {};
    }
    QString text = cut(reportValueText(*value));
    // A format written in the formula itself overrides the object's display format.
    if (f.format().isActive())
        return f.format().apply(text);
    return objectFormat ? objectFormat->apply(text) : text;
}

void LayoutRun::notEvaluated(const QString &expression)
{
    // The expression is capped at 200 characters and bracketed; each shown form is listed once for
    // the warning run() adds at the end.
    const QString shown = QLatin1Char('[') + expression.left(200) + QLatin1Char(']');
    if (!m_unevaluatedSeen.contains(shown)) {
        m_unevaluatedSeen.insert(shown);
        m_unevaluated.append(shown);
    }
}

QVariant LayoutRun::field(const QString &dataset, const QString &name)
{
    const QVariant *value = fieldRaw(dataset, name);
    // A missing field evaluates to an empty string rather than failing the formula; non-string
    // values stay typed so arithmetic works on them.
    if (!value)
        return QString();
    if (value->typeId() == QMetaType::QString)
        return dataText(value->toString());
    return *value;
}

std::optional<QVariant> LayoutRun::name(const QString &name)
{
    // Built-in names match in any letter case. Page and total pages return markers that run() and
    // later layout steps replace.
    const QString lower = name.toLower();
    if (lower == QLatin1String("date"))
        return m_options.now.date();
    if (lower == QLatin1String("time"))
        return m_options.now.time();
    if (lower == QLatin1String("now"))
        return m_options.now;
    if (lower == QLatin1String("page#") || lower == QLatin1String("page"))
        return QString(PageMarker);
    if (lower == QLatin1String("totalpages#") || lower == QLatin1String("totalpages"))
        return QString(TotalPagesMarker);
    if (lower == QLatin1String("line#") || lower == QLatin1String("line"))
        return double(m_line);
    if (name.isEmpty())
        return std::nullopt;
    // A provider variable wins over a template variable of the same name.
    if (auto v = m_provider.variable(name))
        return QVariant(cut(*v));
    // The template's own variables hold expressions; one that refers back to itself stops, and
    // so does a chain of them deeper than any template writes (each link is a call further down).
    const auto own = m_templateVariables.constFind(name);
    if (own == m_templateVariables.constEnd() || m_variablesBeingEvaluated.contains(name)
        || m_variablesBeingEvaluated.size() >= MaxVariableNesting)
        return std::nullopt;
    // A blank template variable is an empty string, not a failure.
    if (own->trimmed().isEmpty())
        return QString();
    const ReportFormula f = formula(*own);
    if (!f.ok())
        return std::nullopt;
    // The name stays marked while its formula runs, so a reference back to it returns nullopt
    // instead of recursing.
    m_variablesBeingEvaluated.insert(name);
    std::optional<QVariant> v = evaluateFormula(*f.root(), *this);
    m_variablesBeingEvaluated.remove(name);
    return v;
}

QString LayoutRun::cut(QString text)
{
    if (text.size() > ReportLimits::MaxTextLength) {
        text.truncate(ReportLimits::MaxTextLength);
        // squeeze releases the memory the cut part held.
        text.squeeze();
    }
    return text;
}

QString LayoutRun::objectText(const ObjectInfo &o)
{
    // A bound dataset and field win over the object's text. Expressions in the text are evaluated
    // with the object's display format.
    if (!o.dataField.isEmpty() && !o.dataSet.isEmpty())
        return cut(o.format.apply(fieldValue(o.dataSet, o.dataField)));
    if (!o.allowExpressions)
        return o.text;
    return expandExpressions(
        o.text, [this, &o](const QString &x) { return evaluate(x, &o.format); }, o.open, o.close,
        ReportLimits::MaxTextLength);
}

QString LayoutRun::barcodeData(const ObjectInfo &o)
{
    // A non-blank barcode expression supplies the data; otherwise the barcode shows the same text
    // a text object would.
    if (!o.barcodeExpression.trimmed().isEmpty())
        return cut(evaluate(o.barcodeExpression));
    return objectText(o);
}

QList<ReportRow> LayoutRun::bandRows(const ReportElement &band, const QString &ds)
{
    if (!ds.isEmpty())
        return m_provider.rows(ds);
    // A band with no dataset prints RowCount empty rows, clamped to 0 to MaxRowCount; RowCount 3
    // gives three empty rows.
    return QList<ReportRow>(band.integer(QStringLiteral("RowCount"), 0, 0, ReportLimits::MaxRowCount));
}

QStringList LayoutRun::groupValues(const DataSection &section)
{
    QStringList out;
    for (const GroupLevel &g : section.groups)
        out.append(g.condition.isEmpty() ? QString() : evaluate(g.condition));
    return out;
}

// The last row of the group (at level and all levels outside it) that starts at the walk's row.
int LayoutRun::groupEnd(const Walk &walk, int level)
{
    int end = walk.index;
    // Each later row is made current in turn so the conditions see it. With level-0 values A, A, B
    // from index 0, the scan stops at index 2 and returns 1.
    for (int j = walk.index + 1; j < walk.rows.size(); ++j) {
        if (!walk.dataset.isEmpty())
            m_current.insert(walk.dataset, walk.rows[j]);
        const QStringList values = groupValues(*walk.section);
        bool same = true;
        for (int k = 0; k <= level && same; ++k)
            same = values.value(k) == walk.groupValues.value(k);
        if (!same)
            break;
        end = j;
    }
    // The walk's own row is made current again, so the band being printed still sees its record.
    if (!walk.dataset.isEmpty())
        m_current.insert(walk.dataset, walk.rows[walk.index]);
    return end;
}

// SUM and its kin work over the rows of a data band: all of them in the band itself, its header,
// footer and the bands after them, the rows of the current group in a group header or footer. The
// band is named or is the one the text belongs to; a text on the report title or summary may leave
// it out when the page has one master band. Anywhere else (page header and footer, a detail band
// not being walked) the rows are not known and the value is not worked out.
std::optional<QVariant> LayoutRun::aggregate(const QString &function, const ReportFormulaNode *expression,
                                             const QString &bandName)
{
    // There are no page bands outside page layout, so no rows are known.
    if (!m_pageBands)
        return std::nullopt;
    const BandRole *here = roleOf(m_band);
    const DataSection *target = nullptr;
    if (!bandName.isEmpty()) {
        const BandRole *named = roleOf(m_pageBands->byName.value(bandName));
        if (!named || named->kind != BandRole::Kind::Data)
            return std::nullopt;
        target = named->section;
    } else if (here) {
        target = here->section;
    } else if (m_pageBands->masters.size() == 1 && m_band
               && (m_band.bandType() == ReportBandType::ReportTitle || m_band.bandType() == ReportBandType::ReportSummary)) {
        target = m_pageBands->masters.front().get();
    } else {
        return std::nullopt;
    }

    const Walk *walk = nullptr;
    // Walks are searched newest first, so the innermost walk of the target section is used.
    for (auto it = m_walks.rbegin(); it != m_walks.rend() && !walk; ++it)
        if (it->section == target)
            walk = &*it;
    QString ds;
    QList<ReportRow> rows;
    int from = 0;
    int to = -1;
    if (walk) {
        ds = walk->dataset;
        rows = walk->rows;
        to = int(rows.size()) - 1;
        // In a group band of the target section the rows narrow to the current group. A footer
        // ends at the walk's current row, which is the group's last row. A header looks ahead with
        // groupEnd; a group on rows 2 to 5, with its header at row 2, sums rows 2 to 5.
        if (here && here->section == target && walk->index >= 0 && here->level >= 0) {
            from = walk->groupStart[size_t(here->level)];
            to = here->kind == BandRole::Kind::GroupFooter ? walk->index : groupEnd(*walk, here->level);
        }
    } else if (std::any_of(m_pageBands->masters.begin(), m_pageBands->masters.end(),
                           [&](const auto &m) { return m.get() == target; })) {
        ds = userName(target->band);
        rows = bandRows(target->band, ds);
        to = int(rows.size()) - 1;
    } else {
        return std::nullopt;
    }
    if (function == QLatin1String("count"))
        return double(qMax(0, to - from + 1));

    // The dataset's current record is saved, and removed again if there was none, so the loop
    // leaves m_current as it found it.
    const bool hadCurrent = !ds.isEmpty() && m_current.contains(ds);
    const ReportRow saved = hadCurrent ? m_current.value(ds) : ReportRow();
    double total = 0;
    int counted = 0;
    std::optional<double> least, most;
    bool failed = false;
    for (int j = from; j <= to && !failed; ++j) {
        if (!ds.isEmpty())
            m_current.insert(ds, rows[j]);
        const std::optional<QVariant> v = evaluateFormula(*expression, *this);
        if (!v) {
            failed = true;
            break;
        }
        if (v->isNull() || ((v->typeId() == QMetaType::QString) && v->toString().trimmed().isEmpty()))
            continue; // an empty value adds nothing
        const std::optional<double> n = formulaNumber(*v);
        // A value that is not a number fails the whole aggregate.
        if (!n) {
            failed = true;
            break;
        }
        total += *n;
        ++counted;
        least = least ? qMin(*least, *n) : *n;
        most = most ? qMax(*most, *n) : *n;
    }
    if (hadCurrent)
        m_current.insert(ds, saved);
    else if (!ds.isEmpty())
        m_current.remove(ds);
    if (failed)
        return std::nullopt;
    if (function == QLatin1String("sum"))
        return total;
    if (function == QLatin1String("avg"))
        return counted ? total / counted : 0.0;
    if (function == QLatin1String("min"))
        return least.value_or(0.0);
    // Any function name not matched above gets the largest value, or 0 when none was counted.
    return most.value_or(0.0);
}

} // namespace ReportLayoutParts
