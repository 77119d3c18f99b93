#pragma once

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class ComplianceDocumentsLoad;
class QVBoxLayout;

// The compliance documents of one processor application (step 2 of the processor
// registration): the required and additional document types with their review state and
// the reviewer's note, the count of required types on file, and an upload for each type.
// A picked file of 1 byte to 10 MB is stored and registered; the list then reloads. While a
// type uploads (or waits for its turn: picked files go up one after another) its button
// gives way to a progress indicator. A list that could not be
// loaded shows its error with Retry rather than every document as not uploaded.
class ComplianceDocuments : public QWidget
{
    Q_OBJECT
public:
    ComplianceDocuments(AppState &state, QString processorApplicationId, QWidget *parent = nullptr);
    ~ComplianceDocuments() override;

    const QString &applicationId() const { return m_applicationId; }
    void reload();
    // Picks one file and uploads it as a document of `code`.
    QCoro::Task<> upload(QString code);
    bool isUploading(const QString &code) const { return m_uploading.contains(code); }
    // Picked files waiting for the one going up now.
    qsizetype queuedUploads() const { return m_queue.size(); }

Q_SIGNALS:
    void loadFinished();
    void uploadFinished(const QString &code);

private:
    void rebuild();
    QWidget *buildProgressCard(const QList<QVariantMap> &rows, QWidget *parent);
    QWidget *buildDocTile(const QString &code, const QString &title, const QList<QVariantMap> &rows, QWidget *parent);

    AppState &m_state;
    QString m_applicationId;
    ComplianceDocumentsLoad *m_load;
    // Uploads one queued file after another until none is left.
    QCoro::Task<> drainUploads();

    struct QueuedUpload {
        QString code;
        QString path;
    };
    QSet<QString> m_uploading;
    QList<QueuedUpload> m_queue;
    bool m_draining = false;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
};
