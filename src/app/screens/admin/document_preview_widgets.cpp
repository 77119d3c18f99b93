/*
 * Supplies the widgets that show a document: a clickable frame, a progress ring, a picture that
 * loads itself and a view with zoom and drag. EvidenceImageView starts its loader on request,
 * feeds progress to the ring, and ends by painting the picture or building the caller's failure
 * widget. ZoomableDocumentView takes a finished image or widget and works out its scale afresh
 * from the fitted size and its own zoom.
 */
#include "screens/admin/document_preview_widgets.h"

#include "services/admin/evidence_image_loader.h"
#include "theme/palette.h"
#include "widgets/kit/kit_layout.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGraphicsPixmapItem>
#include <QtWidgets/QGraphicsProxyWidget>
#include <QtWidgets/QGraphicsScene>

ReviewPressableFrame::ReviewPressableFrame(std::function<void()> onPress, QWidget *parent)
    : QFrame(parent), m_onPress(std::move(onPress))
{
    setCursor(Qt::PointingHandCursor);
}

void ReviewPressableFrame::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // The release must fall inside the frame, so a press can be cancelled by dragging out before
    // letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPress)
        m_onPress();
}

ReviewProgressRing::ReviewProgressRing(int size, QWidget *parent) : QWidget(parent)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ReviewProgressRing::setFraction(double fraction)
{
    m_fraction = fraction;
    update();
}

void ReviewProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer runs only while the ring is shown, and 0 marks that none is running; the test
    // keeps a second show from starting another.
    if (!m_timer)
        m_timer = startTimer(40);
}

void ReviewProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

void ReviewProgressRing::timerEvent(QTimerEvent *)
{
    if (m_fraction >= 0)
        return;
    // A full turn takes 15 ticks of 40 ms, about 0.6 s.
    m_angle = (m_angle + 24) % 360;
    update();
}

void ReviewProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(QPen(QColor(255, 255, 255, 40), 3));
    p.drawEllipse(r);
    p.setPen(QPen(QColor(AppTheme::Palette::green500), 3, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. So 90 * 16
    // starts at the top and the minus sign fills clockwise: a fraction of 0.25 spans -1440, a
    // quarter turn.
    if (m_fraction >= 0)
        p.drawArc(r, 90 * 16, -int(qBound(0.0, m_fraction, 1.0) * 360 * 16));
    else
        p.drawArc(r, -m_angle * 16, 100 * 16);
}

EvidenceImageView::EvidenceImageView(std::function<QWidget *(QWidget *parent)> failure, QWidget *parent)
    : QWidget(parent), m_loader(new EvidenceImageLoader(this)), m_ring(new ReviewProgressRing(28, this)),
      m_failure(std::move(failure))
{
    setObjectName(QStringLiteral("evidenceImage"));
    auto *layout = Kit::column(this, {0, 0, 0, 0});
    layout->addWidget(m_ring, 0, Qt::AlignCenter);
    connect(m_loader, &EvidenceImageLoader::progressed, this, [this](qint64 received, qint64 total) {
        // An unknown total gives -1, the ring's turning mode; 512 of 2048 bytes gives 0.25.
        m_ring->setFraction(total > 0 ? double(received) / double(total) : -1);
    });
    connect(m_loader, &EvidenceImageLoader::loaded, this, [this](const QImage &image) {
        m_image = image;
        m_ring->hide();
        update();
        Q_EMIT imageLoaded(image);
    });
    connect(m_loader, &EvidenceImageLoader::failed, this, &EvidenceImageView::showFailure);
}

void EvidenceImageView::loadUrl(const QString &url)
{
    m_loader->loadUrl(QUrl(url));
}

void EvidenceImageView::loadKycObject(const QString &objectPath)
{
    m_loader->loadKycObject(objectPath);
}

void EvidenceImageView::showFailure()
{
    m_ring->hide();
    // A repeated failure keeps the first widget, and an empty factory leaves the view blank.
    if (m_failedView || !m_failure)
        return;
    m_failedView = m_failure(this);
    static_cast<QVBoxLayout *>(layout())->addWidget(m_failedView, 1);
    m_failedView->show();
}

void EvidenceImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // An 800 x 600 picture in a 400 x 400 view becomes 400 x 300, drawn 50 px from the top.
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawImage(target, m_image);
}

ZoomableDocumentView::ZoomableDocumentView(QWidget *parent) : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("documentZoomView"));
    setScene(new QGraphicsScene(this));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(QColor(AppTheme::Palette::night900));
    setAlignment(Qt::AlignCenter);
}

void ZoomableDocumentView::showImage(const QImage &image)
{
    // Clearing deletes the previous item. The scene rect is set by hand below because an automatic
    // one grows but does not shrink for a smaller picture.
    scene()->clear();
    scene()->addPixmap(QPixmap::fromImage(image));
    scene()->setSceneRect(QRectF(QPointF(0, 0), QSizeF(image.size())));
    m_zoom = 1.0;
    applyZoom();
}

void ZoomableDocumentView::showWidget(QWidget *widget)
{
    scene()->clear();
    // The proxy takes ownership of the widget, which must have no parent.
    QGraphicsProxyWidget *proxy = scene()->addWidget(widget);
    scene()->setSceneRect(proxy->boundingRect());
    m_zoom = 1.0;
    applyZoom();
}

void ZoomableDocumentView::zoomBy(double factor)
{
    m_zoom = qBound(kMinZoom, m_zoom * factor, kMaxZoom);
    applyZoom();
}

void ZoomableDocumentView::applyZoom()
{
    const QRectF content = scene()->sceneRect();
    if (content.isEmpty() || viewport()->width() <= 0)
        return;
    // 1 is the content fitted into the view (never enlarged past its own size).
    const double fit = qMin(1.0, qMin(viewport()->width() / content.width(), viewport()->height() / content.height()));
    // The scale is rebuilt from scratch, so repeated calls do not multiply. A 2000 x 1000 picture
    // in a 1000 x 800 viewport fits at 0.5; at zoom 2 it is drawn at 1.0.
    resetTransform();
    scale(fit * m_zoom, fit * m_zoom);
}

void ZoomableDocumentView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    // The two steps are reciprocal, so one of each restores the zoom unless a limit cut in: from
    // 1, the twelfth step up stops at 5.
    zoomBy(delta > 0 ? 1.15 : 1 / 1.15);
    event->accept();
}

void ZoomableDocumentView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // The fit depends on the viewport, so it is worked out again while the user's zoom stays.
    applyZoom();
}
