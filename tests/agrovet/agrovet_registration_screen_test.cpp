// The operator's four-step store registration: step checks, the GPS pin from the device,
// the sliders, both submission paths and the approval PIN kept out of logs and preferences.
#include "agrovet_operator_screens_fixture.h"
#include "services/app_state.h"

#include "screens/agrovet/agrovet_operator_registration_screen.h"
#include "support/fake_geolocation.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using AgrovetTest::obj;

// Prepares an operator with a draft enrollment and a fake registration call that keeps the
// parameters it was sent. Tests fill in the form through the window and then compare those
// parameters, the message shown and the page reached.
class AgrovetRegistrationScreenTest : public AgrovetOperatorScreenTest
{
protected:
    void SetUp() override
    {
        AgrovetOperatorScreenTest::SetUp();
        const QString role = UserRole(UserRole::agrovet).name();
        m_state->enrollmentsByRole.insert(role, {{QStringLiteral("role"), role}, {QStringLiteral("status"), QStringLiteral("draft")}});
        m_state->nationalId = QStringLiteral("29384756");
        // Plays the server's part: it keeps the parameters in m_sent and adds the submitted
        // enrollment that a later read would find. It runs only when the app makes the call, so an
        // empty m_sent means that nothing was sent.
        m_backend.onRpc(QStringLiteral("register_agrovet_store"), [this](const QJsonObject &params) {
            m_sent = params;
            m_backend.table(QStringLiteral("user_role_enrollments"))
                .insert(obj(R"({"id":"e1","user_phone":"+254722600100","role":"agrovet","status":"submitted","onboarding_step":"review"})"));
            return FakeReply::json(200, QJsonValue());
        });
    }
    // The builder captures the plain state pointer and passes the parent on, so the screen belongs
    // to the page's parent and the test must not delete it.
    AgrovetOperatorRegistrationScreen *openScreen()
    {
        AppState *appState = m_state.get();
        AgrovetOperatorRegistrationScreen *screen = push<AgrovetOperatorRegistrationScreen>(
            [appState](QWidget *parent) { return new AgrovetOperatorRegistrationScreen(*appState, parent); });
        settle();
        return screen;
    }
    QLineEdit *field(const char *name) { return Ui::find<QLineEdit>(m_window, QString::fromLatin1(name)); }
    // A missing label and an empty one both give empty text, so this can prove that a message is
    // shown but can't tell why there is none.
    QString error(const char *name)
    {
        auto *label = Ui::find<QLabel>(m_window, QString::fromLatin1(name));
        return label ? label->text() : QString();
    }
    // The store step must be the current one, or the lookups return null. The opening hours
    // already hold a value, so they need no entry here.
    void fillStoreStep()
    {
        field("registrationStoreName")->setText(QStringLiteral("Veltora Agrovet Store"));
        field("registrationTown")->setText(QStringLiteral("Nakuru Central"));
    }
    // From step 1 to the PIN step with valid entries.
    void toPinStep(AgrovetOperatorRegistrationScreen *screen)
    {
        // Starts from step 0 and relies on what the form opens with: the manager's details, the
        // opening hours and the four chosen categories. The assertion at the end leaves only this
        // helper, not the test that called it.
        screen->nextStep();
        settle();
        fillStoreStep();
        screen->nextStep();
        settle();
        screen->nextStep();
        settle();
        ASSERT_EQ(screen->currentStep(), 3);
    }

    QJsonObject m_sent;
};

// The bar's back arrow is the plain arrow of every other page: the bar's white shows all
// round it, no stock button frame.
TEST_F(AgrovetRegistrationScreenTest, TheBackArrowStandsWithoutAStockFrame)
{
    openScreen();
    auto *arrow = Ui::find<QToolButton>(m_window, QStringLiteral("registrationBackArrow"));
    ASSERT_NE(arrow, nullptr);
    // A button with the focus is where a stock style would most likely draw a frame, so the arrow
    // is checked in that state.
    arrow->setFocus();
    settle();
    // The bar is grabbed at the arrow's place, not the arrow by itself, so that the bar's white
    // shows through wherever the arrow paints nothing.
    const QImage shown = arrow->parentWidget()->grab(arrow->geometry()).toImage();
    const int middle = shown.height() / 2;
    for (const QPoint &edge : {QPoint(0, middle), QPoint(shown.width() - 1, middle), QPoint(shown.width() / 2, 0),
                               QPoint(shown.width() / 2, shown.height() - 1)}) {
        // The darkest of the three channels is compared, so a tinted pixel fails as well as a grey
        // one: 255, 255, 200 counts as 200. The limit of 235 still leaves room for a slight shade.
        const QColor px = shown.pixelColor(edge);
        EXPECT_GE(std::min({px.red(), px.green(), px.blue()}), 235) << "a frame at " << edge.x() << "," << edge.y();
    }
}

TEST_F(AgrovetRegistrationScreenTest, StepChecksKeepTheFormWhereItIs)
{
    AgrovetOperatorRegistrationScreen *screen = openScreen();
    EXPECT_EQ(Ui::find<QLabel>(screen, QStringLiteral("registrationTitle"))->text(), QStringLiteral("Agrovet Operator Registration"));
    // The manager's name and national id come filled in from the operator's known details, so only
    // the mobile number needs an entry on this step.
    EXPECT_EQ(field("registrationManagerName")->text(), QStringLiteral("Delan Morusi"));
    EXPECT_EQ(field("registrationNationalId")->text(), QStringLiteral("29384756"));
    for (int width : {700, 1200}) {
        m_window->resize(width, 860);
        snapshot(QStringLiteral("agrovet_registration_manager_%1").arg(width));
    }

    struct Case {
        const char *mobile;
        bool passes;
    };
    // The first number is ten characters long but has only eight digits, so blanks must not count
    // towards the length; nine digits pass. The order matters: the refused case keeps the form on
    // step 0, and the passing one leaves it on step 1, where the test goes on.
    for (const Case &c : {Case{" 12345678 ", false}, Case{"123456789", true}}) {
        field("registrationMobile")->setText(QString::fromLatin1(c.mobile));
        screen->nextStep();
        settle();
        EXPECT_EQ(screen->currentStep(), c.passes ? 1 : 0) << c.mobile;
        if (!c.passes)
            EXPECT_EQ(error("registrationMobileError"), QStringLiteral("Please enter a valid phone number"));
    }
    // The hours start filled in, so they are cleared to bring up their message. Both messages must
    // appear after a single press.
    field("registrationHours")->clear();
    screen->nextStep();
    settle();
    EXPECT_EQ(screen->currentStep(), 1);
    EXPECT_EQ(error("registrationStoreNameError"), QStringLiteral("Please enter store name"));
    EXPECT_EQ(error("registrationHoursError"), QStringLiteral("Please enter store operating hours"));
    for (QPushButton *chip : m_window->findChildren<QPushButton *>(QStringLiteral("registrationHoursChip")))
        if (chip->property("label").toString() == QLatin1String("24/7 (Always Open)"))
            chip->click();
    EXPECT_EQ(field("registrationHours")->text(), QStringLiteral("24/7 (Always Open)"));
    fillStoreStep();
    auto *radius = Ui::find<QSlider>(m_window, QStringLiteral("registrationRadius"));
    // Each slider position stands for 5 km, so the radius is a multiple of 5 wherever it stops.
    // The loop ends at the maximum, which is why 50 is expected straight after it.
    for (int step = radius->minimum(); step <= radius->maximum(); ++step) {
        radius->setValue(step);
        EXPECT_EQ(int(screen->serviceRadiusKm()) % 5, 0);
    }
    EXPECT_EQ(screen->serviceRadiusKm(), 50);
    radius->setValue(radius->minimum());
    EXPECT_EQ(screen->serviceRadiusKm(), 5);
    // Position 4 gives 4 x 5 = 20 km. It is left there, and the payload checked at the end of the
    // test must carry the same 20.
    radius->setValue(4);
    EXPECT_EQ(Ui::find<QLabel>(m_window, QStringLiteral("registrationRadiusLabel"))->text(), QStringLiteral("Farmer Service Radius: 20 km"));
    snapshot(QStringLiteral("agrovet_registration_store_1200"));
    screen->nextStep();
    settle();

    // Step 3: every category off refuses to move on.
    EXPECT_EQ(screen->selectedCategories(), (QStringList{"Fertilizers", "Seeds", "Crop Protection", "Animal Feed"}));
    for (const QString &category : screen->selectedCategories())
        screen->toggleCategory(category);
    screen->nextStep();
    settle();
    EXPECT_EQ(screen->currentStep(), 2);
    EXPECT_EQ(notice(), QStringLiteral("Please select at least one inventory category."));
    // Chosen before Seeds, and the payload keeps that order: "Veterinary Supplies", then "Seeds".
    screen->toggleCategory(QStringLiteral("Veterinary Supplies"));
    settle();
    EXPECT_EQ(notice(), QString()) << "the message went once a category was chosen";
    screen->toggleCategory(QStringLiteral("Seeds"));
    // Each position is worth KES 5,000, so 7 gives 35,000: "35k" on the label and 35000 in the
    // payload.
    Ui::find<QSlider>(m_window, QStringLiteral("registrationCredit"))->setValue(7);
    EXPECT_EQ(Ui::find<QLabel>(m_window, QStringLiteral("registrationCreditLabel"))->text(),
              QStringLiteral("Default Farmer Credit Limit: KES 35k"));
    m_window->resize(700, 860);
    for (QPushButton *chip : m_window->findChildren<QPushButton *>(QStringLiteral("registrationCategoryChip")))
        EXPECT_EQ(chip->height(), 32);
    snapshot(QStringLiteral("agrovet_registration_catalog_700"));
    screen->nextStep();
    settle();
    EXPECT_EQ(screen->currentStep(), 3);

    // Step 4: PIN length, then the terms before the PINs are compared.
    field("registrationPin")->setText(QStringLiteral("123"));
    // The confirmation matches neither PIN typed in this test, so the mismatch is there from the
    // first attempt. Each submission then shows which check comes first: the length, then the
    // terms, then the comparison.
    field("registrationPinConfirm")->setText(QStringLiteral("9876"));
    runTask(screen->submitRegistration());
    EXPECT_EQ(error("registrationPinError"), QStringLiteral("Please enter a 4-digit security PIN"));
    field("registrationPin")->setText(QStringLiteral("1234"));
    runTask(screen->submitRegistration());
    EXPECT_EQ(notice(), QStringLiteral("Please agree to the Farmer Credit Policy Terms."));
    Ui::find<QCheckBox>(m_window, QStringLiteral("registrationTerms"))->setChecked(true);
    runTask(screen->submitRegistration());
    EXPECT_EQ(notice(), QStringLiteral("Security PINs do not match."));
    // None of the three refused submissions may have reached the server.
    EXPECT_TRUE(AgrovetTest::rpcBodies(m_backend, QStringLiteral("register_agrovet_store")).isEmpty());

    const QVariantMap payload = screen->registrationPayload();
    EXPECT_EQ(payload.value(QStringLiteral("coverage_radius_km")).toLongLong(), 20);
    EXPECT_EQ(payload.value(QStringLiteral("categories")).toStringList(), (QStringList{"Veterinary Supplies", "Seeds"}));
    EXPECT_EQ(payload.value(QStringLiteral("default_credit_limit")).toDouble(), 35000);
    EXPECT_EQ(payload.value(QStringLiteral("operating_hours")).toString(), QStringLiteral("24/7 (Always Open)"));
    screen->prevStep();
    EXPECT_EQ(screen->currentStep(), 2);
    // Inputs of other steps can't be found, yet they are not lost: one more step back shows the
    // name that was typed.
    EXPECT_EQ(field("registrationStoreName"), nullptr);
    screen->prevStep();
    EXPECT_EQ(field("registrationStoreName")->text(), QStringLiteral("Veltora Agrovet Store")) << "inputs keep their values";
}

TEST_F(AgrovetRegistrationScreenTest, CaptureReadsTheDevicesLocation)
{
    AgrovetOperatorRegistrationScreen *screen = openScreen();
    screen->nextStep();
    settle();
    // No geolocation layer: a message, and the pin is not captured.
    runTask(screen->captureLocation());
    // The form holds default coordinates before any pin is taken, so gpsCoordinates alone doesn't
    // say whether a location was read; isPinCaptured does.
    EXPECT_FALSE(screen->isPinCaptured());
    EXPECT_EQ(screen->gpsCoordinates(), QStringLiteral("-1.286389, 36.817223"));
    EXPECT_EQ(notice(), QStringLiteral("The store's location could not be read. Turn on location services and try again."));

    // The registry takes over ownership, so a plain pointer is kept to steer the fake. It is
    // installed only now, because the attempt above needed a device without this layer.
    auto geo = std::make_unique<ScriptedGeolocation>();
    ScriptedGeolocation *scripted = geo.get();
    PlatformRegistry::install<Geolocation>(std::move(geo));
    scripted->servicesEnabled = false;
    runTask(screen->captureLocation());
    EXPECT_FALSE(screen->isPinCaptured());

    // No fix within the limit.
    scripted->servicesEnabled = true;
    // The task starts at once and is left running. The test waits for the open stream before it
    // moves the clock, so that the attempt is really listening when the time limit passes.
    QCoro::Task<> waiting = screen->captureLocation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->openStreams() == 1; }, 2000));
    // The fake clock jumps by exactly the limit, so the test doesn't wait in real time.
    clock().advance(AgrovetOperatorRegistrationScreen::kLocationLimit);
    runTask(std::move(waiting));
    EXPECT_FALSE(screen->isPinCaptured());
    // An attempt that ran out of time must also close its stream; the next one below counts on
    // being the only one open.
    EXPECT_EQ(scripted->openStreams(), 0);

    // A fix: the pin and its coordinates.
    QCoro::Task<> capture = screen->captureLocation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->openStreams() == 1; }, 2000));
    // The coordinates are written with six decimals, latitude first, so -0.4169 becomes -0.416900.
    scripted->pushFix(ScriptedGeolocation::fixAt(-0.4169, 36.9476, 8));
    runTask(std::move(capture));
    EXPECT_TRUE(screen->isPinCaptured());
    EXPECT_EQ(screen->gpsCoordinates(), QStringLiteral("-0.416900, 36.947600"));
    EXPECT_EQ(Ui::find<QLabel>(m_window, QStringLiteral("registrationGpsTitle"))->text(), QStringLiteral("GPS Location Captured"));
    EXPECT_EQ(Ui::find<QPushButton>(m_window, QStringLiteral("registrationCapture"))->text(), QStringLiteral("Re-pin"));
    EXPECT_EQ(notice(), QStringLiteral("Store GPS location pinned successfully."));
    EXPECT_EQ(screen->registrationPayload().value(QStringLiteral("gps_coordinates")).toString(), screen->gpsCoordinates());
}

TEST_F(AgrovetRegistrationScreenTest, SubmittingCreatesTheApplicationAndLeavesForTheDashboard)
{
    // Created before the screen, so that its lines are captured from the start, those of the
    // failed offline attempt included.
    LogCapture log;
    AgrovetOperatorRegistrationScreen *screen = openScreen();
    toPinStep(screen);
    field("registrationPin")->setText(QStringLiteral("4826"));
    field("registrationPinConfirm")->setText(QStringLiteral("4826"));
    Ui::find<QCheckBox>(m_window, QStringLiteral("registrationTerms"))->setChecked(true);
    snapshot(QStringLiteral("agrovet_registration_pin_1200"));
    EXPECT_EQ(Ui::find<QPushButton>(m_window, QStringLiteral("registrationMain"))->text(), QStringLiteral("Complete Registration"));

    // Offline nothing is written and the form stays.
    state().isOnline = false;
    runTask(screen->submitRegistration());
    EXPECT_EQ(notice(), QStringLiteral("Registration failed. Please try again."));
    EXPECT_EQ(screen->currentStep(), 3);
    // A failed attempt keeps the typed PIN, so the operator can submit again without entering it
    // once more.
    EXPECT_EQ(field("registrationPin")->text(), QStringLiteral("4826"));
    EXPECT_TRUE(m_sent.isEmpty());

    state().isOnline = true;
    QPointer<AgrovetOperatorRegistrationScreen> guard(screen);
    runTask(screen->submitRegistration());
    // The store id is built from the operator's phone number without its plus sign.
    EXPECT_EQ(m_sent.value("p_store_id").toString(), QStringLiteral("STORE-254722600100"));
    EXPECT_EQ(m_sent.value("p_name").toString(), QStringLiteral("Veltora Agrovet Store"));
    // The slider was not moved and no category was changed, so this is the form's starting radius
    // of 15 km, sent with its four starting categories.
    EXPECT_EQ(m_sent.value("p_coverage_radius_km").toInt(), 15);
    EXPECT_EQ(m_sent.value("p_categories").toArray().size(), 4);
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return notice() == QLatin1String("Registration submitted for cooperative-admin review."); }, 5000));
    EXPECT_EQ(notice(), QStringLiteral("Registration submitted for cooperative-admin review."));
    EXPECT_EQ(m_navigator->currentWidget()->objectName(), QStringLiteral("dashboardPage"));
    // The PIN's hash is kept in the secure storage, under a key that ends in the operator's phone
    // number, and must equal the one in the state.
    EXPECT_EQ(runTask(state().secureStorage->read(QStringLiteral("approval_pin_hash_+254722600100"))).value_or(QString()),
              state().approvalPinHash);
    // The payload goes to the log without its PIN; no line carries the PIN or its hash.
    const QString marker = QStringLiteral("[Agrovet Submit] Sending registration/update payload: ");
    // Stays empty until a line with the marker is found, so a payload that was never logged fails
    // on its own instead of passing as one without a PIN.
    std::optional<QJsonObject> logged;
    for (const QString &line : log.lines()) {
        // Everything after the marker is read as JSON. If more than one attempt logged its
        // payload, the last one is kept, while every line is still searched for the PIN and its
        // hash.
        if (const qsizetype at = line.indexOf(marker); at >= 0)
            logged = QJsonDocument::fromJson(line.mid(at + marker.size()).toUtf8()).object();
        EXPECT_FALSE(line.contains(QStringLiteral("4826")) || line.contains(state().approvalPinHash)) << line.toStdString();
    }
    ASSERT_TRUE(logged.has_value());
    EXPECT_FALSE(logged->contains(QStringLiteral("security_pin")));
    // The id shows that the real payload was logged and only the PIN left out; an empty object
    // would pass the check above.
    EXPECT_EQ(logged->value(QStringLiteral("national_id")).toString(), QStringLiteral("29384756"));
}

TEST_F(AgrovetRegistrationScreenTest, KnownStoreOpensInEditModeAndUpdatesInPlace)
{
    // Links the store without products. The enrollment is then set both in the backend's table and
    // in the app's state, so a read from either finds it verified.
    linkStoreWith({});
    m_backend.table(QStringLiteral("user_role_enrollments"))
        .insert(obj(R"({"id":"e1","user_phone":"+254722600100","role":"agrovet","status":"verified"})"));
    m_backend.table(QStringLiteral("profiles")).insert(obj(R"({"phone":"+254722600100","full_name":"Old Name"})"));
    const QString role = UserRole(UserRole::agrovet).name();
    m_state->enrollmentsByRole.insert(role, {{QStringLiteral("role"), role}, {QStringLiteral("status"), QStringLiteral("verified")}});
    // The store has to be loaded before the screen is built, because the form takes its name and
    // categories from the state when it opens.
    runTask(state().loadOperatorStore());
    ASSERT_EQ(state().operatorStoreId, QStringLiteral("store_op"));
    // One category instead of the usual four, so the form's own defaults can't be mistaken for the
    // store's.
    state().operatorStoreCategories = {QStringLiteral("Seeds")};

    AgrovetOperatorRegistrationScreen *screen = openScreen();
    EXPECT_TRUE(screen->isEditMode());
    EXPECT_EQ(Ui::find<QLabel>(screen, QStringLiteral("registrationTitle"))->text(), QStringLiteral("Update Agrovet Details"));
    EXPECT_EQ(Ui::find<QLabel>(screen, QStringLiteral("registrationStepName"))->text(), QStringLiteral("Update Manager Profile"));
    EXPECT_EQ(screen->selectedCategories(), QStringList{"Seeds"}) << "the store's categories replace the default";
    screen->nextStep();
    settle();
    EXPECT_EQ(field("registrationStoreName")->text(), QStringLiteral("Tumaini Agrovet"));
    screen->nextStep();
    settle();
    screen->nextStep();
    settle();
    ASSERT_EQ(screen->currentStep(), 3);
    EXPECT_EQ(Ui::find<QPushButton>(m_window, QStringLiteral("registrationMain"))->property("caption").toString(),
              QStringLiteral("Save & Update Details"));
    field("registrationPin")->setText(QStringLiteral("5500"));
    field("registrationPinConfirm")->setText(QStringLiteral("5500"));
    Ui::find<QCheckBox>(m_window, QStringLiteral("registrationTerms"))->setChecked(true);
    m_window->resize(700, 860);
    snapshot(QStringLiteral("agrovet_registration_edit_700"));
    runTask(screen->submitRegistration());
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return notice() == QLatin1String("Store and operator details updated successfully."); }, 5000));
    EXPECT_EQ(notice(), QStringLiteral("Store and operator details updated successfully."));
    // An update must not register the store a second time: no registration call, and exactly one
    // patch to the existing row.
    EXPECT_TRUE(AgrovetTest::rpcBodies(m_backend, QStringLiteral("register_agrovet_store")).isEmpty());
    EXPECT_EQ(patches(QStringLiteral("agrovets")).size(), 1);
}

} // namespace
