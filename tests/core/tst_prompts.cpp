#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/StepTimer.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataDir.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QtTest>

class TestPrompts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void msgokPadding_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << 0 << 31;
        QTest::newRow("29") << 29 << 31;
        QTest::newRow("30") << 30 << 30;
        QTest::newRow("31") << 31 << 31;
    }
    void msgokPadding()
    {
        QFETCH(int, length);
        QFETCH(int, expected);
        ScriptedPrompts scripted;
        const QString text(length, QLatin1Char('x'));
        prompts().msgok(text, QStringLiteral("c"));
        QCOMPARE(scripted.shown.size(), 1);
        const QString shown = scripted.shown.first().text;
        QCOMPARE(shown.size(), expected);
        QVERIFY(shown.startsWith(text));
        for (int i = length; i < shown.size(); ++i)
            QCOMPARE(shown.at(i), QChar(0x3000));
    }
    // The program's own box is known open while it shows; the step timers its event loop
    // runs skip their ticks until it closes, then go on.
    void stepsWaitWhileABoxIsOpen()
    {
        QtStepTimer timer(10);
        int ticks = 0;
        timer.setTick([&] { ++ticks; });
        timer.start();
        bool seenOpen = false;
        int ticksWhileOpen = -1;
        QTimer::singleShot(300, [&] {
            seenOpen = Prompts::anyOpen();
            ticksWhileOpen = ticks;
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                box->done(0);
        });
        QVERIFY(!Prompts::anyOpen());
        prompts().plain(QStringLiteral("x"));
        QVERIFY(seenOpen);
        QCOMPARE(ticksWhileOpen, 0);
        QVERIFY(!Prompts::anyOpen());
        QTRY_VERIFY(ticks > 0);
    }
    void dataDirOverride()
    {
        TempDataDir tmp;
        QCOMPARE(Paths::dbFile(), tmp.path() + QStringLiteral("/vrq.db"));
        QCOMPARE(Paths::templateDir(), tmp.path() + QStringLiteral("/config/Template"));
    }
};

QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
