#pragma once

#include <QString>
#include <QtGlobal>

// The program's log file, for a seller to send when asking for help: every message the program
// and Qt log goes to log/vantorel.log in the data folder too, one line each with its time,
// level and category.
//
// It stays small: before a line would take the file past maxBytes, the file becomes
// vantorel.log.1 (.1 becomes .2 and so on; the oldest of keptFiles goes). A message is cut
// after maxMessageChars and its line breaks and other control characters are written as
// escapes, so text from outside can neither grow a line without bound nor forge one.
// Secrets are never handed to the log in the first place (see the callers).
//
// Nothing is opened before the first message: installing it costs nothing at start-up.
class LogFile
{
public:
    static constexpr qint64 maxBytes = 1024 * 1024;
    static constexpr int keptFiles = 3;
    static constexpr int maxMessageChars = 2000;

    // Sends the messages to file (created with its folder on the first message, readable by
    // the user alone) besides the handler installed before, which still gets every message.
    // One at a time; the destructor puts the handler before back.
    explicit LogFile(const QString &file = defaultPath());
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // log/vantorel.log in the data folder.
    static QString defaultPath();
    // The message as a line of the file shows it: cut and with its control characters escaped.
    static QString printable(const QString &message);
};
