/*
 * Connects the order detail dialog to a MemoEditor and to the item page. Each orderOpened closes
 * any open edit, loads the new order's memo and flag, and rebuilds the item page. The editor's
 * write request goes to Label14Click, whose MemoWriteBack calls back into showWritten to refresh
 * the dialog, the detail and the queues.
 */
#include "detail/MemoAndItemPage.h"

#include "core/data/DataHub.h"
#include "core/settings/Settings.h"
#include "detail/DetailLog.h"
#include "detail/ItemPage.h"
#include "detail/ItemPageView.h"
#include "detail/MemoEditor.h"
#include "detail/MemoWriteBack.h"
#include "detail/OrderDetailDialog.h"
#include "report/PlainText.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QToolButton>

#include <exception>

MemoAndItemPage::MemoAndItemPage(OrderDetailDialog &dialog)
    : QObject(&dialog), m_dialog(dialog), m_editor(new MemoEditor(dialog.memoPanel(), dialog.memoConfirmPanel()))
{
    connect(dialog.memoButton(), &QToolButton::clicked, this, &MemoAndItemPage::memoupClick);
    connect(m_editor, &MemoEditor::writeRequested, this, &MemoAndItemPage::Label14Click);
    connect(&dialog, &OrderDetailDialog::orderOpened, this, &MemoAndItemPage::orderOpened);
}

void MemoAndItemPage::memoupClick() { m_editor->openEditor(); }

void MemoAndItemPage::orderOpened()
{
    const OrderDetail &detail = m_dialog.detail();
    const QString memo = detail.value(QStringLiteral("seller_memo")).toString();
    // Closing first keeps an edit left open on the previous order from being carried over to this
    // one.
    m_editor->closeEditor();
    m_editor->load(memo, detail.value(QStringLiteral("seller_flag")).toString());
    m_dialog.memoButton()->setToolTip(plainToolTip(MemoWriteBack::hintFor(memo)));
    getwebExecute();
}

void MemoAndItemPage::getwebExecute()
{
    const OrderDetail &detail = m_dialog.detail();
    QList<ItemLine> lines;
    try {
        lines = ItemPage::linesFor(detail.lineFilter());
    } catch (const std::exception &e) {
        // The page then lists no lines; the grid beside it shows the same database's answer.
        qCWarning(lcDetail).noquote() << "item page:" << QString::fromUtf8(e.what());
    }
    // Even with no lines the page is built, saved and shown, so the previous order's page does not
    // stay on screen.
    const QString page = ItemPage::build(lines, detail.noteText());
    if (!ItemPage::save(page))
        qCWarning(lcDetail).noquote() << "item page:" << ItemPage::file() << "could not be written";
    // A plain QTextBrowser gets the page without any picture fetching.
    if (auto *view = qobject_cast<ItemPageView *>(m_dialog.web()))
        view->showPage(page, ItemPage::pictureAddresses(lines));
    else
        m_dialog.web()->setHtml(page);
}

void MemoAndItemPage::Label14Click()
{
    OrderDetail &detail = m_dialog.detail();
    if (!detail.isOpen())
        return;
    MemoWriteBack back(Settings::instance());
    // The callback reads memo and flag from back itself, so the dialog shows what the write-back
    // holds rather than the editor's text.
    const auto shown = [&] { showWritten(back.memo(), back.flag()); };
    // Only a NoContent outcome cancels the editor here; other outcomes leave the editor to the
    // callback.
    if (back.write(detail.rowId(), detail.tid(), m_editor->memoText(), m_editor->chosenFlag(), shown)
        == MemoWriteBack::Outcome::NoContent)
        m_editor->cancel();
}

void MemoAndItemPage::showWritten(const QString &memo, const QString &flag)
{
    OrderDetail &detail = m_dialog.detail();
    m_editor->closeEditor();
    m_dialog.memoButton()->setToolTip(plainToolTip(MemoWriteBack::hintFor(memo)));
    // The memo field shows what the marketplace now holds; an older edit in it must not be
    // stored over it later.
    if (auto *field = m_dialog.findChild<QPlainTextEdit *>(QStringLiteral("DBMemo4")))
        field->setPlainText(memo);
    // post hands the new memo and flag to the open detail so its values match the field above.
    detail.post({{QStringLiteral("seller_memo"), memo}, {QStringLiteral("seller_flag"), flag}});
    // The queues show memo and flag too.
    if (DataHub *hub = DataHub::instance()) {
        // Only datasets that are open are reread; closed ones are left alone.
        if (hub->MemTableEh1->isOpen())
            hub->MemTableEh1->reread();
        if (hub->trades->isOpen())
            hub->trades->reread();
    }
}
