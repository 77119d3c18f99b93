#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsView>

#include <functional>

class EvidenceImageLoader;
class QStackedLayout;

// A frame that runs an action when pressed (the evidence card's preview area).
class ReviewPressableFrame : public QFrame
{
    Q_OBJECT
public:
    ReviewPressableFrame(std::function<void()> onPress, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onPress;
};

// A green ring: the loaded fraction when known, else a turning arc.
class ReviewProgressRing : public QWidget
{
    Q_OBJECT
public:
    explicit ReviewProgressRing(int size, QWidget *parent = nullptr);
    void setFraction(double fraction); // below 0: unknown

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_fraction = -1;
    int m_angle = 0;
    int m_timer = 0;
};

// A picture loaded from a web address or a "kyc-documents" object, scaled to fit; the ring
// while it loads and `failure` (built on demand) when it cannot be loaded.
class EvidenceImageView : public QWidget
{
    Q_OBJECT
public:
    EvidenceImageView(std::function<QWidget *(QWidget *parent)> failure, QWidget *parent = nullptr);
    void loadUrl(const QString &url);
    void loadKycObject(const QString &objectPath);
    bool hasImage() const { return !m_image.isNull(); }
    bool hasFailed() const { return m_failedView != nullptr; }

Q_SIGNALS:
    void imageLoaded(const QImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showFailure();

    EvidenceImageLoader *m_loader;
    ReviewProgressRing *m_ring;
    std::function<QWidget *(QWidget *parent)> m_failure;
    QWidget *m_failedView = nullptr;
    QImage m_image;
};

// Pan and zoom over one item, between half and five times the fitted size.
class ZoomableDocumentView : public QGraphicsView
{
    Q_OBJECT
public:
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 5.0;

    explicit ZoomableDocumentView(QWidget *parent = nullptr);
    void showImage(const QImage &image);
    void showWidget(QWidget *widget);
    double zoom() const { return m_zoom; }
    // Multiplies the zoom, held between the limits.
    void zoomBy(double factor);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyZoom();
    double m_zoom = 1.0;
};
