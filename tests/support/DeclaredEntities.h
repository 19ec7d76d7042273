#pragma once

#include <QByteArray>

// A document that declares an entity of `units` copies of `unit` and refers to it `references`
// times between `before` and `after`: a few kilobytes that an XML reader expanding what is
// declared turns into millions of elements or characters.
//
//   declaredEntities("<r>", "<a/>", 1000, 3000, "</r>") // 13 KB, 3 million elements expanded
inline QByteArray declaredEntities(const QByteArray &before, const QByteArray &unit, int units, int references,
                                   const QByteArray &after)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE r [<!ENTITY e \"" + unit.repeated(units) + "\">]>"
           + before + QByteArray("&e;").repeated(references) + after;
}
