/*
 * Supplies the exporter screens with ready-styled labels, cards, buttons, a loading spinner and
 * snack bars. Most builders are thin calls into Kit that fix the exporter's object names and
 * colours, so a change of look there reaches these screens too. Cards carry their own column
 * layout, which callers fetch through column() to append content. The spinner drives its own
 * repaints with an endless animation, and the snack bars translate the exporter tones into those
 * of AppSnackBar.
 */
#include "widgets/exporter/exporter_ui_kit.h"

#include "theme/app_theme.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace ExporterUi {

// HexArgb puts the alpha first, a form Qt style sheets accept: opaque 15 80 3D becomes
// "#ff15803d".
QString cssColor(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

QLabel *text(const QString &content, int pixelSize, QWidget *parent, bool bold, const QColor &color, bool wrap)
{
    return Kit::text(content, {pixelSize, bold ? 700 : 400, color}, parent, wrap ? Kit::TextLook::body : Kit::TextLook::bodyLine);
}

QLabel *icon(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(ShellIcon::pixmap(name, size, color));
    label->setFixedSize(size, size);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

QFrame *card(QWidget *parent, int spacing, QMargins margins)
{
    Kit::CardLook look = Kit::CardLooks::standard();
    look.styledBackground = true;
    // By a property rather than the name, so a card renamed by its caller keeps its look
    // and frames inside it do not take it on.
    QFrame *frame = Kit::card(parent, QStringLiteral("exporterCard"), look);
    frame->setObjectName(QStringLiteral("exporterCard"));
    Kit::cardColumn(frame, margins, spacing);
    return frame;
}

// Null when the widget has no layout or one that is not a QVBoxLayout, so pass it cards built by
// card() or sectionCard().
QVBoxLayout *column(QWidget *card)
{
    return qobject_cast<QVBoxLayout *>(card->layout());
}

QFrame *sectionCard(const QString &title, const QString &subtitle, QWidget *parent)
{
    QFrame *frame = card(parent, 8, QMargins(18, 18, 18, 18));
    QLabel *heading = text(title, 16, frame, true);
    heading->setObjectName(QStringLiteral("sectionCardTitle"));
    column(frame)->addWidget(heading);
    // Without a subtitle no label is made, so the caller's first widget follows the heading
    // directly.
    if (!subtitle.isEmpty()) {
        QLabel *line = text(subtitle, 13, frame, false, ExporterTone::muted);
        line->setObjectName(QStringLiteral("sectionCardSubtitle"));
        column(frame)->addWidget(line);
    }
    return frame;
}

QLabel *pill(const QString &content, const QColor &foreground, const QColor &fill, QWidget *parent, int pixelSize)
{
    return Kit::pill(content, foreground, fill, parent, pixelSize);
}

QWidget *detailRow(const QString &label, const QString &value, QWidget *parent, const QColor &valueColor)
{
    return Kit::detailRow(label, value, parent, valueColor);
}

QWidget *emptyState(const QString &iconName, const QString &title, const QString &message, QWidget *parent)
{
    return Kit::emptyState(iconName, title, message, parent, QStringLiteral("exporterEmptyState"));
}

QLabel *centred(const QString &content, QWidget *parent)
{
    return Kit::centredMessage(content, parent);
}

QPushButton *primaryButton(const QString &caption, QWidget *parent)
{
    return Kit::primaryButton(caption, parent);
}

QPushButton *secondaryButton(const QString &caption, QWidget *parent)
{
    return Kit::secondaryButton(caption, parent);
}

QPushButton *textButton(const QString &caption, QWidget *parent)
{
    return Kit::textButton(caption, parent);
}

} // namespace ExporterUi

ExporterSpinner::ExporterSpinner(int size, QWidget *parent, const QColor &color)
    : QWidget(parent), m_size(size), m_color(color), m_rotation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("exporterSpinner"));
    setFixedSize(size, size);
    // Both ends are doubles, so the angle is interpolated in fractions of a degree. One turn takes
    // 900 ms at even speed, which puts the arc at 90 degrees after 225 ms; 360 and 0 look the
    // same, so the loop shows no jump.
    m_rotation->setStartValue(0.0);
    m_rotation->setEndValue(360.0);
    m_rotation->setDuration(900);
    // A loop count of -1 repeats until the animation is destroyed with the spinner, its parent.
    m_rotation->setLoopCount(-1);
    connect(m_rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
    m_rotation->start();
}

void ExporterSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring's thickness follows the size but never drops below 2 px: 28 px gives about 3.1,
    // while 12 px would give 1.3 and is raised to 2.
    const qreal stroke = qMax(2.0, m_size / 9.0);
    // A pen straddles the outline it draws, so the box is inset to keep the stroke and its round
    // caps inside the widget.
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QPen track(QColor(m_color.red(), m_color.green(), m_color.blue(), 40), stroke);
    painter.setPen(track);
    painter.drawEllipse(box);
    QPen arc(m_color, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. The negated
    // angle therefore turns the arc clockwise: 90 degrees gives -1440, a start at six o'clock. The
    // arc spans 100 degrees.
    painter.drawArc(box, int(-m_angle * 16), 100 * 16);
}

namespace ExporterSnackBar {

QWidget *show(QWidget *context, const QString &message, Tone tone, std::chrono::milliseconds duration)
{
    // The switch has no default, so a value outside the four tones keeps this neutral one.
    AppSnackBar::Tone shown = AppSnackBar::Tone::neutral;
    switch (tone) {
    case Tone::plain: shown = AppSnackBar::Tone::neutral; break;
    case Tone::success: shown = AppSnackBar::Tone::success; break;
    case Tone::error: shown = AppSnackBar::Tone::error; break;
    case Tone::warning: shown = AppSnackBar::Tone::warning; break;
    }
    // A screen with buttons in a footer names its height; the bar floats above them.
    const int clearance = Kit::footerClearance(context, "exporterFooterHeight");
    return Kit::notice(context, message, shown, QStringLiteral("exporterSnackBar"), duration, clearance);
}

} // namespace ExporterSnackBar
