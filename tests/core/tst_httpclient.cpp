/*
 * Tests HttpClient against an in-process LoopbackHttpServer, hand-written QTcpServer peers on
 * worker threads, and a child process. The tests cover request headers, cookies, fault handling,
 * address rules, size and time limits, and how a blocking call keeps the GUI loop alive. Each test
 * builds its own server and client, so only the static CallWait state, the Endpoints overrides and
 * the TempDataDir data directory outlive a test. Failures arrive as thrown HttpError values, and
 * the tests check their kind, their requestSent flag and their message, which must never show the
 * query values the URLs carry.
 */
#include "core/StepTimer.h"
#include "core/CallWait.h"
#include "core/net/Endpoints.h"
#include "core/net/FailureReason.h"
#include "core/net/HttpClient.h"
#include "support/ChildRun.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDataDir.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QSettings>
#include <QtTest>

#include <atomic>

using Fault = LoopbackHttpServer::Fault;

// QTEST_MAIN runs the private slots in declaration order, and each slot ending in _data feeds rows
// to the slot with the same name minus that suffix.
class TestHttpClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A GET must send the fixed User-Agent and Accept headers and pass the query through byte for
    // byte, and the reply's headers must be found without regard to case, so "x-test" finds
    // "X-Test".
    void sendsFixedHeadersAndReadsReply()
    {
        LoopbackHttpServer server;
        server.route(QStringLiteral("/a"), [](const LoopbackRequest &) {
            return LoopbackReply::text("hello").withHeader("X-Test", "1");
        });
        HttpClient client;
        // The percent-escaped query must reach the server unchanged, neither decoded nor
        // re-encoded, as the query comparison on the request below confirms.
        const HttpResponse got = client.get(server.url(QStringLiteral("/a?x=1&y=%E6%B5%8B")));
        QCOMPARE(got.status, 200);
        QCOMPARE(got.statusLine, QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(got.body, QByteArray("hello"));
        QCOMPARE(got.header("x-test"), QByteArray("1"));

        const LoopbackRequest req = server.lastRequest();
        QCOMPARE(req.method, QByteArray("GET"));
        QCOMPARE(req.path, QByteArray("/a"));
        QCOMPARE(req.query, QByteArray("x=1&y=%E6%B5%8B"));
        QCOMPARE(req.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
        QCOMPARE(req.header("Accept"), QByteArray("text/html, */*"));
    }

    // One client switches between methods, and each call must reset what the one before it set, so
    // the POST's body and the HEAD's bodiless mode do not leak into the final GET, whose echoed
    // body is just "got:".
    void postHeadAndGetShareOneClient()
    {
        LoopbackHttpServer server;
        server.route(QStringLiteral("/f"), [](const LoopbackRequest &r) { return LoopbackReply::text("got:" + r.body); });
        HttpClient client;
        const HttpResponse posted = client.post(server.url(QStringLiteral("/f")), "a=1&b=%20");
        QCOMPARE(posted.body, QByteArray("got:a=1&b=%20"));
        LoopbackRequest req = server.lastRequest();
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));

        const HttpResponse head = client.head(server.url(QStringLiteral("/f")));
        QCOMPARE(head.status, 200);
        QVERIFY(head.body.isEmpty());
        QCOMPARE(server.lastRequest().method, QByteArray("HEAD"));

        // A GET after a POST and a HEAD is a plain GET again.
        const HttpResponse again = client.get(server.url(QStringLiteral("/f")));
        QCOMPARE(server.lastRequest().method, QByteArray("GET"));
        QCOMPARE(again.body, QByteArray("got:"));
        // An unrouted path comes back from get as a 404 status, not as a thrown error, while
        // fetchFresh further down throws a Status error on a 500.
        QCOMPARE(client.get(server.url(QStringLiteral("/missing"))).status, 404);
    }

    // Cookies a reply sets are kept per HttpClient: a second client sends none, and clearCookies
    // empties the first client's store.
    void keepsCookiesPerClient()
    {
        LoopbackHttpServer server;
        server.route(QStringLiteral("/login"), [](const LoopbackRequest &) {
            return LoopbackReply::text("in").withHeader("Set-Cookie", "sid=abc; Path=/");
        });
        server.route(QStringLiteral("/next"), [](const LoopbackRequest &) { return LoopbackReply::text("x"); });
        HttpClient client;
        client.get(server.url(QStringLiteral("/login")));
        client.get(server.url(QStringLiteral("/next")));
        // Only the name=value pair is sent back; the Path attribute stays out of the Cookie
        // header.
        QCOMPARE(server.lastRequest().header("Cookie"), QByteArray("sid=abc"));

        HttpClient other;
        other.get(server.url(QStringLiteral("/next")));
        QVERIFY(server.lastRequest().header("Cookie").isEmpty());
        client.clearCookies();
        client.get(server.url(QStringLiteral("/next")));
        QVERIFY(server.lastRequest().header("Cookie").isEmpty());
    }

    // Each row names a server fault and its delay, then either the status expected on success or
    // the HttpError kind expected on failure.
    void faults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("status");    // expected status when no error
        QTest::addColumn<int>("errorKind"); // -1: no error expected
        QTest::newRow("500") << int(Fault::Status500) << 0 << 500 << -1;
        QTest::newRow("short delay") << int(Fault::Delay) << 50 << 200 << -1;
        QTest::newRow("stall") << int(Fault::Stall) << 0 << 0 << int(HttpError::Timeout);
        QTest::newRow("delay beyond time-out") << int(Fault::Delay) << 5000 << 0 << int(HttpError::Timeout);
        QTest::newRow("dropped") << int(Fault::Drop) << 0 << 0 << int(HttpError::Transfer);
        QTest::newRow("cut body") << int(Fault::CutBody) << 0 << 0 << int(HttpError::Transfer);
    }
    void faults()
    {
        QFETCH(int, fault);
        QFETCH(int, delayMs);
        QFETCH(int, status);
        QFETCH(int, errorKind);
        LoopbackHttpServer server;
        server.route(QStringLiteral("/r"), [](const LoopbackRequest &) { return LoopbackReply::text("0123456789"); });
        server.setFault(Fault(fault), 1, delayMs);
        // A 400 ms read time-out is short enough that the stall row and the 5000 ms delay row time
        // out, and long enough that the 50 ms delay row succeeds.
        HttpClient client(400);
        // The query holds values that must not appear in any error message; only the path "/r"
        // may.
        const QString url = server.url(QStringLiteral("/r?session=SECRET-SESSION&sign=X"));
        try {
            const HttpResponse got = client.get(url);
            QCOMPARE(errorKind, -1);
            QCOMPARE(got.status, status);
        } catch (const HttpError &e) {
            QCOMPARE(int(e.kind()), errorKind);
            // Every failing row here fails after the request reached the server, so requestSent
            // must be true, unlike the refused connection in the next test.
            QVERIFY(e.requestSent()); // the server got the request: it may have acted on it
            QVERIFY2(!e.message().contains(QLatin1String("SECRET")), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(QLatin1String("sign=")), qPrintable(e.message()));
            QVERIFY(e.message().contains(QLatin1String("/r")));
        }
        // The client and the server both recover for the next request.
        QCOMPARE(client.get(server.url(QStringLiteral("/r"))).body, QByteArray("0123456789"));
    }

    // The port comes from a server destroyed at the end of the inner block, so nothing listens
    // there, the connection is refused, and requestSent must report false.
    void connectionRefused()
    {
        quint16 port;
        {
            LoopbackHttpServer gone;
            port = gone.port();
        }
        HttpClient client;
        try {
            client.get(QStringLiteral("http://127.0.0.1:%1/x?session=SECRET").arg(port));
            QFAIL("no error");
        } catch (const HttpError &e) {
            QCOMPARE(e.kind(), HttpError::Connect);
            QVERIFY(!e.requestSent());
            QVERIFY(!e.message().contains(QLatin1String("SECRET")));
        }
    }

    // A request that must not go out twice never rides on a connection used before (libcurl
    // re-sends on a reused one that turns out dead), and leaves none behind for the next.
    void fetchFreshUsesItsOwnConnection()
    {
        LoopbackHttpServer server;
        server.route(QStringLiteral("/r"), [](const LoopbackRequest &) { return LoopbackReply::text("ok"); });
        HttpClient client;
        const QString url = server.url(QStringLiteral("/r"));
        // Two plain fetches share one kept-alive connection, fetchFresh opens its own, and the
        // fetch after it opens yet another. The expected peer ports are p, p, q, r, with q ≠ p and
        // r ≠ q.
        client.fetch(url);
        client.fetch(url);
        QCOMPARE(client.fetchFresh(url), QByteArray("ok"));
        client.fetch(url);
        const QList<LoopbackRequest> seen = server.requests();
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen.at(1).peerPort, seen.at(0).peerPort); // plain requests share a connection
        QVERIFY(seen.at(2).peerPort != seen.at(1).peerPort);
        QVERIFY(seen.at(3).peerPort != seen.at(2).peerPort);

        // Where get would return the status, fetchFresh throws a Status error on a 500, with
        // requestSent true because the server answered.
        server.setFault(Fault::Status500, 1);
        try {
            client.fetchFresh(url);
            QFAIL("no error");
        } catch (const HttpError &e) {
            QCOMPARE(e.kind(), HttpError::Status);
            QVERIFY(e.requestSent());
        }
    }

    void sinkReceivesBody()
    {
        LoopbackHttpServer server;
        const QByteArray big(200000, 'z');
        server.route(QStringLiteral("/big"), [big](const LoopbackRequest &) { return LoopbackReply::text(big); });
        QByteArray stored;
        QBuffer buffer(&stored);
        buffer.open(QIODevice::WriteOnly);
        HttpClient client;
        // With a QIODevice sink, the 200,000-byte body goes into the buffer and HttpResponse::body
        // stays empty.
        const HttpResponse got = client.get(server.url(QStringLiteral("/big")), &buffer);
        QCOMPARE(got.status, 200);
        QVERIFY(got.body.isEmpty());
        QCOMPARE(stored, big);
    }

    void allowedAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://gw.example.com/router/rest?a=1" << true;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8080/x" << true;
        QTest::newRow("http loopback 127/8") << "http://127.1.2.3/x" << true;
        QTest::newRow("http localhost") << "http://localhost/x" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:81/x" << true;
        QTest::newRow("http outside") << "http://gw.example.com/router/rest" << false;
        QTest::newRow("http private net") << "http://192.168.1.1/" << false;
        QTest::newRow("http localhost lookalike") << "http://localhost.example.com/" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/x" << false;
        QTest::newRow("no host") << "https:///x" << false;
    }
    void allowedAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(HttpClient::allowedUrl(url), allowed);
        // A disallowed URL must fail with kind Refused, and the query appended to it must not show
        // in the message.
        if (!allowed) {
            HttpClient client;
            try {
                client.get(url + QStringLiteral("?session=SECRET"));
                QFAIL("request went out");
            } catch (const HttpError &e) {
                QCOMPARE(e.kind(), HttpError::Refused);
                QVERIFY(!e.message().contains(QLatin1String("SECRET")));
            }
        }
    }

    // The shared hub client has a 3000 ms read time-out.
    void hubClientReadTimeout() { QCOMPARE(hubHttp().readTimeout(), 3000); }

    // A large form body that the peer reads slowly is progress, not silence: the read
    // time-out must not cut the request off while the body is still going out.
    void slowUploadIsNotATimeout()
    {
        // The peer reads at most 64 KiB per 4 ms pass, about 16 MB/s, so the 24 MiB body takes
        // roughly 1.5 s, over twice the client's 700 ms read time-out. The test passes only if
        // bytes going out count as activity.
        constexpr qsizetype bodySize = 24 * 1024 * 1024;
        quint16 port = 0;
        QAtomicInt received = 0;
        QSemaphore listening;
        QThread *peer = QThread::create([&] {
            QTcpServer server;
            server.setListenBacklogSize(1);
            QVERIFY(server.listen(QHostAddress::LocalHost));
            port = server.serverPort();
            listening.release();
            if (!server.waitForNewConnection(10000))
                return;
            QTcpSocket *s = server.nextPendingConnection();
            // The 64 KiB read buffer limits how far the socket reads ahead of this loop, so the
            // loop's own pace sets the upload speed.
            s->setReadBufferSize(64 * 1024);
            QByteArray head;
            qsizetype body = 0;
            while (body < bodySize && s->state() == QAbstractSocket::ConnectedState) {
                s->waitForReadyRead(100);
                QByteArray chunk = s->read(64 * 1024);
                // Chunks go into head until the blank line that ends the headers arrives, and the
                // body count then starts from whatever followed that line in the same data.
                if (head.isNull() || !head.contains("\r\n\r\n")) {
                    head += chunk;
                    const qsizetype end = head.indexOf("\r\n\r\n");
                    if (end < 0)
                        continue;
                    // Bytes after "\r\n\r\n" already belong to the body. For example, with head at
                    // 100 bytes and the terminator at index 90, body = 100 - 90 - 4 = 6.
                    body = head.size() - end - 4;
                } else {
                    body += chunk.size();
                }
                // The count is kept in KiB so it fits an int, and the final check compares it with
                // 24 * 1024.
                received = int(body / 1024);
                QThread::msleep(4); // about 16 MB/s: the upload takes over a second
            }
            // The reply goes out only after the whole body was read, so the client must keep the
            // request alive through the full upload. Content-Length together with Connection:
            // close lets the client finish without waiting for more.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            s->waitForBytesWritten(2000);
            s->disconnectFromHost();
        });
        peer->start();
        QVERIFY(listening.tryAcquire(1, 10000));
        HttpClient client(700);
        const HttpResponse r = client.post(QStringLiteral("http://127.0.0.1:%1/upload").arg(port),
                                           QByteArray(bodySize, 'x'), HttpClient::formType());
        // The thread is joined before it is deleted, because a QThread must not be destroyed while
        // it still runs.
        peer->wait();
        delete peer;
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("ok"));
        QCOMPARE(qsizetype(received.loadRelaxed()), bodySize / 1024);
    }

    // A server that keeps the connection busy, one byte at a time or with an endless body: every
    // call ends by its deadline or at its size limit, with the usual kinds of error.
    void limitsEndRunawayReplies_data()
    {
        QTest::addColumn<QByteArray>("head");  // what the peer sends first
        QTest::addColumn<int>("pauseMs");      // between the chunks that follow
        QTest::addColumn<QByteArray>("piece"); // what it sends again and again
        QTest::addColumn<bool>("toSink");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // The header announces 1,610,612,736 bytes (1.5 GiB), far past the 4 MiB cap, so only the
        // size limit or a time limit can end the read.
        const QByteArray endless = "HTTP/1.1 200 OK\r\nContent-Length: 1610612736\r\n\r\n";
        const QByteArray block(65536, 'x');
        // The trickled rows send a small piece every 300 ms, well inside the 5000 ms read
        // time-out, so the read time-out never fires and the HttpLimit given to the client has to
        // end them as Timeout.
        QTest::newRow("trickled head") << QByteArray("HTTP/1.1 200 OK\r\n") << 300 << QByteArray("X-Slow: 1\r\n")
                                       << false << int(HttpError::Timeout) << QStringLiteral("No whole reply");
        QTest::newRow("trickled body") << endless << 300 << QByteArray("x") << false << int(HttpError::Timeout)
                                       << QStringLiteral("No whole reply");
        QTest::newRow("1.5 GB body") << endless << 0 << block << false << int(HttpError::TooLarge)
                                     << QStringLiteral("larger than 4194304 bytes");
        // The file row checks that the cap also holds for a sink: the child reports whether the
        // file stayed at or under 4 MiB.
        QTest::newRow("1.5 GB body to a file") << endless << 0 << block << true << int(HttpError::TooLarge)
                                               << QStringLiteral("larger than 4194304 bytes");
    }
    void limitsEndRunawayReplies()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, pauseMs);
        QFETCH(QByteArray, piece);
        QFETCH(bool, toSink);
        QFETCH(int, kind);
        QFETCH(QString, message);
        quint16 port = 0;
        QSemaphore listening;
        // Set only after the child has finished, so the writer loop ends and the thread can be
        // joined.
        std::atomic_bool stop = false;
        QThread *peer = QThread::create([&] {
            QTcpServer server;
            if (!server.listen(QHostAddress::LocalHost))
                return;
            port = server.serverPort();
            listening.release();
            if (!server.waitForNewConnection(30000))
                return;
            QTcpSocket *s = server.nextPendingConnection();
            s->waitForReadyRead(5000);
            s->readAll();
            s->write(head);
            // The peer writes until told to stop or until the client hangs up. The pause and the
            // waits pace it, and waiting once more than 1 MiB is queued keeps Qt's write buffer
            // from growing without bound.
            while (!stop && s->state() == QAbstractSocket::ConnectedState) {
                s->write(piece);
                s->waitForBytesWritten(100);
                if (pauseMs > 0)
                    QThread::msleep(pauseMs);
                s->flush();
                if (s->bytesToWrite() > (1 << 20))
                    s->waitForBytesWritten(1000);
            }
        });
        peer->start();
        QVERIFY(listening.tryAcquire(1, 10000));
        const QString url = QStringLiteral("http://127.0.0.1:%1/r?session=SECRET").arg(port);
        // In a child process, so that its peak memory is its own.
        const ChildRun run = runInChild(
            [&] {
                HttpClient client(5000, HttpLimit{4 * 1024 * 1024, 2500});
                QTemporaryFile file;
                // The file is opened even for rows without a sink, so its size check reads 0 bytes
                // and passes.
                file.open();
                try {
                    client.get(url, toSink ? &file : nullptr);
                    return QByteArray("no error");
                } catch (const HttpError &e) {
                    return QByteArray::number(int(e.kind())) + ' ' + QByteArray::number(e.requestSent()) + ' '
                           + QByteArray::number(file.size() <= 4 * 1024 * 1024) + ' ' + e.message().toUtf8();
                }
            },
            60000);
        stop = true;
        peer->wait();
        delete peer;
        // The child must end within the 60 s given to runInChild and must not crash.
        QVERIFY(run.finished);
        QVERIFY(!run.crashed);
        const QString got = QString::fromUtf8(run.output);
        QVERIFY2(got.startsWith(QStringLiteral("%1 1 1 ").arg(kind)) && got.contains(message), qPrintable(got));
        QVERIFY2(!got.contains(QLatin1String("SECRET")), qPrintable(got));
        if (ChildRun::measuresMemory)
            QVERIFY2(run.peakGrowthBytes < 64LL << 20, qPrintable(QString::number(run.peakGrowthBytes >> 20)));
    }

    // A default client uses the page limits. A ScopedHttpLimit swaps in another limit for its
    // scope and, when it ends, puts back the one before it, here smsReply.
    void limitsPerKind()
    {
        QCOMPARE(HttpClient().limit().maxBodyBytes, HttpLimits::page.maxBodyBytes);
        HttpClient client(1000, HttpLimits::smsReply);
        QCOMPARE(client.limit().deadlineMs, HttpLimits::smsReply.deadlineMs);
        {
            const ScopedHttpLimit scoped(client, HttpLimits::programFile);
            QCOMPARE(client.limit().maxBodyBytes, HttpLimits::programFile.maxBodyBytes);
        }
        QCOMPARE(client.limit().maxBodyBytes, HttpLimits::smsReply.maxBodyBytes);
        // What the operator reads of a reply cut off at its limit.
        QCOMPARE(failureReason(HttpError(HttpError::TooLarge, QStringLiteral("x"))), QStringLiteral("返回数据过大"));
    }

    // A call on the window's thread leaves its event loop running: timers fire and the busy
    // cursor shows, input elsewhere and the close box are refused, and a click on a cancel button
    // ends the call as cancelled, never as a reply. Then the window takes input again.
    void windowAnswersWhileACallRuns()
    {
        LoopbackHttpServer server;
        server.route(QStringLiteral("/slow"), [](const LoopbackRequest &) {
            // The test expects Cancelled, so the trickled reply must keep the call under way, and
            // the 2000 ms read time-out from ending it, until the timer clicks cancel.
            return LoopbackReply::text(QByteArray(4000, 'x')).withFault(LoopbackReply::Fault::Trickle, 60000);
        });
        QWidget window;
        auto *cancel = new QPushButton(QStringLiteral("取消"), &window);
        auto *other = new QPushButton(QStringLiteral("下载"), &window);
        other->move(0, 40);
        // Only widgets registered with allowDuring take input while a call runs. The other button
        // stays unregistered, so its click and key press during the call must not count.
        CallWait::allowDuring(cancel);
        connect(cancel, &QPushButton::clicked, &window, [] { CallWait::cancel(); });
        int otherClicks = 0;
        connect(other, &QPushButton::clicked, &window, [&] { ++otherClicks; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        int ticks = 0;
        bool busyCursor = false, closeRefused = false;
        QTimer timer;
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, &window, [&] {
            ++ticks;
            // The timer waits until the call is under way and at least three ticks have passed,
            // which also proves that timers keep firing during the blocking get.
            if (!CallWait::underWay() || ticks < 3)
                return;
            const QCursor *cursor = QGuiApplication::overrideCursor();
            busyCursor = busyCursor || (cursor && cursor->shape() == Qt::BusyCursor);
            if (!busyCursor)
                return; // the cursor changes after a moment
            QTest::mouseClick(other, Qt::LeftButton);
            QTest::keyClick(other, Qt::Key_Space);
            QCloseEvent close;
            // Marked spontaneous so the close event looks like one from the window system, which
            // the running call must refuse.
            QSpontaneKeyEvent::setSpontaneous(&close);
            QCoreApplication::sendEvent(window.windowHandle(), &close);
            closeRefused = !close.isAccepted() && window.isVisible();
            // The cancel click comes last, so the checks above have all run before the call ends
            // as Cancelled.
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        timer.start();
        HttpClient client(2000);
        try {
            client.get(server.url(QStringLiteral("/slow?session=SECRET")));
            QFAIL("the call was not cancelled");
        } catch (const HttpError &e) {
            QCOMPARE(e.kind(), HttpError::Cancelled);
            QVERIFY(e.requestSent());
            QCOMPARE(failureReason(e), QStringLiteral("已取消"));
            QVERIFY(!e.message().contains(QLatin1String("SECRET")));
        }
        timer.stop();
        QVERIFY(ticks >= 3);
        QVERIFY(busyCursor);
        QVERIFY(closeRefused);
        QCOMPARE(otherClicks, 0);
        QVERIFY(!CallWait::underWay());
        // After the call returns, the wait state and the override cursor are gone, and the other
        // button responds again, counting exactly one click.
        QVERIFY(!QGuiApplication::overrideCursor());
        QTest::mouseClick(other, Qt::LeftButton);
        QCOMPARE(otherClicks, 1);
    }

    // A step timer's tick whose call outlasts the interval: the ticks that come meanwhile, its
    // own and another loop's, are skipped, so no step ever runs inside another's call; the steps
    // go on after it.
    void timerStepsWaitForTheCallUnderWay()
    {
        LoopbackHttpServer server;
        server.route(QStringLiteral("/step"), [](const LoopbackRequest &) {
            // Each reply is trickled with 300 as its span, far longer than either timer's 10 ms
            // interval, so many ticks fall while a call runs.
            return LoopbackReply::text("done").withFault(LoopbackReply::Fault::Trickle, 300);
        });
        HttpClient client(2000);
        // A second, separate step timer checks that skipping applies across timers, not only to a
        // timer's own ticks.
        QtStepTimer caller(10), other(10);
        int inCall = 0, calls = 0, overlaps = 0, otherSteps = 0, otherInCall = 0;
        caller.setTick([&] {
            // inCall is 1 while a call runs, so adding it on entry counts any tick that starts
            // inside another's call. The scope guard lowers it even when QCOMPARE returns early
            // from the lambda.
            overlaps += inCall;
            ++inCall;
            const auto out = qScopeGuard([&] { --inCall; });
            QCOMPARE(client.get(server.url(QStringLiteral("/step"))).body, QByteArray("done"));
            if (++calls == 3)
                caller.stop();
        });
        other.setTick([&] {
            ++otherSteps;
            otherInCall += inCall;
        });
        caller.start();
        other.start();
        QTRY_COMPARE_WITH_TIMEOUT(calls, 3, 20000);
        QTRY_VERIFY(otherSteps > 0);
        other.stop();
        QCOMPARE(overlaps, 0);
        QCOMPARE(otherInCall, 0);
        // Exactly three requests reached the server, one for each completed step.
        QCOMPARE(server.requests().size(), 3);
    }

    void endpointsFromIniAndOverrides()
    {
        TempDataDir tmp;
        Endpoints::clearOverrides();
        // With no overrides and a fresh data directory, every endpoint key must yield an https
        // URL.
        for (auto key : {Endpoints::TopGateway, Endpoints::MakerPrimaryRoot, Endpoints::MakerFallbackRoot,
                         Endpoints::MakerServer, Endpoints::SmsGateway, Endpoints::TopContainer,
                         Endpoints::TopAuthorize, Endpoints::ItemHost})
            QVERIFY(Endpoints::value(key).startsWith(QLatin1String("https://")));
        QVERIFY(Endpoints::updatePublicKey().isEmpty());
        QVERIFY(Endpoints::makerPrimaryRoot().endsWith(QLatin1Char('/')));

        {
            QSettings ini(Endpoints::iniFile(), QSettings::IniFormat);
            // The values are written without a trailing slash on one and with one on the other:
            // makerPrimaryRoot adds a slash and smsGateway drops it, as the checks below expect.
            // The QSettings object sits in its own block so it writes the file on destruction,
            // before Endpoints reads it.
            ini.setValue(QStringLiteral("endpoints/update_root"), QStringLiteral("https://a.example/up"));
            ini.setValue(QStringLiteral("endpoints/sms_gateway"), QStringLiteral("https://sms.example/"));
        }
        QCOMPARE(Endpoints::makerPrimaryRoot(), QStringLiteral("https://a.example/up/"));
        QCOMPARE(Endpoints::smsGateway(), QStringLiteral("https://sms.example"));

        // An override set with Endpoints::set takes precedence over the ini value.
        Endpoints::set(Endpoints::MakerPrimaryRoot, QStringLiteral("http://127.0.0.1:9/"));
        QCOMPARE(Endpoints::makerPrimaryRoot(), QStringLiteral("http://127.0.0.1:9/"));
        // An empty override removes the override, falling back to the ini value rather than the
        // default.
        Endpoints::set(Endpoints::MakerPrimaryRoot, QString());
        QCOMPARE(Endpoints::makerPrimaryRoot(), QStringLiteral("https://a.example/up/"));
        // Cleared again so the static overrides do not leak into other tests.
        Endpoints::clearOverrides();
    }
};

// QTEST_MAIN creates the application object, which the widget test needs, and runs every private
// slot.
QTEST_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
