#pragma once

#include "platform/scanning/scanned_code.h"
#include "utils/core_export.h"

#include <QtCore/QObject>
#include <QtGui/QImage>

#include <qcoro/qcorotask.h>

#include <stdexcept>


// Thrown when an operation needs a camera and the computer has none.
class KAVENDU_CORE_EXPORT CameraUnavailableError : public std::runtime_error
{
public:
    CameraUnavailableError();
};

// The camera scanner: reads QR codes and barcodes from the live camera picture, switches
// the camera's light, takes one still picture ("Take Photo") and reads codes from a
// picture file. While it runs, each distinct code is reported once: a label held in
// front of the camera for a second gives one report, not thirty.
class KAVENDU_CORE_EXPORT CodeScanner : public QObject
{
    Q_OBJECT
public:
    enum class Status { stopped, running, noCamera, failed };
    Q_ENUM(Status)

    using QObject::QObject;
    ~CodeScanner() override = default;

    virtual Status status() const = 0;
    // Opens the camera (the rear one when there are several) and starts reading; forgets
    // the codes reported before. Without a camera the status becomes noCamera and
    // cameraUnavailable is emitted.
    virtual void start() = 0;
    virtual void stop() = 0;

    virtual bool torchAvailable() const = 0;
    virtual bool torchOn() const = 0;
    virtual void setTorch(bool on) = 0;

    // One still picture from the camera. Throws CameraUnavailableError without a camera
    // and std::runtime_error when the camera fails.
    virtual QCoro::Task<QImage> takeStill() = 0;
    // The codes in a picture file. Throws std::runtime_error when it cannot be read.
    virtual QList<ScannedCode> decodeImageFile(const QString &path) = 0;

    static CodeScanner &current();

    // The message shown where no camera exists.
    static QString noCameraMessage();

Q_SIGNALS:
    // One capture: the codes of a picture not reported since start(), in picture order.
    void codesDetected(const QList<ScannedCode> &codes);
    void statusChanged(CodeScanner::Status status);
    void torchChanged(bool on);
    void cameraUnavailable(const QString &message);
    void cameraFailed(const QString &message);
    // One picture of the live camera while scanning runs, for a preview.
    void previewFrame(const QImage &image);
};
