#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <qcoro/qcorotask.h>

class SupabaseClient;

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
    QUrl getPublicUrl(const QString &path) const;

    // Each segment percent-encoded, slashes kept, duplicate slashes collapsed.
    static QString encodePath(const QString &path);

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
