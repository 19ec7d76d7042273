/*
 * Names and checks the files of the update: the yearly program name from a date, the program
 * folder, the public key decoded from the endpoint text, and detached Ed25519 signatures checked
 * with libsodium over the whole file. publicKey() feeds decodePublicKey(), and signatureValid()
 * refuses any key whose length is not crypto_sign_PUBLICKEYBYTES.
 */
#include "core/update/UpdateFiles.h"

#include "core/net/Endpoints.h"

#include <QCoreApplication>
#include <QFile>

#include <sodium.h>

QString UpdateFiles::yearlyProgramName(const QDate &today)
{
    // The fixed prefix, the four-digit year of the given day and ".exe".
    return QStringLiteral("Kestrune_") + today.toString(QStringLiteral("yyyy"))
           + QStringLiteral(".exe");
}

QString UpdateFiles::programFolder() { return QCoreApplication::applicationDirPath(); }

QByteArray UpdateFiles::decodePublicKey(const QString &text)
{
    const QByteArray t = text.trimmed().toLatin1();
    QByteArray key;
    // Text exactly twice the key size is read as hex, and anything else as Base64.
    if (t.size() == 2 * crypto_sign_PUBLICKEYBYTES) {
        key = QByteArray::fromHex(t);
        // fromHex skips characters that are not hex digits, so only a text that encodes back to
        // itself (compared in lower case) is kept.
        if (key.toHex() != t.toLower())
            key.clear();
    } else {
        const auto decoded = QByteArray::fromBase64Encoding(t, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            key = *decoded;
    }
    // A key of any other length comes back empty, which signatureValid() refuses.
    return key.size() == crypto_sign_PUBLICKEYBYTES ? key : QByteArray();
}

bool UpdateFiles::signatureValid(const QString &file, const QByteArray &publicKey)
{
    // sodium_init() must succeed before any verification.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || sodium_init() < 0)
        return false;
    QFile sigFile(file + QLatin1String(signatureSuffix));
    if (!sigFile.open(QIODevice::ReadOnly))
        return false;
    // One byte more than a signature is read, so a longer file fails the size test just like a
    // shorter one.
    const QByteArray sig = sigFile.read(crypto_sign_BYTES + 1);
    if (sig.size() != crypto_sign_BYTES)
        return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    int rc = -1;
    // An empty file is never mapped, and a failed map also falls through to reading the file
    // whole.
    if (size > 0) {
        if (uchar *mapped = f.map(0, size)) {
            rc = crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                             mapped, quint64(size),
                                             reinterpret_cast<const unsigned char *>(publicKey.constData()));
            f.unmap(mapped);
            return rc == 0;
        }
    }
    const QByteArray all = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    rc = crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                     reinterpret_cast<const unsigned char *>(all.constData()),
                                     quint64(all.size()),
                                     reinterpret_cast<const unsigned char *>(publicKey.constData()));
    return rc == 0;
}

QByteArray UpdateFiles::publicKey()
{
    return decodePublicKey(Endpoints::updatePublicKey());
}
