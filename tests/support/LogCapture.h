#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Keeps every line the program logs while it lives, and still passes each on to the test's
// own output. One at a time.
class LogCapture
{
public:
    LogCapture()
    {
        lines().clear();
        categorisedLines().clear();
        previous() = qInstallMessageHandler(&LogCapture::keep);
    }
    ~LogCapture() { qInstallMessageHandler(previous()); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // What was logged so far, one line per message.
    QString text() const { return lines().join(QLatin1Char('\n')); }
    // The same, each line after its category ("vantorel.desk: ...").
    QString categorised() const { return categorisedLines().join(QLatin1Char('\n')); }

private:
    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }
    static QStringList &categorisedLines()
    {
        static QStringList kept;
        return kept;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        lines() << text;
        categorisedLines() << QString::fromUtf8(context.category ? context.category : "default") + QStringLiteral(": ")
                                  + text;
        if (previous())
            previous()(type, context, text);
    }
};
