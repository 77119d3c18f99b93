#pragma once

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QVideoFrame;
class QVideoSink;

// The live camera picture of a scanner, scaled to cover the widget (cut at the edges
// rather than letterboxed); black until the first frame arrives.
class CameraPreviewView : public QWidget
{
    Q_OBJECT
public:
    explicit CameraPreviewView(QWidget *parent = nullptr);

    // Shows the frames of `sink` (the scanner's previewSink()); null shows nothing.
    void setSink(QVideoSink *sink);
    const QImage &currentImage() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showFrame(const QVideoFrame &frame);

    QPointer<QVideoSink> m_sink;
    QImage m_image;
};
