#include "sync/SmsCompose.h"

#include "core/Clock.h"
#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/data/SqlFilter.h"
#include "core/data/SqlRun.h"
#include "core/ship/SmsJobs.h"
#include "core/uweb/Text.h"
#include "sync/SmsJobFilters.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <stdexcept>

namespace {

enum ComposedType { TypedJob = 1, FileJob = 4 };

const QString containsNumber = QStringLiteral("sendmobil like ? escape '\\' and seller_nick=?");

// A number long enough to look up or delete by: the trimmed text from 11 characters on.
std::optional<QString> lookupNumber(const QString &comboText)
{
    const QString number = uweb::delphiTrim(comboText);
    if (number.size() < 11)
        return std::nullopt;
    return number;
}

void insertJob(const QString &nick, const QString &intime, const QString &text, const QString &numbers, int count,
               ComposedType type)
{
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

QString SmsCompose::mobileNumber(const QString &text) { return smsDestination(text); }

QColor SmsCompose::replyColour() { return QColor(0x37, 0x8E, 0x1A); }
QColor SmsCompose::sentColour() { return QColor(0x10, 0x80, 0xEF); }

std::optional<QList<SmsHistoryEntry>> SmsCompose::history(const QString &comboText, const QString &nick)
{
    const std::optional<QString> number = lookupNumber(comboText);
    if (!number)
        return std::nullopt;
    QSqlQuery q = sqlRun(QStringLiteral("select buyer_nick, seller_nick, sendtime, msgalert from smslog where ")
                             + containsNumber + QStringLiteral(" order by sendtime desc, id desc"),
                         {sqlLikeContains(*number), nick});
    QList<SmsHistoryEntry> entries;
    while (q.next()) {
        const QString when = QStringLiteral(":(") + q.value(2).toString() + QLatin1Char(')');
        const QString message = q.value(3).toString();
        if (q.value(0).toString() == QLatin1String("send"))
            entries.append({replyColour(), comboText + when, QStringLiteral("(手机短信回复：)") + message});
        else
            entries.append({sentColour(), q.value(1).toString() + when, QStringLiteral("   ") + message});
    }
    return entries;
}

QStringList SmsCompose::numberFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("无法读取号码文件 %1：%2").arg(path, file.errorString()).toStdString());
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    in.setAutoDetectUnicode(true);
    static const QRegularExpression leading(QStringLiteral("^1[0-9]{10}"));
    QStringList numbers;
    QString line;
    while (in.readLineInto(&line)) {
        // readLine ends lines at LF and CRLF; a lone CR ends one too.
        for (const QString &part : line.split(QLatin1Char('\r'))) {
            const QRegularExpressionMatch m = leading.match(part);
            if (m.hasMatch())
                numbers << m.captured(0);
        }
    }
    if (in.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("无法读取号码文件 %1：%2").arg(path, file.errorString()).toStdString());
    numbers.sort();
    numbers.removeDuplicates();
    return numbers;
}

int SmsCompose::make(const QString &comboText, const QString &filePath, const QString &text, const QString &nick)
{
    if (text.isEmpty())
        return 0;
    const QString body = uweb::delphiTrim(text);
    const QString intime = uweb::dateTimeText(clockNow());
    const QString number = mobileNumber(comboText);
    int made = 0;
    if (!number.isEmpty()) {
        insertJob(nick, intime, body, number, 1, TypedJob);
        made = 1;
    } else if (!filePath.isEmpty() && QFileInfo(filePath).isFile()) {
        const QStringList numbers = numberFile(filePath);
        sqlTransaction([&] {
            for (qsizetype at = 0; at < numbers.size(); at += numbersPerJob) {
                const QStringList group = numbers.mid(at, numbersPerJob);
                insertJob(nick, intime, body, group.join(QLatin1Char(',')), int(group.size()), FileJob);
                ++made;
            }
        });
    }
    if (made > 0)
        reopenLists();
    return made;
}

bool SmsCompose::save(qint64 jobId, const QString &comboText, const QString &numbersBox, const QString &text)
{
    QString numbers = mobileNumber(comboText);
    qsizetype count = 1;
    if (numbers.isEmpty()) {
        numbers = uweb::delphiTrim(numbersBox);
        count = (numbers.size() + 11) / 12; // an 11-digit number and its comma
    }
    if (numbers.isEmpty())
        return false;
    const int written = sqlRun(QStringLiteral("update smslog set sendmobil=?, msgalert=?, num=? where id=?"),
                               {numbers, uweb::delphiTrim(text), qint64(count), jobId})
                            .numRowsAffected();
    reopenLists();
    return written > 0;
}

std::optional<int> SmsCompose::deleteByNumber(const QString &comboText, const QString &nick)
{
    const std::optional<QString> number = lookupNumber(comboText);
    if (!number)
        return std::nullopt;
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
    const QString waiting = QStringLiteral(" where send=0 and sel=1");
    QSqlQuery count = sqlRun(QStringLiteral("select count(id) from smslog") + waiting);
    if (!count.next() || count.value(0).toLongLong() == 0) {
        prompts().msgok(QStringLiteral("        请选择短信任务进行操作！   "), scheduleCaption());
        return Scheduled::NoJobs;
    }
    const QString when = uweb::dateTimeText(chosen);
    if (when < uweb::dateTimeText(clockNow().addSecs(3 * 60))) {
        prompts().msgok(QStringLiteral("    短信任务定时发送定制时间过短 ！"
                                       "\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000"),
                        scheduleCaption());
        return Scheduled::TooSoon;
    }
    sqlRun(QStringLiteral("update smslog set sendtime=?") + waiting, {when});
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
    if (!m_hub->smslog->refresh(&error) || !m_hub->smslogs->refresh(&error))
        throw SqlError(error.toStdString());
}
