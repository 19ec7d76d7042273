#include "core/settings/SecretStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString marker = QStringLiteral("enc1:");
constexpr auto b64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

void ensureSodium()
{
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw SecretStore::Error("libsodium could not be initialised");
}

[[noreturn]] void fail(const QString &what, const QString &path, int err)
{
    throw SecretStore::Error(QStringLiteral("%1 %2: %3")
                                 .arg(what, path, QString::fromLocal8Bit(std::strerror(err)))
                                 .toStdString());
}

bool readAll(int fd, unsigned char *buf, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buf + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0; // exactly the key, nothing after it
}

bool writeAll(int fd, const unsigned char *buf, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buf + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return ::fsync(fd) == 0;
}

// Reads an existing key file; false when there is none. A file that others may read is
// narrowed to the owner, since the database alone must not be enough to open secrets.
bool readKeyFile(const QString &path, QByteArray &key)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        fail(QStringLiteral("cannot open the key file"), path, errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        throw SecretStore::Error(
            QStringLiteral("the key file %1 is not a file of this user").arg(path).toStdString());
    }
    if ((st.st_mode & 077) != 0)
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    key.resize(crypto_secretbox_KEYBYTES);
    const bool ok = readAll(fd, reinterpret_cast<unsigned char *>(key.data()), size_t(key.size()));
    ::close(fd);
    if (!ok) {
        sodium_memzero(key.data(), size_t(key.size()));
        key.clear();
        // Never replace a damaged key: the secrets sealed with it would be lost for good.
        throw SecretStore::Error(
            QStringLiteral("the key file %1 is damaged").arg(path).toStdString());
    }
    return true;
}

QByteArray createKeyFile(const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        fail(QStringLiteral("cannot create the folder of"), path, errno);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST) { // another start created it first
            QByteArray key;
            readKeyFile(path, key);
            return key;
        }
        fail(QStringLiteral("cannot create the key file"), path, errno);
    }
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    if (!writeAll(fd, reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()))) {
        const int err = errno;
        ::close(fd);
        ::unlink(native.constData());
        fail(QStringLiteral("cannot write the key file"), path, err);
    }
    ::close(fd);
    return key;
}

SecretStore *&installed()
{
    static SecretStore *store = nullptr;
    return store;
}
} // namespace

SecretStore::SecretStore(const QString &keyFile) : m_keyFile(keyFile) {}

SecretStore::~SecretStore()
{
    if (!m_key.isEmpty())
        sodium_memzero(m_key.data(), size_t(m_key.size()));
}

QString SecretStore::defaultKeyFile()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/vantorel/secret.key"));
}

const QByteArray &SecretStore::key() const
{
    if (m_key.isEmpty()) {
        ensureSodium();
        QByteArray key;
        if (!readKeyFile(m_keyFile, key))
            key = createKeyFile(m_keyFile);
        m_key = key;
        sodium_memzero(key.data(), size_t(key.size()));
    }
    return m_key;
}

bool SecretStore::isSealed(const QString &stored) { return stored.startsWith(marker); }

QString SecretStore::seal(const QString &plain) const
{
    if (plain.isEmpty())
        return QString();
    const QByteArray &k = key();
    QByteArray message = plain.toUtf8();
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                   Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          size_t(message.size()), nonce,
                          reinterpret_cast<const unsigned char *>(k.constData()));
    sodium_memzero(message.data(), size_t(message.size()));
    return marker + QString::fromLatin1(box.toBase64(b64));
}

std::optional<QString> SecretStore::open(const QString &stored) const
{
    if (!isSealed(stored))
        return stored;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(marker.size()).toLatin1(),
                                                        b64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray &box = *decoded;
    const qsizetype header = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (box.size() < header)
        return std::nullopt;
    const QByteArray *k = nullptr;
    try {
        k = &key();
    } catch (const Error &) {
        return std::nullopt;
    }
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    QByteArray message(box.size() - header, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(box.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char *>(k->constData()))
        != 0)
        return std::nullopt;
    QString plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), size_t(message.size()));
    return plain;
}

SecretStore &SecretStore::instance()
{
    static SecretStore user(defaultKeyFile());
    return installed() ? *installed() : user;
}

void SecretStore::install(SecretStore *store) { installed() = store; }
