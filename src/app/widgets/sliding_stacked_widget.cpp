/*
 * slideTo() changes the current page at once and lays a grabbed picture of the old page over it;
 * one animation from 0 to 1 then drives placePages(), which moves page and picture by the same
 * distance. finishSlide() hides the picture, drops its pixmap and sets the page to the contents
 * rectangle, both at the natural end and when a new slide cuts the old one short.
 */
#include "widgets/sliding_stacked_widget.h"

#include <QtCore/QVariantAnimation>
#include <QtWidgets/QLabel>

SlidingStackedWidget::SlidingStackedWidget(QWidget *parent)
    : QStackedWidget(parent)
    , m_slide(new QVariantAnimation(this))
    , m_leaving(new QLabel(this))
{
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setDuration(250);
    m_leaving->setObjectName(QStringLiteral("slidingStackLeavingPage"));
    m_leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_leaving->hide();
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { placePages(value.toReal()); });
    connect(m_slide, &QVariantAnimation::finished, this, &SlidingStackedWidget::finishSlide);
}

void SlidingStackedWidget::setSlideDuration(int milliseconds) { m_slide->setDuration(std::max(0, milliseconds)); }

int SlidingStackedWidget::slideDuration() const { return m_slide->duration(); }

void SlidingStackedWidget::setSlideEasing(const QEasingCurve &curve) { m_slide->setEasingCurve(curve); }

QEasingCurve SlidingStackedWidget::slideEasing() const { return m_slide->easingCurve(); }

void SlidingStackedWidget::slideTo(int index)
{
    if (index < 0 || index >= count() || index == currentIndex())
        return;
    // Stopping before the end emits no finished(), so the slide cut short is tidied up here.
    if (m_slide->state() != QAbstractAnimation::Stopped) {
        m_slide->stop();
        finishSlide();
    }
    QWidget *leaving = currentWidget();
    if (!leaving || !isVisible() || width() <= 0 || m_slide->duration() == 0) {
        setCurrentIndex(index);
        return;
    }
    m_direction = index > currentIndex() ? 1 : -1;
    // The picture has to be taken before setCurrentIndex() hides the old page.
    m_leaving->setPixmap(leaving->grab());
    m_leaving->setGeometry(leaving->geometry());
    setCurrentIndex(index);
    m_entering = currentWidget();
    m_leaving->show();
    m_leaving->raise();
    placePages(0);
    m_slide->start();
}

void SlidingStackedWidget::placePages(qreal progress)
{
    if (!m_entering)
        return;
    const QRect area = contentsRect();
    const int travel = area.width();
    // Going forward in an area 400 px wide at progress 0.25, the page stands 300 px right of its
    // place and the picture 100 px left of it.
    m_entering->move(area.left() + int(m_direction * travel * (1 - progress)), area.top());
    m_leaving->move(area.left() - int(m_direction * travel * progress), area.top());
}

void SlidingStackedWidget::finishSlide()
{
    m_leaving->hide();
    m_leaving->setPixmap(QPixmap());
    if (m_entering)
        m_entering->setGeometry(contentsRect());
    m_entering = nullptr;
}
