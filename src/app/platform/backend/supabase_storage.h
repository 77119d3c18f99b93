#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class SupabaseClient;
class StorageException;
struct HttpResponse;

// The typed failure for a storage error reply (any body, any status).
StorageException storageError(const HttpResponse &reply);

struct StorageUploadOptions {
    QByteArray contentType = "application/octet-stream";
    QString cacheControl = QStringLiteral("3600");
    bool upsert = false;
};

// The objects of one bucket under /storage/v1/object/<bucket>.
class StorageBucket
{
public:
    StorageBucket(SupabaseClient *client, QString bucket) : m_client(client), m_bucket(std::move(bucket)) {}

    // Returns {"path", "fullPath"} (fullPath is the server's Key).
    QCoro::Task<QJsonObject> upload(QString path, QByteArray data, StorageUploadOptions options = {}) const;
    QCoro::Task<QJsonObject> update(QString path, QByteArray data, StorageUploadOptions options = {}) const;
    // The removed objects (empty when nothing matched).
    QCoro::Task<QJsonArray> remove(QStringList paths) const;
    QCoro::Task<QByteArray> download(QString path) const;
    QCoro::Task<QUrl> createSignedUrl(QString path, int expiresInSeconds) const;
    // An empty address for a path objectPath() refuses.
    QUrl getPublicUrl(const QString &path) const;

    // Each segment percent-encoded as the storage server reads it back (spaces, non-ASCII,
    // "%", "?", "#" and the like; "+ , ; : @ & = $ ( )" stay as they are), slashes kept,
    // duplicate slashes collapsed.
    static QString encodePath(const QString &path);
    // The address of a signed link from the "signedURL" the server returned.
    static QUrl signedLink(const QString &baseUrl, const QString &signedPath);
    // The object path as the bucket names it: segments joined by single slashes. A "." or
    // ".." segment (the server would resolve it, possibly into another bucket) or a path
    // with no segment at all is refused with a StorageException; no request is sent.
    static QString objectPath(const QString &path);
    // objectPath() without the exception: nullopt for a refused path.
    static std::optional<QString> checkedObjectPath(const QString &path);

private:
    QCoro::Task<QJsonObject> send(QByteArray method, QString path, QByteArray data, StorageUploadOptions options) const;

    SupabaseClient *m_client;
    QString m_bucket;
};

class SupabaseStorage
{
public:
    explicit SupabaseStorage(SupabaseClient *client) : m_client(client) {}
    StorageBucket from(const QString &bucket) const { return StorageBucket(m_client, bucket); }

private:
    SupabaseClient *m_client;
};
