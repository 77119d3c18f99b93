/*
 * Runs the KYC gate and the PIN dialog through to their answers, and checks the wording the other
 * gates choose for each access state. A dialog test starts its dialog through detail::capture,
 * which comes back while the dialog is still open, finds it with Ui::waitFor, acts on it and then
 * runs the event loop until done is set. Only then is the answer read. The two content tests open
 * no window: they hand a state to a function and compare what it returns.
 */
#include "auth_ui_fixture.h"
#include "navigation/navigator.h"
#include "screens/auth/gate_dialogs.h"
#include "screens/auth/pin_confirmation_dialog.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

class GateDialogTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        m_window = new QWidget;
        m_window->resize(800, 600);
        auto *layout = new QVBoxLayout(m_window);
        m_navigator = new Navigator(m_window);
        layout->addWidget(m_navigator);
        // The pages are empty widgets, because the test looks at the name of the current route and
        // not at its content. The routes are registered before /home is pushed, so that the name
        // can be resolved.
        for (const char *route : {"/home", "/kyc_onboarding", "/aggregator/register", "/agrovet/register"})
            m_navigator->registerRoute(QString::fromLatin1(route), [](const QVariant &, QWidget *parent) { return new QWidget(parent); });
        m_navigator->pushNamed(QStringLiteral("/home"));
        m_window->show();
    }
    void TearDown() override
    {
        // The layout makes the navigator a child of the window, so this delete takes it along.
        // m_navigator is a plain pointer and must not be used afterwards.
        delete m_window;
        QCoreApplication::processEvents();
        PlatformFixture::TearDown();
    }
    QPointer<QWidget> m_window;
    Navigator *m_navigator = nullptr;
};

TEST_F(GateDialogTest, KycGateAnswersAndOpensTheWizard)
{
    struct Case {
        QString action; // empty: a tap outside
        // No value means the dialog was dismissed without a choice, which is different from false
        // for "later".
        std::optional<bool> result;
        QString route;
    };
    for (const Case &c : {Case{QStringLiteral("gateVerifyKycButton"), true, QStringLiteral("/kyc_onboarding")},
                          Case{QStringLiteral("gateLaterButton"), false, QStringLiteral("/home")},
                          Case{QString(), std::nullopt, QStringLiteral("/home")}}) {
        // The first case ends on the wizard's route, so each turn starts again from /home.
        // Otherwise the later cases would find the wrong route.
        m_navigator->resetTo(QStringLiteral("/home"));
        // The outer optional tells whether the task delivered anything, the inner one is the
        // dialog's own answer. After a tap outside, the outer one is set and holds an empty inner
        // one.
        std::optional<std::optional<bool>> answer;
        bool done = false;
        std::exception_ptr error;
        auto task = detail::capture(showKycGateDialog(m_navigator->currentWidget(), QStringLiteral("GIS Plot Mapping")), answer,
                                    error, done);
        auto *modal = Ui::waitFor<GateModal>(m_window, QStringLiteral("gateModal"));
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(Ui::find<QLabel>(modal, QStringLiteral("gateText"))->text(),
                  QStringLiteral("To access premium features like GIS Plot Mapping, you need to submit your KYC onboarding profile first."));
        if (c.action.isEmpty())
            QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(5, 5));
        else
            ASSERT_TRUE(Ui::click(modal, c.action));
        detail::runLoopUntil(done, 5000);
        // Stops here if the dialog never answered, because reading *answer from an empty optional
        // is undefined.
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.result) << c.action.toStdString();
        // The test itself never opens the wizard, so reaching /kyc_onboarding shows that the gate
        // did it. The other two answers must leave the route alone.
        EXPECT_EQ(m_navigator->currentRoute(), c.route) << c.action.toStdString();
    }
}

TEST(GateContentTest, AggregatorGateByAccessState)
{
    using S = AggregatorAccessState;
    struct Case {
        S state;
        QString title;
        bool offers;
    };
    // The title alone does not decide whether registration is offered: notStarted, draft,
    // suspended and verified share one, but only the first two offer it.
    for (const Case &c : {Case{S::underReview, QStringLiteral("Account Under Review"), false},
                          Case{S::changesRequested, QStringLiteral("Application Needs Attention"), true},
                          Case{S::rejected, QStringLiteral("Application Needs Attention"), true},
                          Case{S::notStarted, QStringLiteral("Facility Registration Required"), true},
                          Case{S::draft, QStringLiteral("Facility Registration Required"), true},
                          Case{S::suspended, QStringLiteral("Facility Registration Required"), false},
                          Case{S::verified, QStringLiteral("Facility Registration Required"), false}}) {
        const auto content = AggregatorRegistrationGateDialog::contentFor(c.state);
        // The state is printed as a number so that a failure names the row.
        EXPECT_EQ(content.title, c.title) << int(c.state);
        EXPECT_EQ(content.offersRegistration, c.offers) << int(c.state);
        EXPECT_EQ(content.underReviewIcon, c.state == S::underReview);
    }
}

TEST(GateContentTest, AgrovetGateByAccessState)
{
    using S = AgrovetAccessState;
    struct Case {
        S state;
        QString title;
        QString registerLabel;
    };
    // Unlike the aggregator gate, a suspended account has a title of its own here. The label is
    // empty for underReview, suspended and verified, and the wording of the others depends on
    // whether an application was already made.
    for (const Case &c : {Case{S::underReview, QStringLiteral("Registration under review"), QString()},
                          Case{S::changesRequested, QStringLiteral("Application needs attention"), QStringLiteral("Update application")},
                          Case{S::rejected, QStringLiteral("Application needs attention"), QStringLiteral("Update application")},
                          Case{S::suspended, QStringLiteral("Agrovet access suspended"), QString()},
                          Case{S::notStarted, QStringLiteral("Register your Agrovet"), QStringLiteral("Register Agrovet")},
                          Case{S::draft, QStringLiteral("Register your Agrovet"), QStringLiteral("Register Agrovet")},
                          Case{S::verified, QStringLiteral("Register your Agrovet"), QString()}}) {
        const AgrovetGateContent content = agrovetGateContentFor(c.state);
        EXPECT_EQ(content.title, c.title) << int(c.state);
        EXPECT_EQ(content.registerLabel, c.registerLabel) << int(c.state);
    }
    EXPECT_TRUE(agrovetGateContentFor(S::rejected).text.contains(QChar(0x2019))) << "the typographic apostrophe";
}

using PinConfirmationDialogTest = PlatformFixture;

TEST_F(PinConfirmationDialogTest, HandsBackWhatWasTyped)
{
    struct Case {
        QString typed;
        QString action; // "unlock", "enter" or "cancel"
        std::optional<QString> result;
    };
    // One narrow host serves all three turns, and it outlives the dialogs opened on it.
    QWidget host;
    host.resize(390, 700);
    host.show();
    // The first row shows that a short PIN is handed back as it is, with no check of its length.
    // In the second the fifth digit is dropped, so 12345 comes back as 1234. In the third,
    // cancelling gives no value although four digits were typed.
    for (const Case &c : {Case{QStringLiteral("123"), QStringLiteral("unlock"), QStringLiteral("123")},
                          Case{QStringLiteral("12345"), QStringLiteral("enter"), QStringLiteral("1234")},
                          Case{QStringLiteral("1234"), QStringLiteral("cancel"), std::nullopt}}) {
        std::optional<std::optional<QString>> answer;
        bool done = false;
        std::exception_ptr error;
        auto task = detail::capture(LanguageAuthScreenPinConfirmationDialog::ask(&host), answer, error, done);
        auto *dialog = Ui::waitFor<LanguageAuthScreenPinConfirmationDialog>(&host, QStringLiteral("pinConfirmationDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->pinInput()->echoMode(), QLineEdit::Password);
        // A small dialog even on a narrow window, left only by its two actions: no close
        // cross, no sheet to drag away, and a tap outside does nothing.
        ResponsiveModal *modal = ResponsiveModal::of(dialog);
        ASSERT_TRUE(modal);
        EXPECT_EQ(modal->form(), ResponsiveModal::Form::dialog);
        EXPECT_FALSE(modal->findChild<QWidget *>(QStringLiteral("modalCloseButton")));
        // Events are processed after the press, so that an answer it wrongly caused would have
        // arrived before done is checked.
        modal->pressBarrier();
        QCoreApplication::processEvents();
        EXPECT_FALSE(done) << "a tap outside answers nothing";
        // Sends one key event per character, so the field's own limit applies as it does for a
        // user.
        QTest::keyClicks(dialog->pinInput(), c.typed);
        // Return goes to the input field itself, so that row confirms without touching the unlock
        // button.
        if (c.action == QLatin1String("unlock"))
            ASSERT_TRUE(Ui::click(dialog, QStringLiteral("pinConfirmationUnlock")));
        else if (c.action == QLatin1String("enter"))
            QTest::keyClick(dialog->pinInput(), Qt::Key_Return);
        else
            ASSERT_TRUE(Ui::click(dialog, QStringLiteral("pinConfirmationCancel")));
        detail::runLoopUntil(done, 5000);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.result) << c.action.toStdString();
        // Lets the closed dialog finish its remaining events before the next turn searches the
        // same host for the same object name.
        QCoreApplication::processEvents();
    }
}

} // namespace
