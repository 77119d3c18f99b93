/*
 * Plays scripted captures, stills and picture files through the scanner interface and signals as
 * it goes. start() opens a new session: it forgets the codes reported so far and settles the
 * status, which detect() then checks before it emits anything. A test therefore calls
 * setHasCamera(true) before the code under test starts the scanner; otherwise its captures are
 * dropped.
 */
#pragma once

#include "platform/platform_registry.h"
#include "platform/scanning/code_scanner.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>

// The camera scanner of the tests. It has no camera unless told otherwise; a test plays
// captures into it (detect), and like the real scanner it reports each distinct code
// once per start. Stills and picture files answer from scripts.
class ScriptedCodeScanner final : public CodeScanner
{
    Q_OBJECT
public:
    Status status() const override { return m_status; }

    void start() override
    {
        // Cleared and counted even when the scanner is already running, although setStatus() then
        // emits nothing.
        m_reported.clear();
        ++m_starts;
        setStatus(m_hasCamera ? Status::running : Status::noCamera);
        if (!m_hasCamera)
            Q_EMIT cameraUnavailable(noCameraMessage());
    }
    void stop() override
    {
        m_torchOn = false;
        setStatus(Status::stopped);
    }
    bool torchAvailable() const override { return m_hasCamera && m_torchAvailable; }
    bool torchOn() const override { return m_torchOn; }
    void setTorch(bool on) override
    {
        if (!torchAvailable() || m_torchOn == on)
            return;
        m_torchOn = on;
        Q_EMIT torchChanged(on);
    }

    QCoro::Task<QImage> takeStill() override
    {
        // Depends on the camera alone, not on the status, so a still can be taken while stopped.
        // The exception reaches the caller when it awaits the task.
        if (!m_hasCamera)
            throw CameraUnavailableError();
        // Stays a null image once the scripted stills are used up.
        QImage still;
        if (!m_stills.isEmpty())
            still = m_stills.takeFirst();
        co_return still;
    }

    QList<ScannedCode> decodeImageFile(const QString &path) override
    {
        // A path scripted with an empty list is a readable picture without a code; only a path
        // never scripted throws.
        if (!m_files.contains(path))
            throw std::runtime_error("The picture could not be read.");
        return m_files.value(path);
    }

    // One capture of the camera with these texts (format "QRCode"), while running.
    void detect(const QStringList &texts)
    {
        if (m_status != Status::running)
            return;
        // After a start, the texts A, A, B emit one signal with A and B; a following B, C emits
        // only C, and a further B emits no signal.
        QList<ScannedCode> fresh;
        for (const QString &text : texts) {
            if (m_reported.contains(text))
                continue;
            m_reported.insert(text);
            fresh.append(ScannedCode{text, QStringLiteral("QRCode")});
        }
        if (!fresh.isEmpty())
            Q_EMIT codesDetected(fresh);
    }
    // Leaves the status alone until the next start(), while takeStill() and torchAvailable()
    // follow it at once.
    void setHasCamera(bool has) { m_hasCamera = has; }
    void setTorchAvailable(bool available) { m_torchAvailable = available; }
    void scriptStill(const QImage &image) { m_stills.append(image); }
    void scriptFile(const QString &path, const QList<ScannedCode> &codes) { m_files.insert(path, codes); }
    int starts() const { return m_starts; }

    static ScriptedCodeScanner &installed()
    {
        // The cast is unchecked: it holds only while the registered scanner is of this class.
        return static_cast<ScriptedCodeScanner &>(PlatformRegistry::get<CodeScanner>());
    }

private:
    void setStatus(Status status)
    {
        if (m_status == status)
            return;
        m_status = status;
        Q_EMIT statusChanged(status);
    }

    Status m_status = Status::stopped;
    bool m_hasCamera = false;
    bool m_torchAvailable = true;
    bool m_torchOn = false;
    int m_starts = 0;
    QSet<QString> m_reported;
    QList<QImage> m_stills;
    QHash<QString, QList<ScannedCode>> m_files;
};
