/*
 * Builds the memo editor into the two frames it is handed and gives the caller the memo text and
 * the chosen flag. The constructor swaps the first frame's layout for a grid whose single cell
 * holds both the editor row and the second frame, so the confirmation can cover the editor. The
 * red X shows that confirmation; its first link emits writeRequested and its second calls cancel.
 * load fills the box and checks at most one flag button; closeEditor and cancel hide both frames.
 */
#include "detail/MemoEditor.h"

#include "desk/RowColour.h"
#include "detail/EventHook.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int flagCount = 5;
constexpr int flagWidth = 22;

// The five flag colours side by side, one under each button.
QPixmap colourStrip()
{
    // There is one flagWidth-wide slot per button, so the strip lines up under the equally wide
    // buttons: 22 × 5 gives 110 by 6 pixels. Slot n is filled from x = (n−1)·22+2 and is 18 wide,
    // so slot 3 covers 46 to 63 and the transparent gaps stay between swatches.
    QPixmap strip(flagWidth * flagCount, 6);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (int n = 1; n <= flagCount; ++n)
        p.fillRect((n - 1) * flagWidth + 2, 0, flagWidth - 4, strip.height(), flagColour(QString::number(n)));
    return strip;
}

QLabel *linkLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setCursor(Qt::PointingHandCursor);
    label->setStyleSheet(QStringLiteral("color:#0000FF; text-decoration:underline;"));
    return label;
}
} // namespace

MemoEditor::MemoEditor(QFrame *panel7, QFrame *panel8)
    : QObject(panel7), m_panel7(panel7), m_panel8(panel8), m_flags(new QButtonGroup(this))
{
    m_panel7->setObjectName(QStringLiteral("Panel7"));
    // The place's own arrangement gives way to the editor's (its widgets stay).
    delete m_panel7->layout();

    // content carries the whole editor row, so the grid at the end can place it and panel8 in the
    // same cell.
    auto *content = new QWidget(m_panel7);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(4, 4, 4, 4);
    auto *caption = new QLabel(QStringLiteral("备注："), content);
    caption->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    row->addWidget(caption);

    m_memo = new QPlainTextEdit(content);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setFixedHeight(60);
    row->addWidget(m_memo, 1);

    auto *flagsBox = new QVBoxLayout;
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    // Each button gets id n, so checkedId and button(n) map straight onto the flag numbers 1 to 5.
    for (int n = 1; n <= flagCount; ++n) {
        auto *button = new QRadioButton(content);
        button->setObjectName(QStringLiteral("fg%1").arg(n));
        button->setFixedWidth(flagWidth);
        button->setToolTip(QString::number(n));
        m_flags->addButton(button, n);
        buttons->addWidget(button);
    }
    flagsBox->addLayout(buttons);
    auto *strip = new QLabel(content);
    strip->setObjectName(QStringLiteral("flagColours"));
    strip->setPixmap(colourStrip());
    flagsBox->addWidget(strip);
    flagsBox->addStretch();
    row->addLayout(flagsBox);

    auto *cc = new QLabel(QStringLiteral("X"), content);
    cc->setObjectName(QStringLiteral("cc"));
    cc->setCursor(Qt::PointingHandCursor);
    QFont bold = cc->font();
    bold.setBold(true);
    cc->setFont(bold);
    cc->setStyleSheet(QStringLiteral("color:#FF0000;"));
    cc->setAlignment(Qt::AlignTop | Qt::AlignRight);
    row->addWidget(cc);
    EventHook::on(cc, QEvent::MouseButtonRelease, [this] { showConfirm(); });

    // The confirmation sits in the same cell, over the editor.
    m_panel8->setObjectName(QStringLiteral("Panel8"));
    m_panel8->setAutoFillBackground(true); // the editor must not show through
    // A widget holds only one layout, so an existing layout of panel8 is reused instead of a
    // second one being created.
    QLayout *panel8Layout = m_panel8->layout() ? m_panel8->layout() : new QHBoxLayout(m_panel8);
    panel8Layout->setContentsMargins(20, 8, 20, 8);
    auto *memoc = new QFrame(m_panel8);
    memoc->setObjectName(QStringLiteral("memoc"));
    memoc->setFrameShape(QFrame::Box);
    memoc->setAutoFillBackground(true);
    QPalette pale = memoc->palette();
    pale.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    memoc->setPalette(pale);
    auto *ask = new QHBoxLayout(memoc);
    ask->addWidget(new QLabel(QStringLiteral("确定修改备注？"), memoc));
    ask->addStretch();
    QLabel *ok = linkLabel(QStringLiteral("Label14"), QStringLiteral("确定"), memoc);
    QLabel *no = linkLabel(QStringLiteral("Label15"), QStringLiteral("取消"), memoc);
    ask->addWidget(ok);
    ask->addWidget(no);
    panel8Layout->addWidget(memoc);
    EventHook::on(ok, QEvent::MouseButtonRelease, [this] { Q_EMIT writeRequested(); });
    EventHook::on(no, QEvent::MouseButtonRelease, [this] { cancel(); });
    m_panel8->hide();

    // This works only because the old layout was deleted above. Both widgets go into cell 0,0, and
    // panel8 is added last so it stacks above; showConfirm also raises it.
    auto *grid = new QGridLayout(m_panel7);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(content, 0, 0);
    grid->addWidget(m_panel8, 0, 0);
    m_panel7->hide();
}

void MemoEditor::load(const QString &memo, const QString &storedFlag)
{
    m_memo->setPlainText(memo);
    clearFlags();
    static const QStringList flags{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                   QStringLiteral("4"), QStringLiteral("5")};
    // indexOf gives 0 to 4 for "1" to "5" and -1 for anything else, so n is a button id or 0. "3"
    // checks fg3, while "0" or an empty flag leaves every button unchecked after clearFlags.
    const int n = int(flags.indexOf(storedFlag)) + 1;
    if (n > 0)
        m_flags->button(n)->setChecked(true);
}

QString MemoEditor::memoText() const { return m_memo->toPlainText(); }

QString MemoEditor::chosenFlag() const
{
    // checkedId is -1 when no button is checked, and that gives the empty string.
    const int n = m_flags->checkedId();
    return n >= 1 ? QString::number(n) : QString();
}

void MemoEditor::openEditor() { m_panel7->show(); }

void MemoEditor::showConfirm()
{
    m_panel8->show();
    m_panel8->raise();
}

void MemoEditor::closeEditor()
{
    m_panel8->hide();
    m_panel7->hide();
}

// Only this path clears the memo and flags; closeEditor after a write keeps them as they are.
void MemoEditor::cancel()
{
    clearFlags();
    m_memo->clear();
    closeEditor();
}

void MemoEditor::clearFlags()
{
    // An exclusive group keeps one button checked; let go of it for a moment to check none.
    m_flags->setExclusive(false);
    for (QAbstractButton *b : m_flags->buttons())
        b->setChecked(false);
    // Exclusivity comes back so that the operator's next click again checks just one button.
    m_flags->setExclusive(true);
}
