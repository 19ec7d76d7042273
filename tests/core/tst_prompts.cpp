#include "core/Paths.h"
#include "core/Prompts.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataDir.h"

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
    void dataDirOverride()
    {
        TempDataDir tmp;
        QCOMPARE(Paths::dbFile(), tmp.path() + QStringLiteral("/vrq.db"));
        QCOMPARE(Paths::templateDir(), tmp.path() + QStringLiteral("/config/Template"));
    }
};

QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
