/*
 * Drives UpdateSwap in a temporary folder that holds this year's program, an older .bak and a
 * freshly downloaded tmp.exe, with the clock pinned to a date in 2030 so the year in the program's
 * name is fixed. Each test builds its swap through makeSwap, which records program starts instead
 * of launching anything, and a local ScriptedPrompts collects the prompts shown. The cases cover a
 * verified swap that turns the old program into the backup, each way the new file can be rejected,
 * a failed install that restores this run's backup, and a folder holding only last year's program.
 */
#include "core/Clock.h"
#include "core/update/FileVersion.h"
#include "core/update/UpdateFiles.h"
#include "core/update/UpdateSwap.h"
#include "support/ScriptedPrompts.h"
#include "support/SignedPrograms.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Returns the same instant on every call; init installs it as the global clock and cleanup removes
// it.
class FixedClock final : public Clock
{
public:
    explicit FixedClock(const QDateTime &t) : m_t(t) {}
    QDateTime now() const override { return m_t; }

private:
    QDateTime m_t;
};
} // namespace

// The updater's swap in a folder of small signed programs.
class TestSwap : public QObject
{
    Q_OBJECT

    struct Folder
    {
        QTemporaryDir dir;
        QString path(const QString &name) const { return dir.filePath(name); }
        // The year in this name matches the fixed clock's 2030 date.
        QString program() const { return path(QStringLiteral("Kestrune_2030.exe")); }
        QString backup() const { return program() + QStringLiteral(".bak"); }
        // The downloaded update, expected beside its ".sig" signature file.
        QString fresh() const { return path(QStringLiteral("tmp.exe")); }
    };

    FixedClock clock{QDateTime(QDate(2030, 6, 1), QTime(9, 0))};
    SignedPrograms keys;
    // Each start request, as "program in dir", in call order.
    QStringList started;

    UpdateSwap makeSwap(const Folder &f)
    {
        UpdateSwap swap(f.dir.path(), keys.publicKey());
        // The recorder reports success, so run carries on as if the program had started; the
        // lambda captures this, so the returned swap must not outlive the test object.
        swap.startProgram = [this](const QString &program, const QString &dir) {
            started << program + QStringLiteral(" in ") + dir;
            return true;
        };
        return swap;
    }
    QString startedIn(const Folder &f) const { return f.program() + QStringLiteral(" in ") + f.dir.path(); }

private Q_SLOTS:
    void init()
    {
        Clock::install(&clock);
        started.clear();
    }
    // Clock::install is global state, so each test ends by clearing it.
    void cleanup() { Clock::install(nullptr); }

    void swapsInSignedProgram()
    {
        Folder f;
        SignedPrograms::writeProgram(f.program(), QStringLiteral("1.9.2.0"));
        QFile::setPermissions(f.program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               | QFile::ReadOther);
        SignedPrograms::writeProgram(f.backup(), QStringLiteral("1.0.0.0")); // from an earlier update
        SignedPrograms::writeProgram(f.fresh(), QStringLiteral("1.9.3.0"));
        // The new file has no execute bit, so the permissions checked after the swap must come
        // from the old program.
        QFile::setPermissions(f.fresh(), QFile::ReadOwner | QFile::WriteOwner);
        keys.sign(f.fresh());

        ScriptedPrompts shown;
        QCOMPARE(makeSwap(f).run(), UpdateSwap::Swapped);
        QCOMPARE(fileversion(f.program()), QStringLiteral("1.9.3.0"));
        QCOMPARE(fileversion(f.backup()), QStringLiteral("1.9.2.0"));
        QVERIFY(!QFile::exists(f.fresh()));
        QVERIFY(!QFile::exists(f.fresh() + QStringLiteral(".sig")));
        // The old program's permissions, plus execute where it can be read.
        const QFile::Permissions ownerGroupOther(0x7077);
        // 0x7077 selects the owner, group and other bits of QFileDevice::Permissions and leaves
        // out the User bits, which Qt derives from the current user's access.
        QCOMPARE(QFileInfo(f.program()).permissions() & ownerGroupOther,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                     | QFile::ExeOther);
        QCOMPARE(shown.shown.size(), 1);
        QCOMPARE(shown.shown[0].kind, QStringLiteral("notice"));
        QCOMPARE(shown.shown[0].caption, QStringLiteral("程序升级提示"));
        // The notice text ends in nine U+3000 ideographic spaces.
        QCOMPARE(shown.shown[0].text, QStringLiteral("程序升级成功！系统将从新启动") + QString(9, QChar(0x3000)));
        QCOMPARE(started, QStringList{startedIn(f)});
    }

    // Whatever is wrong with the new file, nothing is swapped and the old program starts.
    void keepsOldProgram_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("tmp.exe missing") << "missing";
        QTest::newRow("signature missing") << "nosig";
        QTest::newRow("signature of another key") << "otherkey";
        QTest::newRow("changed after signing") << "changed";
    }
    void keepsOldProgram()
    {
        QFETCH(QString, fault);
        Folder f;
        SignedPrograms::writeProgram(f.program(), QStringLiteral("1.9.2.0"));
        SignedPrograms::writeProgram(f.backup(), QStringLiteral("1.0.0.0"));
        // Fault setup: "missing" writes no tmp.exe, "nosig" writes it unsigned, "otherkey" signs
        // it with a foreign key, and "changed" signs it and then rewrites it with other content,
        // so the signature no longer fits.
        if (fault != QLatin1String("missing")) {
            SignedPrograms::writeProgram(f.fresh(), QStringLiteral("1.9.3.0"));
            if (fault == QLatin1String("otherkey"))
                SignedPrograms::signWithOtherKey(f.fresh());
            if (fault == QLatin1String("changed")) {
                keys.sign(f.fresh());
                SignedPrograms::writeProgram(f.fresh(), QStringLiteral("6.6.6.6"));
            }
        }

        ScriptedPrompts shown;
        QCOMPARE(makeSwap(f).run(), UpdateSwap::KeptOld);
        QCOMPARE(fileversion(f.program()), QStringLiteral("1.9.2.0"));
        // The earlier backup is intact, so no backup is made before the new file has been
        // verified.
        QCOMPARE(fileversion(f.backup()), QStringLiteral("1.0.0.0"));
        QCOMPARE(shown.texts(),
                 QStringList{QStringLiteral("程序升级故障失败！系统将恢复原始版本启动") + QString(9, QChar(0x3000))});
        QCOMPARE(started, QStringList{startedIn(f)});
    }

    // The new file vanishes after the backup was made: the backup of this run comes back.
    void restoresBackupWhenInstallFails()
    {
        Folder f;
        SignedPrograms::writeProgram(f.program(), QStringLiteral("1.9.2.0"));
        SignedPrograms::writeProgram(f.fresh(), QStringLiteral("1.9.3.0"));
        keys.sign(f.fresh());

        ScriptedPrompts shown;
        UpdateSwap swap = makeSwap(f);
        // Keep the real rename so the wrapper can delegate to it.
        const auto rename = swap.renameFile;
        QStringList renames;
        swap.renameFile = [&](const QString &from, const QString &to) {
            renames << QFileInfo(from).fileName() + QStringLiteral(">") + QFileInfo(to).fileName();
            // Deleting tmp.exe just before it would be renamed makes the install step fail after
            // the backup already exists.
            if (from == f.fresh())
                QFile::remove(f.fresh());
            return rename(from, to);
        };
        QCOMPARE(swap.run(), UpdateSwap::KeptOld);
        // Backup, failed install, then the backup renamed back over the program.
        QCOMPARE(renames, (QStringList{QStringLiteral("Kestrune_2030.exe>Kestrune_2030.exe.bak"),
                                       QStringLiteral("tmp.exe>Kestrune_2030.exe"),
                                       QStringLiteral("Kestrune_2030.exe.bak>Kestrune_2030.exe")}));
        QCOMPARE(fileversion(f.program()), QStringLiteral("1.9.2.0"));
        // Restoring by rename leaves no .bak from this run.
        QVERIFY(!QFile::exists(f.backup()));
        QCOMPARE(shown.texts(),
                 QStringList{QStringLiteral("程序升级故障失败！系统将恢复原始版本启动") + QString(9, QChar(0x3000))});
        QCOMPARE(started, QStringList{startedIn(f)});
    }

    // The first update of a new year finds only last year's program: nothing is touched
    // and nothing starts.
    void noProgramOfThisYear()
    {
        Folder f;
        const QString lastYear = f.path(QStringLiteral("Kestrune_2029.exe"));
        SignedPrograms::writeProgram(lastYear, QStringLiteral("1.9.2.0"));
        SignedPrograms::writeProgram(f.fresh(), QStringLiteral("1.9.3.0"));
        keys.sign(f.fresh());

        ScriptedPrompts shown;
        // No program carries this year's name, so the result is NoProgram, with a failure text
        // distinct from the one KeptOld shows.
        QCOMPARE(makeSwap(f).run(), UpdateSwap::NoProgram);
        QCOMPARE(shown.texts(),
                 QStringList{QStringLiteral("程序升级故障失败！系统将从新启动") + QString(9, QChar(0x3000))});
        QVERIFY(started.isEmpty());
        QCOMPARE(fileversion(f.fresh()), QStringLiteral("1.9.3.0"));
        QCOMPARE(fileversion(lastYear), QStringLiteral("1.9.2.0"));
        // Still exactly last year's program, tmp.exe and its .sig: nothing was created, renamed or
        // deleted.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files).size(), 3);
    }
};

QTEST_MAIN(TestSwap)
#include "tst_swap.moc"
