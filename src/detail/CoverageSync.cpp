#include "detail/CoverageSync.h"

#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/StepTimer.h"
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/text/CommaText.h"
#include "core/uweb/Download.h"
#include "core/data/Lookup.h"
#include "core/text/Text.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {
const QString Caption = QStringLiteral("快递派送网点同步");
const QString ProbeCaption = QStringLiteral("网络测试");
} // namespace

CoverageSync::CoverageSync(HttpClient &probe, HttpClient &download, Prompts &prompts, StepTimer &timer1,
                           StepTimer &timer2, DataHub *hub, QObject *parent)
    : QObject(parent), m_probe(probe), m_download(download), m_prompts(prompts), m_timer1(timer1), m_timer2(timer2),
      m_hub(hub)
{
    m_timer1.setTick([this] { Timer1Timer(); });
    m_timer2.setTick([this] { Timer2Timer(); });
}

bool CoverageSync::isAreaId(const QString &text)
{
    return text.size() == 6 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return c >= QLatin1Char('0') && c <= QLatin1Char('9');
           });
}

QString CoverageSync::fileOf(const QString &code) { return Paths::file(code + QStringLiteral(".txt")); }

void CoverageSync::SpeedButton5Click()
{
    QStringList codes;
    QSqlQuery q;
    if (q.exec(QStringLiteral("select distinct company_code from prmoudle")))
        while (q.next())
            codes << q.value(0).toString();
    start(codes, AllCompanies);
}

void CoverageSync::N9Click(const QString &companyCode)
{
    if (!companyCode.isEmpty())
        start({companyCode}, OneCompany);
}

void CoverageSync::start(const QStringList &codes, Entry entry)
{
    setPicture(Loading);
    // A sync that was running ends here: its remaining codes and lines are dropped.
    m_timer1.stop();
    m_timer2.stop();
    m_running = false;
    m_queue.clear();
    m_fails.clear();
    m_lines.clear();
    m_next = 0;
    m_lineTries = 0;
    m_dropped.clear();
    m_notGbk.clear();
    m_skipped = 0;
    m_storedFiles = 0;

    for (const QString &code : codes) {
        if (code.isEmpty() || m_queue.contains(code) || m_dropped.contains(code))
            continue;
        // The code becomes a file name in the data folder.
        if (Paths::isPlainFileName(code + QStringLiteral(".txt")))
            m_queue << code;
        else
            m_dropped << code;
    }
    if (m_queue.isEmpty()) {
        if (!m_dropped.isEmpty())
            complete(); // nothing to ask the server for: only the report
        return;         // no company at all: the loading picture stays
    }
    if (!probe(entry))
        return;
    m_running = true;
    m_timer1.start();
    setMessage(QStringLiteral("初始化更新环境"));
}

// Networks that put advertising into pages change short replies; an unreachable server fails.
bool CoverageSync::probe(Entry entry)
{
    try {
        const QByteArray reply = m_probe.fetch(Endpoints::makerServer() + QStringLiteral("/api/time.php"));
        const qsizetype n = QString::fromUtf8(reply).size();
        if (n >= 6 && n <= 24)
            return true;
        m_prompts.msgok(entry == AllCompanies ? QStringLiteral("ISP强行植入广告，浏览器访问正常后再试！")
                                              : QStringLiteral("ISP强行植入广告，浏览器访问无广告插入后再试！"),
                        ProbeCaption);
    } catch (const std::exception &) {
        m_prompts.msgok(QStringLiteral("服务器繁忙，稍后再试！"), ProbeCaption);
    }
    return false;
}

void CoverageSync::Timer1Timer()
{
    if (!m_running) {
        m_timer1.stop();
        return;
    }
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        const QString code = m_queue.at(i);
        const QString file = fileOf(code);
        if (QFileInfo::exists(file)) {
            if (!m_timer2.isActive())
                m_timer2.start();
            continue;
        }
        // One request per tick: each one blocks the window for as long as it takes.
        const QString url = Endpoints::makerServer() + QStringLiteral("/api/getcode.php?code=")
                            + QString::fromLatin1(QUrl::toPercentEncoding(code));
        if (uweb::download(m_download, url, file)) {
            m_fails.remove(code);
            if (!m_timer2.isActive())
                m_timer2.start();
        } else if (++m_fails[code] >= maxTries) {
            m_fails.remove(code);
            m_queue.removeAt(i);
            drop(code);
        }
        return;
    }
    // Every queued company has its file: the store tick finishes the sync.
    m_timer1.stop();
    if (!m_timer2.isActive())
        m_timer2.start();
}

void CoverageSync::Timer2Timer()
{
    if (!m_running) {
        m_timer2.stop();
        return;
    }
    try {
        if (m_next < m_lines.size()) {
            storeBatch();
        } else if (m_queue.isEmpty()) {
            complete();
        } else {
            takeNextFile();
        }
    } catch (const std::exception &) {
        // A batch that could not even start: the same line is tried again on the next tick.
        if (m_next < m_lines.size() && ++m_lineTries >= maxTries) {
            ++m_skipped;
            ++m_next;
            m_lineTries = 0;
        }
    }
}

bool CoverageSync::takeNextFile()
{
    // Files are stored in queue order: the next one may still be on its way.
    const QString code = m_queue.first();
    const QString file = fileOf(code);
    if (!QFileInfo::exists(file)) {
        if (m_timer1.isActive())
            return false;
        m_queue.removeFirst(); // gone while no download is pending
        drop(code);
        return false;
    }
    m_queue.removeFirst();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        drop(code);
        return false;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    QFile::remove(file);

    // Stored as it is read: a file in another encoding would fill the table with mojibake.
    QString text;
    if (!uweb::decodeGbkStrictly(bytes, &text)) {
        if (!m_notGbk.contains(code + QStringLiteral(".txt")))
            m_notGbk << code + QStringLiteral(".txt");
        return false;
    }
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    m_lines.clear();
    for (const QString &line : text.split(lineEnd))
        if (!uweb::delphiTrim(line).isEmpty())
            m_lines << line;
    m_next = 0;
    m_lineTries = 0;
    // The districts the company has rows for; when they cannot be read, every line is updated
    // first (no line counts as the company's own).
    m_known.clear();
    QSqlQuery known;
    known.prepare(QStringLiteral("select area_id from kdarea where code=?"));
    known.addBindValue(code);
    m_code = known.exec() ? code : QString();
    while (known.next())
        m_known.insert(known.value(0).toString().toLower());
    ++m_storedFiles;
    setMessage(QStringLiteral("正在更新：")
               + uweb::getvalue(QStringLiteral("select printmoudle from prmoudle where company_code=?"), {code}));
    return true;
}

QStringList CoverageSync::record(const QString &line)
{
    QStringList f = uweb::commaSplit(line);
    if (f.size() != 4 || !isAreaId(f.at(0)))
        return {};
    f[2].replace(QStringLiteral("<br>"), QStringLiteral("\r\n"));
    f[3].replace(QStringLiteral("<br>"), QStringLiteral("\r\n"));
    return f;
}

void CoverageSync::storeBatch()
{
    QElapsedTimer clock;
    clock.start();
    const int first = m_next;
    int next = first;
    int skipped = 0;
    bool failed = false;
    QSet<QString> added; // districts of the file's company inserted by this batch
    try {
        sqlTransaction([&] {
            QSqlQuery update;
            update.prepare(QStringLiteral("update kdarea set cover=?, uncover=? where area_id=? and code=?"));
            QSqlQuery insert;
            insert.prepare(QStringLiteral("insert into kdarea (area_id, code, cover, uncover, num) values (?,?,?,?,0)"));
            while (next < m_lines.size()) {
                const QStringList f = record(m_lines.at(next));
                if (f.isEmpty()) {
                    ++skipped;
                } else {
                    // A district the company had no row for is inserted straight away; the
                    // others are updated, and inserted when the update finds no row after all.
                    const bool ours = !m_code.isEmpty() && f.at(1).compare(m_code, Qt::CaseInsensitive) == 0;
                    const QString key = f.at(0).toLower();
                    bool stored = false;
                    if (!ours || m_known.contains(key) || added.contains(key)) {
                        update.addBindValue(f.at(2));
                        update.addBindValue(f.at(3));
                        update.addBindValue(f.at(0));
                        update.addBindValue(f.at(1));
                        if (!update.exec()) {
                            failed = true;
                            break;
                        }
                        stored = update.numRowsAffected() > 0;
                    }
                    if (!stored) {
                        for (int i = 0; i < 4; ++i)
                            insert.addBindValue(f.at(i));
                        if (!insert.exec()) {
                            failed = true;
                            break;
                        }
                        if (ours)
                            added.insert(key);
                    }
                }
                ++next;
                if (clock.elapsed() >= batchMs)
                    break;
            }
        });
        m_known.unite(added);
    } catch (const SqlError &) {
        // The commit failed, so nothing of this batch is stored.
        next = first;
        skipped = 0;
        failed = true;
    }
    if (next > first)
        m_lineTries = 0;
    m_next = next;
    m_skipped += skipped;
    if (failed && ++m_lineTries >= maxTries) {
        ++m_skipped;
        ++m_next;
        m_lineTries = 0;
    }
    const qsizetype count = m_lines.size();
    setFill(int(std::ceil(barWidth - double(count - m_next) * barWidth / double(count))));
}

void CoverageSync::complete()
{
    const bool stored = m_storedFiles > 0;
    m_running = false;
    m_timer1.stop();
    m_timer2.stop();
    m_queue.clear();
    m_fails.clear();
    m_lines.clear();
    m_next = 0;
    if (m_hub) {
        HubDataset *area = m_hub->area;
        if (area->isOpen())
            area->refresh();
        else
            area->open();
    }
    setMessage(QString());
    // A sync that stored nothing says so only in the report below, never as a success.
    if (stored) {
        setPicture(Done);
        m_prompts.msgok(QStringLiteral("快递全国范围派送网点已经同步更新") + QString(12, QChar(0x3000)), Caption);
    }
    setFill(0);
    setPicture(NoPicture);
    if (!m_dropped.isEmpty() || m_skipped > 0 || !m_notGbk.isEmpty()) {
        QStringList parts;
        if (!m_dropped.isEmpty() || m_skipped > 0) {
            QString text = QStringLiteral("以下数据未能同步：") + m_dropped.join(QStringLiteral("，"));
            if (m_skipped > 0)
                text += (m_dropped.isEmpty() ? QString() : QStringLiteral("；"))
                        + QStringLiteral("%1 行派送范围").arg(m_skipped);
            parts << text;
        }
        if (!m_notGbk.isEmpty())
            parts << QStringLiteral("以下派送范围文件不是GBK编码的文本，没有导入：") + m_notGbk.join(QStringLiteral("，"));
        m_prompts.msgok(parts.join(QStringLiteral("\n")), Caption);
    }
    m_dropped.clear();
    m_notGbk.clear();
    m_skipped = 0;
    m_storedFiles = 0;
}

void CoverageSync::drop(const QString &code)
{
    if (!m_dropped.contains(code))
        m_dropped << code;
}

void CoverageSync::setPicture(Picture picture)
{
    m_picture = picture;
    Q_EMIT pictureChanged(picture);
}

void CoverageSync::setMessage(const QString &text)
{
    m_message = text;
    Q_EMIT messageChanged(text);
}

void CoverageSync::setFill(int pixels)
{
    m_fill = pixels;
    Q_EMIT fillChanged(pixels);
}
