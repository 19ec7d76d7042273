/*
 * Lets the operator edit the name and the Left, Top, Width and Height of the document's current
 * selection through line edits in a form. refresh copies the selection into the fields and records
 * in m_shown the exact text each one shows. apply and applyName run when a field's editing
 * finishes, and they write to the document only when its text differs from that record. m_applying
 * stays true for the span of each write, so an editingFinished raised again inside it returns at
 * once.
 */
#include "report/designer/DesignerGeometryPanel.h"

#include "report/designer/DesignerContext.h"
#include "report/designer/DesignerDocument.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

const QString &kLeft = DesignerAttribute::Left;
const QString &kTop = DesignerAttribute::Top;
const QString &kWidth = DesignerAttribute::Width;
const QString &kHeight = DesignerAttribute::Height;
const QString kCaption = QStringLiteral("模板设计");

} // namespace

DesignerGeometryPanel::DesignerGeometryPanel(DesignerDocument *document, DesignerPrompts &prompts, QWidget *parent)
    : QWidget(parent), m_document(document), m_prompts(prompts), m_name(new QLineEdit(this))
{
    setObjectName(QStringLiteral("geometryPanel"));
    auto *form = new QFormLayout(this);
    m_name->setObjectName(QStringLiteral("nameEdit"));
    form->addRow(QStringLiteral("名称"), m_name);
    connect(m_name, &QLineEdit::editingFinished, this, &DesignerGeometryPanel::applyName);
    const std::pair<QString, QString> fields[] = {
        {kLeft, QStringLiteral("左 (毫米)")},
        {kTop, QStringLiteral("上 (毫米)")},
        {kWidth, QStringLiteral("宽 (毫米)")},
        {kHeight, QStringLiteral("高 (毫米)")},
    };
    for (const auto &[attribute, label] : fields) {
        auto *edit = new QLineEdit(this);
        // Object names follow the attribute, e.g. Left gives "leftEdit".
        edit->setObjectName(attribute.toLower() + QStringLiteral("Edit"));
        form->addRow(label, edit);
        m_fields.insert(attribute, edit);
        // The attribute is captured by value so each field's lambda keeps its own key after the
        // loop.
        connect(edit, &QLineEdit::editingFinished, this, [this, attribute] { apply(attribute); });
    }
    connect(m_document, &DesignerDocument::selectionChanged, this, &DesignerGeometryPanel::refresh);
    connect(m_document, &DesignerDocument::changed, this, &DesignerGeometryPanel::refresh);
    refresh();
}

void DesignerGeometryPanel::refresh()
{
    const QList<ReportElement> selection = m_document->selection();
    m_shown.clear();
    auto show = [this](QLineEdit *edit, const QString &text, bool enabled) {
        edit->setText(enabled ? text : QString());
        edit->setEnabled(enabled);
        // Records the text after setText, so a disabled field counts as showing the empty string.
        m_shown.insert(edit, edit->text());
    };
    // The name needs exactly one element; with none or several the field is emptied and disabled.
    show(m_name, selection.size() == 1 ? selection.first().name() : QString(), selection.size() == 1);
    const bool anyBand = std::any_of(selection.begin(), selection.end(), [](const ReportElement &e) { return e.isBand(); });
    for (auto it = m_fields.constBegin(); it != m_fields.constEnd(); ++it) {
        // Bands stack in the order of their Top, so of their geometry only the height is theirs to set.
        const bool enabled = !selection.isEmpty() && (it.key() == kHeight || !anyBand);
        // Values are compared as formatted text, so two numbers that format alike count as equal;
        // the first difference empties the field, and an empty selection also leaves it empty.
        QString common;
        for (qsizetype i = 0; i < selection.size(); ++i) {
            const QString value = DesignerUnits::mmText(selection[i].number(it.key()));
            if (i > 0 && value != common) {
                common.clear();
                break;
            }
            common = value;
        }
        show(it.value(), common, enabled);
    }
}

void DesignerGeometryPanel::apply(const QString &attribute)
{
    QLineEdit *edit = m_fields.value(attribute);
    // Nothing is written when the attribute has no field, while a write is already running, or
    // when the text still matches what refresh showed.
    if (!edit || m_applying || edit->text() == m_shown.value(edit))
        return;
    QScopedValueRollback busy(m_applying, true);
    const QString typed = edit->text();
    double mm = 0;
    const bool parsed = DesignerUnits::parseMm(typed, &mm);
    // Width and Height refuse negative values; Left and Top accept them.
    if (!parsed || ((attribute == kWidth || attribute == kHeight) && mm < 0)) {
        // The shown text is restored before the notice, so the focus the notice takes finds an
        // unchanged field.
        refresh();
        m_prompts.notice(this, QStringLiteral("“%1”不是有效的毫米数").arg(typed), kCaption);
        return;
    }
    if (!m_document->setFieldMm(m_document->selection(), attribute, mm))
        refresh(); // nothing changed: show the stored value again
}

void DesignerGeometryPanel::applyName()
{
    if (m_applying || m_name->text() == m_shown.value(m_name))
        return;
    QScopedValueRollback busy(m_applying, true);
    const QList<ReportElement> selection = m_document->selection();
    QString error;
    // With several elements selected no rename is tried and error stays empty, so the field is
    // reset without a notice.
    const bool renamed = selection.size() == 1 && m_document->rename(selection.first(), m_name->text(), &error);
    if (!renamed) {
        // The notice takes the focus, which finishes the edit once more: show the stored name first.
        refresh();
        if (!error.isEmpty())
            m_prompts.notice(this, error, kCaption);
    }
}
