#pragma once

#include <QIcon>
#include <QString>

// Pictures of the large tool buttons: the named icon of the Tango icon theme (the freely
// licensed theme the program's packages install), or, where the theme is missing, a plain
// picture: a rounded square with the caption's first character.
QIcon toolIcon(const QString &themeName, const QString &caption);

// The plain picture alone.
QIcon plainToolIcon(const QString &caption);
