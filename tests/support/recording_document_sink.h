#pragma once

#include "platform/documents/document_sink.h"
#include "platform/platform_registry.h"

#include <QtCore/QList>

#include <optional>
#include <stdexcept>

// The share sheet of the tests: keeps every document it is handed and answers with the
// next scripted outcome (dismissed once the script is used up). With a folder set it also
// writes each document there under its safe name, as a real sheet would.
class RecordingDocumentSink final : public DocumentSink
{
public:
    struct Shared
    {
        QByteArray bytes;
        QString fileName;
        QString mimeType;
        QString subject;
        QString text;
        QString writtenPath;  // empty without a folder
    };

    QCoro::Task<ShareOutcome> share(QByteArray bytes, QString fileName, QString mimeType, QString subject,
                                    QString text) override
    {
        Shared shared;
        shared.bytes = bytes;
        shared.fileName = fileName;
        shared.mimeType = mimeType;
        shared.subject = subject;
        shared.text = text;
        if (!m_folder.isEmpty())
            shared.writtenPath = DocumentFiles::writeInto(m_folder, fileName, bytes);
        m_shared.append(shared);
        if (m_failure)
            throw std::runtime_error(m_failure->toStdString());
        ShareOutcome outcome = ShareOutcome::dismissed;
        if (!m_outcomes.isEmpty())
            outcome = m_outcomes.takeFirst();
        co_return outcome;
    }

    const QList<Shared> &shared() const { return m_shared; }
    void scriptOutcome(ShareOutcome outcome) { m_outcomes.append(outcome); }
    void writeInto(const QString &folder) { m_folder = folder; }
    void failWith(const QString &message) { m_failure = message; }

    // The sink the test environment installed.
    static RecordingDocumentSink &installed()
    {
        return static_cast<RecordingDocumentSink &>(PlatformRegistry::get<DocumentSink>());
    }

private:
    QList<Shared> m_shared;
    QList<ShareOutcome> m_outcomes;
    QString m_folder;
    std::optional<QString> m_failure;
};
