#pragma once

#include <QString>

#include <array>
#include <optional>

// Every executable of the project carries its version as a marker string compiled into
// the file: the prefix below followed by four numbers joined by ".". fileversion() reads
// it back, so the update check can tell the version of a program file without running it.
inline constexpr char fileVersionPrefix[] = "VANTOREL-FILE-VERSION:";

// major.minor.release.build of the file's marker; "" when the file has none (or does not
// exist), "-1" when the file cannot be read.
QString fileversion(const QString &file);

// A version text as numbers: one to four decimal numbers joined by "." (missing ones are
// 0). Anything else gives nothing.
std::optional<std::array<quint32, 4>> parseVersion(const QString &text);

// Compares two version texts number by number (1.9.10.0 is newer than 1.9.9.0). A text
// that is not a version (empty, "-1") is older than every version and equal to another
// such text. Negative, zero or positive like strcmp.
int compareVersions(const QString &a, const QString &b);
