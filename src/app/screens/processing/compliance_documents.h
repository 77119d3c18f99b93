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
// A picked file is stored and registered, and the list then reloads. While a type uploads
// its button gives way to a progress indicator; uploads of different types run side by
// side. A list that could not be loaded shows its error with Retry rather than every
// document as not uploaded.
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
    QSet<QString> m_uploading;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
};
