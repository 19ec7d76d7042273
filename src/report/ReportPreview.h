#pragma once

#include "report/ReportLayout.h"

#include <QDialog>

#include <memory>

class QAction;
class QLabel;
class QPrinter;
class QPrintPreviewWidget;

// A strip (object name "reportWarnings", hidden while empty) that names what a report could not
// print as the template asks (unreadable pictures, missing data, expressions not worked out), for
// the preview and the designer.
QLabel *reportWarningsLabel(QWidget *parent);
void showReportWarnings(QLabel *label, const QStringList &warnings);

// The preview of a prepared report. It shows the pages on their own paper sizes, whatever
// printers the system has: it draws on a printer object of its own that is never a real
// printer. The report's warnings stand above the pages (reportWarningsLabel). Its print action
// (object name "print") only emits printRequested; the caller prints and closes the window when
// something came out.
class ReportPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ReportPreviewDialog(const PreparedReport &report, QWidget *parent = nullptr);
    ~ReportPreviewDialog() override;

    const PreparedReport &report() const { return m_report; }
    QPrinter *previewPrinter() const { return m_printer.get(); }
    QPrintPreviewWidget *view() const { return m_view; }
    QAction *printAction() const { return m_print; }

Q_SIGNALS:
    void printRequested();

private:
    void turnPage(int step);
    void showPageNumber();

    const PreparedReport &m_report;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget *m_view = nullptr;
    QAction *m_print = nullptr;
    QLabel *m_pageLabel = nullptr;
};
