#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/StepTimer.h"
#include "report/PlainText.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataDir.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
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

    // Gateway codes, file and template names reach the boxes: they are shown as they stand,
    // never as markup that could draw headings or hide the program's own words.
    void boxesShowTextAsItStands()
    {
        const QString text = QStringLiteral("<h1 style=\"color:red\">错误</h1><table><tr><td>7</td></tr></table>"
                                            "<!-- 订单已发货");
        for (const bool question : {false, true}) {
            const auto box = Prompts::box(nullptr, text, QStringLiteral("c"), question);
            QCOMPARE(box->textFormat(), Qt::PlainText);
            const QLabel *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QCOMPARE(label->text(), text);
            QCOMPARE(box->windowTitle(), QStringLiteral("c"));
            QCOMPARE(box->button(QMessageBox::No) != nullptr, question);
            if (question)
                QCOMPARE(static_cast<QAbstractButton *>(box->defaultButton()), box->button(QMessageBox::No));
        }
    }

    void plainToolTips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("张三 a<b");
        QTest::newRow("markup") << QStringLiteral("<b>粗体</b> & <!-- 隐藏");
        QTest::newRow("markup over lines") << QStringLiteral("<i>x</i>\n  第二行\t&amp;");
    }
    // A tool tip reads what it gets as rich text when it looks like markup; what it shows must
    // be the text itself.
    void plainToolTips()
    {
        QFETCH(QString, text);
        const QString tip = plainToolTip(text);
        if (!Qt::mightBeRichText(text)) {
            QCOMPARE(tip, text);
            return;
        }
        QTextDocument shown;
        shown.setHtml(tip);
        QCOMPARE(shown.toPlainText(), text);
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
