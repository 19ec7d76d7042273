#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

class HttpClient;
class Prompts;
class Settings;

// Writes the seller memo and flag of one order back to the marketplace and stores them in the
// order only when the marketplace confirms it by naming the order in its reply. No widgets: the
// memo editor hands in its text and the chosen flag and acts on the outcome.
//
// Each request goes out on a fresh connection, so a connection that dies under it never makes
// the client send it a second time; a request whose reply did not come back is reported, not
// repeated.
class MemoWriteBack
{
public:
    enum class Outcome {
        NoContent, // neither memo nor flag: refused, nothing sent; the editor is to be cancelled
        Failed,    // told to the operator; nothing stored, the editor stays open
        Done,      // confirmed and stored; the editor is to be closed
    };

    // settings loads the current shop's key and secret before the requests are signed (nullptr:
    // the keys in force are used). Requests go through the data hub's client, messages through
    // the installed prompts.
    explicit MemoWriteBack(Settings *settings);
    MemoWriteBack(Settings *settings, HttpClient &http, Prompts &prompts,
                  const QSqlDatabase &db = QSqlDatabase::database());

    // The write-back for the order with that row id and tid: memo is the editor's text (trimmed
    // here), flag "1" to "5" or empty for no flag button checked. done runs once the order is
    // stored and before the success message, so the window already shows what the message says.
    Outcome write(qint64 rowId, const QString &tid, const QString &editorText, const QString &flag,
                  const std::function<void()> &done = {});

    // What the stored memo and flag are after a write() that returned Done.
    QString memo() const { return m_memo; }
    QString flag() const { return m_flag; }

    // The hint of the memo button: the memo, or the no-memo text.
    static QString hintFor(const QString &memo);

private:
    Settings *m_settings;
    HttpClient &m_http;
    Prompts &m_prompts;
    QSqlDatabase m_db;
    QString m_memo;
    QString m_flag;
};
