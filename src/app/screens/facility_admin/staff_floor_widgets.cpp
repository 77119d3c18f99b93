/*
 * Builds small ready-styled widgets for a page (progress bar, heading, avatar, chip, buttons,
 * failure card, tappable card) and shows snack bars. The builders keep no state between calls:
 * each one makes a new widget under the given parent and returns it for the caller to place in a
 * layout. Theme colour names in the style sheets are resolved by AppTheme::sheet first, and sizes
 * or object names are filled in afterwards with arg(). User actions come back through the
 * callbacks handed to failureCard and TapCard, either of which may be empty.
 */
#include "screens/facility_admin/staff_floor_widgets.h"

#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit.h"

#include <QtGui/QColor>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace StaffFloorWidgets {

QProgressBar *thinProgress(QWidget *parent, const QString &objectName)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    // Equal minimum and maximum put a QProgressBar in its busy state, which shows activity without
    // a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setStyleSheet(AppTheme::sheet(QStringLiteral("QProgressBar { border: none; background: %slate200; border-radius: 2px; }"
                                      "QProgressBar::chunk { background: %green700; border-radius: 2px; }")));
    return bar;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    return Kit::text(text, {15, 800, AppTheme::Palette::green800}, parent, Kit::TextLook::plain);
}

QLabel *avatar(const QString &letter, QWidget *parent, int size)
{
    auto *label = new QLabel(letter, parent);
    label->setObjectName(QStringLiteral("staffAvatar"));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(size, size);
    // Half the size as radius makes the square a circle, and the letter scales along: size 40
    // gives radius 20 and a 16px font. The product is taken before the division because 2 / 5
    // alone is 0 in integers.
    label->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { background: %green100; color: %green800; border-radius: %1px; font-size: %2px; font-weight: 800; }"))
                             .arg(size / 2)
                             .arg(size * 2 / 5));
    return label;
}

QLabel *chip(const QString &text, QRgb color, QWidget *parent, const QString &objectName)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    const QColor ink = QColor::fromRgba(color);
    QColor tint = ink;
    // Replaces the colour's own alpha with 28 of 255, about 11%, so the background is a pale wash
    // of the same hue. The text colour is then picked by readableOn against this tint instead of
    // using the ink directly.
    tint.setAlpha(28);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: 8px; padding: 3px 8px; "
                                        "font-size: 11px; font-weight: 700; }")
                             .arg(AppTheme::readableOn(ink, tint).name())
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue())
                             .arg(tint.alpha()));
    // Maximum stops a layout from stretching the chip wider than its text needs.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return label;
}

QPushButton *dismissButton(const QString &caption, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(buttonCaption(caption), parent);
    button->setObjectName(objectName);
    button->setProperty("kvRole", QStringLiteral("text"));
    return button;
}

void addButtonRow(QVBoxLayout *column, QPushButton *dismiss, QPushButton *confirm)
{
    auto *buttons = new QHBoxLayout;
    // The leading stretch takes the spare width, keeping both buttons at the right end with
    // dismiss before confirm.
    buttons->addStretch(1);
    buttons->addWidget(dismiss);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
}

QToolButton *iconButton(const QString &icon, const QString &tooltip, const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(tooltip);
    button->setIcon(QIcon(AppIcon::pixmap(icon, 22, QColor::fromRgba(AppTheme::Palette::slate900))));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    return button;
}

QFrame *failureCard(QWidget *parent, const QString &objectName, const QString &text, std::function<void()> onRetry)
{
    // The selector names the card because QLabel is itself a QFrame: a bare QFrame rule would also
    // draw the border and background on the labels inside. The child names derive from the same
    // string, so "loadError" yields "loadErrorText" and "loadErrorRetry".
    auto *card = Kit::styledFrame(parent, objectName, AppTheme::sheet(QStringLiteral("QFrame#%1 { background: %red50; border: 1px solid %red200; border-radius: 14px; }"))
                            .arg(objectName));
    auto *row = Kit::row(card, {16, 12, 16, 12}, 12);
    auto *icon = new QLabel(card);
    icon->setPixmap(AppIcon::pixmap(QStringLiteral("error"), 24, QColor::fromRgba(AppTheme::Color::dangerText)));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    QLabel *label = Kit::text(text, {14, 500, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
    label->setObjectName(objectName + QStringLiteral("Text"));
    label->setWordWrap(true);
    row->addWidget(label, 1);
    auto *retry = new QPushButton(buttonCaption(QStringLiteral("Retry")), card);
    retry->setObjectName(objectName + QStringLiteral("Retry"));
    AppTheme::setRole(retry, AppTheme::Role::secondaryButton);
    // The card is the connection's context, so the callback is dropped with it. Calling an empty
    // std::function would throw, hence the check.
    QObject::connect(retry, &QPushButton::clicked, card, [onRetry = std::move(onRetry)] {
        if (onRetry)
            onRetry();
    });
    row->addWidget(retry, 0, Qt::AlignVCenter);
    return card;
}

void showSnack(QWidget *context, const QString &text, QRgb background, std::chrono::milliseconds duration, QWidget *floor)
{
    if (!context)
        return;
    // Distance from the window's bottom edge up to the top of `floor`: in a window 800 high with
    // `floor` starting at 740, it is 60. A null or hidden `floor` gives 0. `floor` must lie inside
    // the same window as `context`, since mapTo needs an ancestor.
    int clearance = 0;
    if (floor && floor->isVisible()) {
        QWidget *window = context->window();
        clearance = std::max(0, window->height() - floor->mapTo(window, QPoint(0, 0)).y());
    }
    AppSnackBar::showColoured(context, text, background, duration, clearance);
}

TapCard::TapCard(QWidget *parent, const QString &objectName, std::function<void()> onTap)
    : QFrame(parent)
    , m_onTap(std::move(onTap))
{
    setObjectName(objectName);
    setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid %slate200; border-radius: 14px; }")).arg(objectName));
    setCursor(Qt::PointingHandCursor);
}

void TapCard::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Qt sends the release to the widget that took the press, even when the pointer has left it,
    // so the rect test lets the user cancel a tap by dragging off the card.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

} // namespace StaffFloorWidgets
