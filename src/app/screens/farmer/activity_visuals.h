#pragma once

#include <QtCore/QString>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

class HttpReply;

// The icon of an activity type, used by the add-activity sheet's banner and every row and
// pane of the activity ledger: a scale for "Harvest", a water drop for "Fertilizer",
// scissors for "Pruning", an insect for "Pest Control", waves for "Irrigation", a
// landscape for "Soil Prep", a leaf for any other type (an AppIcon name).
QString getActivityIcon(const QString &type);

// An evidence photo tile: the picture covering the width at a fixed height, clipped to its
// corners, with "Photo Evidence" and "View Full Photo" over it. A signed storage address
// ("http://", "https://") is downloaded, "assets/..." is a packaged picture, anything else a
// local file ("file://" removed). A picture that cannot be had shows the fallback. A press
// opens the picture in a zoomable viewer.
class ActivityImagePreview : public QWidget
{
    Q_OBJECT
public:
    enum class Source { network, asset, file, missing };

    ActivityImagePreview(const QString &path, int radius, int height, QWidget *parent = nullptr);
    ~ActivityImagePreview() override;

    Source source() const { return m_source; }
    bool showsFallback() const { return m_pixmap.isNull(); }
    const QPixmap &pixmap() const { return m_pixmap; }

    static Source sourceOf(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void download(const QString &url);

    QString m_path;
    int m_radius;
    Source m_source;
    QPixmap m_pixmap;
    HttpReply *m_reply = nullptr;
};

QWidget *buildActivityImagePreview(QWidget *context, const QString &path, int radius, int height);
// The light grey placeholder: a camera and "Evidence Photo Attached".
QWidget *buildImageFallback(int height, QWidget *parent = nullptr);

// The full picture over the window on a near-black panel 12 px from its edges, zoomable
// between 0.8 and 4 times and movable, with a round close button.
class PhotoViewerOverlay : public QWidget
{
    Q_OBJECT
public:
    PhotoViewerOverlay(QWidget *window, const QPixmap &picture);

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    static constexpr double kMinZoom = 0.8;
    static constexpr double kMaxZoom = 4.0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPixmap m_picture;
    double m_zoom = 1.0;
    QPointF m_offset;
    QPointF m_dragStart;
};
