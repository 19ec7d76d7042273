#pragma once

#include "report/ReportTemplate.h"
#include "report/designer/DesignerGeometry.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUndoStack>

#include <memory>
#include <optional>

// One attribute edit: set the attribute to value, or remove it when value is empty (nullopt).
struct DesignerAttributeChange
{
    ReportElement element;
    QString name;
    std::optional<QString> value;
};

// The template being designed, without any widget: the template itself, its file, the modified
// flag, the report page on show and the selection.
//
// Every change goes through the undo stack as a command, and a command touches only what it
// changes: the attributes it sets (undo puts back the exact text that was there and removes the
// attributes it added) or the one element it adds, removes or moves (with the indentation text in
// front of it, so the file keeps its layout). Everything else stays as loaded: unknown elements and
// attributes and their order, script text, the Datasets list. Saving an unchanged template therefore
// writes the same node tree, and an edit changes only its own attributes.
//
// Numbers the designer writes are report units rounded to 4 decimals (DesignerUnits::text).
// Edits that would change nothing push no command and return false.
//
// Elements handed out (ReportElement) point into the template: they stay valid while the template
// is not replaced (newTemplate, open), also across undo and redo of their removal, because a command
// keeps what it removed. Callers must not write to the template through them: use the edits below,
// so that undo, the modified flag and the views stay right.
class DesignerDocument : public QObject
{
    Q_OBJECT
public:
    explicit DesignerDocument(QObject *parent = nullptr);
    ~DesignerDocument() override;

    // ---- file
    // A new template (ReportTemplate::createDefault: A4 portrait, 10 mm margins, 宋体 10 pt),
    // with no file yet and nothing to save.
    void newTemplate();
    // Loads a template file. What ReportTemplate::load refuses (not a template, larger than its
    // cap, numbers it cannot print) is refused with its reason, and the document stays as it was.
    bool open(const QString &path, QString *error = nullptr);
    // Saves to filePath(). The old file stays whole when saving fails, and the document stays
    // modified.
    bool save(QString *error = nullptr);
    // Saves to path (as given) and makes it the document's file.
    bool saveAs(const QString &path, QString *error = nullptr);
    QString filePath() const { return m_path; }
    bool isModified() const { return !m_undo.isClean(); }

    const ReportTemplate &reportTemplate() const { return m_template; }
    QUndoStack *undoStack() { return &m_undo; }

    // ---- pages: the report pages, one shown at a time (the data page is never shown)
    QList<ReportElement> pages() const { return m_template.reportPages(); }
    int pageIndex() const { return m_page; }
    void setPageIndex(int index);
    ReportElement page() const;
    // Where things lie on the page on show, as it is now.
    DesignerPageGeometry geometry() const { return DesignerPageGeometry(page()); }

    // ---- selection: bands and objects of the page on show
    QList<ReportElement> selection() const { return m_selection; }
    // The selected objects (bands left out), in selection order.
    QList<ReportElement> selectedObjects() const;
    bool isSelected(const ReportElement &e) const { return m_selection.contains(e); }
    // Keeps the bands and objects of the page on show, each once.
    void setSelection(const QList<ReportElement> &elements);
    void clearSelection() { setSelection({}); }

    // ---- edits (each one undoable command)
    // Attribute edits as one command named text.
    bool changeAttributes(const QList<DesignerAttributeChange> &changes, const QString &text);
    // Sets the numeric attributes that differ from the rectangle (relative to the parent, as Left,
    // Top, Width and Height are stored); the others are left untouched.
    bool setRects(const QList<std::pair<ReportElement, QRectF>> &rects, const QString &text);
    // Moves objects by delta paper units (bands in the list are skipped). With intoBands, an object
    // of a band whose top-left corner lands in another band's strip moves into that band, with its
    // Left and Top made relative to the new band, so it prints where it was dropped.
    bool moveObjects(const QList<ReportElement> &objects, const QPointF &delta, bool intoBands);
    // Sets one of Left, Top, Width, Height to a typed millimetre value on every element given.
    bool setFieldMm(const QList<ReportElement> &elements, const QString &attribute, double mm);
    // Renames an element. Names are unique in the report (compared without case, as template
    // scripts compare them) and not empty; a clash is refused with a message in error. Bands whose
    // Child named a renamed band name it by its new name.
    bool rename(const ReportElement &element, const QString &name, QString *error = nullptr);
    // Whether a band or object may take the name (no other component of the report has it).
    bool isNameFree(const QString &name, const ReportElement &except = {}) const;
    // base followed by the lowest number that makes a free name ("Memo" -> "Memo3").
    QString freeName(const QString &base) const;
    // Adds an element with its subtree at the end of parent's children, indented like its
    // siblings; returns it (null when parent is null).
    ReportElement insertElement(const ReportElement &parent, std::unique_ptr<ReportNode> element,
                                const QString &text);
    // Removes elements with their subtrees (one command).
    bool removeElements(const QList<ReportElement> &elements, const QString &text);
    // Moves an object into another band (or onto the page) at the end of its children, with its
    // geometry unchanged in numbers.
    bool moveToParent(const ReportElement &object, const ReportElement &newParent, const QString &text);

Q_SIGNALS:
    // A new template was started or a file opened: everything shown must be rebuilt.
    void templateReplaced();
    // The template changed (an edit, undo or redo).
    void changed();
    void selectionChanged();
    void pageChanged();
    void fileChanged();
    void modifiedChanged(bool modified);

private:
    void replaceTemplate(ReportTemplate tpl, const QString &path);
    void afterStackChange();
    bool attached(const ReportElement &e) const;
    bool onShownPage(const ReportElement &e) const;
    QList<ReportElement> components() const;

    ReportTemplate m_template;
    QString m_path;
    QUndoStack m_undo;
    int m_page = 0;
    QList<ReportElement> m_selection;
};
