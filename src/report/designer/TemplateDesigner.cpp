/*
 * Runs the modal template designer window. A tool bar, page tabs, a canvas, a geometry panel and a
 * property table all work on one DesignerDocument owned by the window. Content edits go through
 * DesignerEdits functions on that document. The document's signals drive the title, tabs, warnings
 * and status line. File commands that would drop unsaved work pass through settleChanges, and
 * every write passes through saveTo, which records m_savedAny for editFile's result. Text and
 * barcode objects open their own modal editors, either on canvas activation or right after a
 * barcode is placed.
 */
#include "report/designer/TemplateDesigner.h"

#include "report/ReportFormula.h"
#include "report/ReportPreview.h"
#include "report/designer/DesignerBarcodeEditor.h"
#include "report/designer/DesignerCanvas.h"
#include "report/designer/DesignerDocument.h"
#include "report/designer/DesignerGeometryPanel.h"
#include "report/designer/DesignerPageSetupDialog.h"
#include "report/designer/DesignerPropertyTable.h"
#include "report/designer/DesignerTextEditor.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QToolButton>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("模板设计");
// saveAs appends this extension when the chosen name lacks it, comparing case-insensitively.
const QString kExtension = QStringLiteral("fr3");
// Room a window manager's title bar and borders take around a window.
const QSize kFrameAllowance(16, 48);

} // namespace

// The panel and property table receive m_context.ask() from the moved-in copy held by this window.
// The document is parented to the dialog, so it is destroyed with it.
TemplateDesigner::TemplateDesigner(DesignerContext context, QWidget *parent)
    : QDialog(parent),
      m_context(std::move(context)),
      m_document(new DesignerDocument(this)),
      m_canvas(new DesignerCanvas(m_document, this)),
      m_panel(new DesignerGeometryPanel(m_document, m_context.ask(), this)),
      m_properties(new DesignerPropertyTable(m_document, &m_context.ask(), this)),
      m_tabs(new QTabBar(this)),
      m_zoom(new QSpinBox(this)),
      m_warnings(reportWarningsLabel(this)),
      m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("frxDesigner1"));
    setModal(true);
    setSizeGripEnabled(true);
    // Its designed size, or what a smaller screen offers besides the window's frame, so that
    // the status line under the page stays in sight.
    const QRect area = (parent ? parent->screen() : screen())->availableGeometry();
    // For example, on a 1280x720 available area the window opens at 1100x672 (720 minus 48), while
    // larger screens keep 1100x760.
    resize(QSize(1100, 760).boundedTo(area.size() - kFrameAllowance));

    auto *tools = new QToolBar(this);
    // Helper for actions with a standard shortcut. The slot is connected with this as context, so
    // it is dropped when the window goes.
    auto addAction = [&](const QString &name, const QString &text, QKeySequence::StandardKey key, auto slot) {
        QAction *a = tools->addAction(text);
        a->setObjectName(name);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    addAction(QStringLiteral("newAction"), QStringLiteral("新建"), QKeySequence::New, [this] { newTemplate(); });
    addAction(QStringLiteral("openAction"), QStringLiteral("打开"), QKeySequence::Open, [this] { openFile(); });
    addAction(QStringLiteral("saveAction"), QStringLiteral("保存"), QKeySequence::Save, [this] { save(); });
    addAction(QStringLiteral("saveAsAction"), QStringLiteral("另存为"), QKeySequence::SaveAs, [this] { saveAs(); });
    tools->addSeparator();
    m_undo = addAction(QStringLiteral("undoAction"), QStringLiteral("撤销"), QKeySequence::Undo,
                       [this] { m_document->undoStack()->undo(); });
    m_redo = addAction(QStringLiteral("redoAction"), QStringLiteral("重做"), QKeySequence::Redo,
                       [this] { m_document->undoStack()->redo(); });
    QUndoStack *stack = m_document->undoStack();
    // Undo and redo availability is refreshed on both index and clean changes, and once right away
    // for the empty stack.
    auto updateUndo = [this, stack] {
        m_undo->setEnabled(stack->canUndo());
        m_redo->setEnabled(stack->canRedo());
    };
    connect(stack, &QUndoStack::indexChanged, this, updateUndo);
    connect(stack, &QUndoStack::cleanChanged, this, updateUndo);
    updateUndo();
    tools->addSeparator();
    m_zoom->setObjectName(QStringLiteral("zoomBox"));
    m_zoom->setRange(DesignerCanvas::MinZoom, DesignerCanvas::MaxZoom);
    m_zoom->setSingleStep(25);
    m_zoom->setSuffix(QStringLiteral(" %"));
    m_zoom->setValue(m_canvas->zoom());
    m_zoom->setToolTip(QStringLiteral("缩放"));
    tools->addWidget(m_zoom);
    // The zoom box and the canvas feed each other. The loop settles because QSpinBox emits
    // valueChanged only when its value actually changes.
    connect(m_zoom, &QSpinBox::valueChanged, m_canvas, &DesignerCanvas::setZoom);
    connect(m_canvas, &DesignerCanvas::zoomChanged, m_zoom, &QSpinBox::setValue);

    tools->addSeparator();
    auto addPlain = [&](const QString &name, const QString &text, auto slot) {
        QAction *a = tools->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    using DesignerEdits::ObjectKind;
    addPlain(QStringLiteral("insertTextAction"), QStringLiteral("文本"), [this] { startInsert(ObjectKind::Text); });
    addPlain(QStringLiteral("insertPictureAction"), QStringLiteral("图片"), [this] { startInsert(ObjectKind::Picture); });
    addPlain(QStringLiteral("insertLineAction"), QStringLiteral("线条"), [this] { startInsert(ObjectKind::Line); });
    addPlain(QStringLiteral("insertBarcodeAction"), QStringLiteral("条码"), [this] { startInsert(ObjectKind::Barcode); });
    auto *bands = new QToolButton(this);
    bands->setObjectName(QStringLiteral("bandButton"));
    bands->setText(QStringLiteral("区域"));
    bands->setPopupMode(QToolButton::InstantPopup);
    auto *bandMenu = new QMenu(bands);
    const std::pair<ReportBandType, const char *> bandTypes[] = {
        {ReportBandType::ReportTitle, "报表标题"}, {ReportBandType::PageHeader, "页眉"},
        {ReportBandType::Header, "表头"},          {ReportBandType::MasterData, "主数据"},
        {ReportBandType::DetailData, "明细数据"},  {ReportBandType::Footer, "表尾"},
        {ReportBandType::Child, "子区"},           {ReportBandType::PageFooter, "页脚"},
        {ReportBandType::ReportSummary, "报表合计"}};
    // type = type copies the structured binding into each menu entry's lambda, so every entry adds
    // its own band type.
    for (const auto &[type, label] : bandTypes)
        connect(bandMenu->addAction(QString::fromUtf8(label)), &QAction::triggered, this,
                [this, type = type] { addBand(type); });
    bands->setMenu(bandMenu);
    tools->addWidget(bands);
    // A cancelled file dialog gives an empty path and changes nothing. Passing an empty path to
    // loadPicture would instead clear the picture, as the clear action does.
    addPlain(QStringLiteral("loadPictureAction"), QStringLiteral("载入图片"), [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("载入图片"), m_context.folder,
                                                          QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
        if (!path.isEmpty())
            loadPicture(path);
    });
    addPlain(QStringLiteral("clearPictureAction"), QStringLiteral("清除图片"), [this] { loadPicture({}); });
    addPlain(QStringLiteral("pageSetupAction"), QStringLiteral("页面设置"), [this] { pageSetup(); });
    addPlain(QStringLiteral("addPageAction"), QStringLiteral("添加页"), [this] { addPage(); });
    addPlain(QStringLiteral("removePageAction"), QStringLiteral("删除页"), [this] { removePage(); });
    addPlain(QStringLiteral("previewAction"), QStringLiteral("预览"), [this] { preview(); });
    // Activating any other kind of element opens nothing.
    connect(m_canvas, &DesignerCanvas::activated, this, [this](const ReportElement &e) {
        if (e.kind() == ReportElementKind::Text)
            editText(e);
        else if (e.kind() == ReportElementKind::Barcode)
            editBarcode(e);
    });

    m_tabs->setObjectName(QStringLiteral("pageTabs"));
    m_tabs->setExpanding(false);
    // m_rebuildingTabs keeps tab changes made by rebuildTabs from echoing back into the document.
    // The -1 index of an empty tab bar is also ignored.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_rebuildingTabs && index >= 0)
            m_document->setPageIndex(index);
    });

    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(m_tabs);
    left->addWidget(m_canvas, 1);
    auto *body = new QHBoxLayout;
    body->addLayout(left, 1);
    auto *side = new QVBoxLayout;
    m_panel->setFixedWidth(260);
    m_properties->setFixedWidth(260);
    side->addWidget(m_panel);
    side->addWidget(m_properties, 1);
    body->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(tools);
    layout->addWidget(m_warnings);
    layout->addLayout(body, 1);
    m_status->setObjectName(QStringLiteral("statusLine"));
    m_status->setTextFormat(Qt::PlainText); // names a file in the data folder after the shop
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse); // the seller may copy the path
    layout->addWidget(m_status);

    // Tabs follow changed and pageChanged; warnings and the status line follow changed and
    // templateReplaced.
    connect(m_document, &DesignerDocument::fileChanged, this, &TemplateDesigner::updateTitle);
    connect(m_document, &DesignerDocument::modifiedChanged, this, &TemplateDesigner::updateTitle);
    connect(m_document, &DesignerDocument::changed, this, &TemplateDesigner::rebuildTabs);
    connect(m_document, &DesignerDocument::pageChanged, this, &TemplateDesigner::rebuildTabs);
    connect(m_document, &DesignerDocument::templateReplaced, this, &TemplateDesigner::updateWarnings);
    connect(m_document, &DesignerDocument::changed, this, &TemplateDesigner::updateWarnings);
    connect(m_document, &DesignerDocument::changed, this, &TemplateDesigner::updateStatus);
    connect(m_document, &DesignerDocument::templateReplaced, this, &TemplateDesigner::updateStatus);
    // The explicit calls fill tabs, title, warnings and status once for the initial document,
    // before any signal has fired.
    rebuildTabs();
    updateTitle();
    updateWarnings();
    updateStatus();
}

QStringList TemplateDesigner::warnings() const
{
    const ReportTemplate &tpl = m_document->reportTemplate();
    // Load warnings come first, then print warnings, then a single summary line for all
    // expressions that were not understood. The summary is added only when there is at least one
    // such expression.
    QStringList out = tpl.loadWarnings() + templatePrintWarnings(tpl);
    const QStringList expressions = expressionsNotUnderstood(tpl, m_context.variables);
    if (!expressions.isEmpty())
        out.append(notEvaluatedWarning(expressions));
    return out;
}

void TemplateDesigner::updateWarnings()
{
    showReportWarnings(m_warnings, warnings());
}

TemplateDesigner::~TemplateDesigner()
{
    // The document goes with the other children after this window is no longer one; the undo
    // stack it clears then must not reach the tool bar handlers.
    disconnect(m_document->undoStack(), nullptr, this, nullptr);
}

bool TemplateDesigner::editFile(const QString &path, const DesignerContext &context, QWidget *parent)
{
    // The designer lives on the stack for one exec. An open failure is reported against parent,
    // because the designer was never shown.
    TemplateDesigner designer(context, parent);
    QString error;
    if (!designer.document()->open(path, &error)) {
        context.ask().notice(parent, QStringLiteral("无法打开模板：%1").arg(error), kCaption);
        return false;
    }
    designer.exec();
    // True if any save succeeded during the session, even when later edits were discarded on
    // closing.
    return designer.savedAny();
}

void TemplateDesigner::updateTitle()
{
    const QString path = m_document->filePath();
    const QString file = path.isEmpty() ? QStringLiteral("未命名") : QDir::toNativeSeparators(path);
    // [*] marks where Qt shows the modified marker, which setWindowModified switches on and off.
    setWindowTitle(QStringLiteral("%1 - %2[*]").arg(kCaption, file));
    setWindowModified(m_document->isModified());
}

void TemplateDesigner::updateStatus()
{
    // printNote is optional. With no callback, or when the note is empty, the status line is
    // hidden rather than left as a blank row.
    const QString note = m_context.printNote ? m_context.printNote(m_document->reportTemplate()) : QString();
    m_status->setText(note);
    m_status->setVisible(!note.isEmpty());
}

void TemplateDesigner::showEvent(QShowEvent *event)
{
    // A file the note is about may have come or gone while the window was closed.
    updateStatus();
    QDialog::showEvent(event);
}

// Reuses existing tabs: surplus ones are removed from the end, existing ones renamed, missing ones
// appended. For example, going from 3 pages to 2 removes the last tab and renames the first two.
// Unnamed pages show 第n页 with a 1-based n.
void TemplateDesigner::rebuildTabs()
{
    m_rebuildingTabs = true;
    const QList<ReportElement> pages = m_document->pages();
    while (m_tabs->count() > pages.size())
        m_tabs->removeTab(m_tabs->count() - 1);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QString name = pages[i].name().isEmpty() ? QStringLiteral("第%1页").arg(i + 1) : pages[i].name();
        if (i < m_tabs->count())
            m_tabs->setTabText(int(i), name);
        else
            m_tabs->addTab(name);
    }
    // Runs while the flag is still set, so the resulting currentChanged does not call setPageIndex
    // back.
    m_tabs->setCurrentIndex(m_document->pageIndex());
    m_rebuildingTabs = false;
}

// ---- file commands

bool TemplateDesigner::settleChanges()
{
    if (!m_document->isModified())
        return true;
    // Answering no discards the edits and returns true, so the caller goes on. Only a failed or
    // cancelled save returns false, which stops the pending new, open or close.
    if (!m_context.ask().yesNo(this, QStringLiteral("模板已修改，是否保存？"), kCaption))
        return true;
    return save();
}

bool TemplateDesigner::newTemplate()
{
    if (!settleChanges())
        return false;
    m_document->newTemplate();
    return true;
}

bool TemplateDesigner::openFile()
{
    QString folder = m_context.folder;
    // Starts in the open file's folder, falling back to the context folder for an unnamed
    // template.
    if (!m_document->filePath().isEmpty())
        folder = QFileInfo(m_document->filePath()).absolutePath();
    const QString path = m_context.ask().openFileName(this, QStringLiteral("打开模板"), folder);
    // A cancelled file dialog returns false before any unsaved-changes question is asked.
    return !path.isEmpty() && openPath(path);
}

bool TemplateDesigner::openPath(const QString &path)
{
    if (!settleChanges())
        return false;
    QString error;
    if (!m_document->open(path, &error)) {
        m_context.ask().notice(this, QStringLiteral("无法打开模板：%1").arg(error), kCaption);
        return false;
    }
    return true;
}

bool TemplateDesigner::save()
{
    // An unnamed template has no path yet, so saving asks for one.
    if (m_document->filePath().isEmpty())
        return saveAs();
    return saveTo(m_document->filePath());
}

bool TemplateDesigner::saveAs()
{
    const QString current = m_document->filePath();
    // An unnamed template is offered as 未命名.fr3 in the context folder.
    const QString suggested = current.isEmpty()
                                  ? QDir(m_context.folder).filePath(QStringLiteral("未命名.") + kExtension)
                                  : current;
    QString path = m_context.ask().saveFileName(this, QStringLiteral("模板另存为"), suggested);
    if (path.isEmpty())
        return false;
    // For example, report.FR3 is kept as is, report.txt becomes report.txt.fr3, and report becomes
    // report.fr3.
    if (QFileInfo(path).suffix().compare(kExtension, Qt::CaseInsensitive) != 0)
        path += QLatin1Char('.') + kExtension;
    return saveTo(path);
}

bool TemplateDesigner::saveTo(const QString &path)
{
    QString error;
    if (!m_document->saveAs(path, &error)) {
        m_context.ask().notice(this, QStringLiteral("模板保存失败，原文件未改动：%1").arg(error), kCaption);
        return false;
    }
    // Set only on success. editFile returns it, so the caller learns a template file was written
    // even if the window is later closed without saving again.
    m_savedAny = true;
    return true;
}

// ---- closing

void TemplateDesigner::reject()
{
    // Esc and the window's close button (QDialog::closeEvent) end up here: both ask first.
    if (settleChanges())
        QDialog::reject();
}

// ---- content

void TemplateDesigner::notice(const QString &text)
{
    m_context.ask().notice(this, text, kCaption);
}

void TemplateDesigner::startInsert(DesignerEdits::ObjectKind kind)
{
    // The canvas calls this tool with the clicked paper position, and the object is inserted
    // there.
    m_canvas->setInsertTool([this, kind](const QPointF &paper) {
        const ReportElement added = DesignerEdits::insertObject(*m_document, kind, paper);
        // A barcode is of no use until it knows what to carry: pick its field right away.
        // (After the click that placed it has been handled.)
        if (added && kind == DesignerEdits::ObjectKind::Barcode)
            QMetaObject::invokeMethod(this, [this, added] { editBarcode(added); }, Qt::QueuedConnection);
    });
}

bool TemplateDesigner::addBand(ReportBandType type)
{
    QString dataset;
    ReportElement parent;
    // Data bands need a dataset chosen from the context. Child bands need exactly one selected
    // band as parent. Other types need neither.
    if (type == ReportBandType::MasterData || type == ReportBandType::DetailData) {
        QStringList names;
        for (const DesignerDataset &d : m_context.datasets)
            names.append(d.name);
        if (names.isEmpty()) {
            notice(QStringLiteral("没有可用的数据集"));
            return false;
        }
        bool ok = false;
        // A fixed list starting at the first dataset. Cancelling leaves ok false and returns
        // silently, unlike the missing-dataset case, which shows a notice.
        dataset = QInputDialog::getItem(this, kCaption, QStringLiteral("数据集"), names, 0, false, &ok);
        if (!ok)
            return false;
    }
    if (type == ReportBandType::Child) {
        const QList<ReportElement> selection = m_document->selection();
        if (selection.size() != 1 || !selection.first().isBand()) {
            notice(QStringLiteral("请先选中子区所属的区域"));
            return false;
        }
        parent = selection.first();
    }
    const ReportElement band = DesignerEdits::addBand(*m_document, m_context, type, dataset, parent);
    // On success the new band becomes the only selection.
    if (band)
        m_document->setSelection({band});
    return bool(band);
}

bool TemplateDesigner::loadPicture(const QString &path)
{
    // Uses selectedObjects, and exactly one picture object must be selected.
    const QList<ReportElement> selection = m_document->selectedObjects();
    if (selection.size() != 1 || selection.first().kind() != ReportElementKind::Picture) {
        notice(QStringLiteral("请先选中一个图片对象"));
        return false;
    }
    QImage image;
    QString error;
    // An empty path skips loading and passes a null QImage, which is how the clear action removes
    // the picture.
    if (!path.isEmpty() && !DesignerEdits::loadPictureFile(path, &image, &error)) {
        notice(error);
        return false;
    }
    return DesignerEdits::setPicture(*m_document, selection.first(), image);
}

void TemplateDesigner::editText(const ReportElement &object)
{
    // On OK the editor writes to the document itself, so the exec result is not needed here.
    DesignerTextEditor editor(m_document, m_context, object, this);
    editor.exec();
}

void TemplateDesigner::editBarcode(const ReportElement &barcode)
{
    DesignerBarcodeEditor editor(m_document, m_context, barcode, this);
    editor.exec();
}

void TemplateDesigner::pageSetup()
{
    // The page is captured before the dialog, so every edit targets the page that was current when
    // it opened.
    const ReportElement page = m_document->page();
    DesignerPageSetupDialog dialog(page, m_context.ask(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const DesignerEdits::PageSetup setup = dialog.setup();
    // Margins are checked against the longer paper side. For example, on 210x297 mm, left 150 +
    // right 150 = 300 ≥ 297 is refused, while 100 + 100 passes.
    if (setup.leftMm + setup.rightMm >= std::max(setup.widthMm, setup.heightMm)
        || setup.topMm + setup.bottomMm >= std::max(setup.widthMm, setup.heightMm)) {
        notice(QStringLiteral("页边距之和超过了纸张大小，页面未改动"));
        return;
    }
    // Page setup, back picture and printable flag go in as separate edits. The picture and flag
    // are written only when they differ.
    DesignerEdits::setPageSetup(*m_document, page, setup);
    if (dialog.backPictureChanged())
        DesignerEdits::setBackPicture(*m_document, page, dialog.backPicture());
    if (dialog.backPicturePrintable() != page.backPicturePrintable())
        DesignerEdits::setFlag(*m_document, {page}, QStringLiteral("BackPicturePrintable"), dialog.backPicturePrintable());
}

bool TemplateDesigner::addPage()
{
    return bool(DesignerEdits::addPage(*m_document));
}

bool TemplateDesigner::removePage()
{
    // The last page cannot be removed. This check comes before the confirmation, so no question is
    // asked in that case.
    if (m_document->pages().size() <= 1) {
        notice(QStringLiteral("模板至少要有一页，不能删除最后一页"));
        return false;
    }
    if (!m_context.ask().yesNo(this, QStringLiteral("删除本页及其上的全部内容？"), kCaption))
        return false;
    return DesignerEdits::removePage(*m_document, m_document->page());
}

ReportPrintResult TemplateDesigner::preview()
{
    // previewData is optional; without it, a null pointer is passed to DesignerPreviewData.
    DesignerPreviewData data(m_context.previewData ? m_context.previewData() : nullptr);
    ReportPrintRequest request;
    request.preview = true;
    request.parent = this;
    request.documentName = QStringLiteral("模板预览");
    const ReportPrintResult result = printReport(m_document->reportTemplate(), data, request);
    // The status note is recomputed after the preview, as it is in showEvent.
    updateStatus();
    if (!result.error.isEmpty())
        notice(QStringLiteral("无法预览：%1").arg(result.error));
    return result;
}
