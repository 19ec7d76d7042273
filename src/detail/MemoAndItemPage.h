#pragma once

#include <QObject>

class MemoEditor;
class OrderDetailDialog;
class QTextBrowser;

// The order detail's memo editor and item page, built into the places the dialog leaves for
// them: each opening loads the editor from the order and shows the item page of its group;
// "卖家备注" opens the editor and "确定" writes memo and flag back to the marketplace.
class MemoAndItemPage : public QObject
{
    Q_OBJECT
public:
    explicit MemoAndItemPage(OrderDetailDialog &dialog);

    MemoEditor &editor() { return *m_editor; }

    // The handlers, callable without a mouse.
    void memoupClick();
    void Label14Click();
    // Builds the item page of the open order, writes list.htm and shows the page.
    void getwebExecute();

private:
    void orderOpened();
    // After a confirmed write-back: the editor closes and the dialog and queues show it.
    void showWritten(const QString &memo, const QString &flag);

    OrderDetailDialog &m_dialog;
    MemoEditor *m_editor;
};
