#pragma once

#include "core/Paths.h"

#include <QDir>
#include <QTemporaryDir>

// A fresh data folder for one test; Paths points at it while the object lives.
class TempDataDir
{
public:
    TempDataDir() { Paths::setDataDir(dir.path()); }
    ~TempDataDir()
    {
        // Only undo our own setting: a newer TempDataDir may already have replaced it
        // (for example QScopedPointer::reset builds the new one before dropping the old).
        if (Paths::dataDir() == QDir::cleanPath(dir.path()))
            Paths::setDataDir(QString());
    }
    QString path() const { return dir.path(); }
    QString file(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
};
