/*
 * Builds the widgets a screen shows when it has nothing to list or something went wrong. The empty
 * state and the centred message are complete once built. The error box and the error line start
 * hidden and without words. The box is filled later through its setter, which finds the inner
 * label by object name, so the name given at building and the name looked up must stay the same.
 */
#include "widgets/kit/kit_states.h"

#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_text.h"
#include "widgets/shell/shell_icon.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace Kit {

QWidget *emptyState(const QString &iconName, const QString &title, const QString &message, QWidget *parent,
                    const QString &objectName)
{
    auto *box = new QWidget(parent);
    box->setObjectName(objectName);
    auto *layout = Kit::column(box, {24, 32, 24, 32}, 10);
    auto *badge = new QLabel(box);
    badge->setFixedSize(64, 64);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(ShellIcon::pixmap(iconName, 30, QColor::fromRgba(AppTheme::Palette::green700)));
    // The radius is half of the fixed 64 px side, which makes the square label a disc; change both
    // together.
    badge->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %green100; border-radius: 32px;")));
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    QLabel *heading = text(title, {17, 700, QColor::fromRgba(AppTheme::Palette::slate900)}, box, TextLook::body);
    heading->setObjectName(QStringLiteral("emptyStateTitle"));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    // With an empty message no label is made at all, so a lookup of "emptyStateMessage" then finds
    // nothing.
    if (!message.isEmpty()) {
        QLabel *body = text(message, {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, box, TextLook::body);
        body->setObjectName(QStringLiteral("emptyStateMessage"));
        body->setAlignment(Qt::AlignCenter);
        layout->addWidget(body);
    }
    return box;
}

QLabel *centredMessage(const QString &content, QWidget *parent)
{
    QLabel *label = text(content, {14, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, parent, TextLook::body);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(24, 32, 24, 32);
    return label;
}

QFrame *errorBox(QWidget *parent)
{
    // The sheet selects by object name, so the border and background stay on this frame and do not
    // reach the labels inside it.
    auto *box = Kit::styledFrame(parent, QStringLiteral("validationBox"), AppTheme::sheet(QStringLiteral("QFrame#validationBox { background: %red50; border: 1px solid %red200; border-radius: 12px; }")));
    auto *row = Kit::row(box, {12, 10, 12, 10}, 10);
    auto *icon = new QLabel(box);
    icon->setPixmap(ShellIcon::pixmap(QStringLiteral("error"), 18, QColor::fromRgba(AppTheme::Palette::red600)));
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel *message = text(QString(), TextRole::validation(), box, TextLook::plain);
    message->setObjectName(QStringLiteral("validationText"));
    row->addWidget(message, 1);
    box->hide();
    return box;
}

// No value hides the box and clears its words, while an empty string still counts as a value and
// shows the box without words. A null `box` is ignored.
void setErrorBoxText(QFrame *box, const std::optional<QString> &text)
{
    if (!box)
        return;
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("validationText")))
        label->setText(text.value_or(QString()));
    box->setVisible(text.has_value());
}

QLabel *errorLine(const QString &objectName, QWidget *parent)
{
    QLabel *label = text(QString(), TextRole::fieldError(), parent, TextLook::measured);
    label->setObjectName(objectName);
    // Setting the text does not show the label again: whoever fills it must also change its
    // visibility.
    label->hide();
    return label;
}

} // namespace Kit
