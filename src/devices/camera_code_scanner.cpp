/*
 * Runs live scans and single stills over one capture session. Frames go from the video sink to
 * processFrame, on to a worker through decode, and the result comes back in decoded, which reports
 * the texts not yet seen since the last start. m_started says whether frames and results are
 * wanted, while m_status is what listeners are told. One read runs at a time, and m_waiting holds
 * the frame to read next.
 */
#include "devices/camera_code_scanner.h"

#include "devices/barcode_decoder.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QLoggingCategory>
#include <QtGui/QImageReader>
#include <QtMultimedia/QCamera>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QMediaDevices>

#include <qcoro/qcorosignal.h>

Q_LOGGING_CATEGORY(lcScanner, "kavendu.scanner")

CameraCodeScanner::CameraCodeScanner()
{
    connect(&m_watcher, &QFutureWatcher<QList<ScannedCode>>::finished, this, &CameraCodeScanner::decoded);
}

CameraCodeScanner::~CameraCodeScanner()
{
    // m_camera is declared after m_session and so is destroyed before it; detaching first keeps
    // the session from holding a dead camera.
    if (m_session)
        m_session->setCamera(nullptr);
    m_watcher.waitForFinished();
}

void CameraCodeScanner::ensureMedia()
{
    if (m_session)
        return;
    m_session = std::make_unique<QMediaCaptureSession>();
    m_sink = std::make_unique<QVideoSink>();
    m_capture = std::make_unique<QImageCapture>();
    m_session->setVideoSink(m_sink.get());
    m_session->setImageCapture(m_capture.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &CameraCodeScanner::processFrame);
    connect(m_capture.get(), &QImageCapture::imageCaptured, this, [this](int, const QImage &image) {
        m_still = image;
        Q_EMIT stillFinished();
    });
    connect(m_capture.get(), &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString &message) {
                // The fallback gives takeStill words for its exception when the backend sends
                // none.
                m_stillError = message.isEmpty() ? QStringLiteral("The camera could not take a picture.") : message;
                Q_EMIT stillFinished();
            });
}

void CameraCodeScanner::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged(status);
}

void CameraCodeScanner::start()
{
    // Codes seen in an earlier run count as new again.
    m_reported.clear();
    m_waiting.reset();
    m_started = true;
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty()) {
        qCInfo(lcScanner).noquote() << "[Scanner] no camera";
        setStatus(Status::noCamera);
        Q_EMIT cameraUnavailable(noCameraMessage());
        return;
    }
    // The first back camera listed wins over the system default.
    QCameraDevice device = QMediaDevices::defaultVideoInput();
    for (const QCameraDevice &camera : cameras) {
        if (camera.position() == QCameraDevice::BackFace) {
            device = camera;
            break;
        }
    }
    ensureMedia();
    // The same camera is reused across runs; one being replaced leaves the session before the
    // assignment destroys it.
    if (!m_camera || m_camera->cameraDevice() != device) {
        m_session->setCamera(nullptr);
        m_camera = std::make_unique<QCamera>(device);
        connect(m_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &message) {
            qCWarning(lcScanner).noquote() << "[Scanner] camera failed:" << message;
            setStatus(Status::failed);
            Q_EMIT cameraFailed(message);
        });
        m_session->setCamera(m_camera.get());
    }
    m_camera->start();
    setStatus(Status::running);
}

void CameraCodeScanner::stop()
{
    // Cleared first, so the result of a read still under way is dropped in decoded.
    m_started = false;
    m_waiting.reset();
    if (m_camera) {
        // The torch goes off through setTorch, so m_torchOn and its listeners follow.
        if (m_torchOn)
            setTorch(false);
        m_camera->stop();
    }
    setStatus(Status::stopped);
}

bool CameraCodeScanner::torchAvailable() const
{
    return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn);
}

void CameraCodeScanner::setTorch(bool on)
{
    if (!torchAvailable() || m_torchOn == on)
        return;
    m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
    m_torchOn = on;
    Q_EMIT torchChanged(on);
}

void CameraCodeScanner::processFrame(const QVideoFrame &frame)
{
    if (!m_started || !frame.isValid())
        return;
    QImage image = frame.toImage();
    if (image.isNull())
        return;
    Q_EMIT previewFrame(image);
    // If frames B, C and D arrive while A is read, each replaces the last in m_waiting and D is
    // read after A.
    if (m_watcher.isRunning()) {
        m_waiting = std::move(image);
        return;
    }
    decode(std::move(image));
}

void CameraCodeScanner::decode(QImage image)
{
    // The lambda holds its own QImage and does not touch this object from the worker.
    m_watcher.setFuture(QtConcurrent::run([image] { return BarcodeDecoder::decode(image); }));
}

void CameraCodeScanner::decoded()
{
    const QList<ScannedCode> found = m_watcher.result();
    if (m_started) {
        QList<ScannedCode> fresh;
        for (const ScannedCode &code : found) {
            // Only the text is compared, so one text in two formats is reported once.
            if (m_reported.contains(code.text))
                continue;
            m_reported.insert(code.text);
            fresh.append(code);
        }
        if (!fresh.isEmpty())
            Q_EMIT codesDetected(fresh);
    }
    // Checked again because a slot on codesDetected may have called stop.
    if (m_started && m_waiting) {
        QImage next = std::move(*m_waiting);
        m_waiting.reset();
        decode(std::move(next));
    }
}

QCoro::Task<QImage> CameraCodeScanner::takeStill()
{
    // Checked before start, which would otherwise change the status and emit cameraUnavailable.
    if (QMediaDevices::videoInputs().isEmpty())
        throw CameraUnavailableError();
    // A still taken without a running scan opens the camera for the picture only.
    const bool scanning = m_started && m_status == Status::running;
    if (!scanning) {
        start();
        // With m_started off again, processFrame ignores the frames that come while the camera is
        // open for the picture.
        m_started = false;
    }
    if (m_status != Status::running)
        throw CameraUnavailableError();
    m_still.reset();
    m_stillError.clear();
    if (m_capture->capture() < 0) {
        if (!scanning)
            stop();
        throw std::runtime_error(m_capture->errorString().toStdString());
    }
    // Both handlers set in ensureMedia, for a picture and for an error, end this wait.
    co_await qCoro(this, &CameraCodeScanner::stillFinished);
    if (!scanning)
        stop();
    if (!m_stillError.isEmpty() || !m_still)
        throw std::runtime_error(m_stillError.toStdString());
    co_return *m_still;
}

QList<ScannedCode> CameraCodeScanner::decodeImageFile(const QString &path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file, such as the EXIF rotation of a phone photo.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("The picture could not be read.");
    return BarcodeDecoder::decode(image);
}
