// What the sign-in pages and the account sheets show a person: no text cut off at any
// width the sign-in frame supports, captions without mnemonic underscores, drop-downs
// with their arrow, and fields of one height that show their errors alike.
#include "auth_ui_fixture.h"
#include "screens/auth/auth_page.h"
#include "screens/auth/language_auth_screen.h"
#include "support/test_environment.h"
#include "support/visual_checks.h"
#include "theme/app_theme.h"
#include "widgets/auth/change_pin_sheet.h"
#include "widgets/auth/phone_number_field.h"
#include "widgets/auth/update_phone_sheet.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

// Opens a view of the sign-in screen directly, as the screen's own handlers do.
class AuthViewBuilder
{
public:
    // Both fields go into one update() call, so the view and its login variant change together.
    // The flag is what separates the two AuthView::login rows of the table below.
    static void show(LanguageAuthScreen &screen, AuthView view, bool quickLogin)
    {
        screen.update([view, quickLogin](AuthScreenFields &f) {
            f.currentView = view;
            f.preferQuickLogin = quickLogin;
        });
    }
    // Sets the view and the account it displays in the same update. The preview is captured by
    // value, so the lambda does not depend on the caller's temporary.
    static void showExistingAccount(LanguageAuthScreen &screen, const AuthenticatedAccountPreview &preview)
    {
        screen.update([preview](AuthScreenFields &f) {
            f.currentView = AuthView::registerExistingAccount;
            f.existingAccountPreview = preview;
        });
    }
};

namespace {

// The name goes into failure messages and snapshot names, and its prefix decides which views get a
// snapshot, so renaming a row can change what is saved.
struct SignInViewCase {
    const char *name;
    AuthView view;
    bool quickLogin;
};

// Two tests walk this whole table, so a view added here is checked for cut text, captions, arrows,
// glyphs and hint colour at once. AuthView::login is listed twice, once with quick login and once
// without.
const SignInViewCase kSignInViews[] = {
    {"welcome", AuthView::welcome, true},
    {"loginFull", AuthView::login, false},
    {"loginQuick", AuthView::login, true},
    {"loginOtp", AuthView::loginOtp, true},
    {"register1", AuthView::register1, true},
    {"register2", AuthView::register2, true},
    {"registerExisting", AuthView::registerExistingAccount, true},
    {"register4", AuthView::register4, true},
    {"forgotPin1", AuthView::forgotPin1, true},
    {"forgotPin2", AuthView::forgotPin2, true},
    {"forgotPin3", AuthView::forgotPin3, true},
};

// Holds one visible screen on top of a detached state. The screen is built on a reference to that
// state, which fixes the order of steps in SetUp() and the reverse order in TearDown().
class SignInVisualTest : public PlatformFixture
{
protected:
    // The state is filled in before the screen is constructed, so the screen starts out offline
    // and with the phone number already known, instead of meeting them as later changes.
    void SetUp() override
    {
        PlatformFixture::SetUp();
        AppTheme::applyLightTheme();
        m_ui.make(tempPath(QStringLiteral("store")));
        m_ui.state->isOnline = false; // no backend: the opening steps finish at once
        m_ui.state->sessionPhone = QStringLiteral("+254700000001");
        m_ui.state->lastRememberedPhone = QStringLiteral("+254700000001");
        m_screen = new LanguageAuthScreen(*m_ui.state);
        m_screen->resize(900, 760);
        m_screen->show();
        // Runs the events that show() has queued, so that a test starts from a window that has had
        // its first layout.
        QCoreApplication::processEvents();
    }
    // The screen goes first because it was built on m_ui's state. Events still pending after its
    // deletion run while that state exists, and only then is the state released.
    void TearDown() override
    {
        delete m_screen;
        QCoreApplication::processEvents();
        m_ui.reset();
        PlatformFixture::TearDown();
    }
    void showView(const SignInViewCase &c, int width)
    {
        AuthViewBuilder::show(*m_screen, c.view, c.quickLogin);
        m_screen->resize(width, 760);
        // One round of events can queue more, as when a rebuilt view asks for a new layout, so
        // several rounds run before anything is measured.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    DetachedState m_ui;
    // A QPointer becomes null if the screen is destroyed by other means, which keeps the delete in
    // TearDown() from running on a stale address.
    QPointer<LanguageAuthScreen> m_screen;
};

TEST_F(SignInVisualTest, NoTextIsCutAtAnyFrameWidth)
{
    // Eleven views at three widths make 33 layouts. The check is an EXPECT, so one faulty layout
    // does not hide the others.
    for (const SignInViewCase &c : kSignInViews) {
        for (const int width : {700, 900, 1200}) {
            showView(c, width);
            const QStringList faults = VisualChecks::clippedTexts(m_screen);
            EXPECT_TRUE(faults.isEmpty()) << c.name << " at " << width << " px:\n"
                                          << faults.join(QLatin1Char('\n')).toStdString();
            // The three PIN recovery views are saved at the outer widths only, for example as
            // signin_forgotPin1_700 and signin_forgotPin1_1200.
            if (QByteArray(c.name).startsWith("forgotPin") && width != 900)
                saveSnapshot(m_screen, QStringLiteral("signin_%1_%2").arg(QLatin1String(c.name)).arg(width));
        }
    }
}

TEST_F(SignInVisualTest, TheFoundAccountCardShowsItsBadgeTheWholeFirstCharacterAndTheRoles)
{
    // A name that begins with a letter and a combining accent: the avatar shows both.
    AuthViewBuilder::showExistingAccount(*m_screen, AuthenticatedAccountPreview{QStringLiteral("e\u0301milia Wanjiru"),
                                                                                QStringLiteral("+254***001"), 3});
    m_screen->resize(900, 760);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QWidget *card = Ui::find(m_screen, QStringLiteral("existingAccountCard"));
    // The lookups below search inside the card, so the test stops here if the card is absent.
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(Ui::find<QLabel>(card, QStringLiteral("accountFoundText"))->text(), QStringLiteral("Account found"));
    EXPECT_EQ(Ui::find(card, QStringLiteral("accountFoundBadge"))->property("kvIcon").toString(), QStringLiteral("verified_user"));
    // The expected text is two code units, a capital E and the accent U+0301. An avatar that took
    // just the first unit of the name would show a bare E and fail.
    EXPECT_EQ(Ui::find<QLabel>(card, QStringLiteral("accountAvatar"))->text(), QStringLiteral("E\u0301"));
    EXPECT_EQ(Ui::find<QLabel>(card, QStringLiteral("accountMaskedPhone"))->text(), QStringLiteral("+254***001"));
    // The 3 in this sentence is the role count given in the preview above.
    EXPECT_EQ(Ui::find<QLabel>(card, QStringLiteral("accountRoleSentence"))->text(),
              QStringLiteral("This account already has 3 roles. You can add another one next."));
    const QStringList clipped = VisualChecks::clippedTexts(m_screen);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
    saveSnapshot(m_screen, QStringLiteral("signin_registerExisting_card_900"));
}

// "Verify & choose role" and "Use another number" keep their captions on one line, drawn
// smaller when the button is too narrow for them.
TEST_F(SignInVisualTest, TheExistingAccountButtonsShrinkTheirLabelsToFit)
{
    AuthViewBuilder::showExistingAccount(*m_screen, AuthenticatedAccountPreview{QStringLiteral("Wanjiru"),
                                                                                QStringLiteral("+254***001"), 1});
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    for (const char *name : {"verifyExistingButton", "useAnotherNumberButton"}) {
        // The cast gives null for a missing button and also for a button of another class, so the
        // one assertion covers both.
        auto *button = dynamic_cast<SingleLineLabelButton *>(Ui::find<QPushButton>(m_screen, QString::fromLatin1(name)));
        ASSERT_NE(button, nullptr) << name;
        // Qt draws "&&" as a single ampersand. The caption has to be measured as drawn, or the
        // width would include a character that never appears.
        const QString caption = button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
        EXPECT_EQ(button->labelFont(), button->font()) << name << ": a label that fits keeps its font";
        // Narrower than the caption: one line in a smaller font that fits.
        const int wide = QFontMetrics(button->font()).horizontalAdvance(caption);
        button->setMinimumWidth(0);
        // Half the caption plus 40 px is less than the caption as long as that is wider than 80
        // px: a 200 px caption gets a 140 px button and cannot fit at full size.
        button->setFixedWidth(wide / 2 + 40);
        QCoreApplication::processEvents();
        const QFont fitted = button->labelFont();
        // QFontInfo reports the size really used. QFont::pixelSize() would return -1 for a font
        // whose size was set in points.
        EXPECT_LT(QFontInfo(fitted).pixelSize(), QFontInfo(button->font()).pixelSize()) << name;
        EXPECT_LE(QFontMetricsF(fitted).horizontalAdvance(caption), button->width()) << name;
        // grab() renders the button, so its painting runs with the reduced font as well.
        EXPECT_FALSE(button->grab().isNull()) << name;
    }
    // The font is made just small enough, whatever the width.
    QFont font;
    font.setPixelSize(16);
    font.setBold(true);
    const QString caption = QStringLiteral("Verify && choose role");
    const qreal full = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Verify & choose role"));
    // The cast drops the fraction and the 1 makes up for it: a caption of 171.4 px is offered 172
    // px, just enough, and the font must come back unchanged.
    EXPECT_EQ(AuthPageParts::buildSingleLineButtonLabel(caption, font, int(full) + 1), font);
    for (const int width : {40, 90, 140}) {
        // The function is handed the escaped caption, while the check below measures the text with
        // its single ampersand. It must therefore undo the escape itself.
        const QFont fitted = AuthPageParts::buildSingleLineButtonLabel(caption, font, width);
        EXPECT_LE(QFontMetricsF(fitted).horizontalAdvance(QStringLiteral("Verify & choose role")), width) << width;
        EXPECT_LT(fitted.pixelSize(), 16) << width;
    }
}

TEST_F(SignInVisualTest, CaptionsArrowsGlyphsAndHints)
{
    for (const SignInViewCase &c : kSignInViews) {
        showView(c, 900);
        // The findings of four checks are gathered into one list, so a single failure message
        // names everything wrong with the view.
        QStringList faults = VisualChecks::mnemonicCaptions(m_screen);
        faults += VisualChecks::combosWithoutChevron(m_screen);
        faults += VisualChecks::glyphsOutsideBundledFonts(m_screen);
        faults += VisualChecks::hintsNotInHintColour(m_screen);
        EXPECT_TRUE(faults.isEmpty()) << c.name << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(SignInVisualTest, TheCodeScreenShowsTheWholeLineAndCountdown)
{
    showView({"loginOtp", AuthView::loginOtp, true}, 900);
    auto *line = Ui::find<QLabel>(m_screen, QStringLiteral("otpSentLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().endsWith(QStringLiteral("to finish signing in.")));
    // heightForWidth() is the height the wrapped text needs at the label's present width. A label
    // lower than that would lose its last line.
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    auto *verify = Ui::find<QAbstractButton>(m_screen, QStringLiteral("verifyOtpButton"));
    ASSERT_NE(verify, nullptr);
    // text() returns the caption with its escape, so two ampersands are expected here although one
    // is drawn.
    EXPECT_EQ(verify->text(), QStringLiteral("Verify && Sign In"));
    // Scroll areas that are not visible are passed over. In the visible ones a vertical bar would
    // mean that the content does not fit a 900 by 760 window.
    for (QScrollArea *scroll : m_screen->findChildren<QScrollArea *>())
        if (scroll->isVisible())
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible())
                << "range " << scroll->verticalScrollBar()->maximum() << " content " << scroll->widget()->height()
                << " viewport " << scroll->viewport()->height() << " min " << scroll->widget()->minimumSizeHint().height();
}

TEST_F(SignInVisualTest, FieldsShareOneHeightAndOneErrorStyle)
{
    showView({"register1", AuthView::register1, true}, 900);
    const QList<QPair<QString, int>> heights = VisualChecks::fieldHeights(m_screen);
    // Guards the call to first() below and makes sure there are several fields to compare.
    ASSERT_GE(heights.size(), 3);
    for (const auto &[name, height] : heights)
        EXPECT_EQ(height, heights.first().second) << name.toStdString() << " against " << heights.first().first.toStdString();

    // A refused form marks the phone field as it marks the others, and editing clears it.
    ASSERT_TRUE(Ui::click(m_screen, QStringLiteral("proceedButton")));
    auto *phone = Ui::find<PhoneNumberField>(m_screen, QStringLiteral("phoneNumberField"));
    ASSERT_NE(phone, nullptr);
    // The error mark sits on the inner box and not on the PhoneNumberField itself, so the property
    // is read from there.
    QWidget *box = phone->findChild<QWidget *>(QStringLiteral("phoneFieldBox"));
    EXPECT_TRUE(box->property("kvError").toBool());
    EXPECT_TRUE(Ui::find<QLineEdit>(m_screen, QStringLiteral("idNumberInput"))->property("kvError").toBool());
    // A single digit is not a complete number. The mark has to go because the field was edited,
    // not because its content became valid.
    ASSERT_TRUE(Ui::type(m_screen, QStringLiteral("phoneInput"), QStringLiteral("7")));
    EXPECT_FALSE(box->property("kvError").toBool());
    // Either the message is empty or its label is hidden. The label is looked up only when some
    // text remains.
    EXPECT_TRUE(phone->errorText().isEmpty() || !phone->findChild<QLabel *>(QStringLiteral("phoneFieldError"))->isVisible());
    ASSERT_TRUE(Ui::type(m_screen, QStringLiteral("idNumberInput"), QStringLiteral("1")));
    // Here the lookup itself must find nothing, whereas the phone field may keep its label as long
    // as it is hidden.
    EXPECT_FALSE(Ui::find<QLabel>(m_screen, QStringLiteral("idNumberError")));
    EXPECT_FALSE(Ui::find<QLineEdit>(m_screen, QStringLiteral("idNumberInput"))->property("kvError").toBool());
}

TEST_F(SignInVisualTest, AccountSheetsHaveNoMnemonicsAndShowTheirArrows)
{
    for (const bool updatePhone : {false, true}) {
        // The casts give both branches the common type QWidget*, since pointers to two sibling
        // classes have none that the conditional operator could pick.
        QWidget *sheet = updatePhone ? static_cast<QWidget *>(new UpdatePhoneSheet(*m_ui.state, false))
                                     : static_cast<QWidget *>(new ChangePinSheet(*m_ui.state));
        sheet->resize(460, 640);
        sheet->show();
        QCoreApplication::processEvents();
        QStringList faults = VisualChecks::mnemonicCaptions(sheet);
        faults += VisualChecks::combosWithoutChevron(sheet);
        faults += VisualChecks::glyphsOutsideBundledFonts(sheet);
        faults += VisualChecks::clippedTexts(sheet);
        EXPECT_TRUE(faults.isEmpty()) << (updatePhone ? "update phone" : "change PIN") << ":\n"
                                      << faults.join(QLatin1Char('\n')).toStdString();
        // The test owns the sheet and deletes it in each pass, before TearDown() releases the
        // state it was built on.
        delete sheet;
    }
}

} // namespace
