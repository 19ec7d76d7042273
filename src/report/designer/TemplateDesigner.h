#pragma once

#include "report/designer/DesignerContext.h"

#include <QDialog>

class DesignerCanvas;
class DesignerDocument;
class DesignerGeometryPanel;
class QAction;
class QSpinBox;
class QTabBar;

// The template designer window (object name "frxDesigner1"): a tool bar with New, Open, Save,
// Save As, Undo, Redo and the zoom; a tab per report page over the canvas; the geometry panel
// beside it. The title shows the file and a modified mark. Closing with unsaved changes asks
// whether to save them; so do New and Open.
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

    // Closing (Esc, the close button) asks about unsaved changes first.
    void reject() override;

private:
    bool saveTo(const QString &path);
    // Asks whether to save unsaved changes; false when they should stay (the save failed).
    bool settleChanges();
    void updateTitle();
    void rebuildTabs();

    DesignerContext m_context;
    DesignerDocument *m_document;
    DesignerCanvas *m_canvas;
    DesignerGeometryPanel *m_panel;
    QTabBar *m_tabs;
    QSpinBox *m_zoom;
    QAction *m_undo;
    QAction *m_redo;
    bool m_rebuildingTabs = false;
    bool m_savedAny = false;
};
