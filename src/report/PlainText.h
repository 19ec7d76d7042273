#pragma once

#include <QString>

// Outside text (gateway codes and messages, order values, workbook cells, file and template
// names, template attribute values) shown in widgets. Labels that show it are set to
// Qt::PlainText where they are made; tool tips have no such switch, so their text goes through
// plainToolTip(). Here, below every window that needs it, the template designer included.
//
//   item->setToolTip(plainToolTip(gatewayMessage));

// The text as a tool tip shows it literally: unchanged when Qt would not take it for markup,
// otherwise escaped, with its line breaks and blanks kept.
QString plainToolTip(const QString &text);
