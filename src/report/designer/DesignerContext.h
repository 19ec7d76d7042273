#pragma once

#include "report/ReportDataProvider.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// How the designer talks to the operator: notices, Yes/No questions and file names. The program
// hands in its own (its message boxes, and scripted ones in tests); without one the designer uses
// plain message boxes and file dialogs.
class DesignerPrompts
{
public:
    virtual ~DesignerPrompts() = default;
    virtual void notice(QWidget *parent, const QString &text, const QString &caption) = 0;
    // Only Yes returns true.
    virtual bool yesNo(QWidget *parent, const QString &text, const QString &caption) = 0;
    // A template file to open, starting in folder; empty when the operator cancelled.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &folder) = 0;
    // A file to save to, starting at suggested; empty when the operator cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &suggested) = 0;
    // A font chosen in the font dialog, starting from initial; nullopt when the operator cancelled.
    virtual std::optional<QFont> chooseFont(QWidget *parent, const QFont &initial, const QString &caption);
    // A colour chosen in the colour dialog; an invalid colour when the operator cancelled.
    virtual QColor chooseColor(QWidget *parent, const QColor &initial, const QString &caption);

    // Message boxes and file dialogs.
    static DesignerPrompts &dialogs();
};

// A report dataset a template may use, by its user name ("买家"), with the field aliases it offers.
struct DesignerDataset
{
    QString name;
    QStringList fields;
};

// What the program tells the designer about the templates it edits. The report engine knows no
// datasets of its own; the caller lists those its print runs supply, so that the designer offers
// exactly the names a template can rely on.
struct DesignerContext
{
    // Datasets with their field aliases, in the order to offer them.
    QList<DesignerDataset> datasets;
    // Variables the program supplies while printing ("清单列表", "留言和备注").
    QStringList variables;
    // Sample data for the preview: a fresh provider for each preview run; empty: the preview shows
    // the template without data.
    std::function<std::unique_ptr<ReportDataProvider>()> previewData;
    // Messages, questions and file names; null: DesignerPrompts::dialogs().
    DesignerPrompts *prompts = nullptr;
    // The folder the open and save dialogs start in when the template has no file yet.
    QString folder;
    // A line for the designer's status bar on how the program will print the template (a logo
    // file that is missing, and where it goes); asked again after each change and preview. Empty:
    // nothing to say.
    std::function<QString(const ReportTemplate &)> printNote;

    DesignerPrompts &ask() const { return prompts ? *prompts : DesignerPrompts::dialogs(); }
};
