/*
 * Forwards calls to the widget kit and to the snack bar's colours, fixing the details that the KYC
 * pages share, such as the object names "kycNotice", "kycStepTitle", "kycCard" and "kycTopBar".
 * The functions hold no state and can be called in any order. Looks and behaviour are decided in
 * the kit, so a change there reaches callers of both.
 */
#include "screens/kyc/kyc_ui.h"

#include "widgets/kit/kit.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace KycUi {

QColor toneColour(Tone tone)
{
    // The cast goes by number, so KycUi::Tone and AppSnackBar::Tone must list their tones in the
    // same order; a tone inserted into one alone would silently give wrong colours.
    return AppSnackBar::toneColour(static_cast<AppSnackBar::Tone>(tone));
}

void showNotice(QWidget *context, const QString &text, Tone tone, std::chrono::milliseconds duration)
{
    // The same rule holds for Kit::Tone, which is also reached by a cast.
    Kit::notice(context, text, static_cast<Kit::Tone>(tone), QStringLiteral("kycNotice"), duration);
}

QLabel *label(const QString &text, int pixelSize, int weight, QRgb colour, QWidget *parent)
{
    return Kit::text(text, {pixelSize, weight, QColor::fromRgba(colour)}, parent);
}

QLabel *title(const QString &text, QWidget *parent)
{
    return Kit::title(text, parent);
}

QLabel *subtitle(const QString &text, QWidget *parent)
{
    return Kit::subtitle(text, parent);
}

QWidget *stepHeader(const QString &titleText, const QString &subtitleText, QWidget *parent)
{
    Kit::HeadingLook look;
    look.titleName = QStringLiteral("kycStepTitle");
    return Kit::heading(titleText, subtitleText, look, parent);
}

QFrame *card(QWidget *parent, const QColor &border, int borderWidth)
{
    return Kit::card(parent, QStringLiteral("kycCard"), Kit::CardLooks::bordered(border, borderWidth));
}

QLabel *badge(const QString &glyph, const QColor &foreground, const QColor &background, int size, QWidget *parent)
{
    return Kit::badge(glyph, foreground, background, size, parent);
}

QLabel *iconBadge(const QString &icon, const QColor &foreground, const QColor &background, int size, QWidget *parent)
{
    return Kit::iconBadge(icon, foreground, background, size, parent);
}

QPushButton *iconButton(const QString &icon, const QColor &colour, const QString &tip, QWidget *parent, int size)
{
    return Kit::iconButton(icon, colour, tip, parent, size);
}

void setButtonIcon(QPushButton *button, const QString &icon, const QColor &colour)
{
    Kit::setButtonIcon(button, icon, colour);
}

QLabel *chip(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent)
{
    return Kit::chip(text, foreground, background, parent);
}

QPushButton *primaryButton(const QString &text, QWidget *parent)
{
    return Kit::primaryButton(text, parent);
}

QPushButton *secondaryButton(const QString &text, QWidget *parent)
{
    return Kit::secondaryButton(text, parent);
}

QPushButton *textButton(const QString &text, QWidget *parent)
{
    return Kit::textButton(text, parent);
}

// Builds the bar through the kit and hands out its parts through the optional pointers.
QFrame *topBar(const QString &titleText, bool withBack, QWidget *parent, QLabel **titleLabel, QPushButton **back)
{
    Kit::TopBarLook look;
    look.objectName = QStringLiteral("kycTopBar");
    look.back = withBack ? Kit::BackButton::icon : Kit::BackButton::none;
    const Kit::TopBar bar = Kit::topBar(titleText, parent, look);
    if (titleLabel)
        *titleLabel = bar.title;
    // `*back` is written only when the bar has a back button. With `withBack` false the caller's
    // pointer keeps its old value, so it should be set to null before the call.
    if (back && bar.back)
        *back = bar.back;
    return bar.bar;
}

void clearLayout(QLayout *layout)
{
    Kit::clearLayout(layout);
}

void showRebuiltLayout(QLayout *layout)
{
    Kit::showRebuiltLayout(layout);
}

void animateChange(QWidget *widget, int durationMs)
{
    Kit::animateChange(widget, durationMs);
}

} // namespace KycUi
