/*
 * Builds the print preview window: a toolbar, the warnings strip and a QPrintPreviewWidget that
 * draws on a PDF-format printer owned by the dialog. Whenever the widget needs pages it emits
 * paintRequested, and the handler paints the whole prepared report onto the printer it is handed.
 * The page label is refreshed both by the widget's previewChanged signal and by the page buttons.
 * Printing itself is left to whoever listens to printRequested. The warnings-strip helpers at the
 * end are free functions, so other windows can use them too.
 */
#include "report/ReportPreview.h"

#include "report/PlainText.h"
#include "report/ReportOutput.h"

#include <QAction>
#include <QLabel>
#include <QPalette>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

// Only a reference to the report is stored, so the caller must keep the PreparedReport alive for
// as long as the dialog exists.
ReportPreviewDialog::ReportPreviewDialog(const PreparedReport &report, QWidget *parent)
    : QDialog(parent), m_report(report), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("reportPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // A PDF printer needs no printer of the system and takes any paper size.
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    // Full-page mode puts the painter's origin at the paper corner, so the report's own margins
    // decide where things land. An empty report keeps the printer's default page layout.
    m_printer->setFullPage(true);
    if (!report.pages.isEmpty())
        m_printer->setPageLayout(reportPageLayout(report.pages.first()));

    m_view = new QPrintPreviewWidget(m_printer.get(), this);
    // Each paint request draws every page again from m_report, for instance after a zoom or a
    // change of layout.
    connect(m_view, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter *printer) { paintReportOnPrinter(m_report, *printer); });
    connect(m_view, &QPrintPreviewWidget::previewChanged, this, &ReportPreviewDialog::showPageNumber);

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_print = bar->addAction(QStringLiteral("打印"), this, &ReportPreviewDialog::printRequested);
    m_print->setObjectName(QStringLiteral("print"));
    m_print->setShortcut(QKeySequence::Print);
    bar->addSeparator();
    bar->addAction(QStringLiteral("上一页"), this, [this] { turnPage(-1); })->setObjectName(QStringLiteral("previousPage"));
    bar->addAction(QStringLiteral("下一页"), this, [this] { turnPage(1); })->setObjectName(QStringLiteral("nextPage"));
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("pageNumber"));
    bar->addWidget(m_pageLabel);
    bar->addSeparator();
    // Zoom runs through lambdas because zoomIn and zoomOut take a default argument and cannot be
    // connected directly.
    bar->addAction(QStringLiteral("放大"), m_view, [this] { m_view->zoomIn(); });
    bar->addAction(QStringLiteral("缩小"), m_view, [this] { m_view->zoomOut(); });
    bar->addAction(QStringLiteral("整页"), m_view, &QPrintPreviewWidget::fitInView);
    bar->addAction(QStringLiteral("页宽"), m_view, &QPrintPreviewWidget::fitToWidth);
    bar->addSeparator();
    bar->addAction(QStringLiteral("关闭"), this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    QLabel *warnings = reportWarningsLabel(this);
    showReportWarnings(warnings, report.warnings);
    layout->addWidget(warnings);
    layout->addWidget(m_view, 1);
    resize(900, 700);
}

ReportPreviewDialog::~ReportPreviewDialog() = default;

void ReportPreviewDialog::turnPage(int step)
{
    // The widget tells of a page change only when scrolling moves it, not when it is set.
    m_view->setCurrentPage(m_view->currentPage() + step);
    showPageNumber();
}

void ReportPreviewDialog::showPageNumber()
{
    // currentPage counts from 1. On the second of five pages the label reads " 第 2 / 5 页 ".
    m_pageLabel->setText(QStringLiteral(" 第 %1 / %2 页 ").arg(m_view->currentPage()).arg(m_view->pageCount()));
}

QLabel *reportWarningsLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("reportWarnings"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setContentsMargins(8, 4, 8, 4);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xCE));
    palette.setColor(QPalette::WindowText, QColor(0x6B, 0x4A, 0x00));
    label->setPalette(palette);
    // The strip starts hidden and only shows once showReportWarnings receives a non-empty list.
    label->hide();
    return label;
}

void showReportWarnings(QLabel *label, const QStringList &warnings)
{
    // A long list stays a few lines high; all of it is in the tool tip.
    constexpr int shown = 4;
    // With six warnings the strip shows the first four, then a fifth line giving the total of 6.
    // With no warnings the text is still set, but the label is hidden.
    QStringList lines = warnings.mid(0, shown);
    if (warnings.size() > shown)
        lines << QStringLiteral("……共 %1 条，鼠标停在此处可看全部").arg(warnings.size());
    label->setText(QStringLiteral("注意：") + lines.join(QLatin1Char('\n')));
    label->setToolTip(plainToolTip(warnings.join(QLatin1Char('\n')))); // they name template objects and fields
    label->setVisible(!warnings.isEmpty());
}
