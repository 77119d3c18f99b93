/*
 * Paints a wizard's numbered step bar and animates the change between its pages. Both widgets take
 * their new state at once; the animation only triggers repaints, and the paint code asks it how
 * far it has come. The step bar mixes the colours of the step left and the step reached, while the
 * page stack lays pictures of both pages over the real one until the run ends. Without UI effects,
 * or while hidden, both switch without a run. Neither drives the other, so the caller moves both.
 */
#include "widgets/kit/kit_steps.h"

#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/notice_space.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>

namespace Kit {

HeadingLook stepHeadingLook(const QString &titleName, const QString &subtitleName)
{
    HeadingLook look;
    look.title = TextRole::stepTitle();
    look.subtitle = TextRole::stepSubtitle();
    look.gap = 4;
    look.below = 6;
    look.titleName = titleName;
    look.subtitleName = subtitleName;
    return look;
}

bool motionWanted()
{
    return QApplication::isEffectEnabled(Qt::UI_General);
}

namespace {

// Mixes each channel, alpha included, in a straight line and rounds it: from alpha 0 to 255 at `t`
// 0.5 gives 127.5, so 128. `t` must lie within 0 to 1, or a channel may leave its range.
QColor stepMix(const QColor &from, const QColor &to, qreal t)
{
    const auto channel = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                  channel(from.alpha(), to.alpha()));
}

const QColor kStepGreen = QColor::fromRgba(AppTheme::Palette::green700);
const QColor kStepPale = QColor::fromRgba(AppTheme::Palette::slate200);
const QColor kStepLaterFill = QColor::fromRgba(AppTheme::Palette::slate50);
const QColor kStepLaterBorder = QColor::fromRgba(AppTheme::Palette::slate300);

} // namespace

StepIndicator::StepIndicator(const QString &objectName, QStringList labels, int compactWidth, QWidget *parent)
    : QWidget(parent)
    , m_labels(std::move(labels))
    , m_compactWidth(compactWidth)
    , m_change(new QVariantAnimation(this))
{
    setObjectName(objectName);
    setMinimumHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The step names are painted here, not by labels: a notice keeps clear of them as of a
    // label's text.
    NoticeSpace::markRead(this);
    m_change->setStartValue(0.0);
    m_change->setEndValue(1.0);
    m_change->setDuration(250);
    connect(m_change, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Keeps the step just left in `m_previous`, from which the paint code mixes towards the new one.
// The animation is stopped first so that a quick second change starts again from 0. The closing
// update() is what repaints when no animation runs. `step` counts from 0 and is not checked
// against the number of labels.
void StepIndicator::setCurrent(int step)
{
    if (step == m_current)
        return;
    m_previous = m_current;
    m_current = step;
    m_change->stop();
    if (motionWanted() && isVisible())
        m_change->start();
    update();
}

// Connector `index` joins that step to the next and is green once the step before it is done.
// Going from step 1 to 2, connector 0 stays green, connector 1 mixes from pale to green and
// connector 2 stays pale.
QColor StepIndicator::connectorColour(int index) const
{
    const QColor before = index < m_previous ? kStepGreen : kStepPale;
    const QColor now = index < m_current ? kStepGreen : kStepPale;
    if (m_change->state() != QAbstractAnimation::Running)
        return now;
    return stepMix(before, now, m_change->currentValue().toReal());
}

QStringList StepIndicator::shownLabels() const
{
    if (width() >= m_compactWidth)
        return m_labels;
    // value() gives an empty string when the current step has no label, where at() would not allow
    // the index.
    return {m_labels.value(m_current)};
}

QSize StepIndicator::sizeHint() const
{
    return {400, 64};
}

void StepIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int n = int(m_labels.size());
    // Without labels there is nothing to draw, and the slot width below would divide by zero.
    if (n == 0)
        return;
    const bool compact = width() < m_compactWidth;
    // Each step gets an equal slot with its circle in the middle. At 400 px and four steps a slot
    // is 100, the first two centres lie at 50 and 150, and the line between them runs from 67 to
    // 133, 4 px clear of each circle.
    const double slot = double(width()) / n;
    const int radius = 13;
    const int cy = 20;
    const QColor green = kStepGreen;
    const QColor grey = QColor::fromRgba(AppTheme::Palette::slate500);
    const bool changing = m_change->state() == QAbstractAnimation::Running;
    const qreal t = changing ? m_change->currentValue().toReal() : 1.0;
    for (int i = 0; i + 1 < n; ++i) {
        const double x1 = slot * (i + 0.5) + radius + 4;
        const double x2 = slot * (i + 1.5) - radius - 4;
        p.setPen(QPen(connectorColour(i), 2));
        p.drawLine(QPointF(x1, cy), QPointF(x2, cy));
    }
    // A circle's fill and border as the step `s` gives them.
    const auto fillAt = [](int i, int s) { return i <= s ? kStepGreen : kStepLaterFill; };
    const auto borderAt = [](int i, int s) { return i <= s ? QColor(Qt::transparent) : kStepLaterBorder; };
    QFont numberFont = font();
    numberFont.setPixelSize(12);
    numberFont.setBold(true);
    QFont labelFont = font();
    labelFont.setPixelSize(12);
    for (int i = 0; i < n; ++i) {
        const QPointF centre(slot * (i + 0.5), cy);
        const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // When nothing is changing both ends are the current step's colour, so the mix yields that
        // colour.
        const QColor fill = stepMix(fillAt(i, changing ? m_previous : m_current), fillAt(i, m_current), t);
        const QColor border = stepMix(borderAt(i, changing ? m_previous : m_current), borderAt(i, m_current), t);
        p.setPen(border.alpha() == 0 ? QPen(Qt::NoPen) : QPen(border, 1.5));
        p.setBrush(fill);
        p.drawEllipse(circle);
        // The check, the number and the label follow the current step at once; only fills, borders
        // and connectors are mixed over time.
        if (i < m_current) {
            AppIcon::paint(p, circle.adjusted(6, 6, -6, -6), QStringLiteral("check"), Qt::white);
        } else {
            p.setPen(i == m_current ? QColor(Qt::white) : grey);
            p.setFont(numberFont);
            p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
        }
        if (compact && i != m_current)
            continue;
        QFont f = labelFont;
        f.setBold(i == m_current);
        p.setFont(f);
        p.setPen(i == m_current ? green : (i < m_current ? QColor::fromRgba(AppTheme::Palette::slate900) : grey));
        const QRectF text(slot * i, cy + radius + 4, slot, 20);
        // In compact form the one label left may use the whole width instead of its slot.
        p.drawText(compact ? QRectF(0, cy + radius + 4, width(), 20) : text, Qt::AlignHCenter | Qt::AlignTop,
                   m_labels.at(i));
    }
}

// Paints the two pages' pictures over the stack while a change runs.
class StepPages::Pictures : public QWidget
{
public:
    // A child of the stack but never added as a page, so it does not count in count() and no
    // layout sizes it. Mouse events pass through to the real page below.
    explicit Pictures(StepPages *pages)
        : QWidget(pages)
        , m_pages(pages)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    QPixmap leaving;
    QPixmap entering;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The real page below is already the new one; without this fill it would show through the
        // half-transparent pictures.
        p.fillRect(rect(), palette().color(QPalette::Window));
        const qreal w = width();
        p.setOpacity(1.0 - m_pages->enteringOpacity());
        p.drawPixmap(QPointF(m_pages->leavingOffset() * w, 0), leaving);
        p.setOpacity(m_pages->enteringOpacity());
        p.drawPixmap(QPointF(m_pages->enteringOffset() * w, 0), entering);
    }

private:
    StepPages *m_pages;
};

StepPages::StepPages(QWidget *parent)
    : QStackedWidget(parent)
    , m_transition(new QVariantAnimation(this))
    , m_pictures(new Pictures(this))
{
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    m_transition->setDuration(300);
    connect(m_transition, &QVariantAnimation::valueChanged, m_pictures, [this] { m_pictures->update(); });
    // Drops the pictures at the end of a run, so their memory is held only while they are needed.
    connect(m_transition, &QVariantAnimation::finished, m_pictures, [this] {
        m_pictures->hide();
        m_pictures->leaving = QPixmap();
        m_pictures->entering = QPixmap();
    });
}

void StepPages::showStep(int index)
{
    if (index == currentIndex() || index < 0 || index >= count())
        return;
    // A run stopped midway does not emit finished(), so the pictures are hidden by hand here,
    // before either page is grabbed.
    m_transition->stop();
    m_pictures->hide();
    QWidget *old = currentWidget();
    if (!old || !motionWanted() || !isVisible() || width() <= 0) {
        setCurrentIndex(index);
        return;
    }
    // The order matters: the old page is grabbed while it is still current, the new one only after
    // the switch has made it so.
    m_pictures->leaving = old->grab();
    setCurrentIndex(index);
    m_pictures->entering = currentWidget()->grab();
    m_pictures->setGeometry(rect());
    m_pictures->raise();
    m_pictures->show();
    m_transition->start();
}

namespace {

qreal stepPagesProgress(const QVariantAnimation *transition)
{
    // At rest the change counts as complete, which puts the new page at offset 0 and full opacity.
    if (transition->state() != QAbstractAnimation::Running)
        return 1.0;
    return std::clamp(qreal(transition->currentTime()) / transition->duration(), 0.0, 1.0);
}

qreal stepPagesSlide(const QVariantAnimation *transition)
{
    // Only the slide is eased. After 75 of 300 ms the progress is 0.25 but the slide 0.0625, so
    // the new page stands at 0.075 of the width with opacity 0.25, and the old one at -0.005.
    return QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(stepPagesProgress(transition));
}

} // namespace

qreal StepPages::enteringOffset() const
{
    return 0.08 * (1.0 - stepPagesSlide(m_transition));
}

qreal StepPages::enteringOpacity() const
{
    return stepPagesProgress(m_transition);
}

qreal StepPages::leavingOffset() const
{
    return -0.08 * stepPagesSlide(m_transition);
}

} // namespace Kit
