#include "widgets/camera_preview_view.h"

#include <QtGui/QPainter>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoSink>

CameraPreviewView::CameraPreviewView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cameraPreview"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CameraPreviewView::setSink(QVideoSink *sink)
{
    if (m_sink)
        disconnect(m_sink, nullptr, this, nullptr);
    m_sink = sink;
    m_image = QImage();
    if (m_sink)
        connect(m_sink, &QVideoSink::videoFrameChanged, this, &CameraPreviewView::showFrame);
    update();
}

void CameraPreviewView::showFrame(const QVideoFrame &frame)
{
    if (!isVisible())
        return;
    m_image = frame.toImage();
    update();
}

void CameraPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    const QSizeF covered = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - covered.width()) / 2, (height() - covered.height()) / 2, covered.width(),
                        covered.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}
