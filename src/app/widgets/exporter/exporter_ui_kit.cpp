#include "widgets/exporter/exporter_ui_kit.h"

#include "theme/app_theme.h"
#include "widgets/app_snack_bar.h"
#include "widgets/button_caption.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/measured_label.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace ExporterUi {

QString cssColor(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

QLabel *text(const QString &content, int pixelSize, QWidget *parent, bool bold, const QColor &color, bool wrap)
{
    auto *label = new MeasuredLabel(content, parent);
    QFont font = AppTheme::font(AppTheme::bodyMedium());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(color)));
    return label;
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
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("exporterCard"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    // By a property rather than the name, so a card renamed by its caller keeps its look
    // and frames inside it do not take it on.
    frame->setProperty("exporterCard", true);
    frame->setStyleSheet(QStringLiteral("QFrame[exporterCard=\"true\"] { background: #FFFFFF; border: 1px solid #E2E8F0;"
                                        " border-radius: 16px; }"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return frame;
}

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
    if (!subtitle.isEmpty()) {
        QLabel *line = text(subtitle, 13, frame, false, ExporterTone::muted);
        line->setObjectName(QStringLiteral("sectionCardSubtitle"));
        column(frame)->addWidget(line);
    }
    return frame;
}

QLabel *pill(const QString &content, const QColor &foreground, const QColor &fill, QWidget *parent, int pixelSize)
{
    auto *label = new QLabel(content, parent);
    QFont font = AppTheme::font(AppTheme::labelLarge());
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; %3")
                             .arg(cssColor(AppTheme::readableOn(foreground, fill)), cssColor(fill),
                                  AppTheme::Pill::label(font, 2, 9)));
    return label;
}

QWidget *detailRow(const QString &label, const QString &value, QWidget *parent, const QColor &valueColor)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("detailRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    QLabel *name = text(label, 13, row, false, ExporterTone::muted, false);
    name->setObjectName(QStringLiteral("detailRowLabel"));
    QLabel *shown = text(value, 13, row, true, valueColor);
    shown->setObjectName(QStringLiteral("detailRowValue"));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(name, 0);
    layout->addWidget(shown, 1);
    row->setProperty("label", label);
    row->setProperty("value", value);
    return row;
}

QWidget *emptyState(const QString &iconName, const QString &title, const QString &message, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("exporterEmptyState"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 32, 24, 32);
    layout->setSpacing(10);
    auto *badge = new QLabel(box);
    badge->setFixedSize(64, 64);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(ShellIcon::pixmap(iconName, 30, ExporterTone::green));
    badge->setStyleSheet(QStringLiteral("background: #DCFCE7; border-radius: 32px;"));
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    QLabel *heading = text(title, 17, box, true);
    heading->setObjectName(QStringLiteral("emptyStateTitle"));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    if (!message.isEmpty()) {
        QLabel *body = text(message, 13, box, false, ExporterTone::muted);
        body->setObjectName(QStringLiteral("emptyStateMessage"));
        body->setAlignment(Qt::AlignCenter);
        layout->addWidget(body);
    }
    return box;
}

QLabel *centred(const QString &content, QWidget *parent)
{
    QLabel *label = text(content, 14, parent, false, ExporterTone::slate);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(24, 32, 24, 32);
    return label;
}

namespace {

QPushButton *kitButton(const QString &caption, QWidget *parent, const char *role)
{
    auto *button = new QPushButton(buttonCaption(caption), parent);
    AppTheme::setRole(button, role);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

QPushButton *primaryButton(const QString &caption, QWidget *parent)
{
    return kitButton(caption, parent, AppTheme::Role::primaryButton);
}

QPushButton *secondaryButton(const QString &caption, QWidget *parent)
{
    return kitButton(caption, parent, AppTheme::Role::secondaryButton);
}

QPushButton *textButton(const QString &caption, QWidget *parent)
{
    return kitButton(caption, parent, AppTheme::Role::textButton);
}

} // namespace ExporterUi

ExporterSpinner::ExporterSpinner(int size, QWidget *parent, const QColor &color)
    : QWidget(parent), m_size(size), m_color(color), m_rotation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("exporterSpinner"));
    setFixedSize(size, size);
    m_rotation->setStartValue(0.0);
    m_rotation->setEndValue(360.0);
    m_rotation->setDuration(900);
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
    const qreal stroke = qMax(2.0, m_size / 9.0);
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QPen track(QColor(m_color.red(), m_color.green(), m_color.blue(), 40), stroke);
    painter.setPen(track);
    painter.drawEllipse(box);
    QPen arc(m_color, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    painter.drawArc(box, int(-m_angle * 16), 100 * 16);
}

namespace ExporterSnackBar {

QWidget *show(QWidget *context, const QString &message, Tone tone, std::chrono::milliseconds duration)
{
    AppSnackBar::Tone shown = AppSnackBar::Tone::neutral;
    switch (tone) {
    case Tone::plain: shown = AppSnackBar::Tone::neutral; break;
    case Tone::success: shown = AppSnackBar::Tone::success; break;
    case Tone::error: shown = AppSnackBar::Tone::error; break;
    case Tone::warning: shown = AppSnackBar::Tone::warning; break;
    }
    // A screen with buttons in a footer names its height; the bar floats above them.
    int clearance = 0;
    for (QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant footer = w->property("exporterFooterHeight");
        if (footer.isValid()) {
            clearance = footer.toInt();
            break;
        }
    }
    return AppSnackBar::showToned(context, message, shown, duration, QStringLiteral("exporterSnackBar"), clearance);
}

} // namespace ExporterSnackBar
