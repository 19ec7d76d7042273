/*
 * A dialog that edits one barcode element's data expression, symbology and whether the data shows
 * under the bars. The constructor loads these from the element's Expression, BarType and ShowText
 * attributes, then wires each control to drawSample, which repaints a preview through
 * paintReportItem. settings() gathers the controls' current values. apply() hands those values,
 * with the element, to DesignerEdits::setBarcode, and accept() applies before closing, while
 * Cancel writes nothing.
 */
#include "report/designer/DesignerBarcodeEditor.h"

#include "report/ReportBarcode.h"
#include "report/ReportPainter.h"
#include "report/ReportStyle.h"
#include "report/designer/DesignerTextEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

DesignerBarcodeEditor::DesignerBarcodeEditor(DesignerDocument *document, const DesignerContext &context,
                                             const ReportElement &barcode, QWidget *parent)
    : QDialog(parent),
      m_document(document),
      m_context(context),
      m_barcode(barcode),
      m_expression(new QLineEdit(this)),
      m_fields(designerFieldTree(context, this)),
      m_barType(new QComboBox(this)),
      m_showText(new QCheckBox(QStringLiteral("条码下方显示数据"), this)),
      m_sample(new QLabel(this))
{
    setObjectName(QStringLiteral("barcodeEditor"));
    setWindowTitle(QStringLiteral("条码 - %1").arg(barcode.name()));
    resize(620, 460);

    m_expression->setObjectName(QStringLiteral("expressionEdit"));
    m_expression->setText(barcode.attribute(QStringLiteral("Expression")));
    m_expression->setPlaceholderText(QStringLiteral("双击右边的字段，例如 买家 - 订单号"));
    // A double click and the button both go through pickField, which reads the tree's current
    // item.
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this, [this] { pickField(); });
    auto *pick = new QPushButton(QStringLiteral("选用字段"), this);
    pick->setObjectName(QStringLiteral("pickFieldButton"));
    connect(pick, &QPushButton::clicked, this, &DesignerBarcodeEditor::pickField);

    m_barType->setObjectName(QStringLiteral("barTypeBox"));
    for (const auto &[type, label] : barcodeTypes())
        m_barType->addItem(label, type);
    // A barcode without a BarType attribute starts as bcCode128.
    const QString current = barcode.attribute(QStringLiteral("BarType"), QStringLiteral("bcCode128"));
    // Under any spelling the engine knows; applying then writes the file format's own.
    const QString known = barcodeTypeName(current);
    // Compares the normalized name with each item's data; an empty name from barcodeTypeName never
    // matches.
    int index = -1;
    for (int i = 0; i < m_barType->count(); ++i)
        if (!known.isEmpty() && m_barType->itemData(i).toString() == known)
            index = i;
    if (index < 0) {
        // A type from elsewhere stays as it is unless the operator picks another.
        m_barType->addItem(current, current);
        index = m_barType->count() - 1;
    }
    m_barType->setCurrentIndex(index);
    m_showText->setObjectName(QStringLiteral("showTextBox"));
    // ShowText starts checked when the attribute is absent.
    m_showText->setChecked(barcode.flag(QStringLiteral("ShowText"), true));
    m_sample->setObjectName(QStringLiteral("sampleLabel"));
    m_sample->setMinimumHeight(80);
    m_sample->setAlignment(Qt::AlignCenter);
    // These are connected only after the controls hold the barcode's values, so loading the values
    // draws nothing; the call at the end of the constructor draws the first sample.
    connect(m_barType, &QComboBox::currentIndexChanged, this, &DesignerBarcodeEditor::drawSample);
    connect(m_showText, &QCheckBox::toggled, this, &DesignerBarcodeEditor::drawSample);
    connect(m_expression, &QLineEdit::textChanged, this, &DesignerBarcodeEditor::drawSample);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("数据"), m_expression);
    form->addRow(QStringLiteral("条码类型"), m_barType);
    form->addRow(QString(), m_showText);
    form->addRow(QStringLiteral("样例"), m_sample);
    auto *side = new QVBoxLayout;
    side->addWidget(m_fields, 1);
    side->addWidget(pick);
    auto *top = new QHBoxLayout;
    top->addLayout(form, 3);
    top->addLayout(side, 2);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
    drawSample();
}

void DesignerBarcodeEditor::pickField()
{
    const QTreeWidgetItem *item = m_fields->currentItem();
    // With no current item, or an item without UserRole data, the expression stays as it is.
    // Otherwise the picked name goes through DesignerEdits::barcodeExpression before it becomes
    // the text.
    const QString picked = item ? item->data(0, Qt::UserRole).toString() : QString();
    if (!picked.isEmpty())
        m_expression->setText(DesignerEdits::barcodeExpression(picked));
}

DesignerEdits::BarcodeSettings DesignerBarcodeEditor::settings() const
{
    DesignerEdits::BarcodeSettings s;
    // Drops leading and trailing blanks, as the caption drawSample shows does.
    s.expression = m_expression->text().trimmed();
    // Takes the item's data, not its label: a known type's engine name, or for an unknown type the
    // attribute's own spelling.
    s.barType = m_barType->currentData().toString();
    s.showText = m_showText->isChecked();
    return s;
}

bool DesignerBarcodeEditor::apply()
{
    return DesignerEdits::setBarcode(*m_document, m_context, m_barcode, settings());
}

void DesignerBarcodeEditor::accept()
{
    // Writes before closing, so the document holds the change by the time the dialog reports
    // itself accepted.
    apply();
    QDialog::accept();
}

void DesignerBarcodeEditor::drawSample()
{
    // The bars the print draws for this symbology, over sample data, with the field under them.
    PlacedItem item;
    item.kind = ReportElementKind::Barcode;
    const QSize size(260, 70);
    item.rect = QRectF(QPointF(0, 0), size);
    // Starts from the element's own style, so only the type and the text flag come from the
    // controls.
    ReportObjectStyle style = ReportObjectStyle::of(m_barcode);
    style.barType = m_barType->currentData().toString();
    style.showText = m_showText->isChecked();
    item.style = std::make_shared<const ReportObjectStyle>(style);
    // The bars encode barcodeSample's data for the chosen type instead of the expression, which
    // appears only as the caption.
    item.text = barcodeSample(style.barType);
    item.caption = m_expression->text().trimmed();
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    paintReportItem(painter, item);
    // Painting must end before the label takes the pixmap.
    painter.end();
    m_sample->setPixmap(pixmap);
}
