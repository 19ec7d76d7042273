/*
 * Sets up a throwaway program folder and data folder, writes an installed program and a newer
 * candidate, then signs the candidate either with the key the data folder names as trusted or with
 * another key. It runs the built updater from the program folder and checks three things: the
 * report it writes, the version left at the program's path, and the version started afterwards.
 * swapsOnlySignedProgram_data supplies one row per signature case, and QFETCH hands each row to
 * swapsOnlySignedProgram, which runs once per row with fresh temporary folders.
 */
#include "core/update/FileVersion.h"
#include "BuildPaths.h"
#include "core/update/UpdateFiles.h"
#include "support/SignedPrograms.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The built updater, run as "update.exe" in a folder beside a small main program.
class TestUpdaterProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void swapsOnlySignedProgram_data()
    {
        QTest::addColumn<bool>("validSignature");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("message");
        QTest::newRow("valid signature") << true << "1.9.3.0" << "程序升级成功！系统将从新启动";
        QTest::newRow("wrong signature") << false << "1.9.2.0" << "程序升级故障失败！系统将恢复原始版本启动";
    }
    void swapsOnlySignedProgram()
    {
        QFETCH(bool, validSignature);
        QFETCH(QString, installed);
        QFETCH(QString, message);

        QTemporaryDir folder;
        QTemporaryDir home;
        SignedPrograms keys;
        QSettings ini(QDir(home.path()).filePath(QStringLiteral("config/vantorel.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("endpoints/update_public_key"), keys.publicKeyText());
        // Flushes the key to disk before the updater starts; otherwise the child process could
        // find no ini file.
        ini.sync();

        const QDir dir(folder.path());
        // The program's file name comes from today's date, so it must be computed the same way the
        // updater computes it.
        const QString program = dir.filePath(UpdateFiles::yearlyProgramName(QDate::currentDate()));
        SignedPrograms::writeProgram(program, QStringLiteral("1.9.2.0"));
        // tmp.exe is the candidate, written beside the installed program in the same folder.
        SignedPrograms::writeProgram(dir.filePath(QStringLiteral("tmp.exe")), QStringLiteral("1.9.3.0"));
        if (validSignature)
            keys.sign(dir.filePath(QStringLiteral("tmp.exe")));
        else
            SignedPrograms::signWithOtherKey(dir.filePath(QStringLiteral("tmp.exe")));
        const QString updater = dir.filePath(QStringLiteral("update.exe"));
        // QFile::copy does not overwrite, which is why it can only succeed because the folder is
        // new.
        QVERIFY(QFile::copy(QStringLiteral(VANTOREL_BINARY_DIR "/update"), updater));

        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VANTOREL_HOME"), home.path());
        env.insert(QStringLiteral("VANTOREL_UPDATE_REPORT"), home.filePath(QStringLiteral("report.txt")));
        // Lets the updater create its GUI objects without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(home.path()); // the updater must not depend on it
        run.start(updater, {});
        // waitForFinished returns false after 60 s, so a hung updater fails the test instead of
        // blocking it.
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 0);

        QFile report(home.filePath(QStringLiteral("report.txt")));
        QVERIFY(report.open(QIODevice::ReadOnly));
        // The report must match exactly: a header line, this row's message, nine U+3000
        // ideographic spaces, then a newline.
        QCOMPARE(QString::fromUtf8(report.readAll()),
                 QStringLiteral("程序升级提示\n") + message + QString(9, QChar(0x3000)) + QLatin1Char('\n'));
        QCOMPARE(fileversion(program), installed);
        // The program in place is started from its own folder.
        QTRY_COMPARE_WITH_TIMEOUT(SignedPrograms::lastStarted(folder.path()), installed, 30000);
    }
};

QTEST_MAIN(TestUpdaterProgram)
#include "tst_updaterprogram.moc"
