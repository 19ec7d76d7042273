/*
 * Checks how the updater reads a version out of a program file, compares versions and verifies
 * detached signatures. Each marker row writes raw bytes to a temporary file, and fileversion must
 * find the prefix, read the dotted numbers after it and pad them to four parts, or return an empty
 * string when no usable marker exists. Each comparison row is checked in both argument orders,
 * which also proves antisymmetry. The signature test signs a small program, then expects
 * verification to fail once the signature, file, key or signer changes.
 */
#include "core/update/FileVersion.h"
#include "BuildPaths.h"
#include "core/update/UpdateFiles.h"
#include "support/SignedPrograms.h"

#include <QTemporaryDir>
#include <QtTest>

class TestFileVersion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void builtProgramsCarryTheProjectVersion_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("main program") << QStringLiteral("vantorel");
        QTest::newRow("updater") << QStringLiteral("update");
    }
    void builtProgramsCarryTheProjectVersion()
    {
        QFETCH(QString, program);
        // The build directory macro and the slash are joined as literals at compile time; only the
        // program name is appended at run time.
        const QString v = fileversion(QStringLiteral(VANTOREL_BINARY_DIR "/") + program);
        QCOMPARE(::compareVersions(v, QStringLiteral(VANTOREL_VERSION)), 0);
        // compareVersions accepts a project version with fewer parts, so the dot count separately
        // requires the read version to have exactly four parts.
        QCOMPARE(v.count(QLatin1Char('.')), 3);
    }

    void readsMarkers_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        const QByteArray p(fileVersionPrefix);
        // The explicit length of 6 keeps both NUL bytes after the ELF magic, which a plain C
        // string would cut off, so the marker must be found behind binary data.
        QTest::newRow("four numbers")
            << QByteArray(QByteArray("\x7f" "ELF\0\0", 6) + p + "1.9.2.0" + QByteArray(1, '\0') + "rest")
            << "1.9.2.0";
        QTest::newRow("marker") << QByteArray("\x01\x02" + p + "1.9.10.0" + QByteArray(1, '\0') + "x")
                                << "1.9.10.0";
        // No terminator follows, so reading stops at end of file and the two parts are padded to
        // 2.1.0.0.
        QTest::newRow("short marker padded") << QByteArray(p + "2.1") << "2.1.0.0";
        // A prefix followed at once by NUL holds no version; the scan has to go on to the second
        // prefix, and the newline ends that version.
        QTest::newRow("bare prefix, then marker")
            << QByteArray(p + QByteArray(1, '\0') + p + "3.0.0.7\n") << "3.0.0.7";
        // Five parts give an empty result rather than being cut to four.
        QTest::newRow("five numbers") << QByteArray(p + "1.2.3.4.5") << "";
        QTest::newRow("no marker") << QByteArray("#!/bin/sh\necho hi\n") << "";
        QTest::newRow("empty file") << QByteArray() << "";
    }
    void readsMarkers()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("prog"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QCOMPARE(fileversion(file), expected);
    }

    void missingAndUnreadable()
    {
        QTemporaryDir dir;
        QCOMPARE(fileversion(dir.filePath(QStringLiteral("none.exe"))), QString());
        // A missing file gives an empty string, while a path that exists but is no readable file,
        // here the directory itself, gives "-1", so the two cases stay apart.
        QCOMPARE(fileversion(dir.path()), QStringLiteral("-1"));
    }

    // Versions compare number by number, also at the thresholds the update check uses.
    void numericComparison_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("equal") << "1.9.2.0" << "1.9.2.0" << 0;
        QTest::newRow("10 after 9") << "1.9.10.0" << "1.9.9.0" << 1;
        QTest::newRow("major 10") << "1.10.0.0" << "1.9.0.0" << 1;
        QTest::newRow("build") << "1.9.2.0" << "1.9.2.1" << -1;
        QTest::newRow("1.8 threshold, above") << "1.10.0.0" << "1.8.0.0" << 1;
        QTest::newRow("1.8 threshold, below") << "1.7.5.0" << "1.8.0.0" << -1;
        QTest::newRow("1.9.9.9 threshold, above") << "1.9.10.0" << "1.9.9.9" << 1;
        QTest::newRow("1.9.9.9 threshold, equal") << "1.9.9.9" << "1.9.9.9" << 0;
        QTest::newRow("short equals padded") << "2.1" << "2.1.0.0" << 0;
        QTest::newRow("leading zeros") << "1.09.0.0" << "1.9.0.0" << 0;
        QTest::newRow("empty before any") << "" << "0.0.0.1" << -1;
        QTest::newRow("unreadable before any") << "-1" << "0.0.0.0" << -1;
        QTest::newRow("garbage before any") << "1.x.0.0" << "0.0.0.1" << -1;
        QTest::newRow("both not versions") << "" << "-1" << 0;
        QTest::newRow("version after empty") << "1.0.0.0" << "" << 1;
    }
    void numericComparison()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(::compareVersions(a, b), expected);
        // Swapping the arguments must negate the result, so rows expecting 0 also prove the
        // comparison symmetric.
        QCOMPARE(::compareVersions(b, a), -expected);
    }

    void signatures()
    {
        QTemporaryDir dir;
        SignedPrograms keys;
        const QString file = dir.filePath(QStringLiteral("tmp.exe"));
        SignedPrograms::writeProgram(file, QStringLiteral("1.9.3.0"));
        QVERIFY(!UpdateFiles::signatureValid(file, keys.publicKey())); // no .sig yet
        keys.sign(file);
        QVERIFY(UpdateFiles::signatureValid(file, keys.publicKey()));
        QVERIFY(!UpdateFiles::signatureValid(file, QByteArray()));
        QCOMPARE(UpdateFiles::decodePublicKey(keys.publicKeyText()), keys.publicKey());
        // The key decodes both from its text form and from the hex of its raw bytes.
        QCOMPARE(UpdateFiles::decodePublicKey(QString::fromLatin1(keys.publicKey().toHex())),
                 keys.publicKey());
        QVERIFY(UpdateFiles::decodePublicKey(QStringLiteral("not a key")).isEmpty());

        // One changed byte in the program, or another signer, fails.
        QFile f(file);
        QVERIFY(f.open(QIODevice::Append));
        f.write("#");
        f.close();
        QVERIFY(!UpdateFiles::signatureValid(file, keys.publicKey()));
        SignedPrograms::signWithOtherKey(file);
        QVERIFY(!UpdateFiles::signatureValid(file, keys.publicKey()));
    }
};

QTEST_MAIN(TestFileVersion)
#include "tst_fileversion.moc"
