#include "widgets/camera_preview_view.h"

#include "platform/scanning/code_scanner.h"

#include <QtGui/QPainter>

CameraPreviewView::CameraPreviewView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cameraPreview"));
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
    if (!isVisible())
        return;
    m_image = frame;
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
