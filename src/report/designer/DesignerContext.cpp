/*
 * Backs the designer's default prompts with standard Qt dialogs: message boxes for notices and
 * Yes/No questions, and file dialogs limited to templates by one shared filter. A single
 * function-local instance made on the first call of dialogs() serves every caller, and the font
 * and colour choosers are the default versions that subclasses may override.
 */
#include "report/designer/DesignerContext.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>

namespace {

// Used by the open and save dialogs alike, so both offer the same file types.
const QString kFilter = QStringLiteral("报表模板 (*.fr3);;所有文件 (*)");

class DialogPrompts final : public DesignerPrompts
{
public:
    void notice(QWidget *parent, const QString &text, const QString &caption) override
    {
        QMessageBox box(QMessageBox::Information, caption, QString(), QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText); // template and file names are shown as they are
        box.setText(text);
        box.exec();
    }
    bool yesNo(QWidget *parent, const QString &text, const QString &caption) override
    {
        QMessageBox box(QMessageBox::Question, caption, QString(), QMessageBox::Yes | QMessageBox::No, parent);
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        // No is the default button, so pressing Enter or closing without a choice answers false.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }
    QString openFileName(QWidget *parent, const QString &caption, const QString &folder) override
    {
        return QFileDialog::getOpenFileName(parent, caption, folder, kFilter);
    }
    QString saveFileName(QWidget *parent, const QString &caption, const QString &suggested) override
    {
        return QFileDialog::getSaveFileName(parent, caption, suggested, kFilter);
    }
};

} // namespace

std::optional<QFont> DesignerPrompts::chooseFont(QWidget *parent, const QFont &initial, const QString &caption)
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent, caption);
    // The dialog returns a font even when cancelled, so ok is what decides between a value and
    // nullopt.
    return ok ? std::optional<QFont>(font) : std::nullopt;
}

QColor DesignerPrompts::chooseColor(QWidget *parent, const QColor &initial, const QString &caption)
{
    // An invalid initial colour makes the dialog start at black; the dialog returns an invalid
    // colour when cancelled.
    return QColorDialog::getColor(initial.isValid() ? initial : QColor(Qt::black), parent, caption);
}

DesignerPrompts &DesignerPrompts::dialogs()
{
    static DialogPrompts prompts;
    return prompts;
}
