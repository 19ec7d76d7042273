#pragma once

#include "report/ReportTemplate.h"

#include <QWidget>

class DesignerDocument;
class DesignerPrompts;
class QTableWidget;
class QTableWidgetItem;

// Every attribute of the one selected element (band, object or, with nothing selected, the page on
// show) as name and text, in file order, unknown ones included. Editing a value is one undoable
// step that sets just that attribute; an emptied value removes it. A new Name goes through the
// document's rename, so a name in use is refused with a message and the old one shown again.
class DesignerPropertyTable : public QWidget
{
    Q_OBJECT
public:
    // Without prompts, refusals show in message boxes.
    explicit DesignerPropertyTable(DesignerDocument *document, DesignerPrompts *prompts = nullptr,
                                   QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    ReportElement element() const { return m_element; }
    void refresh();

private:
    void edited(QTableWidgetItem *item);

    DesignerDocument *m_document;
    DesignerPrompts *m_prompts;
    QTableWidget *m_table;
    ReportElement m_element;
    bool m_filling = false;
    bool m_editing = false;
};
