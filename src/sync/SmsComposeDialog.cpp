/*
 * A non-modal, always-on-top dialog that collects a number (typed or read from a file), a numbers
 * box and a message, and hands them to SmsCompose. openNew() and openJob() set the mode through
 * the first tool button's caption, which isEditing() reads back, together with m_jobId.
 * SpeedButton1Click then makes or saves a job. SpeedButton2Click fills the numbers box with the
 * history of a number, and SpeedButton3Click clears the boxes, closes the dialog and deletes.
 * History and delete run inside guarded(); make and save catch std::exception and show it through
 * Application::showError, closing the dialog only when they succeed.
 */
#include "sync/SmsComposeDialog.h"
#include "sync/DialogHelpers.h"

#include "core/Prompts.h"
#include "core/settings/Settings.h"
#include "core/shell/Application.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The counter's text before the first character is typed. openNew() puts it back.
const QString firstHint = QStringLiteral("(一条短信可含67字)");

// The same text serves as tooltip and status tip, so the status bar handled in event() shows it on
// hover.
void setHint(QWidget *w, const QString &hint)
{
    w->setToolTip(hint);
    w->setStatusTip(hint);
}

} // namespace

SmsComposeDialog::SmsComposeDialog(const Settings *settings, DataHub *hub, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_compose(hub)
{
    setObjectName(QStringLiteral("TForm11"));
    setWindowTitle(QStringLiteral("发送手机短信"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);
    // Held as a member callable that selfsClick checks before calling. If it is unset, no path is
    // chosen. The dialog opens with a suggested file name.
    chooseFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QStringLiteral("mobil.txt"),
                                            QStringLiteral("文本文件 (*.txt)"));
    };
    buildControls();
    FormCreate();
}

QString SmsComposeDialog::makeCaption() { return QStringLiteral("生成任务"); }
QString SmsComposeDialog::saveCaption() { return QStringLiteral("保存任务"); }

void SmsComposeDialog::buildControls()
{
    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar1"));
    // Makes one toolbar button with its name and hint, and wires its click to the given member
    // function.
    const auto tool = [this, tools](const char *name, const char *hint, void (SmsComposeDialog::*click)()) {
        auto *b = new QToolButton(tools);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setMinimumSize(64, 44);
        setHint(b, QString::fromUtf8(hint));
        connect(b, &QToolButton::clicked, this, click);
        tools->addWidget(b);
        return b;
    };
    // This button's caption doubles as the dialog's mode: makeCaption() for a new job,
    // saveCaption() for an opened one.
    m_speed1 = tool("SpeedButton1", "生成或保存短信任务", &SmsComposeDialog::SpeedButton1Click);
    m_speed1->setText(makeCaption());
    m_speed2 = tool("SpeedButton2", "查看该手机号码的短信记录", &SmsComposeDialog::SpeedButton2Click);
    m_speed3 = tool("SpeedButton3", "删除该手机号码的短信任务", &SmsComposeDialog::SpeedButton3Click);

    // "发送给：" the number, the file controls and the numbers box.
    auto *to = new QGroupBox(QStringLiteral("发送给："), this);
    to->setObjectName(QStringLiteral("GroupBox1"));
    m_number = new QComboBox(to);
    m_number->setObjectName(QStringLiteral("ComboBox1"));
    m_number->setEditable(true);
    // Typed text is never added to the list by the combo itself. SpeedButton2Click adds an entry
    // only after it has run a lookup for it.
    m_number->setInsertPolicy(QComboBox::NoInsert);
    m_number->setCompleter(nullptr);
    m_number->setMinimumWidth(160);
    setHint(m_number, QStringLiteral("手机号码"));
    // Choosing an entry in the combo shows its history, just like the record button does.
    connect(m_number, &QComboBox::activated, this, &SmsComposeDialog::SpeedButton2Click);
    m_shape = new QFrame(to);
    m_shape->setObjectName(QStringLiteral("Shape1"));
    m_shape->setFrameShape(QFrame::Box);
    auto *selfs = new QToolButton(m_shape);
    selfs->setObjectName(QStringLiteral("selfs"));
    selfs->setText(QStringLiteral("选择文件"));
    selfs->setAutoRaise(true);
    setHint(selfs, QStringLiteral("选择手机号码文本文件，每行一个号码"));
    connect(selfs, &QToolButton::clicked, this, &SmsComposeDialog::selfsClick);
    auto *inShape = new QHBoxLayout(m_shape);
    inShape->setContentsMargins(1, 1, 1, 1);
    inShape->addWidget(selfs);
    m_fs = new QLineEdit(to);
    m_fs->setObjectName(QStringLiteral("fs"));
    m_fs->setMinimumWidth(220);
    setHint(m_fs, QStringLiteral("手机号码文本文件"));
    // Hidden for a typed job, the file controls keep their room: the dialog keeps its width.
    for (QWidget *w : {static_cast<QWidget *>(m_shape), static_cast<QWidget *>(m_fs)}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    m_numbers = new QTextEdit(to);
    m_numbers->setObjectName(QStringLiteral("RichEdit1"));
    // Plain text only: save() reads the box with toPlainText, and history colouring is applied
    // through QTextCharFormat instead.
    m_numbers->setAcceptRichText(false);
    m_numbers->setFixedHeight(150);
    auto *toGrid = new QGridLayout(to);
    auto *numberLabel = new QLabel(QStringLiteral("手机号码："), to);
    numberLabel->setObjectName(QStringLiteral("Label1"));
    toGrid->addWidget(numberLabel, 0, 0);
    toGrid->addWidget(m_number, 0, 1);
    toGrid->addWidget(m_shape, 0, 2);
    toGrid->addWidget(m_fs, 0, 3);
    toGrid->setColumnStretch(3, 1);
    toGrid->addWidget(m_numbers, 1, 0, 1, 4);

    // "短信内容：" the message, its counter and the save button.
    auto *content = new QGroupBox(QStringLiteral("短信内容："), this);
    content->setObjectName(QStringLiteral("GroupBox2"));
    m_memo = new QPlainTextEdit(content);
    m_memo->setObjectName(QStringLiteral("memo1"));
    m_memo->setFixedHeight(110);
    connect(m_memo, &QPlainTextEdit::textChanged, this, &SmsComposeDialog::memo1Change);
    m_counter = new QLabel(firstHint, content);
    m_counter->setObjectName(QStringLiteral("Label2"));
    auto *save = new QPushButton(saveCaption(), content);
    save->setObjectName(QStringLiteral("Button1"));
    save->setAutoDefault(false); // Enter in the number box must not make or save the job
    connect(save, &QPushButton::clicked, this, &SmsComposeDialog::SpeedButton1Click);
    auto *contentGrid = new QGridLayout(content);
    contentGrid->addWidget(m_memo, 0, 0, 1, 2);
    contentGrid->addWidget(m_counter, 1, 0);
    contentGrid->addWidget(save, 1, 1, Qt::AlignRight);

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    m_status->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(tools);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(to);
    body->addWidget(content);
    layout->addLayout(body);
    layout->addWidget(m_status);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a dialog border: not resized by hand
    setMinimumWidth(560);
}

// The two-line captions; a line break stands where the words sit one over the other.
void SmsComposeDialog::FormCreate()
{
    // The line breaks make the captions of these two buttons wrap onto two lines.
    m_speed2->setText(QStringLiteral("消息\n记录"));
    m_speed3->setText(QStringLiteral("清除\n消息"));
}

bool SmsComposeDialog::event(QEvent *event)
{
    // showStatusTip gets the event first. When it handles the event, QDialog never sees it.
    return showStatusTip(event, m_status) || QDialog::event(event);
}

// Centred on the main window each time it shows.
void SmsComposeDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The base show runs first, so centring works from the dialog's final size.
    centreOnParent(this, event);
}

// Without settings the nick is empty, and every query and insert uses that empty nick.
QString SmsComposeDialog::nick() const { return m_settings ? m_settings->currentNick() : QString(); }

// The mode depends only on the caption text, so any other caption reads as a new job.
bool SmsComposeDialog::isEditing() const { return m_speed1->text() == saveCaption(); }

void SmsComposeDialog::showMode(const QString &caption)
{
    m_speed1->setText(caption);
    // Raising and activating bring a dialog that is already open to the front with focus.
    show();
    raise();
    activateWindow();
}

// --- openers --------------------------------------------------------------------------------

void SmsComposeDialog::openNew(bool fileJob)
{
    // -1 means no job is open. The save and delete paths touch a job only when the id is 0 or
    // more.
    m_jobId = -1;
    m_number->clearEditText();
    m_numbers->clear();
    m_memo->clear();
    m_counter->setText(firstHint); // the count starts with the first character typed
    // The path box is not cleared here. A later file job shows the earlier path again, while a
    // typed job hides it and SpeedButton1Click then ignores it.
    m_shape->setVisible(fileJob);
    m_fs->setVisible(fileJob);
    showMode(makeCaption());
}

void SmsComposeDialog::openJob(qint64 id, const QString &numbers, const QString &text)
{
    m_jobId = id;
    m_numbers->clear();
    m_number->clearEditText();
    m_fs->clear();
    // A job keeps its numbers in the boxes: a file job opened before leaves no file controls.
    m_shape->setVisible(false);
    m_fs->setVisible(false);
    // Example: "13800000001,13800000002" goes to the numbers box, and a single number goes to the
    // combo's entry.
    if (numbers.contains(QLatin1Char(',')))
        m_numbers->setPlainText(numbers);
    else
        m_number->setEditText(numbers);
    m_memo->setPlainText(text);
    showMode(saveCaption());
}

// --- handlers -------------------------------------------------------------------------------

void SmsComposeDialog::memo1Change()
{
    const QString counter = SmsCompose::counterText(m_memo->toPlainText());
    // The status bar shows the message box's hint while it is typed into: it follows the count.
    const bool shown = !m_status->currentMessage().isEmpty() && m_status->currentMessage() == m_memo->statusTip();
    m_counter->setText(counter);
    setHint(m_memo, counter);
    // The count is pushed to the status bar while the message box has focus or its hint is already
    // showing.
    if (shown || m_memo->hasFocus())
        m_status->showMessage(counter);
}

void SmsComposeDialog::SpeedButton2Click()
{
    // The entry is read once, before the lookup, so the added item and the lookup use the same
    // text.
    const QString typed = m_number->currentText();
    guarded([&] {
        const std::optional<QList<SmsHistoryEntry>> entries = SmsCompose::history(typed, nick());
        if (!entries)
            return;
        if (m_number->findText(typed, Qt::MatchExactly) < 0) {
            m_number->addItem(typed);
            m_number->setEditText(typed);
        }
        m_numbers->clear();
        // The cursor starts in the emptied document. A block is inserted before every line but the
        // first, so no blank line leads. Each entry gives two lines in its colour.
        QTextCursor cursor(m_numbers->document());
        bool first = true;
        for (const SmsHistoryEntry &e : *entries) {
            QTextCharFormat colour;
            colour.setForeground(e.colour);
            for (const QString &line : {e.heading, e.message}) {
                if (!first)
                    cursor.insertBlock();
                cursor.insertText(line, colour);
                first = false;
            }
        }
    });
}

void SmsComposeDialog::selfsClick()
{
    const QString path = chooseFile ? chooseFile() : QString();
    if (!path.isEmpty())
        m_fs->setText(path);
    // A file job goes to the file's numbers, not to a typed one.
    m_number->clear();
    m_number->clearEditText();
}

void SmsComposeDialog::SpeedButton1Click()
{
    const QString typed = m_number->currentText();
    const QString number = SmsCompose::mobileNumber(typed);
    if (!number.isEmpty())
        m_number->setEditText(number); // an entry without one stays, to be named and mended
    const QString text = m_memo->toPlainText();
    const QString numbers = m_numbers->toPlainText();
    // A typed job never takes the file an earlier file job left in the (hidden) path box.
    const QString file = m_fs->isHidden() ? QString() : m_fs->text();
    // The dialog closes once the job is made or saved. One that cannot be (an entry or a number
    // file without a mobile number, an edited job deleted meanwhile) says why and keeps what was
    // typed.
    try {
        if (!isEditing()) {
            // The count that make() returns is not used. Any run without an exception, including
            // one that makes nothing, closes the dialog.
            m_compose.make(typed, file, text, nick());
        } else if (m_jobId >= 0) {
            const SmsCompose::Saved saved = m_compose.save(m_jobId, typed, numbers, text);
            if (saved != SmsCompose::Saved::Done) {
                // NotMobile names the entry. Gone and NoNumbers use the fixed texts.
                prompts().msgok(saved == SmsCompose::Saved::NotMobile ? SmsCompose::notMobileText(typed, true)
                                                                       : SmsCompose::notSavedText(saved),
                                windowTitle());
                return;
            }
        }
    } catch (const std::exception &e) {
        Application::showError(QString::fromUtf8(e.what()));
        return;
    }
    close();
}

void SmsComposeDialog::SpeedButton3Click()
{
    const QString typed = m_number->currentText();
    // The entry, mode and job id are captured before the boxes are cleared and the dialog closes,
    // and the deletion uses those captured values.
    const bool editing = isEditing();
    const qint64 job = m_jobId;
    m_numbers->clear();
    m_number->clearEditText();
    m_memo->clear();
    close();
    guarded([&] {
        // A new-job dialog deletes every job of the shop containing the typed number. An edit
        // dialog deletes only the job it was opened on. A short entry deletes nothing and gives no
        // message.
        if (!editing)
            m_compose.deleteByNumber(typed, nick());
        else if (job >= 0)
            m_compose.deleteJob(job);
    });
}
