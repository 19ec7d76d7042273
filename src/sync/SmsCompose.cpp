/*
 * Turns operator entries and number files into smslog rows, edits and deletes those rows, and
 * reschedules the selected waiting jobs. Every change that writes is followed by reopenLists(), so
 * the hub's two job lists see it. The static helpers hold no state: number parsing, file decoding,
 * captions and colours. make() and save() read the typed entry through mobileNumber(), which is
 * fileLineNumber(), so typed numbers and file numbers share one form. reopenLists() and schedule()
 * throw SqlError when a list cannot refresh, and number-file problems throw std::runtime_error.
 */
#include "sync/SmsCompose.h"

#include "core/Clock.h"
#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/data/SqlFilter.h"
#include "core/data/SqlRun.h"
#include "core/ship/SmsJobs.h"
#include "core/text/Text.h"
#include "sync/SmsJobFilters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <stdexcept>

namespace {

// Written to smstype: 1 for a single typed number, 4 for each group taken from a number file.
enum ComposedType { TypedJob = 1, FileJob = 4 };

// The LIKE names backslash as its escape character, so the pattern built by sqlLikeContains can
// match '%' and '_' literally. The second placeholder limits the query to the given shop.
const QString containsNumber = QStringLiteral("sendmobil like ? escape '\\' and seller_nick=?");

// A number long enough to look up or delete by: the trimmed text from 11 characters on.
std::optional<QString> lookupNumber(const QString &comboText)
{
    const QString number = uweb::delphiTrim(comboText);
    // Example: "  1380000 " trims to 7 characters, so history() and deleteByNumber() return
    // nullopt without querying.
    if (number.size() < 11)
        return std::nullopt;
    return number;
}

void insertJob(const QString &nick, const QString &intime, const QString &text, const QString &numbers, int count,
               ComposedType type)
{
    // sel is written as 0, so a new job starts unselected, and schedule() passes over it until it
    // is selected.
    sqlRun(QStringLiteral("insert into smslog (seller_nick, intime, msgalert, sendmobil, num, smstype, sel)"
                          " values (?, ?, ?, ?, ?, ?, 0)"),
           {nick, intime, text, numbers, count, int(type)});
}

} // namespace

SmsCompose::SmsCompose(DataHub *hub) : m_hub(hub) {}

QString SmsCompose::counterText(const QString &text)
{
    // Characters, not UTF-16 units: a character outside the basic plane is one too.
    return QStringLiteral("已输入 ") + QString::number(text.toUcs4().size()) + QStringLiteral(" 字 (一条短信可含67字)");
}

// Typed numbers come in the same forms as the lines of a number file.
QString SmsCompose::mobileNumber(const QString &text) { return fileLineNumber(text); }

QString SmsCompose::notMobileText(const QString &entry, bool editing)
{
    return uweb::delphiTrim(entry) + (editing ? QStringLiteral(" 不是手机号码，短信任务未保存！")
                                              : QStringLiteral(" 不是手机号码，未生成短信任务！"));
}

QColor SmsCompose::replyColour() { return QColor(0x37, 0x8E, 0x1A); }
QColor SmsCompose::sentColour() { return QColor(0x10, 0x80, 0xEF); }

std::optional<QList<SmsHistoryEntry>> SmsCompose::history(const QString &comboText, const QString &nick)
{
    const std::optional<QString> number = lookupNumber(comboText);
    if (!number)
        return std::nullopt;
    // Ties on sendtime fall back to the newer id, so the order is fixed even for jobs sent at the
    // same moment.
    QSqlQuery q = sqlRun(QStringLiteral("select buyer_nick, seller_nick, sendtime, msgalert from smslog where ")
                             + containsNumber + QStringLiteral(" order by sendtime desc, id desc"),
                         {sqlLikeContains(*number), nick});
    QList<SmsHistoryEntry> entries;
    while (q.next()) {
        const QString when = QStringLiteral(":(") + q.value(2).toString() + QLatin1Char(')');
        const QString message = q.value(3).toString();
        // A buyer_nick of "send" marks a reply from the phone, which is headed by the entry
        // exactly as typed. Any other row is headed by its seller_nick.
        if (q.value(0).toString() == QLatin1String("send"))
            entries.append({replyColour(), comboText + when, QStringLiteral("(手机短信回复：)") + message});
        else
            entries.append({sentColour(), q.value(1).toString() + when, QStringLiteral("   ") + message});
    }
    return entries;
}

namespace {

// The text of a number file, which a seller may have saved from any editor: with a byte-order
// mark as it says; without one, NUL bytes in every other place are UTF-16 (digits and line
// ends are most of such a file), else UTF-8 when it is valid, else GBK.
QString numberFileText(const QByteArray &bytes)
{
    const auto decode = [](QStringConverter::Encoding encoding, QByteArrayView data) {
        QStringDecoder decoder(encoding);
        return QString(decoder.decode(data));
    };
    // The byte-order marks are checked first and stripped before decoding, so the mark never
    // reaches the first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decode(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    if (bytes.startsWith("\xFF\xFE"))
        return decode(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return decode(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    // UTF-16 text made mostly of ASCII digits puts a NUL in the high byte of each unit. That is
    // the odd index in little-endian ("1\0") and the even index in big-endian ("\0" then "1").
    qsizetype evenNul = 0, oddNul = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes.at(i) == '\0')
            ++(i % 2 ? oddNul : evenNul);
    const qsizetype pairs = bytes.size() / 2;
    // One parity must lead the other and cover more than a quarter of the byte pairs. Example: a
    // 100-byte little-endian file of digits has 50 pairs and about 50 odd NULs, and 50*4 > 50
    // passes.
    if (oddNul > evenNul && oddNul * 4 > pairs)
        return decode(QStringConverter::Utf16LE, bytes);
    if (evenNul > oddNul && evenNul * 4 > pairs)
        return decode(QStringConverter::Utf16BE, bytes);
    QStringDecoder utf8(QStringConverter::Utf8);
    // hasError() reports whether this one decode met an invalid sequence, so a GBK file falls
    // through to the next step.
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK");
    return gbk.decode(bytes);
}

std::runtime_error numberFileError(const QString &path, const QString &why)
{
    return std::runtime_error(QStringLiteral("号码文件 %1 %2").arg(QDir::toNativeSeparators(path), why).toStdString());
}

} // namespace

QString SmsCompose::fileLineNumber(const QString &line)
{
    // A country prefix, then 3-4-4 digits with at most one blank or "-" between the groups.
    static const QRegularExpression number(
        QStringLiteral("^(?:(?:\\+|00)?86[ \\t-]?)?(1[0-9]{2})[ \\t-]?([0-9]{4})[ \\t-]?([0-9]{4})"));
    // The pattern is anchored only at the start, so text after the eleventh digit is ignored.
    // Example: "+86 138-0000-0001 note" gives "13800000001", and a line without a leading number
    // gives an empty string.
    const QRegularExpressionMatch m = number.match(line.trimmed());
    return m.hasMatch() ? m.captured(1) + m.captured(2) + m.captured(3) : QString();
}

QStringList SmsCompose::numberFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw numberFileError(path, QStringLiteral("无法读取：") + file.errorString());
    // Read up to one byte past the bound, so that a file that grows meanwhile is caught too.
    const QByteArray bytes = file.read(maxNumberFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw numberFileError(path, QStringLiteral("无法读取：") + file.errorString());
    // Only a read that exceeds the bound, meaning at least maxNumberFileBytes + 1 bytes, is
    // refused. A file of exactly the bound is accepted.
    if (bytes.size() > maxNumberFileBytes)
        throw numberFileError(path, QStringLiteral("超过 10 MB（%1 字节），未读取，未生成短信任务！")
                                        .arg(maxNumberFileBytes));
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList numbers;
    // Splitting on all three line-end forms lets files from any editor, or with mixed line ends,
    // give one number per line.
    for (const QString &line : numberFileText(bytes).split(lineEnd)) {
        const QString number = fileLineNumber(line);
        if (!number.isEmpty())
            numbers << number;
    }
    // Sorting first leaves the result in ascending text order. removeDuplicates() then keeps one
    // copy of each number.
    numbers.sort();
    numbers.removeDuplicates();
    return numbers;
}

int SmsCompose::make(const QString &comboText, const QString &filePath, const QString &text, const QString &nick)
{
    // Only a fully empty text makes nothing. The check comes before trimming.
    if (text.isEmpty())
        return 0;
    const QString body = uweb::delphiTrim(text);
    // One intime is shared by every job from this call, so the groups of one file carry the same
    // creation time.
    const QString intime = uweb::dateTimeText(clockNow());
    const QString number = mobileNumber(comboText);
    int made = 0;
    // A typed mobile number takes precedence: when one is found, the file path is not looked at.
    if (!number.isEmpty()) {
        insertJob(nick, intime, body, number, 1, TypedJob);
        made = 1;
    } else if (!filePath.isEmpty()) {
        if (!QFileInfo(filePath).isFile())
            throw numberFileError(filePath, QStringLiteral("不存在，未生成短信任务！"));
        const QStringList numbers = numberFile(filePath);
        if (numbers.isEmpty())
            throw numberFileError(filePath, QStringLiteral("中没有找到手机号码，未生成短信任务！"));
        // The inserts run in one transaction, so either every group is written or none is.
        // Example: 250 numbers give groups of 100, 100 and 50, which is 3 jobs.
        sqlTransaction([&] {
            for (qsizetype at = 0; at < numbers.size(); at += numbersPerJob) {
                const QStringList group = numbers.mid(at, numbersPerJob);
                insertJob(nick, intime, body, group.join(QLatin1Char(',')), int(group.size()), FileJob);
                ++made;
            }
        });
    } else if (!uweb::delphiTrim(comboText).isEmpty()) {
        throw std::runtime_error(notMobileText(comboText, false).toStdString());
    }
    // The lists are reopened only when rows were added, so the earlier returns and throws leave
    // them untouched.
    if (made > 0)
        reopenLists();
    return made;
}

SmsCompose::Saved SmsCompose::save(qint64 jobId, const QString &comboText, const QString &numbersBox,
                                   const QString &text)
{
    QString numbers = mobileNumber(comboText);
    qsizetype count = 1;
    if (numbers.isEmpty()) {
        numbers = uweb::delphiTrim(numbersBox);
        // Example: "13800000001,13800000002" is 23 characters, and (23+11)/12 = 2. A lone 11-digit
        // number gives 22/12 = 1.
        count = (numbers.size() + 11) / 12; // an 11-digit number and its comma
    }
    if (numbers.isEmpty())
        return uweb::delphiTrim(comboText).isEmpty() ? Saved::NoNumbers : Saved::NotMobile;
    const int written = sqlRun(QStringLiteral("update smslog set sendmobil=?, msgalert=?, num=? where id=?"),
                               {numbers, uweb::delphiTrim(text), qint64(count), jobId})
                            .numRowsAffected();
    reopenLists();
    // Zero affected rows means no row has this id any more, so the job is reported as Gone.
    return written > 0 ? Saved::Done : Saved::Gone;
}

QString SmsCompose::notSavedText(Saved why)
{
    return why == Saved::Gone ? QStringLiteral("该短信任务已被删除，无法保存！")
                              : QStringLiteral("没有可保存的手机号码，短信任务未保存！");
}

std::optional<int> SmsCompose::deleteByNumber(const QString &comboText, const QString &nick)
{
    const std::optional<QString> number = lookupNumber(comboText);
    if (!number)
        return std::nullopt;
    // There is no send filter, so both sent and waiting jobs containing the number are removed.
    const int deleted = sqlRun(QStringLiteral("delete from smslog where ") + containsNumber,
                               {sqlLikeContains(*number), nick})
                            .numRowsAffected();
    reopenLists();
    return deleted;
}

void SmsCompose::deleteJob(qint64 jobId)
{
    smsDeleteJob(jobId);
    reopenLists();
}

QString SmsCompose::scheduleCaption() { return QStringLiteral("定时发送短信"); }

SmsCompose::Scheduled SmsCompose::schedule(const QDateTime &chosen)
{
    // Waiting means not yet sent and selected. The same clause limits both the count and the
    // update.
    const QString waiting = QStringLiteral(" where send=0 and sel=1");
    QSqlQuery count = sqlRun(QStringLiteral("select count(id) from smslog") + waiting);
    // A missing row or a zero count stops the call before any write, with a prompt.
    if (!count.next() || count.value(0).toLongLong() == 0) {
        prompts().msgok(QStringLiteral("        请选择短信任务进行操作！   "), scheduleCaption());
        return Scheduled::NoJobs;
    }
    const QString when = uweb::dateTimeText(chosen);
    // Comparing the texts works because dateTimeText gives a fixed-width, most-significant-first
    // form. A choice 2 minutes ahead sorts below now plus 3 minutes, so the result is TooSoon.
    if (when < uweb::dateTimeText(clockNow().addSecs(3 * 60))) {
        prompts().msgok(QStringLiteral("    短信任务定时发送定制时间过短 ！"
                                       "\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000"),
                        scheduleCaption());
        return Scheduled::TooSoon;
    }
    sqlRun(QStringLiteral("update smslog set sendtime=?") + waiting, {when});
    // Only smslogs is refreshed here, unlike reopenLists(), which refreshes both lists.
    if (m_hub) {
        QString error;
        if (!m_hub->smslogs->refresh(&error))
            throw SqlError(error.toStdString());
    }
    prompts().msgok(QStringLiteral("短信任务定时发送时间修改完成 猛击执行任务上传至服务器执行！   "), scheduleCaption());
    return Scheduled::Done;
}

void SmsCompose::reopenLists()
{
    if (!m_hub)
        return;
    QString error;
    // The || stops at the first failure: if smslog fails, smslogs is not refreshed, and error
    // holds smslog's message.
    if (!m_hub->smslog->refresh(&error) || !m_hub->smslogs->refresh(&error))
        throw SqlError(error.toStdString());
}
