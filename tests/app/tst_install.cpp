/*
 * Installs the build tree with cmake into a temporary prefix and checks what lands in the desktop
 * menu. It parses the installed desktop entry into key and value pairs and compares its name,
 * category, icon and quoted Exec path, which must point at an executable under the prefix. It then
 * requires a square PNG with an alpha channel at each listed icon size. If desktop-file-validate
 * is on the PATH, it also requires the validator to accept the entry without a word.
 */
#include "BuildPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// What an installation puts into the desktop's menu.
class TestInstall : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsFromTheDesktopMenu()
    {
        QTemporaryDir prefix;
        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With DESTDIR set, cmake --install would put files under DESTDIR plus the prefix, and the
        // paths checked below would not exist.
        env.remove(QStringLiteral("DESTDIR"));
        install.setProcessEnvironment(env);
        // Merged output lets a failed install show cmake's own messages as the failure text.
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(VANTOREL_BINARY_DIR),
                                                QStringLiteral("--prefix"), prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());

        const QString entry = prefix.filePath(QStringLiteral("share/applications/vantorel.desktop"));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QHash<QString, QString> keys;
        // eq > 0 skips lines with no '=' (such as the [Desktop Entry] header) and lines that start
        // with '='; a key seen twice keeps its last value, because QHash::insert replaces.
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0)
                keys.insert(line.left(eq), line.mid(eq + 1));
        QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Kestrune软件"));
        QCOMPARE(keys.value(QStringLiteral("Categories")), QStringLiteral("Office;"));
        QCOMPARE(keys.value(QStringLiteral("Icon")), QStringLiteral("vantorel"));
        // The entry starts the installed program, wherever the prefix is.
        const QString exec = keys.value(QStringLiteral("Exec"));
        QCOMPARE(exec, QLatin1Char('"') + prefix.filePath(QStringLiteral("bin/vantorel")) + QLatin1Char('"'));
        // Strips the two quotes, e.g. "\"/tmp/p/bin/vantorel\"" becomes /tmp/p/bin/vantorel,
        // before asking whether that file is executable.
        QVERIFY(QFileInfo(exec.mid(1, exec.size() - 2)).isExecutable());

        for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QImage icon(prefix.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/vantorel.png").arg(side)));
            QCOMPARE(icon.size(), QSize(side, side));
            QVERIFY(icon.hasAlphaChannel());
        }

        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate (desktop-file-utils) is not installed; scripts/setup-deps installs it");
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {entry});
        QVERIFY(validate.waitForFinished(30000));
        const QByteArray said = validate.readAll();
        // Even a warning fails the test: the validator must exit with 0 and print nothing.
        QVERIFY2(validate.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
