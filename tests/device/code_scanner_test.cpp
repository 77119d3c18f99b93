// The camera scanner on this machine (which has no camera): frames of the live picture are
// read once per code and shown in the preview, "no camera" is reported, picture files are
// read.
#include "device_fixture.h"
#include "platform/qr/qr_encoder.h"
#include "devices/camera_code_scanner.h"
#include "support/scripted_code_scanner.h"
#include "widgets/camera_preview_view.h"

#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoFrameFormat>
#include <QtTest/QSignalSpy>

#include <cstring>

namespace {

// A camera frame showing the QR code of `text`.
QVideoFrame scannerFrameOf(const QString &text)
{
    // On a little-endian machine ARGB32 lies in memory as blue, green, red, alpha, which is the
    // order of the frame's BGRA8888, so the rows can be copied as they are.
    const QImage image = QrEncoder::toImage(QrEncoder::encode(text), 6).convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRA8888));
    // The pixels can be written only while the frame is mapped. A failed mapping gives an invalid
    // frame, which the test's isValid check catches.
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    // Copied row by row because a video frame may pad its rows: an image 200 pixels wide gives 800
    // bytes a row, while bytesPerLine may be larger.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), std::size_t(image.width()) * 4);
    // Ends the write access before the frame is handed on to be read.
    frame.unmap();
    return frame;
}

// Keeps order and repeats, so comparing with an expected list also fails when a code is listed
// twice.
QStringList scannerTexts(const QList<ScannedCode> &codes)
{
    QStringList texts;
    for (const ScannedCode &code : codes)
        texts.append(code.text);
    return texts;
}

class CodeScannerTest : public PlatformFixture {};

TEST_F(CodeScannerTest, WithoutACameraTheScannerSaysSoAndTakesNoStill)
{
    // With a camera present the noCamera state checked below would not come about, so the test is
    // skipped.
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    CameraCodeScanner scanner;
    // Attached before start(), because the signal is expected by the time start() returns.
    QSignalSpy unavailable(&scanner, &CodeScanner::cameraUnavailable);
    scanner.start();
    EXPECT_EQ(scanner.status(), CodeScanner::Status::noCamera);
    ASSERT_EQ(unavailable.count(), 1);
    EXPECT_EQ(unavailable.at(0).at(0).toString(), CodeScanner::noCameraMessage());
    EXPECT_FALSE(scanner.torchAvailable());
    // Without a camera the request is ignored: the torch stays off and nothing is thrown.
    scanner.setTorch(true);
    EXPECT_FALSE(scanner.torchOn());
    // The error travels in the task and comes out when runTask runs it.
    EXPECT_THROW(runTask(scanner.takeStill()), CameraUnavailableError);
}

TEST_F(CodeScannerTest, EachCodeIsReportedOncePerStart)
{
    CameraCodeScanner scanner;
    QSignalSpy detected(&scanner, &CodeScanner::codesDetected);
    QSignalSpy previews(&scanner, &CodeScanner::previewFrame);
    CameraPreviewView preview;
    preview.resize(320, 240);
    preview.setScanner(&scanner);
    preview.show();
    const QVideoFrame label = scannerFrameOf(kDeviceHarvestLabel);
    const QVideoFrame ticket = scannerFrameOf(QStringLiteral("KV1:D:") + kDeviceDispatchToken);
    ASSERT_TRUE(label.isValid() && ticket.isValid());

    scanner.processFrame(label);
    EXPECT_EQ(previews.count(), 0) << "no picture before the scan starts";
    scanner.start();
    scanner.processFrame(label);
    // wait() counts only signals that arrive while it runs, so the result is expected after
    // processFrame has returned.
    ASSERT_TRUE(detected.wait(5000));
    EXPECT_EQ(scannerTexts(detected.at(0).at(0).value<QList<ScannedCode>>()), QStringList{kDeviceHarvestLabel});
    // The frame given before start() is not counted, which leaves one.
    ASSERT_EQ(previews.count(), 1) << "each frame read is also the preview's";
    EXPECT_EQ(preview.currentImage().size(), label.size());

    // The same label again, then a ticket: only the ticket is new.
    scanner.processFrame(label);
    scanner.processFrame(label);
    scanner.processFrame(ticket);
    ASSERT_TRUE(detected.wait(5000));
    // Two in all, the first label and the ticket: a repeated label sends no signal at all, not one
    // with an empty list.
    ASSERT_EQ(detected.count(), 2);
    EXPECT_EQ(scannerTexts(detected.at(1).at(0).value<QList<ScannedCode>>()),
              QStringList{QStringLiteral("KV1:D:") + kDeviceDispatchToken});

    // A new start forgets what was reported.
    scanner.stop();
    scanner.start();
    scanner.processFrame(label);
    ASSERT_TRUE(detected.wait(5000));
    // Index 2, since the spy still holds the two signals from before the restart.
    EXPECT_EQ(scannerTexts(detected.at(2).at(0).value<QList<ScannedCode>>()), QStringList{kDeviceHarvestLabel});
    scanner.stop();
}

TEST_F(CodeScannerTest, PictureFilesAreReadAndBadOnesRefused)
{
    CameraCodeScanner scanner;
    const QString path = tempPath(QStringLiteral("label.png"));
    QImage page(800, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    const QImage code = QrEncoder::toImage(QrEncoder::encode(kDeviceHarvestLabel), 5);
    {
        // The painter lives in its own block so that it has finished with the page before the page
        // is saved.
        QPainter painter(&page);
        // Turned as a photo of a label often is.
        painter.translate(400, 300);
        // The turn comes after the move to the centre. The other way round the move would follow
        // the turned axes and put the origin at (-300, 400), off the page.
        painter.rotate(90);
        painter.drawImage(-code.width() / 2, -code.height() / 2, code);
    }
    ASSERT_TRUE(page.save(path));
    const QList<ScannedCode> codes = scanner.decodeImageFile(path);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes.first().text, kDeviceHarvestLabel);
    EXPECT_EQ(codes.first().format, QStringLiteral("QRCode"));
    // A file that cannot be read is an exception, not an empty result.
    EXPECT_THROW(scanner.decodeImageFile(tempPath(QStringLiteral("missing.png"))), std::runtime_error);
}

TEST_F(CodeScannerTest, TheScriptedScannerBehavesLikeTheCameraOne)
{
    ScriptedCodeScanner &scanner = ScriptedCodeScanner::installed();
    QSignalSpy detected(&scanner, &CodeScanner::codesDetected);
    scanner.start();
    EXPECT_EQ(scanner.status(), CodeScanner::Status::noCamera);
    scanner.detect({QStringLiteral("KV1:H:a")});
    EXPECT_EQ(detected.count(), 0);

    scanner.setHasCamera(true);
    // A camera that appears later is noticed only by a new start; the first one ended in noCamera.
    scanner.start();
    scanner.detect({QStringLiteral("KV1:H:a"), QStringLiteral("KV1:H:a")});
    scanner.detect({QStringLiteral("KV1:H:a"), QStringLiteral("BATCH-7")});
    // The repeat within the first call is merged, and the second call reports only what the first
    // had not.
    ASSERT_EQ(detected.count(), 2);
    EXPECT_EQ(scannerTexts(detected.at(0).at(0).value<QList<ScannedCode>>()), QStringList{QStringLiteral("KV1:H:a")});
    EXPECT_EQ(scannerTexts(detected.at(1).at(0).value<QList<ScannedCode>>()), QStringList{QStringLiteral("BATCH-7")});
    scanner.setTorch(true);
    EXPECT_TRUE(scanner.torchOn());
    // Stopping the scan also puts the torch out.
    scanner.stop();
    EXPECT_FALSE(scanner.torchOn());
}

} // namespace
