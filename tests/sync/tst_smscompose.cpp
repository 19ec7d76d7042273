// SMS jobs made, edited and deleted by hand and from number files, a number's message history,
// the send-time schedule, and the compose dialog and send-time page as the job manager opens them.
#include "core/Clock.h"
#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/settings/Settings.h"
#include "core/shell/MainWindow.h"
#include "core/text/Text.h"
#include "desk/BatchEditDialog.h"
#include "desk/OrderDesk.h"
#include "sync/SmsCompose.h"
#include "sync/SmsComposeDialog.h"
#include "sync/SmsJobManager.h"
#include "sync/SmsSchedulePage.h"
#include "support/ChildRun.h"
#include "support/ManualStepTimer.h"
#include "support/RequireChild.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QStatusBar>
#include <QtTest>

#include <memory>

namespace {

// Checks how SMS jobs in the smslog table are made, saved, scheduled and deleted, both through
// SmsCompose directly and through the compose dialog and send-time page that SmsJobManager opens.
// Each test builds a Fixture, which pins the clock to fixedNow and registers one shop, or a
// Windows, which also opens the main window, the job manager and the compose dialog. Rows are
// seeded with addJob and read back with stored, jobIds and jobCount. Prompts are not shown on
// screen: they are collected in t.scripted.shown, so a test can count them and compare their text
// and caption.
const QString fixedNow = QStringLiteral("2026-12-14 10:00:00");
// Caption expected on the one prompt that both schedule and sendTimePage check for.
const QString scheduleCaption = QStringLiteral("定时发送短信");

// Stands in for the real clock while a Fixture lives, so that intime stamps and the three-minute
// scheduling limit are measured from fixedNow on every call.
class FixedClock final : public Clock
{
public:
    QDateTime now() const override { return uweb::parseDateTimeText(fixedNow); }
};

// A job row as stored.
struct Stored
{
    // Filled in the order of the select in stored: sendmobil, msgalert, seller_nick, intime,
    // sendtime, then num, smstype, sel, send, faq.
    QString numbers, text, nick, intime, sendtime;
    int num = 0, type = 0;
    // Jobs made by addJob always have faq equal to send, because the same value is bound to both
    // columns.
    bool sel = false, send = false, faq = false;
};

// Reads one job row by id; a NULL sendtime comes back as an empty string, which the tests use to
// mean unscheduled.
Stored stored(qint64 id)
{
    QSqlQuery q = sqlRun(QStringLiteral("select sendmobil, msgalert, seller_nick, intime, sendtime, num, smstype, sel,"
                                        " send, faq from smslog where id=?"),
                         {id});
    Stored s;
    // With no row for the id, the default Stored is returned: empty strings, zero counts and false
    // flags.
    if (q.next())
        s = {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
             q.value(4).toString(), q.value(5).toInt(), q.value(6).toInt(), q.value(7).toBool(),
             q.value(8).toBool(), q.value(9).toBool()};
    return s;
}

// Ids in ascending order, which is the order the jobs were inserted, so index 0 is the first job
// made.
QList<qint64> jobIds()
{
    QList<qint64> ids;
    QSqlQuery q = sqlRun(QStringLiteral("select id from smslog order by id"));
    while (q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

// The where text is appended to the query as it is; the default 1=1 counts every row.
int jobCount(const QString &where = QStringLiteral("1=1"))
{
    return TestDatabase::value(QStringLiteral("select count(*) from smslog where ") + where).toInt();
}

// Inserts a job with num and smstype fixed at 1 and a fixed intime. An empty sendtime is bound as
// NULL, and send is bound twice, once for send and once for faq. Returns the new row's id.
qint64 addJob(const QString &nick, const QString &numbers, const QString &text, const QString &sendtime = QString(),
              bool sel = false, bool send = false, const QString &buyer = QString())
{
    return sqlRun(QStringLiteral("insert into smslog (seller_nick, sendmobil, msgalert, sendtime, sel, send, faq,"
                                 " buyer_nick, num, smstype, intime) values (?, ?, ?, ?, ?, ?, ?, ?, 1, 1,"
                                 " '2026-12-01 08:00:00')"),
                  {nick, numbers, text, sendtime.isEmpty() ? QVariant() : QVariant(sendtime), sel, send, send, buyer})
        .lastInsertId()
        .toLongLong();
}

// n different mobile numbers, 13000000000 upwards, in reverse order (the jobs sort them).
QByteArray numberLines(int n)
{
    QByteArray out;
    // Counts down, so for n=3 the bytes are 13000000002, 13000000001 and 13000000000, each ending
    // in CRLF; a job that lists them ascending shows that sorting took place.
    for (int i = n - 1; i >= 0; --i)
        out += QByteArray::number(13000000000LL + i) + "\r\n";
    return out;
}

// Seventy copies of one basic-plane character: more than the 67 the counter text mentions, so
// tests can check that it is counted and stored whole.
QString seventyChinese() { return QString(70, QChar(0x77ED)); }

// Per-test database, clock and settings; members are built in declaration order, so the TestHub
// database exists before the constructor body writes to it.
struct Fixture
{
    TestHub t;
    FixedClock clock;
    TempSecretStore keys;
    Settings settings;

    // The sellerini row marks the shop with sel=1 before settings.load runs, so the loaded
    // settings can see it.
    explicit Fixture(const QString &shop = QStringLiteral("ab"))
    {
        Clock::install(&clock);
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sel) values (?, 1)"), {shop});
        settings.load();
    }
    // Removes the fixed clock before the members, clock among them, are destroyed.
    ~Fixture() { Clock::install(nullptr); }

    // Always writes mobil.txt in the data directory and truncates it first, so every call
    // overwrites the last file and returns the same path. A failed open or a short write stops the
    // run.
    QString writeFile(const QByteArray &bytes) const
    {
        const QString path = t.database.dataDir().file(QStringLiteral("mobil.txt"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write the number file");
        return path;
    }
};

// The job manager with its compose dialog, under a main window.
struct Windows : Fixture
{
    ManualStepTimer timer;
    QMainWindow main;
    std::unique_ptr<SmsComposeDialog> compose;
    std::unique_ptr<SmsJobManager> manager;

    // t.start runs before the dialogs are built. The compose dialog is handed to the manager
    // before the manager is shown, and the constructor waits until the manager window is exposed,
    // so key clicks and geometry checks act on a real window.
    Windows()
    {
        t.start();
        main.resize(1200, 800);
        main.show();
        compose = std::make_unique<SmsComposeDialog>(&settings, t.hub.get(), &main);
        manager = std::make_unique<SmsJobManager>(settings, t.hub.get(), &main, &timer);
        manager->setComposeDialog(compose.get());
        manager->show();
        manager->nav1Click(4);
        if (!QTest::qWaitForWindowExposed(manager.get()))
            qFatal("the job manager did not show");
    }
    // The manager goes first because it holds the compose dialog's pointer; both are released
    // while main, their parent, still exists.
    ~Windows()
    {
        manager.reset();
        compose.reset();
    }

    // Finds a compose-dialog child by object name, using the names as the dialog sets them.
    template<typename T>
    T *child(const char *name) const
    {
        return requireChild<T>(compose.get(), QString::fromLatin1(name));
    }
    QComboBox *number() const { return child<QComboBox>("ComboBox1"); }
    QTextEdit *numbers() const { return child<QTextEdit>("RichEdit1"); }
    QPlainTextEdit *memo() const { return child<QPlainTextEdit>("memo1"); }
    QLineEdit *fs() const { return child<QLineEdit>("fs"); }
    // Any button type works, because the child is looked up as QAbstractButton.
    void click(const char *name) const { child<QAbstractButton>(name)->click(); }
    // Puts the job list's current row on a job, as a click in the grid does.
    void goTo(qint64 id) const { t.hub->smslogs->setCurrentRow(t.hub->smslogs->rowOfId(id)); }
};

} // namespace

class TestSmsCompose : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Counts are of characters as a person sees them, not of UTF-16 units.
    void counter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("70 Chinese") << seventyChinese() << 70;
        // Worked count: two Chinese characters, the blank, three letters, the line break and the
        // digit give 8.
        QTest::newRow("mixed, line break") << QStringLiteral("您好 abc\n1") << 8;
        // The emoji is a surrogate pair, so QString::size is 4 while the counter says 3.
        QTest::newRow("outside the basic plane") << QStringLiteral("a\U0001F600b") << 3;
    }
    // The whole counter string is compared, so both its wording and the number inside it are
    // checked.
    void counter()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(SmsCompose::counterText(text), QStringLiteral("已输入 %1 字 (一条短信可含67字)").arg(count));
    }

    // An empty number column means no job is expected, and for such rows no file is passed either.
    void typedJob_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("number"); // empty: no job
        QTest::addColumn<QString>("storedText");
        QTest::newRow("number and text") << "13800138000" << "您好" << "13800138000" << "您好";
        QTest::newRow("letters after the number") << "13800138000abc" << "hi" << "13800138000" << "hi";
        QTest::newRow("blanks around the number") << " 13800138000 " << "hi" << "13800138000" << "hi";
        // The forms a number file may hold.
        QTest::newRow("country prefix and dashes") << "+86 138-0000-0001" << "hi" << "13800000001" << "hi";
        QTest::newRow("blanks between the groups") << "138 0000 0002" << "hi" << "13800000002" << "hi";
        QTest::newRow("0086 prefix") << "008613800000003" << "hi" << "13800000003" << "hi";
        QTest::newRow("86 and a dash") << "86-13800000004" << "hi" << "13800000004" << "hi";
        QTest::newRow("+86 run together") << "+8613800000005" << "hi" << "13800000005" << "hi";
        QTest::newRow("70 Chinese stored whole") << "13800138000" << seventyChinese() << "13800138000"
                                                 << seventyChinese();
        // Blank-only text still makes a job, stored with empty text, while the empty-text row
        // below makes none.
        QTest::newRow("blanks only: stored empty") << "13800138000" << "   " << "13800138000" << "";
        QTest::newRow("text trimmed") << "13800138000" << "\t 您好 \n" << "13800138000" << "您好";
        QTest::newRow("empty text") << "13800138000" << "" << "" << "";
        QTest::newRow("nothing typed") << "" << "hi" << "" << "";
    }
    // Checks what a typed entry alone stores: the extracted number, trimmed text, the shop, intime
    // equal to fixedNow, num and smstype of 1, sel and send off, and no send time.
    void typedJob()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QString, number);
        QFETCH(QString, storedText);
        Fixture f;
        SmsCompose compose(nullptr);
        // A number file is there, but a typed number comes first; nothing is made without text.
        const QString file = f.writeFile(numberLines(3));
        // The three-number file is passed only when a job is expected, so the one job with smstype
        // 1 shows that a typed number is used ahead of the file.
        const int made = compose.make(typed, number.isEmpty() ? QString() : file, text, QStringLiteral("ab"));
        if (number.isEmpty()) {
            QCOMPARE(made, 0);
            QCOMPARE(jobCount(), 0);
            return;
        }
        QCOMPARE(made, 1);
        QCOMPARE(jobCount(), 1);
        const Stored s = stored(jobIds().constFirst());
        QCOMPARE(s.numbers, number);
        QCOMPARE(s.text, storedText);
        QCOMPARE(s.nick, QStringLiteral("ab"));
        QCOMPARE(s.intime, fixedNow);
        QCOMPARE(s.num, 1);
        QCOMPARE(s.type, 1);
        QVERIFY(!s.sel && !s.send);
        QVERIFY(s.sendtime.isEmpty());
    }

    // A typed entry that holds no mobile number makes no job and is named.
    void typedEntryWithoutANumberIsNamed_data()
    {
        QTest::addColumn<QString>("typed");
        // Eleven digits that are still not accepted as a mobile number.
        QTest::newRow("not a mobile number") << "23800138000";
        QTest::newRow("too short") << " 1380013800 ";
        QTest::newRow("another country") << "+87 13800000007";
        // Doubled dashes are refused even though the digits alone number eleven.
        QTest::newRow("two dashes") << "138--0000-0005";
    }
    // make must throw std::runtime_error. If it returns instead, said stays empty and the
    // comparison with the trimmed entry fails.
    void typedEntryWithoutANumberIsNamed()
    {
        QFETCH(QString, typed);
        Fixture f;
        SmsCompose compose(nullptr);
        QString said;
        try {
            compose.make(typed, QString(), QStringLiteral("hi"), QStringLiteral("ab"));
        } catch (const std::runtime_error &e) {
            said = QString::fromUtf8(e.what());
        }
        QCOMPARE(said, typed.trimmed() + QStringLiteral(" 不是手机号码，未生成短信任务！"));
        QCOMPARE(jobCount(), 0);
    }

    // Each expected job lists its numbers ascending, joined with commas.
    void numberFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("jobs"); // the numbers of each job, in the order made
        QStringList numbers250;
        for (int i = 0; i < 250; ++i)
            numbers250 << QString::number(13000000000LL + i);
        const auto joined = [&](int from, int n) { return numbers250.mid(from, n).join(QLatin1Char(',')); };
        // Files are split into jobs of at most 100 numbers, so 250 numbers give 100, 100 and 50.
        QTest::newRow("250 numbers: 100, 100, 50")
            << numberLines(250) << QStringList{joined(0, 100), joined(100, 100), joined(200, 50)};
        QTest::newRow("200 numbers: two jobs") << numberLines(200) << QStringList{joined(0, 100), joined(100, 100)};
        // Names after a number, leading blanks and a +86 prefix are accepted, and the duplicate
        // 13800000001 appears once. The 10-digit line, the empty line and abc are dropped, and
        // 13500000000 from the comma line never appears, so the result is four numbers.
        QTest::newRow("mixed lines and repeats")
            << QByteArray("13900000002\r\n13800000001 张三\r\nabc\r\n 13700000000\r\n13800000001\r\n"
                          "+8613600000000\r\n1380000000\r\n\r\n13900000002,13500000000\r\n")
            << QStringList{QStringLiteral("13600000000,13700000000,13800000001,13900000002")};
        // Only the first four lines yield numbers; the double dash, the other grouping and the +87
        // prefix yield none.
        QTest::newRow("prefixes and separators")
            << QByteArray("+86 138-0000-0001\n138 0000 0002\n\t\xe3\x80\x80" "008613800000003\n86-13800000004\n"
                          "138--0000-0005\n1380-000-0006\n+87 13800000007\n")
            << QStringList{QStringLiteral("13800000001,13800000002,13800000003,13800000004")};
        QTest::newRow("LF and lone CR") << QByteArray("13900000002\n13800000001\r13700000000")
                                        << QStringList{QStringLiteral("13700000000,13800000001,13900000002")};
        QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF" "13800000001\r\n")
                                               << QStringList{QStringLiteral("13800000001")};
        const QString text16 = QStringLiteral("13800000001 张三\r\n+86 139-0000-0002");
        const QString numbers16 = QStringLiteral("13800000001,13900000002");
        // Encodes the same text with Qt's encoder, so both UTF-16 byte orders can be built with
        // and without a leading mark.
        const auto utf16 = [&](QStringConverter::Encoding e) { return QByteArray(QStringEncoder(e).encode(text16)); };
        QTest::newRow("UTF-16 with its mark") << QByteArray("\xFF\xFE") + utf16(QStringConverter::Utf16LE)
                                              << QStringList{numbers16};
        QTest::newRow("UTF-16 without a mark") << utf16(QStringConverter::Utf16LE) << QStringList{numbers16};
        QTest::newRow("big-endian UTF-16 without a mark") << utf16(QStringConverter::Utf16BE) << QStringList{numbers16};
        // Bytes that are not UTF-8 follow the first number and come before the second; both
        // numbers must still be found.
        QTest::newRow("GBK names after the numbers")
            << QByteArray("13800000001 \xd5\xc5\xc8\xfd\r\n\xa1\xa1" "139 0000 0002\r\n")
            << QStringList{QStringLiteral("13800000001,13900000002")};
    }
    // Checks the file jobs: smstype 4, num equal to the number of comma-joined numbers, the same
    // text and shop, the fixed intime, and sel off.
    void numberFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, jobs);
        Fixture f;
        SmsCompose compose(nullptr);
        const QString file = f.writeFile(bytes);
        // The typed entry holds no number, yet nothing is thrown, because the file supplies the
        // numbers.
        QCOMPARE(compose.make(QStringLiteral("not a number"), file, QStringLiteral("上新了"), QStringLiteral("ab")),
                 int(jobs.size()));
        const QList<qint64> ids = jobIds();
        QCOMPARE(ids.size(), jobs.size());
        for (int i = 0; i < ids.size(); ++i) {
            const Stored s = stored(ids.at(i));
            QCOMPARE(s.numbers, jobs.at(i));
            // Worked count: a 100-number job has 99 commas, so num is 100.
            QCOMPARE(s.num, int(jobs.at(i).count(QLatin1Char(',')) + 1));
            QCOMPARE(s.type, 4);
            QCOMPARE(s.text, QStringLiteral("上新了"));
            QCOMPARE(s.nick, QStringLiteral("ab"));
            QCOMPARE(s.intime, fixedNow);
            QVERIFY(!s.sel);
        }
    }

    // A number file that yields no number makes no job and says so, naming the file.
    void fileWithoutNumbersSaysSo()
    {
        Fixture f;
        SmsCompose compose(nullptr);
        const QString text = QStringLiteral("hi");
        // With neither a typed entry nor a file, make returns 0 without throwing.
        QCOMPARE(compose.make(QString(), QString(), text, "ab"), 0); // nothing chosen: nothing to say
        // Returns the thrown message, or an empty string if make did not throw.
        const auto refusal = [&](const QString &path) {
            try {
                compose.make(QString(), path, text, "ab");
            } catch (const std::runtime_error &e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        };
        const QString none = f.writeFile("abc\r\n1380000000\r\n");
        QCOMPARE(refusal(none), QStringLiteral("号码文件 ") + none + QStringLiteral(" 中没有找到手机号码，未生成短信任务！"));
        // writeFile reuses mobil.txt, so the empty file has the same path as the one before, and
        // the refusal names it.
        QVERIFY(refusal(f.writeFile(QByteArray())).contains(none));
        const QString gone = f.t.database.dataDir().file(QStringLiteral("gone.txt"));
        QCOMPARE(refusal(gone), QStringLiteral("号码文件 ") + gone + QStringLiteral(" 不存在，未生成短信任务！"));
        // A folder path gets the same wording as a missing file.
        QVERIFY(refusal(f.t.database.dataDir().path()).contains(QStringLiteral("不存在"))); // a folder
        // A file that exists but cannot be read is named too.
        const QString locked = f.writeFile(numberLines(2));
        // Only the owner's write permission is left. The read check runs only when the open really
        // fails, which may not happen for an account that ignores file permissions.
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        if (!QFile(locked).open(QIODevice::ReadOnly))
            QVERIFY(refusal(locked).contains(QStringLiteral("无法读取")));
        QCOMPARE(jobCount(), 0);
    }

    // A number file past 10 MB is refused unread and named: no number file comes near it, and
    // one of 3 million numbers (36 MB) took gigabytes to read. One of exactly 10 MB is read.
    void numberFileSizeBound()
    {
        Fixture f;
        SmsCompose compose(nullptr);
        const QByteArray numbers = numberLines(2);
        // Pads two numbers with blanks to exactly maxNumberFileBytes, which is still read and
        // gives one job; the one byte appended next puts the file past the bound.
        QByteArray bytes = numbers + QByteArray(SmsCompose::maxNumberFileBytes - numbers.size(), ' ');
        QCOMPARE(compose.make(QString(), f.writeFile(bytes), QStringLiteral("hi"), "ab"), 1);
        bytes += ' ';
        const QString file = f.writeFile(bytes);
        try {
            compose.make(QString(), file, QStringLiteral("hi"), "ab");
            QFAIL("a file past the bound was read");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("号码文件 ") + file + QStringLiteral(" 超过 10 MB（10485760 字节），未读取，未生成短信任务！"));
        }
        QCOMPARE(jobCount(), 1);

        // 3,000,000 lines of 13 bytes each come to 39,000,000 bytes, far past the bound. The call
        // runs in a child process, so its memory can be measured apart from this process.
        const QString big = f.writeFile(numberLines(3000000));
        const ChildRun run = runInChild(
            [&] {
                try {
                    return QByteArray::number(SmsCompose::numberFile(big).size());
                } catch (const std::runtime_error &) {
                    return QByteArray("refused");
                }
            },
            60000);
        QVERIFY(run.finished);
        QCOMPARE(run.output, QByteArray("refused"));
        // Peak growth must stay under 50 MiB (50 << 20 bytes), which shows the file was refused
        // without being read.
        if (ChildRun::measuresMemory)
            QVERIFY2(run.peakGrowthBytes < 50LL << 20, qPrintable(QString::number(run.peakGrowthBytes >> 20)));
    }

    void historyOfOneShop()
    {
        Fixture f;
        const QString number = QStringLiteral("13800138000");
        addJob("ab", number, "first", "2026-12-01 09:00:00");
        addJob("ab", "13900000000," + number + ",13700000000", "group", "2026-12-03 09:00:00", true, true);
        addJob("ab", number, "thanks", "2026-12-02 09:00:00", false, true, "send");
        addJob("abc", number, "other shop", "2026-12-04 09:00:00");
        addJob("ab", "13900000000", "other number", "2026-12-05 09:00:00");
        addJob("ab", number, "unscheduled");

        // The leading blank is passed on purpose. The entries cover only shop ab and include the
        // group job that lists the number among others; the shop-abc job and the job for another
        // number are left out.
        const auto entries = SmsCompose::history(QStringLiteral(" ") + number, QStringLiteral("ab"));
        QVERIFY(entries);
        // Newest send time first, with the unscheduled job last and an empty pair of brackets. The
        // job whose buyer is "send" is shown in the reply colour, with the number as its heading
        // and a reply prefix; the others carry the shop name and a three-blank indent.
        const QList<SmsHistoryEntry> expected{
            {SmsCompose::sentColour(), "ab:(2026-12-03 09:00:00)", "   group"},
            {SmsCompose::replyColour(), " 13800138000:(2026-12-02 09:00:00)", "(手机短信回复：)thanks"},
            {SmsCompose::sentColour(), "ab:(2026-12-01 09:00:00)", "   first"},
            {SmsCompose::sentColour(), "ab:()", "   unscheduled"},
        };
        QCOMPARE(entries->size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(entries->at(i).heading, expected.at(i).heading);
            QCOMPARE(entries->at(i).message, expected.at(i).message);
            QCOMPARE(entries->at(i).colour, expected.at(i).colour);
        }
        QCOMPARE(SmsCompose::replyColour(), QColor(0x37, 0x8E, 0x1A));
        QCOMPARE(SmsCompose::sentColour(), QColor(0x10, 0x80, 0xEF));
        // A 10-digit entry gives no list at all, while eleven percent signs give an empty list, so
        // they do not work as a match-anything pattern.
        QVERIFY(!SmsCompose::history(QStringLiteral(" 1380013800 "), QStringLiteral("ab")));
        QCOMPARE(SmsCompose::history(QStringLiteral("%%%%%%%%%%%"), QStringLiteral("ab"))->size(), 0);
    }

    // Jobs from addJob carry their label as msgalert, so the labels left over show which rows
    // survived.
    void deleteByNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("deleted"); // -1: too short to try
        QTest::addColumn<QStringList>("left");
        const QStringList all{"ab single", "ab group", "ab sent", "abc single", "ab other"};
        // Removes all three of shop ab's jobs that hold the number, including the group job and
        // the sent one; shop abc's job and the job for another number stay.
        QTest::newRow("the shop's jobs with the number") << "13800138000" << 3
                                                         << QStringList{"ab other", "abc single"};
        QTest::newRow("too short") << "1380013800 " << -1 << all;
        QTest::newRow("percent alone") << "%" << -1 << all;
        // Entries of full length built from pattern characters are tried but match nothing, so
        // they delete no rows and return 0 instead of nothing.
        QTest::newRow("percent signs") << "%%%%%%%%%%%" << 0 << all;
        QTest::newRow("percent inside") << "1380013800%" << 0 << all;
        QTest::newRow("underscores") << "___________" << 0 << all;
    }
    void deleteByNumber()
    {
        QFETCH(QString, typed);
        QFETCH(int, deleted);
        QFETCH(QStringList, left);
        Fixture f;
        const QString number = QStringLiteral("13800138000");
        addJob("ab", number, "ab single");
        addJob("ab", "13900000000," + number, "ab group");
        addJob("ab", number, "ab sent", "2026-12-01 09:00:00", true, true);
        addJob("abc", number, "abc single");
        addJob("ab", "13900000000", "ab other");
        SmsCompose compose(nullptr);
        // An empty optional means the entry was too short to try; value_or maps it to the -1 of
        // the table.
        const std::optional<int> n = compose.deleteByNumber(typed, QStringLiteral("ab"));
        QCOMPARE(n.value_or(-1), deleted);
        QStringList rest;
        QSqlQuery q = sqlRun(QStringLiteral("select msgalert from smslog order by msgalert"));
        while (q.next())
            rest << q.value(0).toString();
        // Both lists are sorted, since the query orders by msgalert.
        left.sort();
        QCOMPARE(rest, left);
    }

    // Each row saves over a sent, scheduled job; when the numbers column is empty, the row must be
    // left unchanged.
    void saveKeepsState_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("result"); // SmsCompose::Saved
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<int>("num");
        const int done = int(SmsCompose::Saved::Done);
        QTest::newRow("three numbers in the box") << "" << " 13800000001,13800000002,13800000003\n" << done
                                                  << "13800000001,13800000002,13800000003" << 3;
        QTest::newRow("typed number wins") << "13900000000x" << "13800000001,13800000002" << done << "13900000000" << 1;
        QTest::newRow("typed as a number file holds it") << "+86 139-0000-0001" << "" << done << "13900000001" << 1;
        // The stored list keeps the trailing comma as entered, while num counts the two numbers
        // rather than the commas.
        QTest::newRow("two numbers, trailing comma") << "" << "13800000001,13800000002," << done
                                                     << "13800000001,13800000002," << 2;
        // A typed entry without a number is refused with NotMobile even when the box is blank,
        // which is a different result from NoNumbers.
        QTest::newRow("typed entry without a number") << "123" << "  " << int(SmsCompose::Saved::NotMobile) << "" << 0;
        QTest::newRow("nothing to save") << "" << "  " << int(SmsCompose::Saved::NoNumbers) << "" << 0;
    }
    void saveKeepsState()
    {
        QFETCH(QString, typed);
        QFETCH(QString, box);
        QFETCH(int, result);
        QFETCH(QString, numbers);
        QFETCH(int, num);
        Fixture f;
        // sel, send and sendtime are set so the test can show that saving never resets them.
        const qint64 sent = addJob("ab", "13700000000", "old", "2026-12-20 08:00:00", true, true);
        const qint64 other = addJob("ab", "13700000000", "other");
        SmsCompose compose(nullptr);
        // The new text is stored trimmed, and the box's leading blank and trailing line break are
        // dropped.
        QCOMPARE(int(compose.save(sent, typed, box, QStringLiteral(" 新内容 "))), result);
        const Stored s = stored(sent);
        QCOMPARE(s.numbers, numbers.isEmpty() ? QStringLiteral("13700000000") : numbers);
        QCOMPARE(s.text, numbers.isEmpty() ? QStringLiteral("old") : QStringLiteral("新内容"));
        QCOMPARE(s.num, numbers.isEmpty() ? 1 : num);
        QVERIFY(s.send && s.faq && s.sel);
        QCOMPARE(s.sendtime, QStringLiteral("2026-12-20 08:00:00"));
        QCOMPARE(stored(other).text, QStringLiteral("other"));
        // There is no row with id 999, so saving to it reports Gone.
        QCOMPARE(compose.save(999, QStringLiteral("13800000000"), QString(), QStringLiteral("x")),
                 SmsCompose::Saved::Gone);
    }

    // The chosen time must be at least three minutes after fixedNow.
    void schedule_data()
    {
        QTest::addColumn<bool>("selectedWaiting");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("message");
        const QString done = QStringLiteral("短信任务定时发送时间修改完成 猛击执行任务上传至服务器执行！   ");
        const QString tooSoon = QStringLiteral("    短信任务定时发送定制时间过短 ！"
                                               "\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000");
        // Worked limit: fixedNow is 10:00:00, so 10:03:00 is accepted and 10:02:59 is one second
        // short.
        QTest::newRow("exactly 3 minutes ahead") << true << "2026-12-14 10:03:00" << done;
        QTest::newRow("a second less") << true << "2026-12-14 10:02:59" << tooSoon;
        QTest::newRow("one minute ahead") << true << "2026-12-14 10:01:00" << tooSoon;
        // A later day at an earlier hour is accepted, so the full date and time are compared, not
        // only the time of day.
        QTest::newRow("next day, earlier hour") << true << "2026-12-15 09:00:00" << done;
        QTest::newRow("no selected waiting job") << false << "2026-12-15 09:00:00"
                                                 << QStringLiteral("        请选择短信任务进行操作！   ");
    }
    void schedule()
    {
        QFETCH(bool, selectedWaiting);
        QFETCH(QString, chosen);
        QFETCH(QString, message);
        Fixture f;
        // Only this job can qualify: it is selected only in some rows, and it is never sent.
        const qint64 waiting = addJob("ab", "13800000001", "w", QString(), selectedWaiting);
        const qint64 unselected = addJob("ab", "13800000002", "u");
        const qint64 sent = addJob("ab", "13800000003", "s", "2026-12-01 09:00:00", true, true);
        SmsCompose compose(nullptr);
        // Every outcome shows exactly one prompt, wrapped by Prompts::msgokText and carrying
        // scheduleCaption.
        const auto result = compose.schedule(uweb::parseDateTimeText(chosen));
        QCOMPARE(f.t.scripted.shown.size(), 1);
        QCOMPARE(f.t.scripted.shown.constFirst().text, Prompts::msgokText(message));
        QCOMPARE(f.t.scripted.shown.constFirst().caption, scheduleCaption);
        // Only a Done result stores the time, and only on the selected, unsent job; the unselected
        // job stays unscheduled and the sent job keeps its own time.
        const bool stored_ = result == SmsCompose::Scheduled::Done;
        QCOMPARE(stored(waiting).sendtime, stored_ ? chosen : QString());
        QCOMPARE(stored(unselected).sendtime, QString());
        QCOMPARE(stored(sent).sendtime, QStringLiteral("2026-12-01 09:00:00"));
    }

    // Checks the dialog's fixed setup: object name, title, always on top, not modal, and the
    // button captions.
    void composeDialogControls()
    {
        Windows w;
        SmsComposeDialog &d = *w.compose;
        QCOMPARE(d.objectName(), QStringLiteral("TForm11"));
        QCOMPARE(d.windowTitle(), QStringLiteral("发送手机短信"));
        QVERIFY(d.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!d.isModal());
        QCOMPARE(w.child<QToolButton>("SpeedButton2")->text(), QStringLiteral("消息\n记录"));
        QCOMPARE(w.child<QToolButton>("SpeedButton3")->text(), QStringLiteral("清除\n消息"));
        QCOMPARE(w.child<QToolButton>("selfs")->text(), QStringLiteral("选择文件"));
        QCOMPARE(w.child<QPushButton>("Button1")->text(), QStringLiteral("保存任务"));
        QLabel *counter = w.child<QLabel>("Label2");
        // Before any text is typed, the counter shows only the limit note; once text is typed, the
        // memo's tooltip follows the counter.
        QCOMPARE(counter->text(), QStringLiteral("(一条短信可含67字)"));
        w.memo()->setPlainText(QStringLiteral("您好"));
        QCOMPARE(counter->text(), QStringLiteral("已输入 2 字 (一条短信可含67字)"));
        QCOMPARE(w.memo()->toolTip(), counter->text());

        // "添加短信" and "导入文本": empty boxes, the file controls hidden or shown.
        w.number()->setEditText(QStringLiteral("13800000000"));
        w.numbers()->setPlainText(QStringLiteral("x"));
        // Opening for a new job clears all three boxes, even though they held text, centres the
        // dialog on the main window and hides the file controls.
        w.manager->sms3Click();
        QVERIFY(d.isVisible());
        QCOMPARE(d.frameGeometry().center(), w.main.frameGeometry().center());
        QCOMPARE(w.child<QToolButton>("SpeedButton1")->text(), QStringLiteral("生成任务"));
        QVERIFY(w.number()->currentText().isEmpty() && w.numbers()->toPlainText().isEmpty()
                && w.memo()->toPlainText().isEmpty());
        QVERIFY(w.fs()->isHidden() && w.child<QWidget>("Shape1")->isHidden());
        // Nothing typed yet, the dialog as wide as with the file controls; typing updates the
        // counter and the status bar showing the message box's hint.
        QCOMPARE(counter->text(), QStringLiteral("(一条短信可含67字)"));
        // The dialog keeps a width of at least 560 pixels even with the file controls hidden.
        QVERIFY2(d.width() >= 560, qPrintable(QString::number(d.width())));
        auto *status = w.child<QStatusBar>("StatusBar1");
        w.memo()->setPlainText(QStringLiteral("您"));
        // Sending the memo's status tip, as pointing at the box does, makes the status bar show
        // it; later typing must then update the status bar to the new counter text.
        QStatusTipEvent hover(w.memo()->statusTip()); // what pointing at the box shows
        QCoreApplication::sendEvent(w.memo(), &hover);
        w.memo()->setPlainText(QStringLiteral("您好吗"));
        QCOMPARE(status->currentMessage(), QStringLiteral("已输入 3 字 (一条短信可含67字)"));
        w.memo()->clear();
        // Enter in the number box neither makes a job nor closes the dialog.
        w.number()->setEditText(QStringLiteral("13800000000"));
        w.memo()->setPlainText(QStringLiteral("您好"));
        // Return in the number box must not trigger a default button: the dialog stays open and no
        // job is made.
        QTest::keyClick(w.number(), Qt::Key_Return);
        QVERIFY(d.isVisible());
        QCOMPARE(jobCount(), 0);
        // The file mode shows the controls that the typed mode hid.
        w.manager->SpeedButton1Click();
        QVERIFY(!w.fs()->isHidden() && !w.child<QWidget>("Shape1")->isHidden());
    }

    void composeDialogMakesJobs()
    {
        Windows w;
        // A typed job, in a form a number file may hold; the lists show it.
        w.manager->sms3Click();
        w.number()->setEditText(QStringLiteral("+86 138-0013-8000"));
        w.memo()->setPlainText(QStringLiteral("到货了"));
        // Saving a job closes the dialog, and the job list refreshes to the new row.
        w.click("Button1");
        QVERIFY(!w.compose->isVisible());
        QCOMPARE(w.t.hub->smslogs->rowCount(), 1);
        QCOMPARE(stored(jobIds().constFirst()).numbers, QStringLiteral("13800138000"));

        // A file job: choosing the file empties the number box and its list.
        const QString file = w.writeFile(numberLines(250));
        w.manager->SpeedButton1Click();
        w.number()->addItem(QStringLiteral("13900000000"));
        // chooseFile replaces the file picker; returning the path stands for a choice, and
        // returning an empty string stands for a cancel.
        w.compose->chooseFile = [&] { return file; };
        w.click("selfs");
        QCOMPARE(w.fs()->text(), file);
        QCOMPARE(w.number()->count(), 0);
        QVERIFY(w.number()->currentText().isEmpty());
        QVERIFY(w.compose->isVisible());
        w.memo()->setPlainText(QStringLiteral("上新"));
        w.click("SpeedButton1");
        // 250 numbers give three type-4 jobs, which together with the typed job make four rows in
        // the list.
        QCOMPARE(jobCount(QStringLiteral("smstype=4")), 3);
        QCOMPARE(w.t.hub->smslogs->rowCount(), 4);

        // A cancelled choice keeps the path; a typed job never takes the file left behind.
        w.manager->SpeedButton1Click();
        // A cancelled choice leaves the earlier path in fs.
        w.compose->chooseFile = [] { return QString(); };
        w.click("selfs");
        QCOMPARE(w.fs()->text(), file);
        w.manager->sms3Click();
        w.memo()->setPlainText(QStringLiteral("又一条"));
        w.click("SpeedButton1");
        // The typed mode has no number entered; the count stays at four, so the path left in fs
        // was not used.
        QCOMPARE(jobCount(), 4);
    }

    // What cannot be made or saved is said, and the dialog stays with what was typed.
    void composeDialogSaysWhatCannotBeMade()
    {
        Windows w;
        w.manager->sms3Click();
        // Only ten digits, so the number is refused, the dialog stays open and both boxes keep
        // what was typed.
        w.number()->setEditText(QStringLiteral("138-0013-800"));
        w.memo()->setPlainText(QStringLiteral("到货了"));
        w.click("SpeedButton1");
        QVERIFY(w.compose->isVisible());
        QCOMPARE(w.t.scripted.shown.size(), 1);
        QVERIFY(w.t.scripted.shown.last().text.contains(QStringLiteral("138-0013-800 不是手机号码，未生成短信任务！")));
        QCOMPARE(w.number()->currentText(), QStringLiteral("138-0013-800"));
        QCOMPARE(w.memo()->toPlainText(), QStringLiteral("到货了"));
        QCOMPARE(jobCount(), 0);
        // Cleared so that the later count covers only the prompts that come after this point.
        w.t.scripted.shown.clear();

        const QString file = w.writeFile("abc\r\n");
        w.manager->SpeedButton1Click();
        w.compose->chooseFile = [&] { return file; };
        w.click("selfs");
        w.memo()->setPlainText(QStringLiteral("上新"));
        w.click("SpeedButton1");
        QVERIFY(w.compose->isVisible());
        QCOMPARE(w.t.scripted.shown.size(), 1);
        QVERIFY(w.t.scripted.shown.last().text.contains(file));
        QCOMPARE(w.memo()->toPlainText(), QStringLiteral("上新"));
        QCOMPARE(jobCount(), 0);

        const qint64 job = addJob("ab", "13800000001", "旧");
        w.t.hub->smslogs->refresh();
        w.goTo(job);
        // Opens the current job for editing; goTo only moved the current row, so the list had to
        // be refreshed first to hold the new job.
        w.manager->DBsmsDblClick();
        // Opened for editing after the file job: the job's numbers, no file controls.
        QCOMPARE(w.number()->currentText(), QStringLiteral("13800000001"));
        QVERIFY(w.fs()->isHidden() && w.child<QWidget>("Shape1")->isHidden());
        // True when the last prompt is the not-saved text for that reason, with the dialog's
        // caption.
        const auto said = [&](SmsCompose::Saved why) {
            return w.t.scripted.shown.last().text == Prompts::msgokText(SmsCompose::notSavedText(why))
                   && w.t.scripted.shown.last().caption == QStringLiteral("发送手机短信");
        };
        // In edit mode a typed entry without a number is refused with its own wording, and the
        // stored text stays unchanged.
        w.number()->setEditText(QStringLiteral("123"));
        w.click("Button1");
        QVERIFY(w.compose->isVisible());
        QCOMPARE(w.t.scripted.shown.last().text, Prompts::msgokText(QStringLiteral("123 不是手机号码，短信任务未保存！")));
        QCOMPARE(w.number()->currentText(), QStringLiteral("123"));
        QCOMPARE(stored(job).text, QStringLiteral("旧"));

        // Deleted while the dialog was open.
        sqlRun(QStringLiteral("delete from smslog where id=?"), {job});
        // The row was deleted behind the dialog, so saving now reports Gone; the dialog stays open
        // with the new text, and no row is recreated.
        w.number()->setEditText(QStringLiteral("13800000002"));
        w.memo()->setPlainText(QStringLiteral("新"));
        w.click("Button1");
        QVERIFY(w.compose->isVisible());
        QVERIFY(said(SmsCompose::Saved::Gone));
        QCOMPARE(w.memo()->toPlainText(), QStringLiteral("新"));
        QCOMPARE(jobCount(), 0);
        // One prompt for the file, one for 123 and one for Gone since the clear.
        QCOMPARE(w.t.scripted.shown.size(), 3);
    }

    void composeDialogHistoryAndDelete()
    {
        Windows w;
        const QString number = QStringLiteral("13800138000");
        addJob("ab", number, "mine", "2026-12-01 09:00:00");
        const qint64 theirs = addJob("abc", number, "theirs", "2026-12-02 09:00:00");
        w.manager->sms3Click();
        w.number()->setEditText(number);
        // The history shows only shop ab's job; the shop-abc job with the same number is left out.
        w.click("SpeedButton2");
        QCOMPARE(w.numbers()->toPlainText(), QStringLiteral("ab:(2026-12-01 09:00:00)\n   mine"));
        const QTextBlock first = w.numbers()->document()->firstBlock();
        QCOMPARE(first.begin().fragment().charFormat().foreground().color(), SmsCompose::sentColour());
        QCOMPARE(w.number()->count(), 1);
        // Showing the history again does not add the number to the list a second time.
        w.click("SpeedButton2"); // shown again: the list keeps one entry
        QCOMPARE(w.number()->count(), 1);
        QVERIFY(w.compose->isVisible());

        // Choosing a listed number shows its history.
        w.numbers()->clear();
        w.number()->setEditText(QString());
        w.number()->setCurrentIndex(0);
        // Emitting activated stands for a pick from the list; the history then shows again in the
        // box cleared just before.
        Q_EMIT w.number()->activated(0);
        QVERIFY(w.numbers()->toPlainText().endsWith(QStringLiteral("mine")));

        // Deleting by number takes this shop's jobs only, without asking, and closes.
        w.click("SpeedButton3");
        // Closes at once and shows no prompt; only the other shop's job remains, the boxes are
        // emptied and the list refreshes to one row.
        QVERIFY(!w.compose->isVisible());
        QCOMPARE(w.t.scripted.shown.size(), 0);
        QCOMPARE(jobIds(), QList<qint64>{theirs});
        QVERIFY(w.number()->currentText().isEmpty() && w.memo()->toPlainText().isEmpty()
                && w.numbers()->toPlainText().isEmpty());
        QCOMPARE(w.t.hub->smslogs->rowCount(), 1);
    }

    void editedJobIsTheOneOpened()
    {
        Windows w;
        // The group job is sent and scheduled, so the test can check that editing keeps it that
        // way.
        const qint64 group = addJob("ab", "13800000001,13800000002", "群发", "2026-12-20 08:00:00", true, true);
        const qint64 single = addJob("ab", "13900000000", "单发");
        w.t.hub->smslogs->refresh();

        // A double click on a multi-number job: its numbers go to the numbers box.
        w.goTo(group);
        // With more than one number, the numbers go to the box and the number field and file path
        // stay empty; the caption of SpeedButton1 changes to the save wording.
        w.manager->DBsmsDblClick();
        QCOMPARE(w.child<QToolButton>("SpeedButton1")->text(), QStringLiteral("保存任务"));
        QCOMPARE(w.numbers()->toPlainText(), QStringLiteral("13800000001,13800000002"));
        QVERIFY(w.number()->currentText().isEmpty() && w.fs()->text().isEmpty());
        QCOMPARE(w.memo()->toPlainText(), QStringLiteral("群发"));

        // The job list's current row moves while the dialog is open; the opened job is saved.
        w.goTo(single);
        // The current row now points at the single job, but saving still updates the group job
        // that was opened, with num 3 and send and sel kept.
        w.numbers()->setPlainText(QStringLiteral("13800000001,13800000002,13800000003"));
        w.memo()->setPlainText(QStringLiteral("群发二"));
        w.click("SpeedButton1");
        Stored s = stored(group);
        QCOMPARE(s.numbers, QStringLiteral("13800000001,13800000002,13800000003"));
        QCOMPARE(s.num, 3);
        QCOMPARE(s.text, QStringLiteral("群发二"));
        QVERIFY(s.send && s.sel);
        QCOMPARE(stored(single).text, QStringLiteral("单发"));

        // The sent job is not sent again.
        int calls = 0;
        // The fake gateway counts each call and returns a default SmsSendResult.
        w.manager->sender().setGateway([&](auto &&...) {
            ++calls;
            return uweb::SmsSendResult{};
        });
        // No call is made because the edited job kept send set; with nothing to send, the step is
        // Idle.
        QCOMPARE(w.manager->sender().mysend(), SmsStep::Idle);
        QCOMPARE(calls, 0);

        // A single-number job goes to the number box; deleting in this mode takes the opened job.
        w.goTo(single);
        // A job with one number goes into the number field and leaves the numbers box empty.
        w.manager->DBsmsDblClick();
        QCOMPARE(w.number()->currentText(), QStringLiteral("13900000000"));
        QVERIFY(w.numbers()->toPlainText().isEmpty());
        w.goTo(group);
        // The current row points at the group job, yet the single job that was opened is deleted,
        // without a prompt.
        w.click("SpeedButton3");
        QCOMPARE(jobIds(), QList<qint64>{group});
        QCOMPARE(w.t.scripted.shown.size(), 0);
    }

    // Runs the schedule page inside the batch edit dialog of a full main window, with one
    // selected, unsent job waiting.
    void sendTimePage()
    {
        Fixture f;
        addJob("ab", "13800000001", "w", QString(), true);
        f.t.start();
        MainWindow main;
        OrderDesk desk(main, *f.t.hub, nullptr);
        desk.start();
        BatchEditDialog dialog(desk, *f.t.hub, &f.settings, &main);
        ManualStepTimer timer;
        SmsJobManager manager(f.settings, f.t.hub.get(), &main, &timer);
        // Once the manager is given the dialog, the dialog has four pages and a sendtime picker.
        manager.setScheduleDialog(dialog);
        QCOMPARE(dialog.pages()->count(), 4);
        auto *picker = requireChild<QDateTimeEdit>(&dialog, QStringLiteral("sendtime"));
        QCOMPARE(picker->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(picker->toolTip(), QStringLiteral("订单付款时间段"));
        // The picker starts on the fixed clock's day; the next line puts a later date and a late
        // hour in it.
        QCOMPARE(picker->date(), QDate(2026, 12, 14));
        picker->setDateTime(uweb::parseDateTimeText(QStringLiteral("2026-12-16 23:59:00")));

        // "定时发送": modal on t4 with the time of day now and the date kept; "确 定" stores and closes.
        bool checked = false;
        // A zero-delay timer fires only after sms2Click has opened the modal dialog. It checks
        // that the picker kept the chosen date with the time of day reset to 10:00, sets 10:10 and
        // confirms with SpeedButton5, which ends the modal run.
        QTimer::singleShot(0, &dialog, [&] {
            checked = dialog.isModal() && dialog.isVisible()
                      && dialog.windowTitle() == QStringLiteral("短信任务定时发送")
                      && dialog.pages()->currentWidget()->objectName() == QStringLiteral("t4")
                      && picker->dateTime() == uweb::parseDateTimeText(QStringLiteral("2026-12-16 10:00:00"));
            picker->setTime(QTime(10, 10));
            requireChild<QAbstractButton>(&dialog, QStringLiteral("SpeedButton5"))->click();
        });
        // Returns only after the dialog closes, so checked and the stored time can be read right
        // after.
        manager.sms2Click();
        QVERIFY(checked);
        QVERIFY(!dialog.isVisible());
        // The kept date with 10:10:00 is stored, well over three minutes ahead, and one prompt
        // with the scheduling caption is shown.
        QCOMPARE(TestDatabase::value(QStringLiteral("select sendtime from smslog")).toString(),
                 QStringLiteral("2026-12-16 10:10:00"));
        QCOMPARE(f.t.scripted.shown.size(), 1);
        QCOMPARE(f.t.scripted.shown.constFirst().caption, scheduleCaption);
    }
};

// Creates the application and runs each private slot as a test; each slot ending in _data supplies
// the rows for the slot of the same name.
QTEST_MAIN(TestSmsCompose)
#include "tst_smscompose.moc"
