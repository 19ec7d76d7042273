#pragma once

#include "report/ReportFormat.h"
#include "report/ReportTemplate.h"

#include <QHash>
#include <QStringList>

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

// The expressions of template texts ("[...]"), as the reporting tool's designers write them in
// Pascal syntax: fields (买家."姓名" or <买家."姓名">), variables and built-in names (Date, Time,
// Now, Page, Page#, TotalPages#, Line, Line#), 'text' and #13 literals, numbers, + - * / div mod,
// comparisons, and/or/xor/not, parentheses, and the functions IIF, TRIM, UpperCase, LowerCase,
// Copy, Length, FormatFloat, FormatDateTime, IntToStr, FloatToStr and the aggregates SUM, COUNT,
// MIN, MAX, AVG over a data band. An inline format after " #" ("#n%2,2f", "#n#000", "#ddd/mm/yyyy",
// "#b否,是") formats the value. Nothing else is understood: such an expression is not evaluated.

struct ReportFormulaNode
{
    enum class Kind { Literal, Field, Name, Unary, Binary, Call, Band };
    Kind kind = Kind::Literal;
    QVariant value;  // Literal
    QString dataset; // Field
    QString name;    // Field: the field; Name: as written; Call: lower case; Band: the band's name
    QString op;      // Unary and Binary: lower case ("+", "<>", "and", ...)
    std::vector<std::unique_ptr<ReportFormulaNode>> args;
};

class ReportFormula
{
public:
    // An empty or unparsable expression gives a formula that is not ok().
    static ReportFormula parse(const QString &expression);

    bool ok() const { return m_root != nullptr; }
    const QString &error() const { return m_error; } // why it is not ok
    const ReportFormulaNode *root() const { return m_root.get(); }
    // The inline format, or an inactive one.
    const ReportDisplayFormat &format() const { return m_format; }

private:
    std::shared_ptr<const ReportFormulaNode> m_root;
    ReportDisplayFormat m_format;
    QString m_error;
};

// What evaluating needs from the report being prepared. A nullopt result means the value cannot
// be worked out (evaluation stops and the expression counts as not evaluated).
class ReportFormulaScope
{
public:
    virtual ~ReportFormulaScope() = default;
    // The field of the dataset's current record; a missing field is the scope's to report, and
    // gives an empty text.
    virtual QVariant field(const QString &dataset, const QString &field) = 0;
    // A variable or built-in name.
    virtual std::optional<QVariant> name(const QString &name) = 0;
    // SUM, COUNT, MIN, MAX or AVG (lower case) of expression (null for COUNT) over the rows of the
    // data band named band (empty: the band the text is on belongs to).
    virtual std::optional<QVariant> aggregate(const QString &function, const ReportFormulaNode *expression,
                                              const QString &band) = 0;
};

// Whether a function (lower case) is one of the aggregates SUM, COUNT, MIN, MAX and AVG.
bool isFormulaAggregate(const QString &function);

// Evaluates a parsed node; nullopt when it cannot be (a type that does not fit, an unknown name).
std::optional<QVariant> evaluateFormula(const ReportFormulaNode &node, ReportFormulaScope &scope);

// A value as a number: numbers, booleans and texts that are numbers ("59.70"); empty text and null
// are nullopt, as are other texts.
std::optional<double> formulaNumber(const QVariant &value);

// The template's own variables (its Variables list): name -> the expression of the value.
QHash<QString, QString> templateVariables(const ReportTemplate &tpl);

// The expressions of a template that the engine cannot work out whatever the data: functions it
// does not have, syntax it does not read, and names that are neither built in, nor among
// knownVariables (those the program supplies), nor the template's own variables. Each once, as
// "[...]", in file order.
QStringList expressionsNotUnderstood(const ReportTemplate &tpl, const QStringList &knownVariables);

// The one warning a report gives about the expressions it printed empty because it could not
// work them out.
QString notEvaluatedWarning(const QStringList &expressions);
