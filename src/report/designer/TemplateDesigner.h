#pragma once

#include "report/ReportOutput.h"
#include "report/designer/DesignerContext.h"
#include "report/designer/DesignerEdits.h"

#include <QDialog>

class DesignerCanvas;
class DesignerDocument;
class DesignerGeometryPanel;
class DesignerPropertyTable;
class QAction;
class QLabel;
class QSpinBox;
class QTabBar;

// The template designer window (object name "frxDesigner1"): a tool bar with New, Open, Save,
// Save As, Undo, Redo, the zoom, inserting texts, pictures, lines and barcodes, bands, pictures,
// page setup, pages and the preview; a tab per report page over the canvas; the geometry panel and
// the property table beside it; a status line under them. A double click or Enter on a text or a
// barcode opens its editor, and so does inserting a barcode. The title shows the file and a
// modified mark. Closing with unsaved changes asks whether to save them; so do New and Open.
class TemplateDesigner : public QDialog
{
    Q_OBJECT
public:
    explicit TemplateDesigner(DesignerContext context, QWidget *parent = nullptr);
    ~TemplateDesigner() override;

    // Opens the template file at path in a modal designer. A file the engine refuses is not shown:
    // the reason is, and the result is false. Otherwise true once the operator saved it at least
    // once before closing.
    static bool editFile(const QString &path, const DesignerContext &context, QWidget *parent = nullptr);

    DesignerDocument *document() const { return m_document; }
    DesignerCanvas *canvas() const { return m_canvas; }
    DesignerGeometryPanel *panel() const { return m_panel; }
    DesignerPropertyTable *properties() const { return m_properties; }
    const DesignerContext &context() const { return m_context; }

    // The tool bar's commands; each returns whether it went through (false when the operator
    // cancelled or it failed, with the reason shown).
    bool newTemplate();
    bool openFile();
    // Opens path (after asking about unsaved changes); the reason is shown when it is refused.
    bool openPath(const QString &path);
    bool save();
    bool saveAs();
    // Whether anything was saved since the window opened.
    bool savedAny() const { return m_savedAny; }

    // The next click on the paper inserts an object of kind there.
    void startInsert(DesignerEdits::ObjectKind kind);
    // Adds a band of type to the page on show, asking for the dataset of a data band; a child band
    // goes under the selected band.
    bool addBand(ReportBandType type);
    // Loads a picture file into the selected picture object, or clears its picture (empty path).
    bool loadPicture(const QString &path);
    void editText(const ReportElement &object);
    void editBarcode(const ReportElement &barcode);
    void pageSetup();
    bool addPage();
    bool removePage();
    // Previews the template as it is now with the context's data; printing from the preview
    // reports nothing to the context's provider.
    ReportPrintResult preview();

    // Closing (Esc, the close button) asks about unsaved changes first.
    void reject() override;

    // What the template will not print as written, whatever the data: what its file held that
    // the reader had to guess at, what templatePrintWarnings names, and expressions the engine
    // cannot work out (one warning). Shown
    // in a strip under the tool bar (object name "reportWarnings").
    QStringList warnings() const;

    // The status line under the canvas (object name "statusLine"): the context's note on how the
    // template will print. Shown anew after every change, preview and opening of the window.
    QLabel *statusLine() const { return m_status; }
    void updateStatus();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool saveTo(const QString &path);
    // Asks whether to save unsaved changes; false when they should stay (the save failed).
    bool settleChanges();
    void updateTitle();
    void rebuildTabs();
    void notice(const QString &text);
    void updateWarnings();

    DesignerContext m_context;
    DesignerDocument *m_document;
    DesignerCanvas *m_canvas;
    DesignerGeometryPanel *m_panel;
    DesignerPropertyTable *m_properties;
    QTabBar *m_tabs;
    QSpinBox *m_zoom;
    QLabel *m_warnings;
    QLabel *m_status;
    QAction *m_undo;
    QAction *m_redo;
    bool m_rebuildingTabs = false;
    bool m_savedAny = false;
};
