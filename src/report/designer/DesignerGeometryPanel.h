#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

class DesignerDocument;
class DesignerPrompts;
class QLineEdit;

// Name and geometry of the selection in millimetres with two decimals: Name (objectName
// "nameEdit"), Left, Top, Width, Height ("leftEdit", "topEdit", "widthEdit", "heightEdit").
// Left and Top count from the object's band (or from the margins for objects on the page).
//
// Only a field the operator typed into is written, when editing finishes, as units rounded to 4
// decimals; a field left as shown writes nothing. With several objects selected a field shows a
// value when they all share it, and a typed value sets it on all of them. For bands only Name and
// Height apply (bands stack in the order of their Top). A name already used in the report is
// refused with a message and nothing changes.
class DesignerGeometryPanel : public QWidget
{
    Q_OBJECT
public:
    DesignerGeometryPanel(DesignerDocument *document, DesignerPrompts &prompts, QWidget *parent = nullptr);

    // Shows the selection's values again, dropping anything typed and not yet applied.
    void refresh();

private:
    void apply(const QString &attribute);
    void applyName();

    DesignerDocument *m_document;
    DesignerPrompts &m_prompts;
    QLineEdit *m_name;
    QHash<QString, QLineEdit *> m_fields; // attribute -> its field
    QHash<QLineEdit *, QString> m_shown;  // the text each field showed
    bool m_applying = false;
};
