#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Template files declared UTF-8 whose printer name, report name, script or dialog captions were
// saved in the Windows code page: the texts that print are valid UTF-8, a few attributes are not.
struct StrayByteText
{
    QString text;       // the whole document
    QString codePage;   // the code page the stray bytes were read in ("GBK", "windows-1251", ...)
    QStringList places; // the attributes (or "文本") that held stray bytes, each once, in file order
};

// Decodes XML bytes declared UTF-8 piece by piece: every attribute value, text run, comment and
// piece of markup that is valid UTF-8 stays UTF-8; in one that is not, the ASCII start stays as it
// is and the rest, from the first non-ASCII byte on, is read in the file's evident code page (the
// most common non-Western Font.Charset), GBK when it shows none.
StrayByteText decodeStrayBytes(QByteArrayView utf8);
