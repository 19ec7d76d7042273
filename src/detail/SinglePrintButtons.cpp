/*
 * Wires the order detail dialog's four tool buttons to a SinglePrintShip. DialogHost adapts the
 * dialog to DetailHost and holds the commands; as a QObject child of the dialog, it and the
 * commands are destroyed with the dialog. Each click runs its command inside guarded and
 * showingPrintErrors. The one-key button's caption follows the Allone flag, both at attach time
 * and on each later change.
 */
#include "detail/SinglePrintButtons.h"

#include "core/data/PrintErrorBox.h"
#include "core/settings/Settings.h"
#include "core/shell/Application.h"
#include "detail/OrderDetailDialog.h"
#include "detail/SinglePrintShip.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

namespace {

QString oneKeyCaption(bool allone) { return allone ? QStringLiteral("一键打印") : QStringLiteral("快递单"); }

// The dialog as the commands see it; lives as long as the dialog.
class DialogHost final : public QObject, public SinglePrintShip::DetailHost
{
public:
    // m_dialog is declared before commands, so it is bound before the commands receive *this as
    // their host.
    DialogHost(OrderDetailDialog &dialog, BatchPrinter &printer, ShipmentRecorder &recorder, const Settings &settings,
               DataHub &hub)
        : QObject(&dialog), m_dialog(dialog), commands(hub, printer, recorder, settings, *this)
    {
    }

    qint64 rowId() const override { return m_dialog.detail().rowId(); }
    QString tid() const override { return m_dialog.detail().tid(); }
    QStringList groupTids() const override { return m_dialog.detail().groupTids(); }
    bool templateChosen() const override
    {
        const QComboBox *mkd = m_dialog.templateBox();
        // Counts as chosen only when an entry is selected and its text matches the shown text. For
        // example, with entry 2 "X" selected but "Y" typed, or with index -1, the answer is false.
        return mkd->currentIndex() >= 0 && mkd->itemText(mkd->currentIndex()) == mkd->currentText();
    }
    QString templateText() const override { return m_dialog.templateBox()->currentText(); }
    void selectTemplateText() override
    {
        QComboBox *mkd = m_dialog.templateBox();
        mkd->setFocus();
        // A non-editable combo box has no line edit; then it only gets the focus.
        if (QLineEdit *edit = mkd->lineEdit())
            edit->selectAll();
    }
    QString trackingText() const override { return m_dialog.trackingField()->text(); }
    QString noteText() const override { return m_dialog.detail().noteText(); }
    bool prdata(bool onlyThisOrder) override { return m_dialog.detail().prdata(onlyThisOrder); }
    bool postEdits() override { return m_dialog.detail().post(); }
    void closeDialog() override { m_dialog.reject(); }
    void setBusy(bool busy) override
    {
        // Buttons 1 to 4 are switched together; a button the dialog does not have is skipped.
        for (int n = 1; n <= 4; ++n)
            if (QToolButton *button = m_dialog.toolButton(n))
                button->setEnabled(!busy);
    }

private:
    OrderDetailDialog &m_dialog;

public:
    SinglePrintShip commands;
};

} // namespace

SinglePrintShip *attachSinglePrintShip(OrderDetailDialog &dialog, DataHub &hub, BatchPrinter &printer,
                                       ShipmentRecorder &recorder, const Settings &settings)
{
    auto *host = new DialogHost(dialog, printer, recorder, settings, hub);
    SinglePrintShip *commands = &host->commands;
    // The connection's context is commands, so a click can no longer reach commands once they are
    // destroyed.
    const auto bind = [&dialog, commands](int n, void (SinglePrintShip::*command)()) {
        if (QToolButton *button = dialog.toolButton(n))
            QObject::connect(button, &QToolButton::clicked, commands, [commands, command] {
                // guarded wraps showingPrintErrors, which wraps the command, so print failures
                // reach the error box before anything else handles them.
                guarded([commands, command] { showingPrintErrors([commands, command] { (commands->*command)(); }); });
            });
    };
    bind(1, &SinglePrintShip::ToolButton1Click);
    bind(3, &SinglePrintShip::N1Click);
    bind(2, &SinglePrintShip::ToolButton2Click);
    bind(4, &SinglePrintShip::N2Click);

    if (QToolButton *oneKey = dialog.toolButton(1)) {
        oneKey->setText(oneKeyCaption(settings.flag(Settings::Allone)));
        // The context is the button, so the caption connection ends when the button is destroyed.
        QObject::connect(&settings, &Settings::flagChanged, oneKey, [oneKey](Settings::Flag flag, bool on) {
            if (flag == Settings::Allone)
                oneKey->setText(oneKeyCaption(on));
        });
    }
    return commands;
}
