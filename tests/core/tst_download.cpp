/*
 * Qt Test suite for the uweb download helpers, run against a local loopback HTTP server that can
 * be told to misbehave. FakeMakerServer serves files published into a temporary site folder, and
 * each test publishes content, sets a server fault, then calls download or urlok and checks the
 * result. The download tests also check what is left in the target folder, and the final test
 * checks how request paths and query strings map onto published files.
 */
#include "core/net/HttpClient.h"
#include "core/uweb/Download.h"
#include "support/FakeMakerServer.h"
#include "support/LoopbackHttpServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace uweb;
using Fault = LoopbackHttpServer::Fault;

namespace {
// Returns a marker instead of an empty array when the file cannot be opened, so a missing file
// never matches expected content.
QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden entries are listed too, so a leftover dot-prefixed side file would still be caught.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}
} // namespace

class TestDownload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The fault is stored as an int column and cast back to Fault in the test.
    void downloadOutcome_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("ok");
        QTest::newRow("200") << "/files/a.bin" << int(Fault::None) << true;
        QTest::newRow("404") << "/files/none.bin" << int(Fault::None) << false;
        QTest::newRow("500") << "/files/a.bin" << int(Fault::Status500) << false;
        QTest::newRow("cut body") << "/files/a.bin" << int(Fault::CutBody) << false;
        QTest::newRow("dropped") << "/files/a.bin" << int(Fault::Drop) << false;
        QTest::newRow("stalled beyond the read time-out") << "/files/a.bin" << int(Fault::Stall) << false;
    }
    void downloadOutcome()
    {
        QFETCH(QString, path);
        QFETCH(int, fault);
        QFETCH(bool, ok);
        QTemporaryDir site, target;
        LoopbackHttpServer server;
        FakeMakerServer maker(server, site.path(), QStringLiteral("/files"));
        // The body is large, with a distinct tail, so a truncated transfer cannot compare equal.
        const QByteArray content = QByteArray(100000, 'x') + "end";
        QVERIFY(maker.publish(QStringLiteral("a.bin"), content));
        // The fault comes from the row and is set on the server before any request is made.
        server.setFault(Fault(fault), 1);
        // The stall row expects this client to give up on a stalled read and report failure.
        HttpClient client(300);
        const QString file = target.filePath(QStringLiteral("tmp.exe"));

        QCOMPARE(download(client, server.url(path), file), ok);
        if (ok)
            QCOMPARE(readAll(file), content);
        // Nothing else is left in the folder: no side file, and no file at all on failure.
        QCOMPARE(entries(target.path()), ok ? QStringList{QStringLiteral("tmp.exe")} : QStringList{});
    }

    // A failed download must leave an existing file untouched and create nothing new, whether the
    // server returns an error, the parent folder is missing, or the host cannot be reached.
    void failedDownloadKeepsOldFile()
    {
        QTemporaryDir target;
        LoopbackHttpServer server;
        const QString file = target.filePath(QStringLiteral("tmp.txt"));
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QVERIFY(!download(server.url(QStringLiteral("/none")), file));
        QCOMPARE(readAll(file), QByteArray("old"));
        // Only the original tmp.txt may remain.
        QCOMPARE(entries(target.path()).size(), 1);
        QVERIFY(!download(server.url(QStringLiteral("/none")), target.filePath(QStringLiteral("no/such/dir/x"))));
        QVERIFY(!download(QStringLiteral("http://gw.example/x"), target.filePath(QStringLiteral("y"))));
        // Neither the missing-folder call nor the unreachable-host call may add an entry.
        QCOMPARE(entries(target.path()).size(), 1);
    }

    void urlokWantsStatus200_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("ok");
        QTest::newRow("present") << "/update/vantorel.exe" << int(Fault::None) << true;
        QTest::newRow("missing") << "/update/other.exe" << int(Fault::None) << false;
        QTest::newRow("500") << "/update/vantorel.exe" << int(Fault::Status500) << false;
        QTest::newRow("stalled") << "/update/vantorel.exe" << int(Fault::Stall) << false;
    }
    // urlok must succeed only on status 200, and must probe with HEAD rather than GET, which holds
    // even for the failing rows.
    void urlokWantsStatus200()
    {
        QFETCH(QString, path);
        QFETCH(int, fault);
        QFETCH(bool, ok);
        QTemporaryDir site;
        LoopbackHttpServer server;
        FakeMakerServer maker(server, site.path());
        QVERIFY(maker.publish(QStringLiteral("update/vantorel.exe"), "ELF..."));
        server.setFault(Fault(fault), 1);
        HttpClient client(300);
        QCOMPARE(urlok(client, server.url(path)), ok);
        QCOMPARE(server.lastRequest().method, QByteArray("HEAD"));
    }

    // The port comes from a server that is destroyed when the inner scope ends, so nothing listens
    // there when urlok connects.
    void urlokOnClosedPort()
    {
        quint16 port;
        {
            LoopbackHttpServer gone;
            port = gone.port();
        }
        QVERIFY(!urlok(QStringLiteral("http://127.0.0.1:%1/update/vantorel.exe").arg(port)));
    }

    // Query strings are served from files whose names use '@' in place of '?', percent-encoded
    // UTF-8 paths must match the decoded file name, and any path escaping the site folder, plain
    // or encoded, must give 404.
    void makerServerPaths_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QByteArray>("body"); // empty: 404
        QTest::newRow("update root + file") << "update/vantorel.exe" << QByteArray("exe");
        QTest::newRow("doubled slash after the root") << "/update/index.php" << QByteArray("1.9.2.0");
        QTest::newRow("waybill catalogue") << "/myapi/getmb.php?prmoudle=down" << QByteArray("快递");
        QTest::newRow("packing-list catalogue") << "/myapi/getmb.php?prmoudle=mymplist" << QByteArray("发货");
        QTest::newRow("template") << "/api/kd/mb/%E5%9C%86%E9%80%9A.fr3" << QByteArray("<xml/>");
        QTest::newRow("coverage") << "/api/getcode.php?code=YTO" << QByteArray("cover");
        QTest::newRow("outside the folder") << "/../secret.txt" << QByteArray();
        QTest::newRow("encoded escape") << "/%2E%2E/secret.txt" << QByteArray();
    }
    void makerServerPaths()
    {
        QFETCH(QString, request);
        QFETCH(QByteArray, body);
        // secret.txt sits beside the site folder, not inside it, so an escaping request would
        // reach a real file instead of a plain 404.
        QTemporaryDir top;
        const QString site = top.filePath(QStringLiteral("site"));
        QVERIFY(QDir().mkpath(site));
        QFile secret(top.filePath(QStringLiteral("secret.txt")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
        secret.close();
        LoopbackHttpServer server;
        FakeMakerServer maker(server, site);
        maker.publish(QStringLiteral("update/vantorel.exe"), "exe");
        maker.publish(QStringLiteral("update/index.php"), "1.9.2.0");
        maker.publish(QStringLiteral("myapi/getmb.php@prmoudle=down"), "快递");
        maker.publish(QStringLiteral("myapi/getmb.php@prmoudle=mymplist"), "发货");
        maker.publish(QStringLiteral("api/kd/mb/圆通.fr3"), "<xml/>");
        maker.publish(QStringLiteral("api/getcode.php@code=YTO"), "cover");

        HttpClient client;
        // The request is appended straight onto root(), so rows with a leading slash produce the
        // doubled slash that must still resolve.
        const HttpResponse reply = client.get(maker.root() + request);
        QCOMPARE(reply.status, body.isEmpty() ? 404 : 200);
        if (!body.isEmpty())
            QCOMPARE(reply.body, body);
    }
};

QTEST_MAIN(TestDownload)
#include "tst_download.moc"
