#pragma once

#include <QString>

// The settings files (config/main.ini with the grid layouts, config/vantorel.ini with the outside
// hosts) hold some kilobytes. One far above any real size is neither read nor written: reading a
// file of 120 MB took gigabytes and half a minute before the window could open.
namespace IniFile {

constexpr qint64 maxBytes = 1024 * 1024;

// Empty when the file may be read and written (a missing one may); otherwise why not, in the
// operator's words, naming the file.
QString problem(const QString &file);

} // namespace IniFile
