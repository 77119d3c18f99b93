/*
 * Inline builders that give the readiness panels one common look. The composed ones, such as the
 * title over a line and the switch line, make their labels through readinessText, so size, weight
 * and wrapping are handled in one place. Widgets are created under the parent passed in and are
 * owned by it, whereas a layout returned on its own still has to be added by the caller. The
 * colour constants are also used directly by the painting code of the panel classes.
 */
#pragma once

// The colours, texts, dividers, switch lines and buttons the readiness panels are drawn with.

#include "screens/aggregator/readiness/readiness_panels.h"

#include "l10n/l10n.h"
#include "services/coffee_product_form.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit.h"
#include "widgets/notice_space.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QEvent>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace ReadinessPanelBlocks {

inline constexpr QRgb kPanelOutline = AppTheme::Palette::slate200;
// Besides the outline of an open panel, this colours the track of a checked ReadinessSwitch and
// the icon buttons, so a change here reaches all three.
inline constexpr QRgb kPanelOutlineOpen = AppTheme::Palette::green700;
inline constexpr QRgb kPanelText = AppTheme::Palette::slate900;
inline constexpr QRgb kPanelMuted = AppTheme::Palette::slate500;
inline constexpr QRgb kPanelGrey = AppTheme::Palette::slate400;
// In milliseconds, for both opening and closing a ControlPanel.
inline constexpr int kPanelAnimationMs = 250;

// Replaces the alpha of the colour rather than scaling it, so the result is 10% opaque whatever
// was passed in.
inline QColor readinessTint(QRgb colour)
{
    QColor tint = QColor::fromRgba(colour);
    tint.setAlphaF(0.10);
    return tint;
}

inline QLabel *readinessText(const QString &text, int size, int weight, QRgb colour, QWidget *parent, const QString &name = {})
{
    QLabel *label = Kit::text(text, {size, weight, QColor::fromRgba(colour)}, parent, Kit::TextLook::plain);
    label->setWordWrap(true);
    // Without a name the label keeps an empty object name, so style selectors and lookups by name
    // pass it over.
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

inline void readinessClear(QLayout *layout)
{
    Kit::clearLayout(layout);
}

inline QFrame *readinessDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate200; border: none;")));
    return line;
}

// Opens its own painter on the widget, so it may be called only from that widget's paintEvent and
// while no other painter is active on it. It also fills the shape white, so anything else must be
// painted afterwards.
inline void readinessPaintOutline(QWidget *widget, QRgb colour, qreal width, qreal radius)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(colour), width));
    painter.setBrush(Qt::white);
    // A pen is centred on its path, so half its width would fall outside the widget and be cut
    // off. At a width of 1.8 the rectangle moves in by 0.9 on each side and the whole stroke
    // shows.
    const qreal inset = width / 2.0;
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
}

// A title over a muted line, 2 px apart, the labels named `titleName` and `lineName`.
inline QVBoxLayout *readinessTitleOverLine(const QString &title, const QString &line, QWidget *parent,
                                           const QString &titleName, const QString &lineName)
{
    auto *texts = Kit::column(nullptr, 2);
    texts->addWidget(readinessText(title, 14, 600, kPanelText, parent, titleName));
    texts->addWidget(readinessText(line, 12, 400, kPanelMuted, parent, lineName));
    return texts;
}

// A switch line: the title with an optional second line at the left, the switch at the right.
inline QWidget *readinessSwitchLine(const QString &title, const QString &line, ReadinessSwitch *toggle, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = Kit::row(row, {0, 4, 0, 4}, 12);
    auto *texts = Kit::column(nullptr, 2);
    texts->addWidget(readinessText(title, 14, 600, kPanelText, row));
    if (!line.isEmpty())
        texts->addWidget(readinessText(line, 12, 400, kPanelMuted, row));
    layout->addLayout(texts, 1);
    // The caller creates the switch, but from here on the row owns it and deletes it with itself.
    toggle->setParent(row);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

inline QPushButton *readinessTextButton(const QString &caption, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(buttonCaption(caption), parent);
    button->setObjectName(name);
    button->setProperty("kvRole", QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A panel's icon button named `name`: `icon` at 20 px in the open outline's green, `tip` as
// its tooltip, the pointing cursor.
inline QToolButton *readinessIconButton(const QString &icon, const QString &tip, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setIcon(AppIcon::icon(icon, 20, QColor::fromRgba(kPanelOutlineOpen)));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// One line of text cut with an ellipsis when it does not fit.
class ReadinessElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // A plain one-line QLabel asks for the width of its whole text. Lowering the minimum to 40 px
    // lets a layout squeeze the label, which is what makes the ellipsis appear.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's own drawing. The cut is worked out at each paint from the current width,
    // so it follows a resize, and text() still returns the full string.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

} // namespace ReadinessPanelBlocks
