#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <memory>

class HttpClient;
class HttpReply;

// Loads one evidence picture for a preview: from a web address, or from an object of the
// bucket "kyc-documents" through a signed URL of 900 seconds made first. Reports the
// loaded fraction while the total size is known, then the picture or a failure (a reply
// that is not a picture fails too). Destroying the loader abandons the load.
class EvidenceImageLoader : public QObject
{
    Q_OBJECT
public:
    explicit EvidenceImageLoader(QObject *parent = nullptr);
    ~EvidenceImageLoader() override;

    void loadUrl(const QUrl &url);
    void loadKycObject(const QString &objectPath);

Q_SIGNALS:
    // `total` is -1 while unknown.
    void progressed(qint64 received, qint64 total);
    void loaded(const QImage &image);
    void failed();

private:
    void fetch(const QUrl &url);
    HttpClient &network();

    std::unique_ptr<HttpClient> m_ownNetwork;
    QPointer<HttpReply> m_reply;
};
