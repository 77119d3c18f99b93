/*
 * Drives the start screen from one set of fields: flows change them through update() or
 * showError(), and rebuild() then either builds a new page or refreshes the one on show. Changes
 * in AppState and ticks of the resend countdown end in the same rebuild(). Longer steps are
 * coroutines kept by run(); the ones here that go on using the widget after an await first check
 * that it is alive and still shown. replaceWith() ends the screen by setting m_leftFor, after
 * which redraws and further navigation return early.
 */
#include "screens/auth/language_auth_screen.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/auth/auth_page.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/auth/auth_frame.h"
#include "widgets/auth/pin_boxes.h"
#include "widgets/auth/resend_countdown.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <qcoro/qcorosignal.h>

Q_LOGGING_CATEGORY(lcAuthScreen, "kavendu.auth.screen")

QString toString(AuthView view)
{
    // Indexed by the enumerator's number, so the names must keep the order of AuthView and a new
    // view needs its entry at the same position. Index 2, for example, gives "AuthView.loginOtp".
    static const char *const names[] = {"welcome",    "login",      "loginOtp",   "register1",  "register2",
                                        "registerExistingAccount", "register4", "forgotPin1", "forgotPin2",
                                        "forgotPin3"};
    return QStringLiteral("AuthView.") + QString::fromLatin1(names[int(view)]);
}

LanguageAuthScreen::LanguageAuthScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_frame(new AuthFrame(this))
    , m_countdown(new ResendCountdown(this))
{
    setObjectName(QStringLiteral("languageAuthScreen"));
    auto *layout = Kit::column(this, {0, 0, 0, 0});
    layout->addWidget(m_frame);
    connect(m_countdown, &ResendCountdown::changed, this, [this] { rebuild(); });
    // The QPointer makes a late notification harmless once the widget is gone; the returned id is
    // what the destructor needs to take the listener off again.
    m_listener = m_state.addListener([self = QPointer<LanguageAuthScreen>(this)] {
        if (self)
            self->rebuild();
    });
    buildPage();
    // buildPage() leaves the footer alone, so the first one is set here; later ones come from
    // rebuild().
    m_frame->heroPane()->setFooter(connectionFooter());
    // Fingerprint sign-in is offered only once the platform says a check can run; the
    // answer rebuilds the page through the listener when it changes.
    run([](AppState &state) -> QCoro::Task<> { co_await state.canAuthenticateWithBiometrics(); }(m_state));
}

LanguageAuthScreen::~LanguageAuthScreen()
{
    // The state is held by reference and has to outlive the screen. The countdown is a child,
    // deleted only in the base class destructor, so it is stopped here while the screen's own
    // members still exist.
    m_state.removeListener(m_listener);
    m_countdown->cancel();
}

int LanguageAuthScreen::resendCountdown() const
{
    return m_countdown->seconds();
}

bool LanguageAuthScreen::stillShown() const
{
    return m_leftFor.isEmpty();
}

void LanguageAuthScreen::update(const std::function<void(AuthScreenFields &)> &change)
{
    change(f);
    rebuild();
}

QCoro::Task<bool> LanguageAuthScreen::checkTypedCode()
{
    // The screen can be deleted while the check is pending, so no member may be read after the
    // await until this pointer has been tested.
    QPointer<LanguageAuthScreen> self(this);
    showError({});
    QPointer<BlockingProgressDialog> progress = openProgress();
    const bool accepted = co_await m_state.verifyOtp(f.code);
    // Closed before the test below, so the progress dialog also goes away when the screen has left
    // meanwhile. It needs only the local pointer.
    BlockingProgressDialog::closeIfOpen(progress);
    if (!self || !stillShown())
        co_return false;
    if (!accepted)
        showError(QStringLiteral("Verification failed. Please check the code and try again."));
    co_return accepted;
}

// QCoro tasks start eagerly, so the call is already under way when it is passed in, and the caller
// can open the progress dialog beforehand.
QCoro::Task<bool> LanguageAuthScreen::acceptedWhileShown(QCoro::Task<std::optional<QString>> call,
                                                         QPointer<BlockingProgressDialog> progress)
{
    QPointer<LanguageAuthScreen> self(this);
    const std::optional<QString> refusal = co_await std::move(call);
    BlockingProgressDialog::closeIfOpen(progress);
    if (!self || !stillShown())
        co_return false;
    if (refusal) {
        showError(*refusal);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> LanguageAuthScreen::finishPinUnlock(std::optional<QString> refusal)
{
    // On success isSigningIn is left as it is and completePinLogin() takes over; only a refusal
    // resets it here, together with the message, in a single redraw.
    if (!refusal) {
        co_await completePinLogin();
        co_return;
    }
    update([&refusal](AuthScreenFields &s) {
        s.isSigningIn = false;
        s.errorMessage = *refusal;
    });
}

void LanguageAuthScreen::showError(const QString &message)
{
    f.errorMessage = message;
    rebuild();
}

void LanguageAuthScreen::rebuild()
{
    if (!stillShown())
        return;
    m_frame->heroPane()->setFooter(connectionFooter());
    // A new page is built only when there is none or when the view or its variant changed.
    // Otherwise the widgets stay, which matters while typing: each change in the PIN boxes comes
    // through here and must not replace the boxes being typed in.
    if (!m_page || m_builtView != f.currentView || m_builtVariant != pageVariant())
        buildPage();
    else
        m_page->refresh();
}

QString LanguageAuthScreen::connectionFooter() const
{
    // A missing backend is reported ahead of the connection state, so isOnline counts only when a
    // backend is active.
    const QString version = QStringLiteral("Version 1.0.0 \u2022 ");
    if (!m_state.isSupabaseActive())
        return version + QStringLiteral("Offline: no backend configured");
    if (!m_state.isOnline)
        return version + QStringLiteral("Offline");
    return version + QStringLiteral("Connected to Live Nodes");
}

void LanguageAuthScreen::buildPage()
{
    // A view added to AuthView needs a case here, as the page is used unconditionally below.
    AuthPage *page = nullptr;
    switch (f.currentView) {
    case AuthView::welcome: page = buildWelcomeView(); break;
    case AuthView::login: page = buildLoginView(); break;
    case AuthView::loginOtp: page = buildLoginOtpView(); break;
    case AuthView::register1: page = buildRegisterStep1View(); break;
    case AuthView::register2: page = buildRegisterStep2View(); break;
    case AuthView::registerExistingAccount: page = buildRegisterExistingAccountView(); break;
    case AuthView::register4: page = buildRegisterStep4View(); break;
    case AuthView::forgotPin1: page = buildForgotPinStep1View(); break;
    case AuthView::forgotPin2: page = buildForgotPinStep2View(); break;
    case AuthView::forgotPin3: page = buildForgotPinStep3View(); break;
    }
    // Recorded before refresh(), so that a rebuild() reached from there compares with this page
    // and not with the previous one.
    m_builtView = f.currentView;
    m_builtVariant = pageVariant();
    m_page = page;
    m_frame->setPage(page);
    page->refresh();
}

// Tells apart forms of the same view, so that rebuild() notices a switch between them. With a
// remembered phone, turning preferQuickLogin off moves the sign-in view from 1 to 2 and builds a
// new page; without one the value stays 0 and the page is only refreshed.
int LanguageAuthScreen::pageVariant() const
{
    // The sign-in view has two forms, and the full form offers the way back to the quick
    // unlock only when an account is remembered.
    if (f.currentView != AuthView::login)
        return 0;
    if (m_state.lastRememberedPhone.isEmpty())
        return 0;
    return f.preferQuickLogin ? 1 : 2;
}

void LanguageAuthScreen::replaceWith(const QString &route)
{
    if (!stillShown())
        return;
    // Set before the signal and the navigation, so that a redraw or a second replaceWith() reached
    // from either returns at once: the first route wins. The route must not be empty, since an
    // empty m_leftFor means the screen is still shown.
    m_leftFor = route;
    m_countdown->cancel();
    Q_EMIT left(route);
    if (Navigator *navigator = SafeNavigation::navigatorOf(this))
        navigator->pushReplacementNamed(route);
}

void LanguageAuthScreen::run(QCoro::Task<> task)
{
    // Finished tasks are cleared out when the next one is added, not when they end, so the list
    // does not grow with every step taken.
    std::erase_if(m_tasks, [](const QCoro::Task<> &t) { return t.isReady(); });
    m_tasks.push_back(std::move(task));
}

void LanguageAuthScreen::startCountdown()
{
    m_countdown->start();
}

void LanguageAuthScreen::feedback(const QString &message, bool success)
{
    if (!stillShown())
        return;
    AuthControls::showFeedbackSnackBar(this, message, success ? AuthControls::kSuccessGreen : AuthControls::kWarningOrange,
                                       success);
}

BlockingProgressDialog *LanguageAuthScreen::openProgress()
{
    return BlockingProgressDialog::openOver(this);
}

PinBoxes *LanguageAuthScreen::addPinBoxes(const QString &objectName, QWidget *parent, QBoxLayout *column)
{
    auto *pins = new PinBoxes(true, parent);
    pins->setObjectName(objectName);
    // Filled in before the signal is connected, so that restoring the PIN does not trigger a
    // redraw in the middle of building the page.
    pins->setText(f.pin);
    column->addWidget(pins);
    // With `parent` as the context, the connection ends when that widget is deleted, even though
    // the screen lives on.
    connect(pins, &PinBoxes::textChanged, parent, [this](const QString &text) {
        f.pin = text;
        rebuild();
    });
    return pins;
}

QString LanguageAuthScreen::sessionOrRememberedPhone() const
{
    return m_state.sessionPhone.isEmpty() ? m_state.lastRememberedPhone : m_state.sessionPhone;
}

void LanguageAuthScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the widget is hidden and shown, but the opening steps must
    // run once.
    if (m_opened)
        return;
    m_opened = true;
    // The opening steps run right after the first frame has been drawn.
    QTimer::singleShot(0, this, [this] { run(openScreen()); });
}

// Picks the first view by priority: an authenticated user leaves at once, an ended session goes to
// sign-in, and a restored registration resumes at its step. If nothing is restored, the current
// view stays.
QCoro::Task<> LanguageAuthScreen::openScreen()
{
    QPointer<LanguageAuthScreen> self(this);
    if (m_state.isAuthenticated) {
        replaceWith(QStringLiteral("/post_auth_router"));
        co_return;
    }
    if (m_state.sessionRecoveryRequired) {
        m_state.clearSessionRecoveryRequirement();
        update([](AuthScreenFields &s) {
            // The message asks for phone number, code and PIN, so the full form is chosen over the
            // quick unlock even when a phone is remembered.
            s.preferQuickLogin = false;
            s.currentView = AuthView::login;
            s.errorMessage = QStringLiteral("Your secure session ended. Sign in again with your phone number, SMS code, and PIN.");
        });
        co_return;
    }
    const bool restored = co_await m_state.restorePendingRegistrationForCurrentSession();
    if (!self || !stillShown() || !restored)
        co_return;
    const RegistrationPath path = co_await m_state.resolveRegistrationPath();
    if (!self || !stillShown())
        co_return;
    // The view is switched before the preview is loaded, so its page is already up during the
    // wait. Any path other than addRole continues at register4.
    if (path == RegistrationPath::addRole) {
        update([](AuthScreenFields &s) { s.currentView = AuthView::registerExistingAccount; });
        co_await loadExistingAccountPreview();
    } else {
        update([](AuthScreenFields &s) { s.currentView = AuthView::register4; });
    }
}

void LanguageAuthScreen::showLanguageSelector()
{
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Select Language");
    options.titleIcon = QStringLiteral("language");
    options.desktopMaxWidth = 420;
    options.expandBody = false;
    // A dialog at any width, holding only the rows; a tap outside closes it.
    options.alwaysDialog = true;
    options.closeButton = false;
    QPointer<LanguageAuthScreen> self(this);
    DesktopModalHelper::open(this, [self](ResponsiveModal *modal) -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("languageSelector"));
        auto *column = Kit::column(body, {16, 0, 16, 16}, 4);
        // If the screen is gone the current language is empty and neither row is marked.
        const QString current = self ? self->m_state.language : QString();
        for (const QString &language : {QStringLiteral("English"), QStringLiteral("Kiswahili")}) {
            const bool marked = language == current;
            auto *row = new QPushButton(language, body);
            row->setObjectName(QStringLiteral("languageRow"));
            row->setProperty("language", language);
            row->setProperty("marked", marked);
            row->setCursor(Qt::PointingHandCursor);
            row->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: transparent; color: %slate900; text-align: left;"
                                              " min-height: 0; padding: 12px; font-weight: %1; border-radius: 10px; }"
                                              "QPushButton:hover { background: %slate100; }"))
                                   .arg(marked ? 800 : 400));
            if (marked) {
                // The marked row ends in the bundled check icon.
                auto *inside = Kit::row(row, {0, 0, 12, 0});
                inside->addStretch(1);
                auto *check = new QLabel(row);
                check->setObjectName(QStringLiteral("languageRowCheck"));
                check->setPixmap(ShellIcon::pixmap(QStringLiteral("check"), 20, AppTheme::color(AppTheme::Color::primary)));
                // Lets clicks on the icon reach the row beneath it.
                check->setAttribute(Qt::WA_TransparentForMouseEvents);
                inside->addWidget(check);
            }
            // The language is captured by value because the list it comes from ends with the loop.
            // The modal closes first, so a choice closes it even when the screen no longer exists;
            // only then is the language stored and the page redrawn.
            QObject::connect(row, &QPushButton::clicked, modal, [self, modal, language] {
                modal->closeWith(language);
                if (!self)
                    return;
                self->m_state.setLanguage(language);
                self->rebuild();
            });
            column->addWidget(row);
        }
        return body;
    }, options);
}
