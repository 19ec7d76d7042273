#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// A window's control by its object name; a missing one ends the test run at once, since every
// check after it would only fail on a null pointer.
template<typename T>
T *requireChild(const QObject *window, const QString &name)
{
    T *found = window->findChild<T *>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}
