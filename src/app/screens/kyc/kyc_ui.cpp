#include "screens/kyc/kyc_ui.h"

#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/button_caption.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>

namespace KycUi {

namespace {

QString rgb(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

QColor toneColour(Tone tone)
{
    return AppSnackBar::toneColour(static_cast<AppSnackBar::Tone>(tone));
}

void showNotice(QWidget *context, const QString &text, Tone tone, std::chrono::milliseconds duration)
{
    AppSnackBar::showToned(context, text, static_cast<AppSnackBar::Tone>(tone), duration, QStringLiteral("kycNotice"));
}

QLabel *label(const QString &text, int pixelSize, int weight, QRgb colour, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgb(QColor::fromRgba(colour))));
    l->setWordWrap(true);
    return l;
}

QLabel *title(const QString &text, QWidget *parent)
{
    return label(text, 22, 700, dark, parent);
}

QLabel *subtitle(const QString &text, QWidget *parent)
{
    return label(text, 14, 400, grey, parent);
}

QWidget *stepHeader(const QString &titleText, const QString &subtitleText, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 8);
    QLabel *t = title(titleText, w);
    t->setObjectName(QStringLiteral("kycStepTitle"));
    column->addWidget(t);
    column->addWidget(subtitle(subtitleText, w));
    return w;
}

QFrame *card(QWidget *parent, const QColor &border, int borderWidth)
{
    auto *frame = new QFrame(parent);
    frame->setProperty("kycCard", true);
    const QColor edge = border.isValid() ? border : QColor(0xE2, 0xE8, 0xF0);
    frame->setStyleSheet(QStringLiteral("QFrame[kycCard=\"true\"] { background: white; border: %1px solid %2; border-radius: 16px; }")
                             .arg(borderWidth)
                             .arg(rgb(edge)));
    return frame;
}

QLabel *badge(const QString &glyph, const QColor &foreground, const QColor &background, int size, QWidget *parent)
{
    auto *l = new QLabel(glyph, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(size, size);
    QFont f = l->font();
    f.setPixelSize(std::max(9, size * 2 / 5));
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px;")
                         .arg(rgb(AppTheme::readableOn(foreground, background)), rgb(background))
                         .arg(size / 2));
    return l;
}

QLabel *iconBadge(const QString &icon, const QColor &foreground, const QColor &background, int size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(size, size);
    l->setPixmap(AppIcon::pixmap(icon, std::max(12, size * 11 / 20), foreground));
    l->setProperty("kvIcon", icon);
    l->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(rgb(background)).arg(size / 2));
    return l;
}

QPushButton *iconButton(const QString &icon, const QColor &colour, const QString &tip, QWidget *parent, int size)
{
    auto *b = new QPushButton(parent);
    b->setIcon(AppIcon::icon(icon, 20, colour));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFixedSize(size, size);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; %1 } QPushButton:hover { background: #F1F5F9; }")
                         .arg(AppTheme::Pill::iconButton(size, size)));
    return b;
}

void setButtonIcon(QPushButton *button, const QString &icon, const QColor &colour)
{
    button->setIcon(AppIcon::icon(icon, 18, colour));
    button->setIconSize(QSize(18, 18));
}

QLabel *chip(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(12);
    f.setBold(true);
    l->setFont(f);
    // As wide as its word, never stretched across a row.
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; %3")
                         .arg(rgb(AppTheme::readableOn(foreground, background)), rgb(background), AppTheme::Pill::label(f, 3, 10)));
    return l;
}

QPushButton *primaryButton(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(buttonCaption(text), parent);
    AppTheme::setRole(b, AppTheme::Role::primaryButton);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton *secondaryButton(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(buttonCaption(text), parent);
    AppTheme::setRole(b, AppTheme::Role::secondaryButton);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton *textButton(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(buttonCaption(text), parent);
    AppTheme::setRole(b, AppTheme::Role::textButton);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QFrame *topBar(const QString &titleText, bool withBack, QWidget *parent, QLabel **titleLabel, QPushButton **back)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("kycTopBar"));
    AppTheme::setRole(bar, AppTheme::Role::appBar);
    bar->setMinimumHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 12, 4);
    if (withBack) {
        QPushButton *button = iconButton(QStringLiteral("arrow_back"), QColor::fromRgba(dark), QStringLiteral("Back"), bar);
        button->setObjectName(QStringLiteral("topBarBackButton"));
        row->addWidget(button);
        if (back)
            *back = button;
    }
    auto *t = new QLabel(titleText, bar);
    t->setObjectName(QStringLiteral("topBarTitle"));
    AppTheme::setRole(t, AppTheme::Role::appBarTitle);
    row->addWidget(t, 1);
    if (titleLabel)
        *titleLabel = t;
    return bar;
}

void clearLayout(QLayout *layout)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

namespace {
void showLaidOutWidgets(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget()) {
            const bool hiddenOnPurpose = w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden);
            if (!hiddenOnPurpose)
                w->show();
        } else if (QLayout *inner = item->layout()) {
            showLaidOutWidgets(inner);
        }
    }
}
} // namespace

void showRebuiltLayout(QLayout *layout)
{
    if (!layout || !layout->parentWidget() || !layout->parentWidget()->isVisible())
        return;
    showLaidOutWidgets(layout);
    layout->activate();
    // The layouts around it (a scroll area's page among them) take the new size now too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void animateChange(QWidget *widget, int durationMs)
{
    if (!widget)
        return;
    auto *fade = new QGraphicsOpacityEffect(widget);
    fade->setOpacity(0.35);
    widget->setGraphicsEffect(fade);
    widget->setProperty("kvTransition", true);
    auto *animation = new QPropertyAnimation(fade, "opacity", widget);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.35);
    animation->setEndValue(1.0);
    QPointer<QWidget> target(widget);
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [target] {
        if (!target)
            return;
        target->setGraphicsEffect(nullptr);
        target->setProperty("kvTransition", false);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace KycUi
