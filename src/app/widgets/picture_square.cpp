/*
 * Shows the first usable picture from a list of sources in a rounded square, or a placeholder
 * icon. resolve() turns to the shared RemoteImageLoader for web addresses and to localPicture()
 * for files and assets, and paintSquare() draws what it found. render() joins the two and runs
 * after each setter and whenever the loader reports one of the square's addresses, which is how a
 * late picture takes the placeholder's place.
 */
#include "widgets/picture_square.h"

#include "platform/images/remote_image_loader.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QCache>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace {

constexpr int kLocalPictureSide = 512;

// Local pictures are read once (again when the file changes), scaled down to what a
// square can show.
QImage localPicture(const QString &path)
{
    // The limit is in bytes, as each entry's cost is its image size: a 512 by 512 picture at 4
    // bytes a pixel costs 1 MiB, so about 32 of them fit before the least recently used are
    // dropped.
    static QCache<QString, QImage> pictures(32 * 1024 * 1024);
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    // The modification time is part of the key, so a changed file misses the cache and is read
    // again; its old entry stays until it is pushed out.
    const QString key = path + QLatin1Char('\x1f') + QString::number(info.lastModified().toMSecsSinceEpoch());
    if (const QImage *held = pictures.object(key))
        return *held;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A 2048 by 1024 picture is read at 512 by 256, and a smaller one is never enlarged. When the
    // reader cannot tell the size beforehand, the picture is read at full size.
    if (size.isValid() && (size.width() > kLocalPictureSide || size.height() > kLocalPictureSide))
        reader.setScaledSize(size.scaled(kLocalPictureSide, kLocalPictureSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    // An unreadable picture is not held, so the next call tries it again. The cache owns the copy
    // it is given and deletes it at once if it costs more than the limit, hence the local `image`
    // is returned.
    if (!image.isNull())
        pictures.insert(key, new QImage(image), int(qMax<qint64>(1, image.sizeInBytes())));
    return image;
}

} // namespace

namespace PictureSources {

Resolved resolve(const QStringList &sources)
{
    for (const QString &raw : sources) {
        const QString source = raw.trimmed();
        if (source.isEmpty())
            continue;
        if (RemoteImageLoader::isWebAddress(source)) {
            RemoteImageLoader &loader = RemoteImageLoader::shared();
            const QImage image = loader.image(source);
            if (!image.isNull())
                return {image, source, false};
            if (loader.status(source) == RemoteImageLoader::Status::loading)
                return {QImage(), source, true};
            continue;
        }
        // "assets/a.png" is read from ":/assets/a.png", while the result still names the source as
        // it was listed.
        const QString path = source.startsWith(QLatin1String("assets/")) ? QStringLiteral(":/") + source : source;
        const QImage image = localPicture(path);
        if (!image.isNull())
            return {image, source, false};
    }
    return {};
}

void paintSquare(QPainter &painter, const QRectF &rect, qreal radius, const QImage &image,
                 const PicturePlaceholder &placeholder)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    // Intersecting keeps a clip the caller has already set on the painter; replacing it would let
    // the picture spill out of that area.
    painter.setClipPath(clip, Qt::IntersectClip);
    if (!image.isNull()) {
        // Cropped to fill: the middle of the picture at the square's shape.
        const QSizeF shape = rect.size().scaled(image.size(), Qt::KeepAspectRatio);
        // For a 40 by 40 square and a 400 by 300 picture the shape is 300 by 300, taken from x 50
        // and y 0, so 50 px are cut off on the left and on the right.
        const QRectF source((image.width() - shape.width()) / 2.0, (image.height() - shape.height()) / 2.0, shape.width(),
                            shape.height());
        painter.drawImage(rect, image, source);
    } else {
        painter.fillRect(rect, placeholder.ground);
        const qreal side = placeholder.iconSize;
        if (!placeholder.icon.isEmpty())
            ShellIcon::paint(painter, QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side),
                             placeholder.icon, placeholder.iconColour);
    }
    painter.restore();
}

} // namespace PictureSources

PictureSquare::PictureSquare(int size, qreal radius, QWidget *parent) : QLabel(parent), m_size(size), m_radius(radius)
{
    setFixedSize(size, size);
    // The loader is shared, so this hears of addresses that belong to other squares and skips
    // them. Success and failure both render: after a failure resolve() can move on to the next
    // source. Sources are trimmed here because resolve() asks the loader for the trimmed address.
    connect(&RemoteImageLoader::shared(), &RemoteImageLoader::finished, this, [this](const QString &address, bool) {
        for (const QString &source : std::as_const(m_sources))
            if (source.trimmed() == address) {
                render();
                return;
            }
    });
    render();
}

void PictureSquare::setPlaceholder(const PicturePlaceholder &placeholder)
{
    m_placeholder = placeholder;
    render();
}

void PictureSquare::setSources(const QStringList &sources)
{
    m_sources = sources;
    render();
}

void PictureSquare::render()
{
    const PictureSources::Resolved shown = PictureSources::resolve(m_sources);
    m_pending = shown.pending;
    // At least two pixels for each logical one, even on a screen with a ratio of 1: a 40 px square
    // is drawn on an 80 by 80 canvas.
    const qreal ratio = qMax<qreal>(2, devicePixelRatioF());
    QPixmap canvas(QSize(m_size, m_size) * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    PictureSources::paintSquare(painter, QRectF(0, 0, m_size, m_size), m_radius, shown.image, m_placeholder);
    // The painter has to let go of the canvas before the label takes it.
    painter.end();
    setPixmap(canvas);
    setProperty("pictureSource", shown.image.isNull() ? QStringLiteral("icon:") + m_placeholder.icon : QStringLiteral("image"));
    setProperty("pictureAddress", shown.image.isNull() ? QString() : shown.source);
    // Comes last, so a slot reads the new pixmap and properties. It is sent on each render, even
    // when the picture is the same as before.
    Q_EMIT pictureChanged();
}
