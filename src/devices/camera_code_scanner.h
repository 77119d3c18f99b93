#pragma once

#include "platform/scanning/code_scanner.h"

#include <QtCore/QFutureWatcher>
#include <QtCore/QSet>
#include <QtMultimedia/QImageCapture>
#include <QtMultimedia/QMediaCaptureSession>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoSink>

#include <memory>
#include <optional>

class QCamera;

// The scanner on QtMultimedia: the camera's frames arrive in a QVideoSink, each frame is
// read by zxing-cpp on a worker thread. Frames that arrive while one is being read are
// not queued: only the newest waits, so reading never falls behind the camera. The
// multimedia objects are made on first use. Each frame read is also given to a preview.
class CameraCodeScanner final : public CodeScanner
{
    Q_OBJECT
public:
    CameraCodeScanner();
    ~CameraCodeScanner() override;

    Status status() const override { return m_status; }
    void start() override;
    void stop() override;
    bool torchAvailable() const override;
    bool torchOn() const override { return m_torchOn; }
    void setTorch(bool on) override;
    QCoro::Task<QImage> takeStill() override;
    QList<ScannedCode> decodeImageFile(const QString &path) override;

    // Reads one frame of the live picture (the sink's frames come here).
    void processFrame(const QVideoFrame &frame);

Q_SIGNALS:
    void stillFinished();

private:
    void ensureMedia();
    void setStatus(Status status);
    void decode(QImage image);
    void decoded();

    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QImageCapture> m_capture;
    std::unique_ptr<QCamera> m_camera;
    Status m_status = Status::stopped;
    bool m_started = false;
    bool m_torchOn = false;
    QSet<QString> m_reported;
    QFutureWatcher<QList<ScannedCode>> m_watcher;
    std::optional<QImage> m_waiting;
    std::optional<QImage> m_still;
    QString m_stillError;
};
