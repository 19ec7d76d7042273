/*
 * Checks what happens after an order download when the program is built as it ships. It inserts
 * two templates into prmoudle and two paid trades into trades, turns Tj1 on and only Ord3 of the
 * Ord flags, and replaces getnopay with a counter. It then ends the memo sync through
 * topatsExecute and reads the results back with a small query helper. A second run through the
 * mychk action adds a trigger that refuses template writes. It checks that a refused step shows
 * one message and that the steps after it leave their rows untouched.
 */
#include "app/AppWindows.h"
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/settings/Settings.h"
#include "core/shell/MainWindow.h"
#include "desk/RadioGroup.h"
#include "sync/AfterDownloadSteps.h"
#include "sync/OrderDownloadWindow.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataDir.h"

#include <QAction>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Returns the column's value for the first trade row with that tid, or a null QVariant when no row
// matches; the column name is pasted into the query text while tid is bound as a parameter.
QVariant cell(const QString &column, const QString &tid)
{
    QSqlQuery q = sqlRun(QStringLiteral("select ") + column + QStringLiteral(" from trades where tid=?"), {tid});
    return q.next() ? q.value(0) : QVariant();
}

} // namespace

class TestAfterDownload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The program as built: the memo sync's end runs the steps through the download window's
    // mychk; the paid queue's express filter lists the chosen templates and the health check runs
    // as set. A template choice the database refuses is shown once and nothing after it runs.
    void theDownloadWindowEndsInTheSteps()
    {
        TempDataDir data;
        ScriptedPrompts scripted;
        AppWindows w;
        QVERIFY(w.dataHub->isOpen());
        sqlRun(QStringLiteral("delete from prmoudle"));
        sqlRun(QStringLiteral("insert into prmoudle (printmoudle, pname1, company_code, prnum, sel) values"
                              " ('圆通快递', '圆通', 'YTO', 20, 0), ('中通快递', '中通', 'ZTO', 10, 1)"));
        // T1's memo names pname1 of the first template; T2 has an empty memo and refuse=1, and the
        // other template is the one marked sel=1.
        sqlRun(QStringLiteral("insert into trades (tid, status, seller_memo, refuse) values"
                              " ('T1', '买家已付款', '请发圆通', 0), ('T2', '买家已付款', '', 1)"));
        w.liveSettings->setFlag(Settings::Tj1, true);
        // Only Ord3 is on among Ord1 to Ord6, so the faq value T2 ends with comes from that one
        // setting.
        for (int f = Settings::Ord1; f <= Settings::Ord6; ++f)
            w.liveSettings->setFlag(Settings::Flag(f), f == Settings::Ord3);
        int fetched = 0;
        w.afterDownloadSteps->hooks.getnopay = [&] { ++fetched; }; // no outside service here

        // After an empty memo list is set, topatsExecute is expected to run the steps exactly
        // once, as the counter then reads 1.
        w.orderDownload->memoSync().setMemo({});
        w.orderDownload->topatsExecute();
        QCOMPARE(fetched, 1);
        QCOMPARE(cell(QStringLiteral("printmoudle"), QStringLiteral("T1")).toString(), QStringLiteral("圆通快递"));
        QCOMPARE(cell(QStringLiteral("printmoudle"), QStringLiteral("T2")).toString(), QStringLiteral("中通快递"));
        // prname is the express filter on the main window, and the test expects it to list both
        // templates the step assigned.
        auto *prname = w.mainWindow->findChild<RadioGroup *>(QStringLiteral("prname"));
        QVERIFY(prname);
        QVERIFY(prname->items().contains(QStringLiteral("圆通快递")));
        QVERIFY(prname->items().contains(QStringLiteral("中通快递")));
        QCOMPARE(cell(QStringLiteral("faq"), QStringLiteral("T2")).toInt(), 3);
        QVERIFY(scripted.shown.isEmpty());

        // Clearing faq lets the second run show whether the health check ran again: a nonzero
        // value on T2 would mean it did.
        sqlRun(QStringLiteral("update trades set faq=0"));
        sqlRun(QStringLiteral("insert into trades (tid, status) values ('T3', '买家已付款')"));
        // The trigger aborts any update of printmoudle with its own text, so the template step
        // fails inside the database.
        sqlRun(QStringLiteral("create trigger boom before update of printmoudle on trades"
                              " begin select raise(abort, '写入被拒绝'); end"));
        auto *mychk = w.orderDownload->findChild<QAction *>(QStringLiteral("mychk"));
        QVERIFY(mychk);
        mychk->trigger();
        // The hook still counts a second call while T2's faq stays 0, so the fetch comes before
        // the refused step and the health check after it.
        QCOMPARE(fetched, 2);
        QCOMPARE(scripted.texts().size(), 1);
        QVERIFY(scripted.texts().first().contains(QStringLiteral("写入被拒绝")));
        QCOMPARE(cell(QStringLiteral("faq"), QStringLiteral("T2")).toInt(), 0);
    }
};

QTEST_MAIN(TestAfterDownload)
#include "tst_afterdownload.moc"
