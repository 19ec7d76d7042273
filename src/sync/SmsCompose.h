#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DataHub;

// One job in a number's message history: a heading and the message, in the colour of who wrote it.
struct SmsHistoryEntry
{
    QColor colour;
    QString heading; // who and when: "sender:(sendtime)"
    QString message;
};

// What the compose dialog and the send-time page do to smslog, without widgets. Values from the
// operator and from number files reach SQL bound; database errors throw SqlError, an unreadable
// number file std::runtime_error. Jobs are found and deleted only within the given shop (equal
// nick), and an edited job is written by the id it was opened on.
class SmsCompose
{
public:
    // hub (may be null) has its job lists reopened after a change.
    explicit SmsCompose(DataHub *hub);

    // "已输入 " + characters + " 字 (一条短信可含67字)"; the text is never cut.
    static QString counterText(const QString &text);
    // The mobile number a typed entry starts with, read as a line of a number file
    // (fileLineNumber): "+86 138-0000-0001" gives 13800000001. Empty when there is none.
    static QString mobileNumber(const QString &text);
    // What the seller is told of an entry that holds no mobile number: the entry, trimmed, and
    // that no job was made (or, editing, saved).
    static QString notMobileText(const QString &entry, bool editing);

    // The jobs of the shop whose numbers contain the trimmed number, newest send time first;
    // nothing (nullopt) when the trimmed number is shorter than 11 characters. comboText as typed
    // heads a reply from the phone.
    static std::optional<QList<SmsHistoryEntry>> history(const QString &comboText, const QString &nick);
    static QColor replyColour(); // a reply from the phone (buyer_nick "send"): RGB 37 8E 1A
    static QColor sentColour();  // any other job: RGB 10 80 EF

    // The mobile numbers of a number file: each line's leading number, empties dropped, sorted,
    // each once. A line is trimmed first; its number may carry the country prefix "+86" (or
    // "86", "0086") and a blank or "-" between digits ("138-0000-0000"). The byte-order mark
    // decides the encoding; without one, NUL bytes in every other place mean UTF-16, else the
    // file is UTF-8 when it is valid UTF-8 and GBK when not. Throws std::runtime_error when
    // unreadable or larger than maxNumberFileBytes, which it then does not read.
    static QStringList numberFile(const QString &path);
    // Some 870,000 numbers of a line each, 8,700 jobs: far past any real number file, while a
    // file of hundreds of megabytes would take gigabytes to read.
    static constexpr qint64 maxNumberFileBytes = 10LL * 1024 * 1024;
    // The number at the start of one line of a number file, digits only; empty when none.
    static QString fileLineNumber(const QString &line);
    static constexpr int numbersPerJob = 100;

    // New jobs of the shop, unselected, made now: one for a typed mobile number (type 1), else one
    // per 100 numbers of a number file (type 4), all or none. Nothing when text is empty; blanks
    // around it are dropped. Returns how many jobs were made. A number file that is not there,
    // cannot be read or holds no mobile number throws std::runtime_error naming the file, and
    // without a file a typed entry that holds no mobile number throws naming the entry, so the
    // seller learns why no job came.
    int make(const QString &comboText, const QString &filePath, const QString &text, const QString &nick);

    // Writes the numbers and text of job jobId: the typed mobile number (count 1), else the
    // trimmed numbers box (count: one per 12 characters, a number and its comma). Its state and
    // send time stay. NotMobile: neither gave numbers and the typed entry holds no mobile number.
    enum class Saved { Done, NoNumbers, NotMobile, Gone };
    Saved save(qint64 jobId, const QString &comboText, const QString &numbersBox, const QString &text);
    // What the seller is told when a job cannot be saved (NoNumbers, Gone; NotMobile is
    // notMobileText).
    static QString notSavedText(Saved why);

    // Deletes every job of the shop, waiting or sent, whose numbers contain the trimmed number
    // (taken literally, "%" and "_" included). nullopt when it is shorter than 11 characters;
    // else how many went.
    std::optional<int> deleteByNumber(const QString &comboText, const QString &nick);
    void deleteJob(qint64 jobId);

    // Gives every selected waiting job the send time chosen, when it is at least 3 minutes
    // ahead (compared as "yyyy-MM-dd HH:mm:ss" texts), and tells the operator the outcome.
    enum class Scheduled { NoJobs, TooSoon, Done };
    Scheduled schedule(const QDateTime &chosen);
    static QString scheduleCaption(); // "定时发送短信"

private:
    void reopenLists();

    DataHub *m_hub;
};
