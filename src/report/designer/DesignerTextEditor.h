#pragma once

#include "report/designer/DesignerContext.h"
#include "report/designer/DesignerEdits.h"

#include <QDialog>

class DesignerDocument;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// The field picker of the text and barcode editors (object name "fieldTree"): the context's
// datasets with their fields, its variables and the built-ins; each pickable item holds the
// expression a text inserts ([买家."姓名"]) as its Qt::UserRole data.
QTreeWidget *designerFieldTree(const DesignerContext &context, QWidget *parent);

// The editor of one text object (object name "memoEditor"): the text with its line breaks
// ("textEdit"), the field picker ("fieldTree": the context's datasets with their fields, its
// variables and the built-ins; a double click or "insertFieldButton" inserts the expression at the
// cursor) and the format: font, size in points, bold, italic, underline, colour, alignment, word
// wrap, frame lines and width, fill. apply() writes what the operator changed, nothing else.
class DesignerTextEditor : public QDialog
{
    Q_OBJECT
public:
    DesignerTextEditor(DesignerDocument *document, const DesignerContext &context, const ReportElement &object,
                       QWidget *parent = nullptr);

    QPlainTextEdit *textEdit() const { return m_text; }
    QTreeWidget *fieldTree() const { return m_fields; }
    // Inserts the picked field, variable or built-in at the cursor.
    void insertPicked();
    // The format fields the operator changed.
    DesignerEdits::TextStyle changedStyle() const;
    // Writes the text (with missing datasets) and the changed format; true when anything changed.
    bool apply();

    void accept() override;

private:
    void setColor(QPushButton *button, const QColor &color);

    DesignerDocument *m_document;
    DesignerContext m_context;
    ReportElement m_object;
    QPlainTextEdit *m_text;
    QTreeWidget *m_fields;
    QComboBox *m_family;
    QDoubleSpinBox *m_size;
    QCheckBox *m_bold;
    QCheckBox *m_italic;
    QCheckBox *m_underline;
    QPushButton *m_color;
    QPushButton *m_fill;
    QComboBox *m_hAlign;
    QComboBox *m_vAlign;
    QCheckBox *m_wrap;
    QCheckBox *m_frame[4];
    QDoubleSpinBox *m_frameWidth;
    DesignerEdits::TextStyle m_initial; // the object's format as opened, every field set
    QColor m_colorValue;
    QColor m_fillValue;
};
