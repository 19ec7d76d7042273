#pragma once

#include <QString>
#include <QVariantList>

// The group of one order row: the row itself and the rows merged into it (their mgcell holds its
// tid). An order number is not a key, since imports store empty and repeated ones, so the group
// starts from the row id; other rows that merely share the tid are not in it. Only a real order
// number can be a merge marker: an empty tid has no merged rows.
namespace OrderGroup {

// A where-term over trades or tradeslog, with "?" for the row id and then the tid.
inline QString where() { return QStringLiteral("(id=? or (mgcell=? and mgcell not in ('', '0')))"); }
inline QVariantList binds(qint64 id, const QString &tid) { return {id, tid}; }

} // namespace OrderGroup
