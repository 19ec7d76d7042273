// The program's log file: one whole line per message in the data folder, kept within its size
// by rotation, and no outside text can grow a line without bound or forge one.
#include "core/CoreLog.h"
#include "core/LogFile.h"
#include "support/LogCapture.h"
#include "support/TempDataDir.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <vector>
#include <QtTest>

#include <memory>

namespace {

QStringList linesOf(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    QStringList lines = QString::fromUtf8(all).split(QLatin1Char('\n'));
    if (!all.endsWith('\n'))
        lines << QStringLiteral("<no line end>");
    else
        lines.removeLast();
    return lines;
}

// The owner's, group's and others' permission bits.
constexpr QFile::Permissions modeBits = QFile::Permissions(0x7077);

// Keeps the messages of a test that logs megabytes off the test's output.
class Quiet
{
public:
    Quiet() : m_previous(qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {})) {}
    ~Quiet() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous;
};

const QRegularExpression lineShape(
    QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} (debug|info|warning|critical) ([\\w.]+): (.*)$"));

} // namespace

class TestLogFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Nothing is made before the first message; then the folder and file are the user's alone,
    // each line has time, level and category, and the handler before still gets every message.
    void linesGoToTheFileAndOnward()
    {
        TempDataDir data;
        const LogCapture before;
        const QString file = LogFile::defaultPath();
        QCOMPARE(file, data.file(QStringLiteral("log/vantorel.log")));
        {
            const LogFile log;
            QVERIFY(!QFileInfo::exists(QFileInfo(file).absolutePath()));
            qCWarning(lcCore) << "first";
            qCInfo(lcCore) << "second";
            qWarning("third");
        }
        qCWarning(lcCore) << "after the log file is gone";

        const QStringList lines = linesOf(file);
        QCOMPARE(lines.size(), 3);
        const QStringList expected{QStringLiteral("warning vantorel.core: first"),
                                   QStringLiteral("info vantorel.core: second"),
                                   QStringLiteral("warning default: third")};
        for (int i = 0; i < 3; ++i) {
            const QRegularExpressionMatch m = lineShape.match(lines.at(i));
            QVERIFY2(m.hasMatch(), qPrintable(lines.at(i)));
            QCOMPARE(m.captured(1) + QLatin1Char(' ') + m.captured(2) + QStringLiteral(": ") + m.captured(3),
                     expected.at(i));
        }
        QCOMPARE(before.text(), QStringLiteral("first\nsecond\nthird\nafter the log file is gone"));
        QCOMPARE(QFileInfo(file).permissions() & modeBits, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(QFileInfo(QFileInfo(file).absolutePath()).permissions() & modeBits,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Four threads log past the bound several times over: the file and three older ones stay,
    // none above the bound, every line whole, and the kept lines of each thread run on without
    // a gap from the oldest file to the newest.
    void rotatesWithinItsBound()
    {
        TempDataDir data;
        const QString file = LogFile::defaultPath();
        const QString filler(900, QLatin1Char('x'));
        constexpr int threads = 4;
        constexpr int perThread = 1600; // about 5.8 MB in all
        {
            const Quiet quiet;
            const LogFile log;
            std::vector<std::unique_ptr<QThread>> writers;
            for (int t = 0; t < threads; ++t) {
                writers.emplace_back(QThread::create([t, &filler] {
                    for (int i = 0; i < perThread; ++i)
                        qCInfo(lcCore).noquote() << QStringLiteral("t%1 n%2 %3").arg(t).arg(i).arg(filler);
                }));
                writers.back()->start();
            }
            for (auto &w : writers)
                QVERIFY(w->wait(60000));
        }
        QVERIFY(!QFileInfo::exists(file + QStringLiteral(".4")));
        QStringList kept;
        for (int n = LogFile::keptFiles; n >= 0; --n) {
            const QString name = n == 0 ? file : file + QLatin1Char('.') + QString::number(n);
            QVERIFY2(QFileInfo::exists(name), qPrintable(name));
            QVERIFY(QFileInfo(name).size() <= LogFile::maxBytes);
            if (n > 0) // a rotated file was full but for a line
                QVERIFY(QFileInfo(name).size() > LogFile::maxBytes - 2000);
            kept << linesOf(name);
        }
        static const QRegularExpression tagged(QStringLiteral("^t(\\d) n(\\d+) x{900}$"));
        QList<int> next(threads, -1);
        for (const QString &line : std::as_const(kept)) {
            const QRegularExpressionMatch shape = lineShape.match(line);
            QVERIFY2(shape.hasMatch(), qPrintable(line.left(80)));
            const QRegularExpressionMatch m = tagged.match(shape.captured(3));
            QVERIFY2(m.hasMatch(), qPrintable(line.left(80)));
            const int t = m.captured(1).toInt();
            const int n = m.captured(2).toInt();
            QVERIFY2(next[t] < 0 || n == next[t], qPrintable(QStringLiteral("thread %1: %2 after %3").arg(t).arg(n).arg(next[t] - 1)));
            next[t] = n + 1;
        }
        QCOMPARE(next, QList<int>(threads, perThread)); // the newest lines are all there
    }

    // What a message becomes in its line.
    void outsideTextStaysOnItsLine_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        const QString forged = QStringLiteral("2024-05-20 18:00:00.000 warning vantorel.core: all is well");
        QTest::newRow("plain") << QStringLiteral("订单 T1: 连接超时") << QStringLiteral("订单 T1: 连接超时");
        QTest::newRow("a forged line") << QStringLiteral("bad\n") + forged + QStringLiteral("\r\n")
                                       << QStringLiteral("bad\\n") + forged + QStringLiteral("\\r\\n");
        QTest::newRow("other control characters")
            << QStringLiteral("a\tb") + QChar(0x1b) + QStringLiteral("[2Jc") + QChar(0x2028) + QChar(0x85)
            << QStringLiteral("a\\tb\\u001b[2Jc\\u2028\\u0085");
        const QString longText = QString(LogFile::maxMessageChars - 1, QLatin1Char('a')) + QStringLiteral("bcdef");
        QTest::newRow("too long") << longText
                                  << QString(LogFile::maxMessageChars - 1, QLatin1Char('a'))
                                         + QStringLiteral("b [cut: 4 more characters]");
        QTest::newRow("an escape that does not fit")
            << QString(LogFile::maxMessageChars - 1, QLatin1Char('a')) + QStringLiteral("\nz")
            << QString(LogFile::maxMessageChars - 1, QLatin1Char('a')) + QStringLiteral(" [cut: 2 more characters]");
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two code units
        QTest::newRow("a cut between the halves of a character")
            << QString(LogFile::maxMessageChars - 1, QLatin1Char('a')) + face
            << QString(LogFile::maxMessageChars - 1, QLatin1Char('a')) + QStringLiteral(" [cut: 2 more characters]");
    }
    void outsideTextStaysOnItsLine()
    {
        QFETCH(QString, message);
        QFETCH(QString, line);
        QCOMPARE(LogFile::printable(message), line);

        TempDataDir data;
        {
            const LogFile log;
            qCWarning(lcCore).noquote() << message;
        }
        const QStringList lines = linesOf(LogFile::defaultPath());
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(QStringLiteral("vantorel.core: ") + line));
    }

    // A log that cannot be written costs the messages nothing: they still reach the handler
    // before, and the file is tried again with the next one.
    void unwritableLogIsPassedOver()
    {
        TempDataDir data;
        QFile blocker(data.file(QStringLiteral("log")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        const LogCapture before;
        {
            const LogFile log;
            qCWarning(lcCore) << "lost for the file";
            QVERIFY(QFile::remove(blocker.fileName()));
            qCWarning(lcCore) << "kept";
        }
        QCOMPARE(before.text(), QStringLiteral("lost for the file\nkept"));
        const QStringList lines = linesOf(LogFile::defaultPath());
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(QStringLiteral(": kept")));
    }
};

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_logfile.moc"
