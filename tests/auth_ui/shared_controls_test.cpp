/*
 * Checks the building blocks the sign-in and registration pages share: PIN boxes, the resend
 * countdown, the form rules and message texts, the painted word mark and the AuthView names. Rules
 * and texts are checked as plain functions over tables of inputs and expected results, without a
 * widget. The PIN boxes are driven with real key and mouse events, and the countdown with the
 * fixture's clock, which moves only when a test advances it. The word mark is compared with a
 * rich-text label rendered under the same conditions.
 */
#include "auth_ui_fixture.h"
#include "screens/auth/auth_view.h"
#include "screens/auth/language_auth_screen.h"
#include "screens/auth/registration_form.h"
#include "theme/app_theme.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/auth/pin_boxes.h"
#include "widgets/auth/resend_countdown.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

using PinBoxesTest = PlatformFixture;

// The marked box is the index of the next digit, which equals the number typed so far: "73" fills
// boxes 0 and 1 and marks box 2. With four digits there is no next box and the result is -1.
TEST_F(PinBoxesTest, BoxesShowTypedDigitsAndMarkTheNextBox)
{
    struct Case {
        QString typed;
        bool obscure;
        QStringList boxes;
        int marked;
    };
    const QString dot = QStringLiteral("\u2022");
    const QList<Case> cases{
        {QString(), true, {{}, {}, {}, {}}, 0},
        {QStringLiteral("7"), true, {dot, {}, {}, {}}, 1},
        {QStringLiteral("73"), false, {QStringLiteral("7"), QStringLiteral("3"), {}, {}}, 2},
        {QStringLiteral("7301"), true, {dot, dot, dot, dot}, -1},
        {QStringLiteral("7301"), false, {QStringLiteral("7"), QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("1")}, -1},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(PinBoxes::boxText(c.typed, i, c.obscure), c.boxes[i]) << c.typed.toStdString() << " box " << i;
        EXPECT_EQ(PinBoxes::markedBox(c.typed), c.marked) << c.typed.toStdString();
    }
}

// Completion belongs to typing, not to the content: keys that bring the text to four digits emit
// the signal, while setText() with four digits does not.
TEST_F(PinBoxesTest, FourthDigitCompletesAndAFifthIsCutOff)
{
    PinBoxes boxes(true);
    boxes.show();
    QSignalSpy completed(&boxes, &PinBoxes::completed);
    QTest::keyClicks(boxes.input(), QStringLiteral("1234"));
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed.at(0).at(0).toString(), QStringLiteral("1234"));
    // The input is already full, so the text stays "1234" and no second signal is sent.
    QTest::keyClicks(boxes.input(), QStringLiteral("5"));
    EXPECT_EQ(boxes.text(), QStringLiteral("1234"));
    EXPECT_EQ(completed.count(), 1) << "a fifth digit changes nothing";
    QTest::keyClick(boxes.input(), Qt::Key_Backspace);
    EXPECT_EQ(boxes.text(), QStringLiteral("123"));
    boxes.setText(QStringLiteral("1238"));
    EXPECT_EQ(completed.count(), 1) << "a PIN put back by a redraw is not typed";
    // Back to three digits by code, so the next typed key is a fourth digit again and the signal
    // must carry the new PIN "1239".
    boxes.setText(QStringLiteral("123"));
    QTest::keyClicks(boxes.input(), QStringLiteral("9"));
    EXPECT_EQ(completed.count(), 2) << "retyping the fourth digit completes again";
    EXPECT_EQ(completed.at(1).at(0).toString(), QStringLiteral("1239"));
}

TEST_F(PinBoxesTest, TapGivesTheHiddenInputTheFocus)
{
    QWidget window;
    auto *boxes = new PinBoxes(true, &window);
    window.resize(300, 100);
    window.show();
    window.activateWindow();
    // A widget reports keyboard focus only in the active window, so without this wait the check
    // below could fail for reasons unrelated to the tap.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The click lands on the boxes widget itself, which has to pass the focus on to its input.
    QTest::mouseClick(boxes, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(boxes->input()->hasFocus());
}

using ResendCountdownTest = PlatformFixture;

TEST_F(ResendCountdownTest, CountsDownFromFiftyNineToZero)
{
    ResendCountdown countdown;
    QList<int> values;
    // Connected before start(), because the starting value 59 is announced too and belongs to the
    // 60 values counted below.
    QObject::connect(&countdown, &ResendCountdown::changed, [&values](int s) { values.append(s); });
    countdown.start();
    EXPECT_EQ(countdown.seconds(), 59);
    // 59 minus 58 ticks leaves 1, the last value at which the countdown still runs.
    clock().advance(std::chrono::seconds(58));
    EXPECT_EQ(countdown.seconds(), 1);
    EXPECT_TRUE(countdown.isRunning());
    clock().advance(std::chrono::seconds(1));
    EXPECT_EQ(countdown.seconds(), 0) << "0 on the 59th tick";
    EXPECT_FALSE(countdown.isRunning());
    // Five seconds past the end add no value and do not go below zero.
    clock().advance(std::chrono::seconds(5));
    EXPECT_EQ(values.size(), 60) << "59 and one value per tick";
    EXPECT_EQ(values.last(), 0);
}

// 20 ticks bring 59 down to 39 and the restart returns it to 59. After 10 more seconds 49 is
// right; a surviving first timer would have ticked as well and given 39.
TEST_F(ResendCountdownTest, RestartRunsOneTimerFromFiftyNine)
{
    ResendCountdown countdown;
    countdown.start();
    clock().advance(std::chrono::seconds(20));
    EXPECT_EQ(countdown.seconds(), 39);
    countdown.start();
    EXPECT_EQ(countdown.seconds(), 59);
    clock().advance(std::chrono::seconds(10));
    EXPECT_EQ(countdown.seconds(), 49) << "one tick per second: the first timer is gone";
    QCoreApplication::processEvents();
    // Together with the 10 seconds before, this makes the full 59 ticks of the second run.
    clock().advance(std::chrono::seconds(49));
    EXPECT_EQ(countdown.seconds(), 0);
}

TEST(RegistrationFormTest, RulesGiveTheirMessages)
{
    struct Case {
        QString id, name, phone;
        RegistrationFormErrors expected;
    };
    // The errors are listed as ID, first name, phone, and an empty text means the field passed.
    // Blanks around the ID do not count: "  12345  " passes with five characters, "1234" fails
    // with four. For the phone, "712 34 56" passes with nine characters as typed, "7123 456" fails
    // with eight.
    const QList<Case> cases{
        {QString(), QString(), QString(),
         {QStringLiteral("Please enter ID number"), QStringLiteral("Please enter first name"), QStringLiteral("Please enter phone number")}},
        {QStringLiteral("   "), QStringLiteral("  "), QStringLiteral("12345678"),
         {QStringLiteral("Please enter ID number"), QStringLiteral("Please enter first name"),
          QStringLiteral("Please enter a valid phone number")}},
        {QStringLiteral("1234"), QStringLiteral("Amina"), QStringLiteral("712345678"), {QStringLiteral("Invalid ID number"), {}, {}}},
        {QStringLiteral("  12345  "), QStringLiteral("Amina"), QStringLiteral("0712345678"), {}},
        // The phone length counts the characters as typed, blanks included.
        {QStringLiteral("12345"), QStringLiteral("Amina"), QStringLiteral("712 34 56"), {}},
        {QStringLiteral("12345"), QStringLiteral("Amina"), QStringLiteral("7123 456"), {{}, {}, QStringLiteral("Please enter a valid phone number")}},
    };
    // All three fields are compared in every case, so a rule that wrongly reports on a
    // neighbouring field shows up.
    for (const Case &c : cases) {
        const RegistrationFormErrors errors = RegistrationForm::validate(c.id, c.name, c.phone);
        EXPECT_EQ(errors.idNumber, c.expected.idNumber) << c.id.toStdString();
        EXPECT_EQ(errors.firstName, c.expected.firstName) << c.name.toStdString();
        EXPECT_EQ(errors.phone, c.expected.phone) << c.phone.toStdString();
    }
}

TEST(RegistrationFormTest, ComposedPhoneDropsOneTrunkZero)
{
    struct Case {
        QString typed, code, expected;
    };
    // Outer blanks go first, then at most one leading zero, then the code is put in front.
    // "00712345678" therefore keeps its second zero and becomes "+2540712345678".
    const QList<Case> cases{
        {QStringLiteral("0712345678"), QStringLiteral("+254"), QStringLiteral("+254712345678")},
        {QStringLiteral("712345678"), QStringLiteral("+254"), QStringLiteral("+254712345678")},
        {QStringLiteral(" 712345678 "), QStringLiteral("+256"), QStringLiteral("+256712345678")},
        {QStringLiteral("00712345678"), QStringLiteral("+254"), QStringLiteral("+2540712345678")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RegistrationForm::composePhone(c.typed, c.code), c.expected) << c.typed.toStdString();
}

// Two different error texts, one about the hook payload and one with the code unexpected_failure,
// lead to the same hint. Another failure such as "timeout" is passed through unchanged.
TEST(RegistrationFormTest, SmsHookFailuresReadAsTheDoNotDisturbHint)
{
    const QString dnd = RegistrationForm::smsFailureText(QStringLiteral("AuthApiException: Invalid payload sent to hook"));
    EXPECT_TRUE(dnd.startsWith(QStringLiteral("Failed to send verification SMS. This usually means")));
    EXPECT_TRUE(dnd.contains(QStringLiteral("*456#")));
    EXPECT_EQ(RegistrationForm::smsFailureText(QStringLiteral("code: unexpected_failure")), dnd);
    EXPECT_EQ(RegistrationForm::smsFailureText(QStringLiteral("timeout")), QStringLiteral("timeout"));
}

TEST(ExistingAccountTextTest, AvatarAndRoleSentence)
{
    EXPECT_EQ(LanguageAuthScreenText::avatarInitial(QStringLiteral("wanjiku")), QStringLiteral("W"));
    EXPECT_EQ(LanguageAuthScreenText::avatarInitial(QString()), QStringLiteral("?"));
    // "e" with a combining acute accent is one character to the reader.
    EXPECT_EQ(LanguageAuthScreenText::avatarInitial(QStringLiteral("e\u0301lise")), QStringLiteral("E\u0301"));
    // The single-character form stays a single character. QString compares code units, so this and
    // the combining form above are different strings, and neither may be converted into the other.
    EXPECT_EQ(LanguageAuthScreenText::avatarInitial(QStringLiteral("\u00e9mile")), QStringLiteral("\u00c9"));
    // No roles give an empty sentence; 1 takes the singular "role" and 3 the plural.
    EXPECT_EQ(LanguageAuthScreenText::roleCountSentence(0), QString());
    EXPECT_EQ(LanguageAuthScreenText::roleCountSentence(1), QStringLiteral("This account already has 1 role. You can add another one next."));
    EXPECT_EQ(LanguageAuthScreenText::roleCountSentence(3), QStringLiteral("This account already has 3 roles. You can add another one next."));
}

// The word mark draws what a rich-text label of the two coloured parts drew, pixel for
// pixel, at its own height and in taller rows, and asks for the same room.
TEST(AuthWordMarkTest, PaintsAndSizesLikeTheRichTextLabel)
{
    AppTheme::applyLightTheme();
    QFont font = AppTheme::font(AppTheme::headlineLarge());
    font.setPixelSize(34);
    font.setWeight(QFont::Black);
    struct Case {
        QColor first;
        QColor background;
        int height; // 0: the widget's own height
    };
    const QColor white(0xFF, 0xFF, 0xFF), ink(0x0F, 0x17, 0x2A), green(0x22, 0xC5, 0x5E);
    // The taller rows include even and odd heights, so a different rounding when centring the text
    // would shift it by a pixel and be seen.
    const Case cases[] = {{white, QColor(0x0B, 0x1F, 0x3A), 0}, {ink, QColor(0xEE, 0xF4, 0xFF), 0},
                          {white, QColor(0x0B, 0x1F, 0x3A), 56}, {ink, Qt::white, 57},
                          {white, QColor(0x05, 0x2E, 0x2B), 61}};
    for (const Case &c : cases) {
        // Renders either widget in an identical box. The box lives on the stack and becomes the
        // parent, so it deletes the widget on return; callers must pass one made with new.
        const auto picture = [&](QWidget *word, QSize *hint) {
            QWidget box;
            box.setAutoFillBackground(true);
            QPalette palette = box.palette();
            palette.setColor(QPalette::Window, c.background);
            box.setPalette(palette);
            auto *column = new QVBoxLayout(&box);
            column->setContentsMargins(3, 3, 3, 3);
            word->setParent(&box);
            word->setFont(font);
            column->addWidget(word);
            // Polishing applies fonts and style sheets, which has to happen before the size hint
            // is read. The hint is also taken before a fixed height is set, so it is the widget's
            // natural size.
            box.ensurePolished();
            word->ensurePolished();
            *hint = word->sizeHint();
            if (c.height)
                word->setFixedHeight(c.height);
            // The 20 spare pixels of width also test where the word is placed when it has more
            // room than it asks for.
            box.resize(box.sizeHint() + QSize(20, 0));
            box.show();
            QCoreApplication::processEvents();
            return box.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        };
        auto *label = new QLabel(QStringLiteral("<span style='color:%1'>Kave</span><span style='color:%2'>ndu</span>")
                                     .arg(c.first.name(), green.name()));
        label->setStyleSheet(QStringLiteral("background: transparent;"));
        QSize labelHint, markHint;
        const QImage expected = picture(label, &labelHint);
        const QImage drawn = picture(new AuthWordMark(c.first, green), &markHint);
        EXPECT_EQ(markHint, labelHint) << c.height;
        // Stops here on a mismatch, because the loop below reads both images at the same
        // coordinates.
        ASSERT_EQ(drawn.size(), expected.size()) << c.height;
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                differing += drawn.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0) << "height " << c.height << ", first colour " << c.first.name().toStdString();
    }
}

TEST(AuthViewTest, TextFormAndOrder)
{
    EXPECT_EQ(toString(AuthView::welcome), QStringLiteral("AuthView.welcome"));
    EXPECT_EQ(toString(AuthView::registerExistingAccount), QStringLiteral("AuthView.registerExistingAccount"));
    // Pins the position in the enum as well as the name: a new view inserted before register4
    // would change this number.
    EXPECT_EQ(int(AuthView::register4), 6);
    EXPECT_EQ(toString(AuthView::forgotPin3), QStringLiteral("AuthView.forgotPin3"));
}

} // namespace
