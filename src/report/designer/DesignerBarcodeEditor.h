#pragma once

#include "report/designer/DesignerContext.h"
#include "report/designer/DesignerEdits.h"

#include <QDialog>

class DesignerDocument;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

// The editor of one barcode (object name "barcodeEditor"): its data ("expressionEdit"), picked
// from the same field picker as texts ("fieldTree": a double click or "pickFieldButton" makes the
// picked field the data), the symbology ("barTypeBox", the types the engine prints) and whether
// the data is written under the bars ("showTextBox"). A sample ("sampleLabel") shows the bars as
// the print draws them. apply() writes what the operator changed, as one undoable step.
class DesignerBarcodeEditor : public QDialog
{
    Q_OBJECT
public:
    DesignerBarcodeEditor(DesignerDocument *document, const DesignerContext &context, const ReportElement &barcode,
                          QWidget *parent = nullptr);

    QLineEdit *expressionEdit() const { return m_expression; }
    QTreeWidget *fieldTree() const { return m_fields; }
    QComboBox *barTypeBox() const { return m_barType; }
    QCheckBox *showTextBox() const { return m_showText; }
    // Makes the picked field, variable or built-in the barcode's data.
    void pickField();
    DesignerEdits::BarcodeSettings settings() const;
    bool apply();

    void accept() override;

private:
    void drawSample();

    DesignerDocument *m_document;
    DesignerContext m_context;
    ReportElement m_barcode;
    QLineEdit *m_expression;
    QTreeWidget *m_fields;
    QComboBox *m_barType;
    QCheckBox *m_showText;
    QLabel *m_sample;
};
