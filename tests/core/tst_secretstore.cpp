/*
 * Tests SecretStore: seal() turns text into a marked value that open() turns back, using a 32-byte
 * key file created at first use with owner-only permissions. The key file path is given to the
 * constructor, so a second store on the same path stands for a later start reading the same key.
 * open() returns nullopt for a wrong key, altered text or a bad body, and passes unmarked text
 * through unchanged. A key file of the wrong size is never overwritten: seal() throws
 * SecretStore::Error and open() refuses. masked() is checked separately as a static helper.
 */
#include "core/settings/SecretStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestSecretStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row is a plain value that must survive a seal and open round trip, including text with
    // separators, quotes and characters outside ASCII.
    void sealsAndOpens_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("app secret") << QStringLiteral("0123456789abcdef0123456789abcdef");
        QTest::newRow("comma, quote, blank") << QStringLiteral("a,b \"c\"=d");
        QTest::newRow("chinese and U+3000") << QStringLiteral("密码\u3000x");
    }
    void sealsAndOpens()
    {
        QFETCH(QString, plain);
        QTemporaryDir dir;
        SecretStore store(dir.filePath(QStringLiteral("cfg/secret.key")));
        const QString sealed = store.seal(plain);
        // isSealed() must recognise seal() output, or open() would treat it as clear legacy text.
        QVERIFY(SecretStore::isSealed(sealed));
        QVERIFY(!sealed.contains(plain));
        // Stored inside comma text and text columns: no separators, quotes or "=".
        QVERIFY(!sealed.contains(QLatin1Char(',')) && !sealed.contains(QLatin1Char(' '))
                && !sealed.contains(QLatin1Char('"')) && !sealed.contains(QLatin1Char('=')));
        QVERIFY(store.seal(plain) != sealed); // a fresh nonce every time
        QCOMPARE(store.open(sealed), std::optional<QString>(plain));

        // A later start reads the same key file.
        SecretStore again(store.keyFile());
        QCOMPARE(again.open(sealed), std::optional<QString>(plain));
    }

    void clearAndBrokenValues()
    {
        QTemporaryDir dir;
        SecretStore store(dir.filePath(QStringLiteral("secret.key")));
        SecretStore other(dir.filePath(QStringLiteral("other.key")));
        // Empty input stays empty rather than being sealed, so an unset secret still reads as
        // empty.
        QCOMPARE(store.seal(QString()), QString());
        // Values stored in clear by an older database come back as they are.
        QCOMPARE(store.open(QStringLiteral("legacy-secret")), std::optional<QString>(QStringLiteral("legacy-secret")));
        QCOMPARE(store.open(QString()), std::optional<QString>(QString()));

        const QString sealed = store.seal(QStringLiteral("s3cret"));
        // A store with its own key file cannot open the value: the key, not the prefix, decides.
        QCOMPARE(other.open(sealed), std::nullopt);
        QString tampered = sealed;
        // Flips one character near the end between 'A' and 'B', whichever it was not, so the
        // sealed text changes by one character and open() must reject it.
        tampered[tampered.size() - 2] = tampered.at(tampered.size() - 2) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        QCOMPARE(store.open(tampered), std::nullopt);
        QCOMPARE(store.open(QStringLiteral("enc1:*not base64*")), std::nullopt);
        // The prefix alone is not enough: a short body after it is refused too.
        QCOMPARE(store.open(QStringLiteral("enc1:AAAA")), std::nullopt);
        // openOrEmpty() turns every nullopt from open() into an empty string.
        QCOMPARE(store.openOrEmpty(tampered), QString());
    }

    // On screen a secret keeps at most its first and last four characters.
    void masked()
    {
        QCOMPARE(SecretStore::masked(QString()), QString());
        // Fifteen characters show none of the value, while sixteen show four at each end; both
        // results have exactly eight stars.
        QCOMPARE(SecretStore::masked(QStringLiteral("abcdefghijklmno")), QStringLiteral("********"));
        QCOMPARE(SecretStore::masked(QStringLiteral("6131aznmpatt2l6t")), QStringLiteral("6100********9z9z"));
    }

    void keyFileIsPrivate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a/b/secret.key"));
        SecretStore store(path);
        QVERIFY(!QFile::exists(path)); // created on first use only
        store.seal(QStringLiteral("x"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        // The key file holds exactly 32 bytes.
        QCOMPARE(int(st.st_size), 32);

        // A key file that others may read is narrowed to the owner on the next start.
        ::chmod(QFile::encodeName(path).constData(), 0644);
        SecretStore again(path);
        again.seal(QStringLiteral("x"));
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    // A five-byte key file is kept as found, so values sealed under it are not lost to a new key.
    void damagedKeyFileIsNeverReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secret.key"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("short");
        f.close();
        SecretStore store(path);
        QVERIFY_THROWS_EXCEPTION(SecretStore::Error, store.seal(QStringLiteral("x")));
        // open() on a damaged key returns nullopt instead of throwing like seal().
        QCOMPARE(store.open(QStringLiteral("enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")),
                 std::nullopt);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("short"));
    }
};

QTEST_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
