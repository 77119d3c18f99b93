// The existing-account view: a verified phone that already has an account confirms it
// with its PIN before a role is added.
#include "screens/auth/auth_page.h"
#include "screens/auth/language_auth_screen.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/auth/pin_boxes.h"
#include "widgets/kit/kit_layout.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtCore/QTextBoundaryFinder>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

using namespace AuthPageParts;

namespace {

// The green card of the account that was found.
class ExistingAccountCard : public QFrame
{
public:
    // The constructor copies what it needs from the preview into labels and keeps no reference to
    // it. A later change to the preview therefore does not reach a card that already exists; the
    // page makes a new card when it switches back to the card area.
    ExistingAccountCard(const AuthenticatedAccountPreview &preview, QWidget *parent)
        : QFrame(parent)
    {
        setObjectName(QStringLiteral("existingAccountCard"));
        // The card's green glow.
        AppTheme::applyShadow(this, AppTheme::cardGlow());
        auto *column = Kit::column(this, {20, 20, 20, 20}, 12);
        // A translucent pill: the verified badge and "Account found".
        auto *pill = Kit::styledFrame(this, QStringLiteral("accountFoundPill"), QStringLiteral("QFrame#accountFoundPill { background: rgba(255,255,255,0.08); border-radius: 12px; }"));
        auto *pillRow = Kit::row(pill, {10, 4, 10, 4}, 6);
        QLabel *badge = AppIcon::label(QStringLiteral("verified_user"), 14, Qt::white, pill);
        badge->setObjectName(QStringLiteral("accountFoundBadge"));
        pillRow->addWidget(badge);
        auto *found = new QLabel(QStringLiteral("Account found"), pill);
        found->setObjectName(QStringLiteral("accountFoundText"));
        found->setStyleSheet(QStringLiteral("background: transparent; color: white; font-size: 12px; font-weight: 700;"));
        pillRow->addWidget(found);
        // Left alignment keeps the pill at the width of its own badge and text; without it the
        // column would stretch the pill across the whole card.
        column->addWidget(pill, 0, Qt::AlignLeft);
        auto *row = new QHBoxLayout;
        auto *avatar = new QLabel(LanguageAuthScreenText::avatarInitial(preview.displayName), this);
        avatar->setObjectName(QStringLiteral("accountAvatar"));
        avatar->setFixedSize(56, 56);
        avatar->setAlignment(Qt::AlignCenter);
        // The radius is half of the fixed 56 pixel side, which makes the square label a circle.
        // Change the two together or the avatar stops being round.
        avatar->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.22); color: white; border-radius: 28px;"
                                             " font-size: 22px; font-weight: 800;"));
        row->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        auto *name = new QLabel(preview.displayName, this);
        name->setObjectName(QStringLiteral("accountName"));
        name->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 800; background: transparent;"));
        auto *phone = new QLabel(preview.maskedPhone, this);
        phone->setObjectName(QStringLiteral("accountMaskedPhone"));
        phone->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.88); font-size: 14px; font-weight: 600;"
                                            " background: transparent;"));
        texts->addWidget(name);
        texts->addWidget(phone);
        row->addLayout(texts, 1);
        column->addLayout(row);
        // A count of zero or less gives an empty sentence, and then no label is made, so the
        // column has no blank row or extra spacing at its end.
        const QString roles = LanguageAuthScreenText::roleCountSentence(preview.roleCount);
        if (!roles.isEmpty()) {
            auto *sentence = new QLabel(roles, this);
            sentence->setObjectName(QStringLiteral("accountRoleSentence"));
            sentence->setWordWrap(true);
            sentence->setStyleSheet(QStringLiteral("color: white; font-size: 13px; background: transparent;"));
            column->addWidget(sentence);
        }
    }

protected:
    // Paints the whole background itself and does not call QFrame's version, so no frame is drawn.
    // The labels above it set a transparent or translucent background so that this gradient shows
    // through them.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient is built from the current rectangle at each paint, so it always runs corner
        // to corner after a resize. At 300 by 160 it goes from (0, 0) to (299, 159).
        QLinearGradient fill(rect().topLeft(), rect().bottomRight());
        fill.setColorAt(0, QColor(AppTheme::Palette::green700));
        fill.setColorAt(1, QColor(AppTheme::Palette::blue900));
        // Without a pen the rounded rectangle is fill only; the default pen would add a thin dark
        // outline around the card.
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 24, 24);
    }
};

} // namespace

namespace LanguageAuthScreenText {

// Takes the first character as a reader sees it, not the first QChar, because one visible
// character can span several code units. For "amina" the boundary is 1 and the result is "A"; for
// an "e" followed by a combining accent it is 2, so the accent stays with its letter. An empty
// name gives "?".
QString avatarInitial(const QString &displayName)
{
    if (displayName.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, displayName);
    // The finder starts at position 0, so the next boundary is the end of the first grapheme. It
    // returns -1 when it finds none, and the line below then falls back to one code unit.
    const qsizetype end = finder.toNextBoundary();
    return displayName.left(end > 0 ? end : 1).toUpper();
}

// Chooses the wording by count: 0 or a negative number gives an empty string, which the card takes
// as "no sentence", 1 gives the singular, and 3 gives "This account already has 3 roles."
QString roleCountSentence(int roleCount)
{
    if (roleCount <= 0)
        return {};
    if (roleCount == 1)
        return QStringLiteral("This account already has 1 role. You can add another one next.");
    return QStringLiteral("This account already has %1 roles. You can add another one next.").arg(roleCount);
}

} // namespace LanguageAuthScreenText

// Builds the widgets and connections once; what depends on the screen's state is filled in by the
// refresh callback at the end. The connections use the page as their context object, so Qt drops
// them when the page is destroyed.
AuthPage *LanguageAuthScreen::buildRegisterExistingAccountView()
{
    auto *page = new AuthPage(QStringLiteral("registerExistingAccountView"));
    page->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#registerExistingAccountView { background: %slate50; }")));
    auto *outer = Kit::column(page, {0, 0, 0, 0}, 0);
    // The error and the PIN are fields that other views also show, so both are emptied before
    // leaving; otherwise the typed PIN would still be there in the next view that reads it. The
    // button is kept because the refresh callback disables it during verification.
    QPushButton *back = topBar(outer, page, [this] {
        update([](AuthScreenFields &s) {
            s.errorMessage.clear();
            s.pin.clear();
            s.currentView = AuthView::register2;
        });
    }, true);
    auto *column = scrollColumn(page, 24, 8, 24, 32, AppTheme::sheet(QStringLiteral("%slate50")));
    column->addWidget(new StepIndicator(QStringLiteral("2/3"), QStringLiteral("Confirm your existing account"),
                                        QStringLiteral("Welcome back"), 0.66, page));
    column->addSpacing(12);
    auto *card = Kit::styledFrame(page, QStringLiteral("existingAccountPanel"), QStringLiteral("QFrame#existingAccountPanel { background: white; border-radius: 28px; }"));
    AppTheme::applyShadow(card, AppTheme::softShadow());
    auto *content = Kit::column(card, {24, 28, 24, 28}, 12);
    column->addWidget(card);
    column->addStretch();

    content->addWidget(bodyText(QStringLiteral("This phone number is already registered. Confirm it is yours, then choose an "
                                               "additional role to add."),
                                card));
    // The account area: spinner, signed-in box or the account card.
    auto *accountArea = new QWidget(card);
    accountArea->setObjectName(QStringLiteral("accountArea"));
    // This layout stays empty here. The first refresh puts the matching widget in it.
    auto *accountLayout = Kit::column(accountArea, {0, 0, 0, 0});
    content->addWidget(accountArea);

    auto *checklist = Kit::styledFrame(card, QStringLiteral("registrationChecklist"), AppTheme::sheet(QStringLiteral("QFrame#registrationChecklist { background: %slate50; border: 1px solid %slate200;"
                                            " border-radius: 16px; }")));
    auto *checks = Kit::column(checklist, {14, 12, 14, 12}, 10);
    // The chips are fixed and the refresh callback does not touch them, since this view stands for
    // the middle step: the phone is done, the PIN is the current step and the role is still to
    // come.
    checks->addWidget(new RegistrationProgressChip(false, true, QStringLiteral("Phone verified by SMS"), checklist));
    checks->addWidget(new RegistrationProgressChip(true, false, QStringLiteral("Confirm your account PIN"), checklist));
    checks->addWidget(new RegistrationProgressChip(false, false, QStringLiteral("Choose a role to add"), checklist));
    content->addWidget(checklist);

    auto *alert = new AuthErrorAlert(card);
    content->addWidget(alert);
    content->addWidget(AuthControls::fieldLabel(QStringLiteral("Enter your existing 4-digit PIN"), card));
    PinBoxes *pins = addPinBoxes(QStringLiteral("existingPinBoxes"), card, content);
    // Completing the boxes submits at once, just as the button below does. Both can fire for the
    // same PIN, and the busy check at the start of the submit method lets only one attempt run.
    connect(pins, &PinBoxes::completed, page, [this] { run(submitExistingAccountVerification()); });

    auto *forgot = textButton(QStringLiteral("Forgot your PIN? Reset via SMS OTP"), QStringLiteral("forgotPinButton"), card);
    content->addWidget(forgot, 0, Qt::AlignHCenter);
    connect(forgot, &QPushButton::clicked, page, [this] { goToForgotPin(); });
    auto *verify = filledButton(QStringLiteral("Verify & choose role"), QStringLiteral("verifyExistingButton"), card,
                                AppTheme::sheet(QStringLiteral("%green700")), true);
    content->addWidget(verify);
    connect(verify, &QPushButton::clicked, page, [this] { run(submitExistingAccountVerification()); });
    auto *another = outlinedButton(QStringLiteral("Use another number"), QStringLiteral("useAnotherNumberButton"), card, true);
    content->addWidget(another);
    connect(another, &QPushButton::clicked, page, [this] { run(useAnotherNumber()); });
    auto *signInInstead = textButton(QStringLiteral("Sign in instead"), QStringLiteral("signInInsteadButton"), card);
    content->addWidget(signInInstead, 0, Qt::AlignHCenter);
    connect(signInInstead, &QPushButton::clicked, page, [this] {
        update([](AuthScreenFields &s) {
            s.errorMessage.clear();
            s.pin.clear();
            s.preferQuickLogin = false;
            s.currentView = AuthView::login;
        });
    });

    // Which account area is shown: 0 spinner, 1 grey box, 2 card (rebuilt when it changes).
    auto shownArea = std::make_shared<int>(-1);
    // The lambda holds its own copy of the shared pointer, so the number of the area last built
    // survives from one refresh to the next after this method has returned.
    page->onRefresh([this, accountArea, accountLayout, shownArea, alert, pins, verify, back, forgot, another, signInInstead] {
        // Loading wins over a preview that is already there: with both set the area is 0 and the
        // spinner shows. The starting value -1 matches none of the three areas, so the first
        // refresh always builds one.
        const int area = f.isLoadingAccountPreview ? 0 : (f.existingAccountPreview ? 2 : 1);
        if (area != *shownArea) {
            *shownArea = area;
            Kit::clearLayoutItems(accountLayout, Kit::Removed::leftShown);
            if (area == 0) {
                accountLayout->addWidget(new AuthSpinner(QColor(AppTheme::Palette::green700), 32, accountArea), 0, Qt::AlignCenter);
            } else if (area == 2) {
                // Area 2 is chosen only when the optional preview has a value, which is what
                // allows the dereference here.
                accountLayout->addWidget(new ExistingAccountCard(*f.existingAccountPreview, accountArea));
            } else {
                const QString phone = sessionOrRememberedPhone();
                auto *box = new QLabel(phone.isEmpty() ? QStringLiteral("We found an existing account for this phone number.")
                                                       : QStringLiteral("Signed in as ") + phone,
                                       accountArea);
                box->setObjectName(QStringLiteral("signedInAsBox"));
                box->setAlignment(Qt::AlignCenter);
                box->setWordWrap(true);
                box->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate100; border-radius: 14px; padding: 14px; color: %slate700;")));
                accountLayout->addWidget(box);
            }
        }
        alert->setMessage(f.errorMessage);
        // The boxes follow the field, so a handler that clears the PIN through the state also
        // empties what the user sees.
        pins->setText(f.pin);
        const bool busy = f.isVerifyingExistingAccount;
        setButtonBusy(verify, busy, QStringLiteral("Verify & choose role"));
        // While the login is awaited the user can neither leave the view nor start another action
        // from these buttons. The PIN boxes are not in the list, so a repeated completion is
        // stopped by the submit method instead.
        for (QPushButton *control : {back, forgot, verify, another, signInInstead})
            control->setEnabled(!busy);
    });
    return page;
}

// Logs in with the typed PIN to prove that the account belongs to the user, then drops the pending
// registration and moves on to the role choice. Each early return before the login leaves the busy
// flag unset, so there is nothing to undo.
QCoro::Task<> LanguageAuthScreen::submitExistingAccountVerification()
{
    if (f.isVerifyingExistingAccount)
        co_return;
    if (f.pin.size() < 4) {
        showError(QStringLiteral("Please enter your 4-digit PIN"));
        co_return;
    }
    if (!m_state.isOnline) {
        showError(QStringLiteral("Internet connection is required to verify your account."));
        co_return;
    }
    // The screen can be deleted while the coroutine is suspended. This pointer lives in the
    // coroutine and becomes null in that case, so it must be made before the first await.
    QPointer<LanguageAuthScreen> self(this);
    update([](AuthScreenFields &s) {
        s.errorMessage.clear();
        s.isVerifyingExistingAccount = true;
    });
    const auto message = co_await m_state.loginWithPin(sessionOrRememberedPhone(), f.pin);
    // The null test has to come first, because stillShown() is a member call and needs a living
    // screen. The same pair is repeated after the next await, as the screen may go away there too.
    if (!self || !stillShown())
        co_return;
    // A returned message means that the login was refused. The busy flag is lowered in the same
    // update that shows the message, so the buttons work again for another try.
    if (message) {
        update([&message](AuthScreenFields &s) {
            s.isVerifyingExistingAccount = false;
            s.errorMessage = *message;
        });
        co_return;
    }
    // This comes after the login has succeeded, so a wrong PIN leaves the pending registration in
    // place and the user can try again.
    co_await m_state.clearPendingRegistration(sessionOrRememberedPhone());
    if (!self || !stillShown())
        co_return;
    f.isVerifyingExistingAccount = false;
    feedback(QStringLiteral("Account verified. Choose the role you want to add."), true);
    replaceWith(QStringLiteral("/role_switch"));
}

// The fields change only after the attempt has been abandoned, so the current view stays up during
// the wait. The preview is reset along with the PIN and the error, so the next number does not
// start with this account's card.
QCoro::Task<> LanguageAuthScreen::useAnotherNumber()
{
    QPointer<LanguageAuthScreen> self(this);
    co_await m_state.abandonRegistrationAttempt();
    if (!self || !stillShown())
        co_return;
    update([](AuthScreenFields &s) {
        s.errorMessage.clear();
        s.pin.clear();
        s.existingAccountPreview.reset();
        s.currentView = AuthView::welcome;
    });
}
