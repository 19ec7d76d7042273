#pragma once

#include "report/ReportTemplate.h"

#include <QList>
#include <QWidget>

class DesignerDocument;
class DesignerPrompts;
class QTableWidget;
class QTableWidgetItem;

// Every attribute of the one selected element (band, object or, with nothing selected, the page on
// show), in file order, unknown ones included, in terms a seller reads:
// - Left, Top, Width and Height in millimetres (as the geometry panel shows them);
// - the font (Font.Name, Font.Height or Font.Size, Font.Style) as one row "字体" reading
//   "宋体 10 pt 粗体", whose button ("fontButton") opens the font chooser;
// - colours (Color, Font.Color, Frame.Color, ...) as a swatch whose button ("color:<attribute>")
//   opens the colour chooser; a fill colour can also be taken away ("noColor:<attribute>");
// - everything else as the raw attribute text.
// The first column shows the attribute's name; each row keeps it as its item's Qt::UserRole data.
// Editing a value is one undoable step that sets just what it shows; an emptied raw value removes
// the attribute. A new Name goes through the document's rename, so a name in use is refused with
// a message and the old one shown again; so is a value that is not a number of millimetres.
class DesignerPropertyTable : public QWidget
{
    Q_OBJECT
public:
    // Without prompts, refusals show in message boxes and the choosers are Qt's dialogs.
    explicit DesignerPropertyTable(DesignerDocument *document, DesignerPrompts *prompts = nullptr,
                                   QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    ReportElement element() const { return m_element; }
    void refresh();
    // The row of an attribute (FontRow for the font), -1 when not shown.
    int rowOf(const QString &attribute) const;
    // Opens the font chooser, or the colour chooser for a colour attribute, as the row's button does.
    bool chooseFont();
    bool chooseColor(const QString &attribute);

    static inline const QString FontRow = QStringLiteral("Font");

private:
    enum class RowKind { Raw, Millimetres, Font, Color };
    struct Row
    {
        RowKind kind;
        QString attribute; // FontRow for the font row
    };

    QList<Row> rowsOf(const ReportElement &element) const;
    QString valueText(const Row &row) const;
    void fillRow(int index, const Row &row);
    void edited(QTableWidgetItem *item);
    bool clearColor(const QString &attribute);
    DesignerPrompts &prompts() const;

    DesignerDocument *m_document;
    DesignerPrompts *m_prompts;
    QTableWidget *m_table;
    ReportElement m_element;
    QList<Row> m_rows;
    bool m_filling = false;
    bool m_editing = false;
};
