#pragma once

#include <QObject>
#include <QString>

class QButtonGroup;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QRadioButton;

// The memo editor of the order detail (`Panel7`): the memo box `Memo1`, the five flag buttons
// `fg1` to `fg5` over a strip of the flag colours, and the red "X" `cc` that brings up the
// confirmation `Panel8` over the editor ("确定" `Label14` asks for the write-back, "取消" `Label15`
// cancels). Hidden until opened; the write-back itself is MemoWriteBack's.
//
// Built into the two places the order detail leaves for it: panel7 gets the editor, and panel8
// (a child of panel7) the confirmation, laid over the editor. Lives as long as panel7.
class MemoEditor : public QObject
{
    Q_OBJECT
public:
    MemoEditor(QFrame *panel7, QFrame *panel8);

    // The order's memo and stored flag ("1" to "5" checks that button; anything else none).
    void load(const QString &memo, const QString &storedFlag);
    QString memoText() const;
    // "1" to "5" for the checked button, empty when none is checked.
    QString chosenFlag() const;

    void openEditor();   // memoupClick
    void showConfirm();  // ccClick
    void closeEditor();  // after a successful write-back: both panels hidden
    void cancel();       // Label15Click: buttons and memo cleared, both panels hidden

    QFrame *panel() const { return m_panel7; }
    QFrame *confirmPanel() const { return m_panel8; }

Q_SIGNALS:
    void writeRequested(); // Label14Click

private:
    void clearFlags();

    QPlainTextEdit *m_memo;
    QFrame *m_panel7;
    QFrame *m_panel8;
    QButtonGroup *m_flags;
};
