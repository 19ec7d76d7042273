/*
 * Seals secrets with libsodium's secretbox under a per-user key file, and opens them again. A
 * sealed value is the marker followed by URL-safe, unpadded base64 of the nonce, MAC and
 * ciphertext. Any value without the marker is taken as clear text and passed through unchanged.
 * The key is read into m_key on the first seal or open and is wiped when the store is destroyed;
 * only seal ever creates a key file. check runs over the stored values at start-up and locks the
 * store when any sealed value cannot be opened; instance returns the store set by install, or else
 * a static one.
 */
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
    // The static runs sodium_init once per process; a failure is remembered, and every later call
    // throws again.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw SecretStore::Error("libsodium could not be initialised");
}

QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void fail(const QString &path, const QString &why)
{
    throw SecretStore::Error(QStringLiteral("密钥文件 %1 %2").arg(shown(path), why).toStdString());
}

[[noreturn]] void failErrno(const QString &path, const QString &what, int err)
{
    fail(path, what + QStringLiteral("：") + QString::fromLocal8Bit(std::strerror(err)));
}

// Fills buf with exactly size bytes and retries interrupted reads; an early end of file or an
// error gives false. The last one-byte read must hit end of file, so a file longer than the key is
// rejected too.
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
    // The key is flushed to disk before success is reported, so the secrets sealed with it do not
    // outlive the key after a crash.
    return ::fsync(fd) == 0;
}

// Reads an existing key file; false when there is none. A file that others may read is
// narrowed to the owner, since the database alone must not be enough to open secrets.
// Anything else that is not this user's key file is an error, and is never replaced: the
// secrets sealed with the real key would be lost for good.
bool readKeyFile(const QString &path, QByteArray &key)
{
    const QByteArray native = QFile::encodeName(path);
    // With O_NOFOLLOW, a symlink at the path fails with ELOOP instead of being followed.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        if (errno == ELOOP)
            fail(path, QStringLiteral("是一个符号链接，程序不跟随它"));
        failErrno(path, QStringLiteral("无法读取"), errno);
    }
    struct stat st;
    // The checks run on the descriptor already open, so the file checked is the file that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        fail(path, QStringLiteral("不是当前用户的普通文件"));
    }
    // Drops any group and other permission bits, leaving the file at owner read-write (0600).
    if ((st.st_mode & 077) != 0)
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    key.resize(crypto_secretbox_KEYBYTES);
    const bool ok = readAll(fd, reinterpret_cast<unsigned char *>(key.data()), size_t(key.size()));
    ::close(fd);
    if (!ok) {
        sodium_memzero(key.data(), size_t(key.size()));
        key.clear();
        fail(path, QStringLiteral("已损坏（长度不对）"));
    }
    return true;
}

// Creates the key file with a fresh random key at mode 0600. O_EXCL with O_NOFOLLOW means that an
// existing file or link is never overwritten. If the write fails, the file is removed, so that a
// later start does not find a short key.
QByteArray createKeyFile(const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        failErrno(path, QStringLiteral("所在的文件夹无法创建"), errno);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST) { // another start created it first, or something else is there
            QByteArray key;
            // readKeyFile returns false only on ENOENT, which here means the file disappeared
            // between the two opens.
            if (!readKeyFile(path, key))
                fail(path, QStringLiteral("无法创建"));
            return key;
        }
        failErrno(path, QStringLiteral("无法创建"), errno);
    }
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    if (!writeAll(fd, reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()))) {
        const int err = errno;
        ::close(fd);
        ::unlink(native.constData());
        failErrno(path, QStringLiteral("无法写入"), err);
    }
    ::close(fd);
    return key;
}

// Holds the store set by install; while it is null, instance falls back to its own static store.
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
    // Uses ~/.config when Qt reports no writable configuration location.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/vantorel/secret.key"));
}

// Returns true once m_key is filled and false when no key file exists. Errors from readKeyFile
// propagate as SecretStore::Error.
bool SecretStore::loadKey() const
{
    if (!m_key.isEmpty())
        return true;
    ensureSodium();
    QByteArray key;
    if (!readKeyFile(m_keyFile, key))
        return false;
    m_key = key;
    sodium_memzero(key.data(), size_t(key.size()));
    return true;
}

bool SecretStore::isSealed(const QString &stored) { return stored.startsWith(marker); }

QString SecretStore::masked(const QString &clear)
{
    const QString stars(8, QLatin1Char('*'));
    if (clear.isEmpty())
        return {};
    // For example, a 20-character secret shows its first 4 and last 4 characters around 8 stars.
    // Anything shorter than 16 shows only the stars.
    if (clear.size() < 16)
        return stars;
    return clear.left(4) + stars + clear.right(4);
}

QString SecretStore::seal(const QString &plain) const
{
    // An empty value stays empty and is never sealed, so it needs no key.
    if (plain.isEmpty())
        return QString();
    if (!loadKey()) {
        QByteArray key = createKeyFile(m_keyFile);
        m_key = key;
        sodium_memzero(key.data(), size_t(key.size()));
    }
    const QByteArray &k = m_key;
    QByteArray message = plain.toUtf8();
    // Layout: the 24-byte nonce first, then the 16-byte MAC and the ciphertext written by
    // crypto_secretbox_easy. A 10-byte UTF-8 secret gives a 50-byte box before base64.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                   Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    // Each seal gets a new random nonce, so sealing the same value twice gives different text.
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
    // A value without the marker is clear text and is returned as it is.
    if (!isSealed(stored))
        return stored;
    // Decoding is strict: any character outside the URL-safe alphabet gives nullopt instead of a
    // garbled box.
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(marker.size()).toLatin1(),
                                                        b64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray &box = *decoded;
    const qsizetype header = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // A box shorter than nonce plus MAC cannot hold even an empty message.
    if (box.size() < header)
        return std::nullopt;
    // A missing or bad key file makes open return nullopt instead of throwing.
    try {
        if (!loadKey())
            return std::nullopt; // never a new key on a read
    } catch (const Error &) {
        return std::nullopt;
    }
    const QByteArray *k = &m_key;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    QByteArray message(box.size() - header, Qt::Uninitialized);
    // A non-zero result means the box failed authentication: either the key is wrong or the text
    // was altered.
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

QString SecretStore::check(const QStringList &storedValues)
{
    // sealed counts the values that carry the marker; closed counts those among them that open
    // could not read.
    int sealed = 0;
    int closed = 0;
    for (const QString &value : storedValues)
        if (isSealed(value)) {
            ++sealed;
            // A value that only lost its text (wrong base64) counts too: the operator must know.
            if (!open(value))
                ++closed;
        }
    // When every sealed value opens, the store stays unlocked and the message is empty.
    if (closed == 0)
        return {};
    m_locked = true;
    QString why;
    // loadKey is called again only to word the message: the key file is missing, its key fails
    // some values, or reading it failed.
    try {
        if (!loadKey())
            why = QStringLiteral("密钥文件 %1 不存在").arg(shown(m_keyFile));
        else
            why = QStringLiteral("密钥文件 %1 中的密钥打不开已保存的 %2 个密钥中的 %3 个")
                      .arg(shown(m_keyFile))
                      .arg(sealed)
                      .arg(closed);
    } catch (const Error &e) {
        why = QString::fromStdString(e.what());
    }
    return why + QStringLiteral("。\n已保存的 App_Sercet、SessionKey 和短信密码本次按空值处理，数据库中的内容保持不变。"
                                "请从备份恢复这个文件后重新启动程序，或重新输入这些密钥和密码。");
}

SecretStore &SecretStore::instance()
{
    // Built on the first call, even when another store is installed.
    static SecretStore user(defaultKeyFile());
    return installed() ? *installed() : user;
}

void SecretStore::install(SecretStore *store) { installed() = store; }
