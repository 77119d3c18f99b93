/*
 * Draws evidence photo tiles and the zoomable viewer that a tile opens. A tile sorts its path into
 * a source once, at construction: packaged and local pictures load at once, while a web picture
 * arrives through an asynchronous reply that fills m_pixmap and repaints. A null m_pixmap means
 * the fallback is painted, whatever the cause. Releasing the mouse over a tile hands the pixmap to
 * an overlay parented to the window, which then lives on its own until closed. There, wheel and
 * drag only change m_zoom and m_offset, and paintEvent places the picture from them.
 */
#include "screens/farmer/activity_visuals.h"

#include "platform/network/network_layer.h"
#include "services/farmer/activity_ledger_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>
#include <QtCore/QUrl>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// One client is created on the first call and shared by all tiles after that; it stays until the
// program ends, so a tile holds only its reply.
HttpClient &activityPhotoNetwork()
{
    static const std::unique_ptr<HttpClient> client = NetworkModule::httpClient();
    return *client;
}

HttpRequest photoRequest(const QString &url)
{
    HttpRequest request;
    request.url = QUrl(url);
    return request;
}

QString activityLocalPath(const QString &path)
{
    if (path.startsWith(QLatin1String("file://")))
        return QUrl(path).toLocalFile().isEmpty() ? path.mid(7) : QUrl(path).toLocalFile();
    return path;
}

void activityOverlayLabel(QPainter &p, const QRectF &anchor, bool topLeft, const QString &icon, const QString &text)
{
    QFont f = AppTheme::font(AppTheme::bodyMedium());
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    const QFontMetrics fm(f);
    // The 34 px are 26 before the text (8 margin, 14 icon, 4 gap), 6 after it and 2 spare.
    const qreal width = fm.horizontalAdvance(text) + 34;
    const qreal height = 24;
    QRectF r = topLeft ? QRectF(anchor.left() + 10, anchor.top() + 10, width, height)
                       : QRectF(anchor.right() - 10 - width, anchor.bottom() - 10 - height, width, height);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRoundedRect(r, 12, 12);
    AppIcon::paint(p, QRectF(r.left() + 8, r.top() + 5, 14, 14), icon, Qt::white);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r.adjusted(26, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

} // namespace

QString getActivityIcon(const QString &type)
{
    return ActivityLedger::typeIcon(type);
}

// The prefixes are matched, case included, before the disk is asked. An empty path names no file
// and ends as missing, which buildImageFallback relies on.
ActivityImagePreview::Source ActivityImagePreview::sourceOf(const QString &path)
{
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")))
        return Source::network;
    if (path.startsWith(QLatin1String("assets/")))
        return Source::asset;
    return QFileInfo::exists(activityLocalPath(path)) ? Source::file : Source::missing;
}

ActivityImagePreview::ActivityImagePreview(const QString &path, int radius, int height, QWidget *parent)
    : QWidget(parent)
    , m_path(path)
    , m_radius(radius)
    , m_source(sourceOf(path))
{
    AppIcon::ensureResources();
    setObjectName(QStringLiteral("activityImagePreview"));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // A download leaves m_pixmap null until it finishes, so the tile shows the fallback meanwhile;
    // an asset or file that cannot be decoded leaves it null for good.
    switch (m_source) {
    case Source::network: download(path); break;
    case Source::asset: m_pixmap = QPixmap(QStringLiteral(":/") + path); break;
    case Source::file: m_pixmap = QPixmap(activityLocalPath(path)); break;
    case Source::missing: break;
    }
}

ActivityImagePreview::~ActivityImagePreview()
{
    if (m_reply) {
        // Disconnecting comes first, so a finished signal raised by abort() cannot run the handler
        // on a tile that is being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void ActivityImagePreview::download(const QString &url)
{
    m_reply = activityPhotoNetwork().send(photoRequest(url));
    connect(m_reply, &HttpReply::finished, this, [this] {
        HttpReply *reply = m_reply;
        // Cleared first so that the destructor does not abort or delete a reply already handed to
        // deleteLater(). A failed download or undecodable data leaves m_pixmap null, and the
        // fallback stays.
        m_reply = nullptr;
        if (reply->error() == HttpReply::Error::none) {
            QPixmap picture;
            if (picture.loadFromData(reply->readAll()))
                m_pixmap = picture;
        }
        reply->deleteLater();
        update();
    });
}

void ActivityImagePreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.setClipPath(clip);
    if (m_pixmap.isNull()) {
        p.fillRect(rect(), QColor(AppTheme::Palette::slate100));
        const QRectF icon(width() / 2.0 - 16, height() / 2.0 - 26, 32, 32);
        AppIcon::paint(p, icon, QStringLiteral("camera"), QColor(AppTheme::Palette::slate400));
        QFont f = AppTheme::font(AppTheme::bodyMedium());
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(QColor(AppTheme::Palette::slate500));
        p.drawText(QRectF(0, icon.bottom() + 4, width(), 20), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("Evidence Photo Attached"));
        return;
    }
    // Cover: scale to fill, cut at the edges.
    const QSizeF scaled = QSizeF(m_pixmap.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
    p.drawPixmap(target, m_pixmap, QRectF(m_pixmap.rect()));
    activityOverlayLabel(p, QRectF(rect()), true, QStringLiteral("camera"), QStringLiteral("Photo Evidence"));
    activityOverlayLabel(p, QRectF(rect()), false, QStringLiteral("fullscreen"), QStringLiteral("View Full Photo"));
}

void ActivityImagePreview::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // A release outside the tile opens nothing, so a press can be taken back by dragging off. The
    // overlay deletes itself on close, which is why no pointer is kept.
    if (rect().contains(event->position().toPoint()) && window())
        new PhotoViewerOverlay(window(), m_pixmap);
}

QWidget *buildActivityImagePreview(QWidget *context, const QString &path, int radius, int height)
{
    return new ActivityImagePreview(path, radius, height, context);
}

QWidget *buildImageFallback(int height, QWidget *parent)
{
    return new ActivityImagePreview(QString(), 12, height, parent);
}

// ---- The viewer ------------------------------------------------------------------------------

PhotoViewerOverlay::PhotoViewerOverlay(QWidget *window, const QPixmap &picture)
    : QWidget(window)
    , m_picture(picture)
{
    setObjectName(QStringLiteral("photoViewerOverlay"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    auto *close = new QPushButton(this);
    close->setObjectName(QStringLiteral("photoViewerClose"));
    close->setFixedSize(40, 40);
    close->setIcon(AppIcon::icon(QStringLiteral("close"), 20, Qt::white));
    close->setToolTip(QStringLiteral("Close"));
    close->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,40); border-radius: 20px; border: none; }"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The sum is the 12 px panel inset, a 10 px margin and the 40 px button: in a window 800 px
    // wide it sits at x = 738. eventFilter repeats it after a resize, so change both together.
    close->move(width() - 12 - 10 - 40, 12 + 10);
    show();
    raise();
    // Without the focus, Escape would not reach keyPressEvent.
    setFocus();
}

bool PhotoViewerOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        if (auto *close = findChild<QPushButton *>(QStringLiteral("photoViewerClose")))
            close->move(width() - 12 - 10 - 40, 12 + 10);
    }
    return QWidget::eventFilter(watched, event);
}

void PhotoViewerOverlay::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    update();
}

void PhotoViewerOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), QColor(0, 0, 0, 120));
    const QRectF panel = QRectF(rect()).adjusted(12, 12, -12, -12);
    QPainterPath path;
    path.addRoundedRect(panel, 16, 16);
    p.fillPath(path, QColor(AppTheme::Palette::ink950));
    p.setClipPath(path);
    if (m_picture.isNull()) {
        p.setPen(QColor(AppTheme::Palette::slate400));
        p.drawText(panel, Qt::AlignCenter, QStringLiteral("Evidence Photo Attached"));
        return;
    }
    // At zoom 1 the picture fits 95% of the panel: 1200 x 900 in an 800 x 600 panel becomes 760 x
    // 570, and 1520 x 1140 at zoom 2. The offset is added after scaling, so it counts in widget
    // pixels at any zoom.
    const QSizeF fitted = QSizeF(m_picture.size()).scaled(panel.size() * 0.95, Qt::KeepAspectRatio) * m_zoom;
    const QRectF target(panel.center().x() - fitted.width() / 2 + m_offset.x(), panel.center().y() - fitted.height() / 2 + m_offset.y(),
                        fitted.width(), fitted.height());
    p.drawPixmap(target, m_picture, QRectF(m_picture.rect()));
}

void PhotoViewerOverlay::wheelEvent(QWheelEvent *event)
{
    const double steps = event->angleDelta().y() / 120.0;
    // One wheel notch is 120 units and multiplies the zoom by 1.15; the opposite notch divides it
    // again. Ten notches up from 1 would give about 4.05, which setZoom cuts to 4.
    setZoom(m_zoom * std::pow(1.15, steps));
    event->accept();
}

void PhotoViewerOverlay::mousePressEvent(QMouseEvent *event)
{
    // Stores the press point relative to the current offset, so a new drag continues where the
    // last one ended: with offset 20, a press at x = 300 stores 280, and moving to 310 gives
    // offset 30.
    m_dragStart = event->position() - m_offset;
}

void PhotoViewerOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        m_offset = event->position() - m_dragStart;
        update();
    }
}

void PhotoViewerOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}
