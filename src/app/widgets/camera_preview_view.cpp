/*
 * Shows the latest frame of a scanner, scaled to cover the widget, with an optional square guide
 * on top. setScanner() moves the connection from the old scanner to the new one and drops the old
 * picture; frames then reach showFrame(), which stores one and asks for a repaint.
 */
#include "widgets/camera_preview_view.h"

#include "platform/scanning/code_scanner.h"

#include <QtGui/QPainter>

#include <algorithm>

CameraPreviewView::CameraPreviewView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cameraPreview"));
    // Promises Qt that every pixel gets painted, which paintEvent() keeps by filling the whole
    // area with black first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CameraPreviewView::setScanner(CodeScanner *scanner)
{
    if (m_scanner)
        disconnect(m_scanner, nullptr, this, nullptr);
    m_scanner = scanner;
    m_image = QImage();
    if (m_scanner)
        connect(m_scanner, &CodeScanner::previewFrame, this, &CameraPreviewView::showFrame);
    update();
}

void CameraPreviewView::showFrame(const QImage &frame)
{
    // Frames that arrive while the view is hidden are dropped, so the last one shown stays the
    // current image.
    if (!isVisible())
        return;
    m_image = frame;
    update();
}

void CameraPreviewView::setGuideFrame(int side)
{
    m_guideSide = std::max(0, side);
    update();
}

QRect CameraPreviewView::guideFrameRect() const
{
    if (m_guideSide <= 0)
        return {};
    // A margin of 8 px keeps the whole stroke inside a preview smaller than the frame.
    const int side = std::min({m_guideSide, width() - 16, height() - 16});
    if (side <= 0)
        return {};
    // With a guide of 240 in a 200 x 300 view, the side shrinks to 184 and the square starts at
    // (8, 58).
    return QRect((width() - side) / 2, (height() - side) / 2, side, side);
}

void CameraPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_image.isNull()) {
        // A 640 x 480 frame in a 300 x 300 view scales to 400 x 300 and is drawn from x = -50, so
        // 50 px are cut on either side.
        const QSizeF covered = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - covered.width()) / 2, (height() - covered.height()) / 2, covered.width(),
                            covered.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }
    const QRect frame = guideFrameRect();
    if (frame.isNull())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(frame).adjusted(1.5, 1.5, -1.5, -1.5), 12, 12);
}
