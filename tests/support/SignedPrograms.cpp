/*
 * Makes a throwaway Ed25519 key pair with libsodium, writes small shell scripts carrying a version
 * marker, and writes detached signatures beside files. A signature covers the file's bytes at
 * signing time, so writeProgram must come before sign; rewriting the file afterwards leaves its
 * .sig stale.
 */
#include "support/SignedPrograms.h"

#include "core/update/FileVersion.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

#include <stdexcept>

namespace {
void signWith(const QString &file, const QByteArray &secret)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read file to sign");
    const QByteArray data = f.readAll();
    // A detached signature is always crypto_sign_BYTES long, so no length output is asked for.
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(data.constData()),
                         quint64(data.size()),
                         reinterpret_cast<const unsigned char *>(secret.constData()));
    // Raw signature bytes, not base64, replacing any earlier .sig.
    QFile out(file + QStringLiteral(".sig"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write signature");
    out.write(reinterpret_cast<const char *>(sig), sizeof sig);
}
} // namespace

SignedPrograms::SignedPrograms()
{
    // sodium_init must succeed before any key is made; it returns a negative value only on
    // failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium");
    m_public.resize(crypto_sign_PUBLICKEYBYTES);
    m_secret.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(m_public.data()),
                        reinterpret_cast<unsigned char *>(m_secret.data()));
}

QString SignedPrograms::publicKeyText() const { return QString::fromLatin1(m_public.toBase64()); }

void SignedPrograms::writeProgram(const QString &file, const QString &version)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write program");
    // The version marker sits on a comment line, so the script still runs while the marker can be
    // found in its bytes.
    f.write("#!/bin/sh\n# ");
    f.write(fileVersionPrefix);
    f.write(version.toLatin1());
    f.write("\necho '");
    f.write(version.toLatin1());
    f.write("' >> started.txt\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                     | QFile::ExeGroup);
}

void SignedPrograms::sign(const QString &file) const { signWith(file, m_secret); }

void SignedPrograms::signWithOtherKey(const QString &file)
{
    // A fresh pair each call, so the signature does not match this object's public key.
    SignedPrograms other;
    other.sign(file);
}

QString SignedPrograms::lastStarted(const QString &folder)
{
    QFile f(QDir(folder).filePath(QStringLiteral("started.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Trimming drops the final newline so the last element is the last version written; an empty
    // file gives "".
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    return QString::fromLatin1(lines.last().trimmed());
}
