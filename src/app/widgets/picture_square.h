#pragma once

#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>

class QPainter;
class QRectF;

// The icon a picture square shows while its picture loads and when none can be shown.
struct PicturePlaceholder
{
    QString icon;
    int iconSize = 28;
    QColor iconColour;
    QColor ground;
};

// Pictures by source: a web address (through RemoteImageLoader::shared()), an asset of the
// application ("assets/…", read from the resources) or a file on this device.
namespace PictureSources {

struct Resolved
{
    QImage image;   // null: the placeholder shows
    QString source; // the source the image came from
    bool pending = false; // a web picture before it in the list is still loading
};

// The first source that can be shown now. A web picture still loading stops the search
// (its placeholder shows until it arrives or fails); one that failed, a missing file and
// an empty text are passed over.
Resolved resolve(const QStringList &sources);
// Paints the picture cropped to fill `rect` with rounded corners, or the placeholder's
// icon centred on its ground.
void paintSquare(QPainter &painter, const QRectF &rect, qreal radius, const QImage &image,
                 const PicturePlaceholder &placeholder);

} // namespace PictureSources

// A rounded square that shows the first of its sources that loads, cropped to fill it,
// and the placeholder meanwhile and when none does. It never waits for the network: a web
// picture is drawn when it arrives. Its "pictureSource" property reads "image" or
// "icon:<name>", and "pictureAddress" names the source shown ("" for the icon).
class PictureSquare : public QLabel
{
    Q_OBJECT
public:
    PictureSquare(int size, qreal radius, QWidget *parent = nullptr);

    void setPlaceholder(const PicturePlaceholder &placeholder);
    void setSources(const QStringList &sources);
    QStringList sources() const { return m_sources; }
    bool isPending() const { return m_pending; }

Q_SIGNALS:
    // What the square shows changed (a picture arrived or failed).
    void pictureChanged();

private:
    void render();

    int m_size;
    qreal m_radius;
    PicturePlaceholder m_placeholder;
    QStringList m_sources;
    bool m_pending = false;
};
