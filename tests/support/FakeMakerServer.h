#pragma once

#include "support/LoopbackHttpServer.h"

#include <QString>

// The maker's web server on a loopback server: every GET or HEAD under the mount point is
// answered from a folder of files. The request path maps to the file of the same relative
// path (doubled "/" collapse, as the update root joins them); a request with a query maps
// to path + "@" + the decoded query, so "/myapi/getmb.php?prmoudle=down" is the file
// "myapi/getmb.php@prmoudle=down" and "/api/getcode.php?code=YTO" is
// "api/getcode.php@code=YTO". Missing files and paths that leave the folder give 404.
class FakeMakerServer
{
public:
    FakeMakerServer(LoopbackHttpServer &server, const QString &folder, const QString &mount = QStringLiteral("/"));

    QString root() const; // mount address ending in "/": a primary or fallback update root
    QString host() const; // the same without the trailing "/": the maker's server host
    QString folder() const { return m_folder; }

    // Writes a file below the folder (creating folders), for tests to publish content.
    bool publish(const QString &relativePath, const QByteArray &content) const;

    // The file a request maps to, or an empty text when it falls outside the folder.
    static QString fileFor(const QString &folder, const QString &relativePath, const QByteArray &query);

private:
    QString m_folder;
    QString m_root;
};
