#include "report/designer/TemplateDesigner.h"

#include "report/designer/DesignerCanvas.h"
#include "report/designer/DesignerDocument.h"
#include "report/designer/DesignerGeometryPanel.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QSpinBox>
#include <QTabBar>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("模板设计");
const QString kExtension = QStringLiteral("fr3");

} // namespace

TemplateDesigner::TemplateDesigner(DesignerContext context, QWidget *parent)
    : QDialog(parent),
      m_context(std::move(context)),
      m_document(new DesignerDocument(this)),
      m_canvas(new DesignerCanvas(m_document, this)),
      m_panel(new DesignerGeometryPanel(m_document, m_context.ask(), this)),
      m_tabs(new QTabBar(this)),
      m_zoom(new QSpinBox(this))
{
    setObjectName(QStringLiteral("frxDesigner1"));
    setModal(true);
    setSizeGripEnabled(true);
    resize(1100, 760);

    auto *tools = new QToolBar(this);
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
    connect(m_zoom, &QSpinBox::valueChanged, m_canvas, &DesignerCanvas::setZoom);
    connect(m_canvas, &DesignerCanvas::zoomChanged, m_zoom, &QSpinBox::setValue);

    m_tabs->setObjectName(QStringLiteral("pageTabs"));
    m_tabs->setExpanding(false);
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
    m_panel->setFixedWidth(220);
    body->addWidget(m_panel, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(tools);
    layout->addLayout(body, 1);

    connect(m_document, &DesignerDocument::fileChanged, this, &TemplateDesigner::updateTitle);
    connect(m_document, &DesignerDocument::modifiedChanged, this, &TemplateDesigner::updateTitle);
    connect(m_document, &DesignerDocument::changed, this, &TemplateDesigner::rebuildTabs);
    connect(m_document, &DesignerDocument::pageChanged, this, &TemplateDesigner::rebuildTabs);
    rebuildTabs();
    updateTitle();
}

TemplateDesigner::~TemplateDesigner()
{
    // The document goes with the other children after this window is no longer one; the undo
    // stack it clears then must not reach the tool bar handlers.
    disconnect(m_document->undoStack(), nullptr, this, nullptr);
}

bool TemplateDesigner::editFile(const QString &path, const DesignerContext &context, QWidget *parent)
{
    TemplateDesigner designer(context, parent);
    QString error;
    if (!designer.document()->open(path, &error)) {
        context.ask().notice(parent, QStringLiteral("无法打开模板：%1").arg(error), kCaption);
        return false;
    }
    designer.exec();
    return designer.savedAny();
}

void TemplateDesigner::updateTitle()
{
    const QString path = m_document->filePath();
    const QString file = path.isEmpty() ? QStringLiteral("未命名") : QDir::toNativeSeparators(path);
    setWindowTitle(QStringLiteral("%1 - %2[*]").arg(kCaption, file));
    setWindowModified(m_document->isModified());
}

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
    m_tabs->setCurrentIndex(m_document->pageIndex());
    m_rebuildingTabs = false;
}

// ---- file commands

bool TemplateDesigner::settleChanges()
{
    if (!m_document->isModified())
        return true;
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
    if (!m_document->filePath().isEmpty())
        folder = QFileInfo(m_document->filePath()).absolutePath();
    const QString path = m_context.ask().openFileName(this, QStringLiteral("打开模板"), folder);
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
    if (m_document->filePath().isEmpty())
        return saveAs();
    return saveTo(m_document->filePath());
}

bool TemplateDesigner::saveAs()
{
    const QString current = m_document->filePath();
    const QString suggested = current.isEmpty()
                                  ? QDir(m_context.folder).filePath(QStringLiteral("未命名.") + kExtension)
                                  : current;
    QString path = m_context.ask().saveFileName(this, QStringLiteral("模板另存为"), suggested);
    if (path.isEmpty())
        return false;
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
