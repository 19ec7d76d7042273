#pragma once

#include "core/Paths.h"

#include <QTemporaryDir>

// A fresh data folder for one test; Paths points at it while the object lives.
class TempDataDir
{
public:
    TempDataDir() { Paths::setDataDir(dir.path()); }
    ~TempDataDir() { Paths::setDataDir(QString()); }
    QString path() const { return dir.path(); }
    QString file(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
};
