#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The encrypted per-user key-value store: session facts, the backend session, PIN records.
// Reads of an absent key give std::nullopt; failures of the store itself are thrown as
// SecureStoreError so a caller never mistakes "could not read" for "not there".
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

class SecureStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An AES-256-GCM encrypted file; the key sits in a 0600 file beside it. Used where no
// keychain service answers (headless machines, CI).
class EncryptedFileSecureStore final : public SecureStore
{
public:
    explicit EncryptedFileSecureStore(QString directory);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Synchronous forms, for the coroutines above and for tests.
    std::optional<QString> readNow(const QString &key);
    void writeNow(const QString &key, const QString &value);
    void removeNow(const QString &key);

private:
    void load();
    void save();
    QByteArray fileKey();

    QString m_directory;
    QHash<QString, QString> m_values;
    bool m_loaded = false;
};

// The system keychain through qtkeychain; falls back to the encrypted file store once a
// keychain call reports that no service is available.
class KeychainSecureStore final : public SecureStore
{
public:
    KeychainSecureStore(QString service, std::unique_ptr<SecureStore> fallback);
    ~KeychainSecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    bool usingFallback() const { return m_useFallback; }

private:
    QString m_service;
    std::unique_ptr<SecureStore> m_fallback;
    bool m_useFallback = false;
};

// In memory only (tests).
class MemorySecureStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        auto it = m_values.constFind(key);
        co_return it == m_values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        m_values.remove(key);
        co_return;
    }
    const QHash<QString, QString> &values() const { return m_values; }

private:
    QHash<QString, QString> m_values;
};
