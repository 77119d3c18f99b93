/*
 * Keeps string values by key, either in the system keychain or in one encrypted JSON file.
 * KeychainSecureStore asks qtkeychain first; after an error that noService() accepts, it passes
 * that call and later ones to its fallback store. EncryptedFileSecureStore reads the file into a
 * map once, answers reads from the map and rewrites the whole file after a change. Its coroutine
 * forms run the synchronous ones without suspending. seal() and open() must agree on the file
 * layout: magic, nonce, tag, ciphertext.
 */
#include "platform/secure_store.h"

#include "platform/private_files.h"
#include "platform/system_library.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSaveFile>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <openssl/evp.h>

#include <optional>

Q_LOGGING_CATEGORY(lcSecureStore, "kavendu.securestore")

namespace {

// AES-256 takes a 32-byte key. This and kNonceBytes must stay multiples of 4, because
// randomBytes() fills whole 32-bit words.
constexpr int kKeyBytes = 32;
// The default nonce length of GCM in OpenSSL, so neither seal() nor open() has to set a length on
// the context.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// Four characters plus the terminator, so sizeof gives 5. open() also uses the literal offset 4
// for what follows; a magic of another length needs both places changed.
const char kMagic[] = "KVS1";

// Fills the buffer word by word from the system's random generator. `count` must be a multiple of
// 4: 12 gives 3 words and 32 gives 8, while 10 would give 2 words and leave the last 2 bytes
// uninitialized.
QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(out.data()),
                                         reinterpret_cast<quint32 *>(out.data()) + count / 4);
    return out;
}

// AES-256-GCM of libcrypto, loaded the first time something is sealed or opened.
struct CryptoFunctions {
    KAVENDU_SYSTEM_FUNCTION(EVP_CIPHER_CTX_new);
    KAVENDU_SYSTEM_FUNCTION(EVP_CIPHER_CTX_free);
    KAVENDU_SYSTEM_FUNCTION(EVP_CIPHER_CTX_ctrl);
    KAVENDU_SYSTEM_FUNCTION(EVP_aes_256_gcm);
    KAVENDU_SYSTEM_FUNCTION(EVP_EncryptInit_ex);
    KAVENDU_SYSTEM_FUNCTION(EVP_EncryptUpdate);
    KAVENDU_SYSTEM_FUNCTION(EVP_EncryptFinal_ex);
    KAVENDU_SYSTEM_FUNCTION(EVP_DecryptInit_ex);
    KAVENDU_SYSTEM_FUNCTION(EVP_DecryptUpdate);
    KAVENDU_SYSTEM_FUNCTION(EVP_DecryptFinal_ex);
};

// Loads the table on the first call and keeps the outcome, good or bad, for the process. After a
// failed load each later call throws again without another attempt or another log line.
const CryptoFunctions &crypto()
{
    static const std::optional<CryptoFunctions> loaded = SystemLibrary::loadTable<CryptoFunctions>(
        SystemLibraryNames::crypto,
        [](SystemLibrary &library, CryptoFunctions &f) {
            KAVENDU_RESOLVE(library, f, EVP_CIPHER_CTX_new);
            KAVENDU_RESOLVE(library, f, EVP_CIPHER_CTX_free);
            KAVENDU_RESOLVE(library, f, EVP_CIPHER_CTX_ctrl);
            KAVENDU_RESOLVE(library, f, EVP_aes_256_gcm);
            KAVENDU_RESOLVE(library, f, EVP_EncryptInit_ex);
            KAVENDU_RESOLVE(library, f, EVP_EncryptUpdate);
            KAVENDU_RESOLVE(library, f, EVP_EncryptFinal_ex);
            KAVENDU_RESOLVE(library, f, EVP_DecryptInit_ex);
            KAVENDU_RESOLVE(library, f, EVP_DecryptUpdate);
            KAVENDU_RESOLVE(library, f, EVP_DecryptFinal_ex);
        },
        [](const QString &failure) { qCWarning(lcSecureStore).noquote() << QStringLiteral("[SecureStore] Encryption is unavailable: ") + failure; });
    if (!loaded)
        throw SecureStoreError("encryption is not available on this computer");
    return *loaded;
}

// Owns one cipher context and frees it on every way out, including a throw. `f` has to stay
// declared before `ctx`, since members are initialized in that order and `ctx` is made through
// `f`. `ctx` may be null, which seal() and open() check before use.
struct CipherCtx {
    const CryptoFunctions &f = crypto();
    EVP_CIPHER_CTX *ctx = f.EVP_CIPHER_CTX_new();
    ~CipherCtx() { f.EVP_CIPHER_CTX_free(ctx); }
};

// Encrypts `plain` under a new random nonce for each call: GCM loses its protection when a nonce
// repeats under the same key. The nonce is not secret and travels with the result.
QByteArray seal(const QByteArray &key, const QByteArray &plain)
{
    const QByteArray nonce = randomBytes(kNonceBytes);
    CipherCtx c;
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    QByteArray tag(kTagBytes, Qt::Uninitialized);
    int len = 0;
    const CryptoFunctions &f = c.f;
    // The chain stops at the first step that fails. GCM output is as long as its input, so
    // `cipher` needs no padding room and the final step, which writes no bytes, can take a null
    // buffer. The tag exists only after that final step, so it is fetched last.
    if (!c.ctx || f.EVP_EncryptInit_ex(c.ctx, f.EVP_aes_256_gcm(), nullptr,
                                       reinterpret_cast<const unsigned char *>(key.constData()),
                                       reinterpret_cast<const unsigned char *>(nonce.constData())) != 1
        || f.EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(cipher.data()), &len,
                               reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size())) != 1
        || f.EVP_EncryptFinal_ex(c.ctx, nullptr, &len) != 1
        || f.EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1) {
        throw SecureStoreError("encryption failed");
    }
    return QByteArray(kMagic) + nonce + tag + cipher;
}

// Reverses seal(): checks the size and magic, cuts the parts out by position, then decrypts and
// verifies them. It throws rather than return text that failed the check.
QByteArray open(const QByteArray &key, const QByteArray &sealed)
{
    // 4 + 12 + 16 = 32 bytes. A file of exactly 32 bytes passes the size check and has an empty
    // ciphertext.
    const int header = int(sizeof(kMagic) - 1) + kNonceBytes + kTagBytes;
    if (sealed.size() < header || !sealed.startsWith(kMagic))
        throw SecureStoreError("secure store file is damaged");
    const QByteArray nonce = sealed.mid(4, kNonceBytes);
    QByteArray tag = sealed.mid(4 + kNonceBytes, kTagBytes);
    const QByteArray cipher = sealed.mid(header);
    QByteArray plain(cipher.size(), Qt::Uninitialized);
    CipherCtx c;
    int len = 0;
    const CryptoFunctions &f = c.f;
    // DecryptUpdate fills `plain` before anything is verified; DecryptFinal compares the tag,
    // which therefore has to be set before it. A wrong key or a changed nonce, tag or ciphertext
    // fails there, and `plain` is then discarded.
    if (!c.ctx || f.EVP_DecryptInit_ex(c.ctx, f.EVP_aes_256_gcm(), nullptr,
                                       reinterpret_cast<const unsigned char *>(key.constData()),
                                       reinterpret_cast<const unsigned char *>(nonce.constData())) != 1
        || f.EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(plain.data()), &len,
                               reinterpret_cast<const unsigned char *>(cipher.constData()), int(cipher.size())) != 1
        || f.EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1
        || f.EVP_DecryptFinal_ex(c.ctx, nullptr, &len) != 1) {
        throw SecureStoreError("secure store file could not be decrypted");
    }
    return plain;
}

} // namespace

EncryptedFileSecureStore::EncryptedFileSecureStore(QString directory)
    : m_directory(std::move(directory))
{
}

// Gives the key that both load() and save() use, creating it when there is none. An existing key
// file is accepted only at exactly kKeyBytes.
QByteArray EncryptedFileSecureStore::fileKey()
{
    PrivateFiles::ensureDirectory(m_directory);
    const QString path = m_directory + QStringLiteral("/secure_store.key");
    QFile file(path);
    if (file.exists()) {
        PrivateFiles::restrictFile(path);
        if (!file.open(QIODevice::ReadOnly))
            throw SecureStoreError("secure store key cannot be read");
        const QByteArray key = file.readAll();
        file.close();
        if (key.size() == kKeyBytes)
            return key;
        // An empty or short key is what a crash between creating the file and writing it
        // left (older builds wrote it in place). Nothing was sealed with it while no sealed
        // file exists, so a new key loses nothing; beside a sealed file it stays an error.
        if (QFile::exists(m_directory + QStringLiteral("/secure_store.bin")))
            throw SecureStoreError("secure store key is damaged");
        qCWarning(lcSecureStore, "[SecureStore] an unfinished key file was replaced");
    }
    // Written whole to a temporary file, then renamed into place: a crash leaves either no
    // key file or a complete one.
    const QByteArray key = randomBytes(kKeyBytes);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw SecureStoreError("secure store key cannot be created");
    // Set on the temporary file before the key is written, so the restricted mode is in place
    // before the file holds any key bytes.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write counts as a failure too. Without a commit QSaveFile drops the temporary file
    // and leaves `path` as it was.
    if (out.write(key) != key.size() || !out.commit())
        throw SecureStoreError("secure store key cannot be created");
    PrivateFiles::restrictFile(path);
    return key;
}

// Fills m_values from the file once; a missing file means an empty store. m_loaded is set only at
// the end, so after an exception the next call tries again instead of taking the store for empty.
void EncryptedFileSecureStore::load()
{
    if (m_loaded)
        return;
    QFile file(m_directory + QStringLiteral("/secure_store.bin"));
    if (file.exists()) {
        PrivateFiles::ensureDirectory(m_directory);
        PrivateFiles::restrictFile(file.fileName());
        if (!file.open(QIODevice::ReadOnly))
            throw SecureStoreError("secure store file cannot be read");
        // The open() called here is the decrypting function above, not QFile's.
        const QJsonObject object = QJsonDocument::fromJson(open(fileKey(), file.readAll())).object();
        for (auto it = object.begin(); it != object.end(); ++it)
            m_values.insert(it.key(), it.value().toString());
    }
    m_loaded = true;
}

// Writes the complete map, not just the changed entry, so load() must have succeeded before.
void EncryptedFileSecureStore::save()
{
    QJsonObject object;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        object.insert(it.key(), it.value());
    const QByteArray sealed = seal(fileKey(), QJsonDocument(object).toJson(QJsonDocument::Compact));
    QSaveFile file(m_directory + QStringLiteral("/secure_store.bin"));
    if (!file.open(QIODevice::WriteOnly))
        throw SecureStoreError("secure store file cannot be written");
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The result needs no check here: QSaveFile remembers a write error, and commit() then returns
    // false and keeps the old file.
    file.write(sealed);
    if (!file.commit())
        throw SecureStoreError("secure store file cannot be written");
    PrivateFiles::restrictFile(m_directory + QStringLiteral("/secure_store.bin"));
}

// A stored empty string comes back as a value; only an absent key gives std::nullopt.
std::optional<QString> EncryptedFileSecureStore::readNow(const QString &key)
{
    load();
    auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// Loading first matters: save() replaces the file with m_values, so entries not yet read would be
// lost.
void EncryptedFileSecureStore::writeNow(const QString &key, const QString &value)
{
    load();
    m_values.insert(key, value);
    save();
}

// Removing an absent key leaves the file untouched.
void EncryptedFileSecureStore::removeNow(const QString &key)
{
    load();
    if (m_values.remove(key) > 0)
        save();
}

// The key is taken by value, as in the other coroutines here, so the coroutine frame holds its own
// copy.
QCoro::Task<std::optional<QString>> EncryptedFileSecureStore::read(QString key) { co_return readNow(key); }

QCoro::Task<> EncryptedFileSecureStore::write(QString key, QString value)
{
    writeNow(key, value);
    co_return;
}

QCoro::Task<> EncryptedFileSecureStore::remove(QString key)
{
    removeNow(key);
    co_return;
}

namespace {

// Tells which errors move the store to its fallback. Denied access and OtherError count as well as
// a missing backend. EntryNotFound does not: it is an answer from a working keychain, and read()
// and remove() handle it themselves.
bool noService(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
        || error == QKeychain::OtherError || error == QKeychain::AccessDeniedByUser
        || error == QKeychain::AccessDenied;
}

} // namespace

// Takes ownership of `fallback`, which must not be null: it is used without a check.
KeychainSecureStore::KeychainSecureStore(QString service, std::unique_ptr<SecureStore> fallback)
    : m_service(std::move(service))
    , m_fallback(std::move(fallback))
{
}

KeychainSecureStore::~KeychainSecureStore() = default;

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    if (!m_useFallback) {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
        // The unique_ptr owns the job. With auto-delete left on, the job would also delete itself
        // after finishing, while its error and text are still needed below.
        job->setAutoDelete(false);
        job->setKey(key);
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        if (job->error() == QKeychain::NoError)
            co_return job->textData();
        if (job->error() == QKeychain::EntryNotFound)
            co_return co_await m_fallback->read(key); // may have been written while on the fallback
        if (!noService(job->error()))
            throw SecureStoreError("keychain read failed");
        qCInfo(lcSecureStore, "[SecureStore] no keychain service; using the encrypted file store");
        // Holds for the life of this object; nothing sets it back.
        m_useFallback = true;
    }
    co_return co_await m_fallback->read(key);
}

// Writes to one place only. After a keychain success an older copy may remain in the fallback, but
// read() asks the keychain first and so finds the new value.
QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    if (!m_useFallback) {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
        job->setAutoDelete(false);
        job->setKey(key);
        job->setTextData(value);
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        if (job->error() == QKeychain::NoError)
            co_return;
        if (!noService(job->error()))
            throw SecureStoreError("keychain write failed");
        qCInfo(lcSecureStore, "[SecureStore] no keychain service; using the encrypted file store");
        m_useFallback = true;
    }
    co_await m_fallback->write(key, value);
}

// Unlike write(), goes on to the fallback even after the keychain succeeded. read() looks there
// when the keychain has no entry, so a copy left behind would make the removed key reappear.
QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    if (!m_useFallback) {
        auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
        job->setAutoDelete(false);
        job->setKey(key);
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        // An entry that was not in the keychain counts as removed.
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
            if (!noService(job->error()))
                throw SecureStoreError("keychain delete failed");
            m_useFallback = true;
        }
    }
    co_await m_fallback->remove(key);
}
