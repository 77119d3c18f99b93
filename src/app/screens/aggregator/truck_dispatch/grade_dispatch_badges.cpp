/*
 * Builds the dispatch header's step badges and the summary's figures. A badge joins a painted
 * round marker to a title and subtitle, and setState is the single place that restyles all three,
 * from the constructor onwards. Taps go to an optional handler and leave the badge's state alone,
 * so the owner must call setState to show a change. The texts live in the labels themselves, and
 * the getters read them back from there.
 */
#include "screens/aggregator/truck_dispatch/grade_dispatch_badges.h"

#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit_layout.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

namespace {

constexpr QRgb kBadgeTeal = AppTheme::Palette::teal600;
constexpr QRgb kBadgeGreen = AppTheme::Palette::green600;
constexpr QRgb kBadgeGrey = AppTheme::Palette::slate400;

class StepMarker : public QWidget
{
public:
    StepMarker(int number, QWidget *parent)
        : QWidget(parent)
        , m_number(number)
    {
        setFixedSize(30, 30);
    }
    // Stores the look and schedules a repaint; the number stays as constructed and shows again
    // once check is false.
    void setLook(QRgb colour, bool check)
    {
        m_colour = colour;
        m_check = check;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(m_colour));
        // Inset by one pixel so the smoothed edge is not clipped by the widget's bounds.
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        if (m_check) {
            p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(9, 15.5), QPointF(13.5, 20), QPointF(21.5, 10.5)}));
            // The check replaces the number, so the text drawing below is skipped.
            return;
        }
        QFont font = p.font();
        font.setPixelSize(13);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
    QRgb m_colour = kBadgeGrey;
    bool m_check = false;
};

} // namespace

StepBadge::StepBadge(int number, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_marker(new StepMarker(number, this))
    , m_title(new QLabel(title, this))
    , m_subtitle(new QLabel(this))
{
    setCursor(Qt::PointingHandCursor);
    auto *row = Kit::row(this, {0, 0, 0, 0}, 10);
    row->addWidget(m_marker);
    auto *texts = Kit::column(nullptr, 0);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_subtitle->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 12px; background: transparent;")));
    // Needs the marker and both labels to exist, and gives a new badge its grey, unfinished look.
    setState(QString(), false, false);
}

void StepBadge::setState(const QString &subtitle, bool active, bool done)
{
    m_active = active;
    m_done = done;
    m_subtitle->setText(subtitle);
    // The cast holds because the constructor always puts a StepMarker in m_marker. Active wins
    // over done for the colour, while the check follows done alone: a finished step that is active
    // again is teal with a check.
    static_cast<StepMarker *>(m_marker)->setLook(active ? kBadgeTeal : done ? kBadgeGreen : kBadgeGrey, done);
    m_title->setStyleSheet(active ? AppTheme::sheet(QStringLiteral("color: %teal700; font-size: 14px; font-weight: 700; background: transparent;"))
                                  : AppTheme::sheet(QStringLiteral("color: %slate700; font-size: 14px; font-weight: 500; background: transparent;")));
}

QString StepBadge::subtitle() const
{
    return m_subtitle->text();
}

// A tap counts on release, and only inside the badge, so dragging off before letting go cancels
// it. The handler is tested first because calling an empty std::function throws.
void StepBadge::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap && isEnabled())
        m_onTap();
}

// The value label stays empty until setValue is called; the icon and caption are fixed here.
ManifestStat::ManifestStat(const QString &label, const QString &icon, QWidget *parent)
    : QWidget(parent)
    , m_value(new QLabel(this))
{
    auto *column = Kit::column(this, {8, 8, 8, 8}, 2);
    column->addWidget(AppIcon::label(icon, 20, QColor(kBadgeTeal), this), 0, Qt::AlignHCenter);
    m_value->setAlignment(Qt::AlignCenter);
    m_value->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate900; font-size: 15px; font-weight: 700; background: transparent;")));
    column->addWidget(m_value);
    auto *caption = new QLabel(label, this);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 11px; background: transparent;")));
    column->addWidget(caption);
}

void ManifestStat::setValue(const QString &value)
{
    m_value->setText(value);
}

QString ManifestStat::value() const
{
    return m_value->text();
}
