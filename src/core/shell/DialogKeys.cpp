/*
 * Application-wide event filter that acts only on push buttons in dialogs not derived from Qt's
 * standard ones. At polish it removes auto-default from buttons the code did not make default, and
 * on Enter it clicks the focused button itself.
 */
#include "core/shell/DialogKeys.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

bool DialogKeys::isOwnDialog(const QWidget *window)
{
    if (!qobject_cast<const QDialog *>(window))
        return false;
    // Checked by class name with inherits, so a subclass of any of these standard dialogs also
    // counts as standard.
    for (const char *standard : {"QMessageBox", "QFileDialog", "QPrintDialog", "QPageSetupDialog", "QPrintPreviewDialog",
                                 "QInputDialog", "QColorDialog", "QFontDialog", "QProgressDialog", "QErrorMessage",
                                 "QWizard"})
        if (window->inherits(standard))
            return false;
    return true;
}

bool DialogKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Polish && type != QEvent::KeyPress)
        return false;
    auto *button = qobject_cast<QPushButton *>(watched);
    if (!button || !isOwnDialog(button->window()))
        return false;
    if (type == QEvent::Polish) {
        // Polished before its dialog first shows, which is when Qt picks a default.
        if (!button->isDefault())
            button->setAutoDefault(false);
        return false;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Adding KeypadModifier before the comparison lets Enter from the keypad through, while any
    // other modifier, such as Ctrl+Enter, is left to Qt.
    const bool modified = (key->modifiers() | Qt::KeypadModifier) != Qt::KeypadModifier;
    // Auto-default or default buttons keep Qt's own Enter handling; a disabled button is never
    // clicked.
    if (!enter || modified || button->autoDefault() || button->isDefault() || !button->isEnabled())
        return false;
    button->click();
    return true;
}
