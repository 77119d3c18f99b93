/*
 * Shows a round button on windows wide enough for a desktop layout and runs the dialog it opens.
 * The button watches the window it sits in, because its own size is fixed and tells nothing of the
 * room around it. A click starts showLogoutDialog as a coroutine: the dialog yields an action
 * name, the matching AppState call is awaited, and the navigator is then reset to the start route.
 * The screen that asked may be destroyed during either wait, so it is held in a QPointer
 * throughout.
 */
#include "screens/shell/desktop_logout_button.h"

#include "theme/palette.h"
#include "widgets/button_caption.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

Q_LOGGING_CATEGORY(lcShellLogout, "kavendu.shell.logout")

namespace {

const QColor kLogoutRed(AppTheme::Palette::red600);
const QColor kLogoutGreen(AppTheme::Palette::green700);

// The alpha comes first in this form, which Qt style sheets accept: the default fill 0xFE, 0xF2,
// 0xF2 becomes "#fffef2f2".
QString rgb(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// One explanatory card of the dialog (LogoutOptionInfo).
QWidget *optionCard(QWidget *parent, const QString &icon, const QColor &color, const QString &title,
                    const QString &description)
{
    // The sheet selects by object name, so the background and border stay on the frame and do not
    // spread to the labels inside it.
    auto *card = Kit::styledFrame(parent, QStringLiteral("logoutOptionCard"), AppTheme::sheet(QStringLiteral("#logoutOptionCard { background: %slate50; border: 1px solid %slate200; border-radius: 14px; }")));
    auto *row = Kit::row(card, {14, 12, 14, 12}, 12);
    auto *glyph = new QLabel(card);
    glyph->setPixmap(ShellIcon::pixmap(icon, 22, color));
    row->addWidget(glyph, 0, Qt::AlignTop);
    // The column starts without a parent; addLayout below gives it to the row. Its labels belong
    // to the card from the start.
    auto *texts = Kit::column(nullptr, 2);
    auto *heading = new QLabel(title, card);
    QFont font = heading->font();
    font.setBold(true);
    font.setPixelSize(14);
    heading->setFont(font);
    auto *body = new QLabel(description, card);
    body->setWordWrap(true);
    // The description reads under its title, smaller than it.
    body->setStyleSheet(AppTheme::sheet(QStringLiteral("font-size: 13px; color: %slate500; background: transparent;")));
    texts->addWidget(heading);
    texts->addWidget(body);
    row->addLayout(texts, 1);
    return card;
}

QPushButton *actionButton(QWidget *parent, const QString &text, const QString &name, const QString &style)
{
    auto *button = new QPushButton(buttonCaption(text), parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(42);
    // An empty style sets no sheet on the button; "Cancel" uses this and takes its look from the
    // role set on it afterwards.
    if (!style.isEmpty())
        button->setStyleSheet(style);
    return button;
}

// Runs after waits during which the screen may have gone. The pointer is null then, and with no
// widget to look the navigator up from, nothing is done; the same holds when no navigator is
// found.
void resetToStart(QPointer<QWidget> context)
{
    if (!context)
        return;
    if (Navigator *navigator = SafeNavigation::navigatorOf(context))
        navigator->resetTo(QStringLiteral("/"));
}

} // namespace

DesktopLogoutButton::DesktopLogoutButton(AppState &state, Colors colors, QWidget *parent)
    : QWidget(parent), m_state(state), m_colors(colors)
{
    setObjectName(QStringLiteral("desktopLogoutButton"));
    auto *layout = Kit::row(this, {0, 0, 0, 0});
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("logoutButton"));
    m_button->setFixedSize(kSize, kSize);
    m_button->setToolTip(QStringLiteral("Sign Out / Lock"));
    m_button->setAccessibleName(QStringLiteral("Sign out or lock session"));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setIcon(ShellIcon::icon(QStringLiteral("logout"), 20, m_colors.icon));
    m_button->setIconSize(QSize(20, 20));
    // The first arg call fills %1 and %2 together, the second fills the one place left, %3. The
    // radius is 44 / 2 = 22, half the side, which turns the square into a circle.
    m_button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: %3px; }")
                                .arg(rgb(m_colors.fill), rgb(m_colors.border))
                                .arg(kSize / 2));
    layout->addWidget(m_button);
    // The returned task is not kept: a QCoro task starts at once and runs on after its handle is
    // gone.
    connect(m_button, &QToolButton::clicked, this, [this] { showLogoutDialog(this, m_state); });
    updateForWidth();
}

bool DesktopLogoutButton::event(QEvent *event)
{
    // The top-level window can differ after each of these. Moving an ancestor sends this widget no
    // ParentChange, so Show is needed as well.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show || event->type() == QEvent::Polish) {
        QWidget *top = window();
        // The filter moves only when the window really changed, and it is taken off the old one
        // first, so a former window's resizes no longer reach this button.
        if (top != m_watchedWindow) {
            if (m_watchedWindow)
                m_watchedWindow->removeEventFilter(this);
            m_watchedWindow = top;
            top->installEventFilter(this);
        }
        updateForWidth();
    }
    if (event->type() == QEvent::Resize)
        updateForWidth();
    return QWidget::event(event);
}

bool DesktopLogoutButton::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: the base filter returns false, so the window still handles its
    // own resize.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        updateForWidth();
    return QWidget::eventFilter(watched, event);
}

void DesktopLogoutButton::updateForWidth()
{
    const bool desktop = DesktopModalHelper::isDesktop(this);
    m_button->setVisible(desktop);
    // At zero size the hidden button takes no width from the header. A change of size sends Resize
    // back to event(), which calls this again; the second call sets the same size, causes no
    // further Resize, and the chain ends.
    setFixedSize(desktop ? QSize(kSize, kSize) : QSize(0, 0));
}

QCoro::Task<> showLogoutDialog(QWidget *context, AppState &state)
{
    QPointer<QWidget> screen(context);
    if (!screen)
        co_return;
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Sign Out / Lock App");
    options.titleIcon = QStringLiteral("logout");
    options.iconColor = kLogoutRed;
    options.expandBody = false;
    options.desktopMaxWidth = 480;
    options.closeButton = false; // its ways out are a tap outside and "Cancel"
    const auto body = [](ResponsiveModal *modal) -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("logoutDialogBody"));
        auto *column = Kit::column(content, {24, 4, 24, 20}, 12);
        auto *intro = new QLabel(QStringLiteral("Choose how you want to secure your session on this workstation:"), content);
        intro->setWordWrap(true);
        column->addWidget(intro);
        column->addWidget(optionCard(content, QStringLiteral("lock"), kLogoutGreen, QStringLiteral("Lock App"),
                                     QStringLiteral("Keeps your account cached. Unlock quickly using your PIN or biometrics.")));
        column->addWidget(optionCard(content, QStringLiteral("logout"), kLogoutRed, QStringLiteral("Sign Out Device"),
                                     QStringLiteral("Completely ends this session. Requires SMS verification to sign back in.")));
        auto *actions = Kit::row(nullptr, 10);
        actions->addStretch(1);
        auto *cancel = actionButton(content, QStringLiteral("Cancel"), QStringLiteral("logoutCancel"), {});
        AppTheme::setRole(cancel, AppTheme::Role::textButton);
        auto *lock = actionButton(content, QStringLiteral("Lock App"), QStringLiteral("logoutLock"),
                                  AppTheme::sheet(QStringLiteral("QPushButton { background: %green700; color: white; border: none;"
                                                 " border-radius: 12px; padding: 0 18px; font-weight: 600; }")));
        auto *signOut = actionButton(content, QStringLiteral("Sign Out"), QStringLiteral("logoutSignOut"),
                                     AppTheme::sheet(QStringLiteral("QPushButton { background: %red600; color: white; border: none;"
                                                    " border-radius: 12px; padding: 0 18px; font-weight: 600; }")));
        actions->addWidget(cancel);
        actions->addWidget(lock);
        actions->addWidget(signOut);
        column->addLayout(actions);
        // The modal is the context of these three connections, so they end with it. The strings
        // given to closeWith must match those compared after the wait; an unknown one ends the
        // coroutine without touching the session or the page.
        QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
        QObject::connect(lock, &QPushButton::clicked, modal, [modal] { modal->closeWith(QStringLiteral("lock")); });
        QObject::connect(signOut, &QPushButton::clicked, modal, [modal] { modal->closeWith(QStringLiteral("signOut")); });
        return content;
    };
    const std::optional<QVariant> choice = co_await DesktopModalHelper::showResponsiveModal(screen, body, options);
    // No value means the dialog closed without a choice: the session and the current page stay as
    // they are.
    if (!choice)
        co_return;
    const QString action = choice->toString();
    try {
        if (action == QLatin1String("lock"))
            co_await state.lockApp();
        else if (action == QLatin1String("signOut"))
            co_await state.signOutFromDevice();
        else
            co_return;
    } catch (const std::exception &error) {
        // Lock and sign-out report their own failures; the start page still follows.
        qCWarning(lcShellLogout).noquote() << QStringLiteral("[Logout] ") + QString::fromUtf8(error.what());
    }
    // Reached after a completed action as well as after a caught exception, but not after a
    // cancelled dialog.
    resetToStart(screen);
}
