/*
 * Stands in for the file dialogs by answering from queues, one for each kind of picker. Every pick
 * method records its call first and then takes the front of its own queue, so an answer scripted
 * for saving is not used up by opening a file. The calls share one list, which keeps their order
 * across the kinds.
 */
#pragma once

#include "platform/files/file_picker.h"
#include "platform/platform_registry.h"

#include <QtCore/QList>

// The file pickers of the tests: each call takes the next scripted answer of its kind
// (cancelled once the script is used up) and is recorded with its arguments.
class ScriptedFilePicker final : public FilePicker
{
public:
    // Fields that a kind does not use keep their defaults; a save has its title both here and
    // inside its request.
    struct Call
    {
        QString kind;  // "file", "images", "save"
        QString title;
        QStringList extensions;
        int maxDimension = 0;
        FileSaveRequest save;
    };

    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) override
    {
        Call call;
        call.kind = QStringLiteral("file");
        call.title = title;
        call.extensions = extensions;
        // Recorded before the answer is chosen, so cancelled calls appear in calls() too.
        m_calls.append(call);
        std::optional<QString> answer;
        if (!m_files.isEmpty())
            answer = m_files.takeFirst();
        co_return answer;
    }

    QCoro::Task<QStringList> pickImages(QString title, int maxDimension) override
    {
        Call call;
        call.kind = QStringLiteral("images");
        call.title = title;
        call.maxDimension = maxDimension;
        m_calls.append(call);
        QStringList answer;
        // There is no optional here: an empty list is what a cancelled image picker gives.
        if (!m_images.isEmpty())
            answer = m_images.takeFirst();
        co_return answer;
    }

    QCoro::Task<std::optional<QString>> pickSaveFile(FileSaveRequest request) override
    {
        Call call;
        call.kind = QStringLiteral("save");
        call.title = request.title;
        call.save = request;
        m_calls.append(call);
        std::optional<QString> answer;
        if (!m_saves.isEmpty())
            answer = m_saves.takeFirst();
        co_return answer;
    }

    // A null text scripts a cancelled picker.
    void scriptFile(const QString &path) { m_files.append(path.isNull() ? std::nullopt : std::optional<QString>(path)); }
    void scriptImages(const QStringList &paths) { m_images.append(paths); }
    // With one path and then a null text scripted, the first save gets the path, the second is
    // cancelled by script and the third because the queue is empty.
    void scriptSave(const QString &path) { m_saves.append(path.isNull() ? std::nullopt : std::optional<QString>(path)); }
    const QList<Call> &calls() const { return m_calls; }

    static ScriptedFilePicker &installed()
    {
        return static_cast<ScriptedFilePicker &>(PlatformRegistry::get<FilePicker>());
    }

private:
    QList<std::optional<QString>> m_files;
    QList<QStringList> m_images;
    QList<std::optional<QString>> m_saves;
    QList<Call> m_calls;
};
