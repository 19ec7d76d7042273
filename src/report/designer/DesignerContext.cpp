#include "report/designer/DesignerContext.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

const QString kFilter = QStringLiteral("报表模板 (*.fr3);;所有文件 (*)");

class DialogPrompts final : public DesignerPrompts
{
public:
    void notice(QWidget *parent, const QString &text, const QString &caption) override
    {
        QMessageBox::information(parent, caption, text);
    }
    bool yesNo(QWidget *parent, const QString &text, const QString &caption) override
    {
        return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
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

DesignerPrompts &DesignerPrompts::dialogs()
{
    static DialogPrompts prompts;
    return prompts;
}
