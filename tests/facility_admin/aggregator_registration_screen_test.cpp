// The facility application wizard: its steps and their checks, the stored application it
// opens with, and the submission.
#include "facility_admin_fixture.h"
#include "navigation/navigator.h"

#include "platform/backend/supabase_auth.h"
#include "screens/facility_admin/aggregator_registration_screen.h"
#include "support/visual_checks.h"
#include "widgets/kit/kit.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

using FacilityAdminTest::obj;

// Drives the facility application wizard through its own widgets, found by object name, against a
// fake backend. The fixture signs a manager in and gives every test a fresh window; open() places
// the screen there and sets loaded once the read of a stored application is over. Tests wait for
// loaded before they judge prefilled fields, and one types while that read still runs. Steps count
// from 0 (identity) to 3 (permits), and one primary button both moves on and submits. A derived
// fixture pushes the same screen on a Navigator instead, to tell leaving the wizard from stepping
// back in it.
class AggregatorRegistrationScreenTest : public FacilityAdminFixture
{
protected:
    void SetUp() override
    {
        // The base runs first, since the lines below already use its state, client and backend.
        FacilityAdminFixture::SetUp();
        state->sessionName = QStringLiteral("Tula Menvik");
        // The wizard starts with no enrollment held, whatever the base set-up left in the map.
        state->enrollmentsByRole.clear();
        // Naming the table without inserting a row gives the screen's first read an empty answer,
        // so by default there is no stored application.
        m_backend.table(QStringLiteral("aggregator_facilities"));
        // The sign-in runs to its end here, before a screen exists: the official phone field is
        // expected to show this account's number.
        runTask(client().auth().verifyOtp(QStringLiteral("sms"), kAdminManagerPhone, m_backend.otpCode()));
        window = std::make_unique<QWidget>();
        window->resize(1100, 900);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->show();
    }
    void TearDown() override
    {
        // The window owns the screen, which was given a reference to *state, so it goes before the
        // base takes its own parts down. The round of events after it runs while the fixture is
        // still whole.
        window.reset();
        QCoreApplication::processEvents();
        FacilityAdminFixture::TearDown();
    }
    // The window owns the returned screen; the pointer is good until window is reset or replaced.
    AggregatorRegistrationScreen *open()
    {
        auto *screen = new AggregatorRegistrationScreen(*state, window.get());
        // Reset before the connection, so that a later wait on loaded speaks of this screen. The
        // connection is made before the event loop turns again, which is what the answer to the
        // read needs to arrive.
        loaded = false;
        QObject::connect(screen, &AggregatorRegistrationScreen::existingApplicationLoaded, [this] { loaded = true; });
        window->layout()->addWidget(screen);
        settle();
        return screen;
    }
    // Searches the whole tree below the window and returns the first match, or null when nothing
    // has that name and type. Widgets that share a name, such as the commodity boxes, need
    // findChildren() and a property instead.
    template <typename W>
    W *find(const char *name)
    {
        return window->findChild<W *>(QString::fromLatin1(name));
    }
    // Sends key presses instead of calling setText(), because a line edit reports only the former
    // as an edit by the person. The ASSERT leaves this helper alone, not the test that called it.
    void typeInto(const char *name, const QString &text)
    {
        QLineEdit *edit = find<QLineEdit>(name);
        ASSERT_NE(edit, nullptr) << name;
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // The message label is named after its field: "registrationRegion" is looked up as
    // "registrationRegionError". An empty result means that no message is on show, which also
    // covers a missing label and one on a hidden page.
    QString errorOf(const char *name)
    {
        auto *label = find<QLabel>((QByteArray(name) + "Error").constData());
        return label && label->isVisible() ? label->text() : QString();
    }
    // Gives the first visible toast's full text. Hidden toasts may still be children of the
    // window, so they are passed over.
    QString shownNotice()
    {
        for (ToastWidget *notice : window->findChildren<ToastWidget *>())
            if (notice->isVisible())
                return notice->fullMessage();
        return QString();
    }
    // The boxes share one object name and are told apart by their "commodity" property. click()
    // toggles, so a second call with the same name unticks the box, and an unknown name changes
    // nothing.
    void tickCommodity(const QString &name)
    {
        for (QCheckBox *box : window->findChildren<QCheckBox *>(QStringLiteral("registrationCommodity")))
            if (box->property("commodity").toString() == name)
                box->click();
    }
    // click() on a disabled button does nothing, which the submission test uses for its second
    // press.
    void next() { find<QPushButton>("registrationPrimary")->click(); }
    // One round may post events that need another, such as a layout after a show, hence three. It
    // does not wait for time to pass, so a delayed reply is still outstanding afterwards.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Fills every step and stops on the permits step.
    void fillToPermits(AggregatorRegistrationScreen *screen)
    {
        // The ASSERTs in here end this helper only; a caller has to look at HasFatalFailure()
        // before it goes on. It expects a screen on step 0 and leaves the declaration unticked.
        typeInto("registrationBusinessName", QStringLiteral("Sarunga Produce Aggregators"));
        // Index 0 is already a real business type: the step accepts it, while an untouched box is
        // refused with "Business type required".
        find<QComboBox>("registrationEntityType")->setCurrentIndex(0);
        next();
        ASSERT_EQ(screen->step(), 1);
        // The country is left at its default, Kenya, so the region reaches the request as "Nakuru,
        // Kenya". District and address are needed to pass the step but are not among the arguments
        // the submission test expects.
        typeInto("registrationRegion", QStringLiteral("Nakuru"));
        typeInto("registrationDistrict", QStringLiteral("Naivasha"));
        typeInto("registrationAddress", QStringLiteral("Plot 44, Mai Mahiu Road"));
        next();
        ASSERT_EQ(screen->step(), 2);
        typeInto("registrationCapacity", QStringLiteral("500"));
        tickCommodity(QStringLiteral("Coffee Beans"));
        next();
        ASSERT_EQ(screen->step(), 3);
        typeInto("registrationKraPin", QStringLiteral("P051234567Z"));
        typeInto("registrationPermit", QStringLiteral("TP-4471"));
    }
    std::unique_ptr<QWidget> window;
    // Written by the connection made in open(); a screen created in another way leaves it false.
    bool loaded = false;
};

// One long walk through the wizard: every block starts from the step and the field values the
// block before it left, so the order of the blocks matters.
TEST_F(AggregatorRegistrationScreenTest, StepsCheckTheirFieldsBeforeMovingOn)
{
    AggregatorRegistrationScreen *screen = open();
    // Waits for the read to finish, so that it cannot fill fields while the checks below run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 5000));
    EXPECT_EQ(find<QLineEdit>("registrationManagerName")->text(), QStringLiteral("Tula Menvik"));
    EXPECT_EQ(find<QLineEdit>("registrationOfficialPhone")->text(), kAdminManagerPhone);
    EXPECT_EQ(screen->primaryFacilityType(), QStringLiteral("collection_hub"));
    EXPECT_FALSE(find<QPushButton>("registrationPrevious")->isVisible());
    saveSnapshot(window.get(), QStringLiteral("aggregator_registration_identity"));
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty()) << VisualChecks::pageFaults(window.get()).join(QStringLiteral("; ")).toStdString();

    // The capacity step is not reached by tapping past the next step.
    screen->tapStep(2);
    // Steps 1 and 2 both lie ahead, but a tap may go one step forward at most, so the wizard stays
    // on 0.
    EXPECT_EQ(screen->step(), 0);
    // The next one is, under the rules of "Next Step".
    screen->tapStep(1);
    // Business name and type are both empty, and both messages appear at once instead of stopping
    // at the first.
    EXPECT_EQ(screen->step(), 0);
    EXPECT_EQ(errorOf("registrationBusinessName"), QStringLiteral("Business name required"));
    EXPECT_EQ(errorOf("registrationEntityType"), QStringLiteral("Business type required"));
    settle();
    saveSnapshot(window.get(), QStringLiteral("aggregator_registration_identity_errors"));

    typeInto("registrationBusinessName", QStringLiteral("Sarunga Produce Aggregators"));
    EXPECT_TRUE(errorOf("registrationBusinessName").isEmpty()) << "typing clears the message";
    find<QComboBox>("registrationEntityType")->setCurrentIndex(1);
    // The cards share an object name as well, so the wanted one is picked by its "facilityType"
    // property and pressed at its centre like a person would.
    for (QWidget *card : window->findChildren<QWidget *>(QStringLiteral("facilityTypeCard")))
        if (card->property("facilityType").toString() == QLatin1String("dry_mill"))
            QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    EXPECT_EQ(screen->primaryFacilityType(), QStringLiteral("dry_mill"));
    screen->tapStep(1);
    ASSERT_EQ(screen->step(), 1);

    // "Other" asks for the country by name.
    QComboBox *country = find<QComboBox>("registrationCountry");
    EXPECT_EQ(country->currentText(), QStringLiteral("Kenya"));
    // On a box that is not editable, setCurrentText() selects the entry with that text and changes
    // nothing if there is none.
    country->setCurrentText(QStringLiteral("Other"));
    // Two spaces count as no answer: the region is refused below just like the fields left empty.
    typeInto("registrationRegion", QStringLiteral("  "));
    next();
    EXPECT_EQ(screen->step(), 1);
    EXPECT_EQ(errorOf("registrationOtherCountry"), QStringLiteral("Country required"));
    EXPECT_EQ(errorOf("registrationRegion"), QStringLiteral("State, province, or region required"));
    EXPECT_EQ(errorOf("registrationDistrict"), QStringLiteral("District or sub-county required"));
    EXPECT_EQ(errorOf("registrationAddress"), QStringLiteral("Physical address required"));
    settle();
    saveSnapshot(window.get(), QStringLiteral("aggregator_registration_location_errors"));
    typeInto("registrationOtherCountry", QStringLiteral("Mexico"));
    typeInto("registrationRegion", QStringLiteral("Jalisco"));
    typeInto("registrationDistrict", QStringLiteral("Zapopan"));
    typeInto("registrationAddress", QStringLiteral("Km 12 Carretera"));
    next();
    ASSERT_EQ(screen->step(), 2);

    // A capacity that is not a number is refused by its field; no commodity stops the step.
    typeInto("registrationCapacity", QStringLiteral("lots"));
    next();
    EXPECT_EQ(screen->step(), 2);
    EXPECT_EQ(errorOf("registrationCapacity"), QStringLiteral("Enter the capacity as a number of metric tons"));
    // With a valid number in place, the missing commodity is the one thing left that can hold the
    // step.
    typeInto("registrationCapacity", QStringLiteral("750"));
    next();
    EXPECT_EQ(screen->step(), 2);
    EXPECT_TRUE(find<QLabel>("registrationCommodityError")->isVisible());
    settle();
    saveSnapshot(window.get(), QStringLiteral("aggregator_registration_capacity_errors"));
    tickCommodity(QStringLiteral("Tea Leaves"));
    EXPECT_FALSE(find<QLabel>("registrationCommodityError")->isVisible()) << "ticking clears the line";
    next();
    ASSERT_EQ(screen->step(), 3);
    // A busy button may hold its label in caption() and leave text() empty, so the caption is read
    // in that case. The cast relies on the primary button being a Kit::BusyButton.
    EXPECT_EQ(find<QPushButton>("registrationPrimary")->text().isEmpty()
                  ? static_cast<Kit::BusyButton *>(find<QPushButton>("registrationPrimary"))->caption()
                  : find<QPushButton>("registrationPrimary")->text(),
              QStringLiteral("Submit"));

    // Earlier steps open directly and keep what was typed; the bar's back arrow steps back.
    screen->tapStep(0);
    EXPECT_EQ(screen->step(), 0);
    EXPECT_EQ(find<QLineEdit>("registrationBusinessName")->text(), QStringLiteral("Sarunga Produce Aggregators"));
    // Going forward again passes the check of step 0, because its fields kept their values; back()
    // then takes the wizard from 1 to 0.
    screen->tapStep(1);
    screen->back();
    EXPECT_EQ(screen->step(), 0);
}

// Three submissions in a row meet three answers: a refusal with a readable message, a database
// permission error, and success. The filled form has to survive the first two for the third to
// send it.
TEST_F(AggregatorRegistrationScreenTest, SubmitSendsOnceAndNeedsTheDeclaration)
{
    int calls = 0;
    // The count goes up when the request reaches the fake backend, so it measures what was sent,
    // not how often the button was pressed.
    m_backend.onRpc(QStringLiteral("submit_aggregator_facility_application"), [&calls](const QJsonObject &) {
        ++calls;
        FakeReply reply = calls == 1 ? FacilityAdminTest::refusal(QStringLiteral("Permit number already in use"))
            : calls == 2 ? FakeReply::json(403, QJsonObject{{"code", "42501"},
                                                            {"message", "permission denied for table aggregator_facilities"}})
                         : FakeReply::json(200, QJsonObject{{"status", "submitted"}, {"facility_id", "FAC-9"}});
        // The delay keeps the call running while the test looks at the busy state and presses
        // again.
        reply.delayMs = 200;
        return reply;
    });
    AggregatorRegistrationScreen *screen = open();
    bool submitted = false;
    QObject::connect(screen, &AggregatorRegistrationScreen::submitted, [&submitted] { submitted = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 5000));
    fillToPermits(screen);
    if (HasFatalFailure())
        return;

    // Everything but the declaration is filled in, so the notice and the count of 0 show that this
    // check stops the submission before a request is made.
    next();
    EXPECT_EQ(shownNotice(), QStringLiteral("Please accept the accuracy declaration before submitting."));
    EXPECT_EQ(calls, 0);
    find<QCheckBox>("registrationDeclaration")->setChecked(true);
    settle();
    // The reminder goes once its condition is met: it never stands beside a ticked box.
    EXPECT_TRUE(shownNotice().isEmpty()) << shownNotice().toStdString();
    saveSnapshot(window.get(), QStringLiteral("aggregator_registration_permits"));
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty()) << VisualChecks::pageFaults(window.get()).join(QStringLiteral("; ")).toStdString();

    next();
    // Read without turning the event loop: the press itself must set the busy state, or a quick
    // second press could slip through.
    EXPECT_TRUE(screen->isSubmitting());
    EXPECT_FALSE(find<QPushButton>("registrationPrimary")->isEnabled());
    next();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isSubmitting(); }, 5000));
    EXPECT_EQ(calls, 1) << "a second press while the first runs sends nothing";
    EXPECT_EQ(shownNotice(), QStringLiteral("Permit number already in use"));
    EXPECT_EQ(screen->step(), 3);
    EXPECT_EQ(find<QLineEdit>("registrationPermit")->text(), QStringLiteral("TP-4471")) << "input is kept";
    EXPECT_FALSE(submitted);

    // The database's own refusal is said in the application's words, never its own.
    next();
    // Both conditions are needed: the count shows that the second request arrived, the flag that
    // its delayed answer has been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 2 && !screen->isSubmitting(); }, 5000));
    settle();
    EXPECT_EQ(shownNotice(), QStringLiteral("Your account does not have access to these records."));
    EXPECT_FALSE(submitted);

    next();
    ASSERT_TRUE(QTest::qWaitFor([&] { return submitted; }, 5000));
    // Compares the complete argument object. The owner name was not typed in this test but comes
    // from the session name, the capacity "500" is sent as a number, and the facility type is the
    // default card.
    EXPECT_EQ(rpcCalls(QStringLiteral("submit_aggregator_facility_application")).last(),
              obj(R"({"p_business_name": "Sarunga Produce Aggregators", "p_owner_name": "Tula Menvik", "p_county": "Nakuru, Kenya",
                      "p_storage_capacity_mt": 500, "p_commodities": ["Coffee Beans"], "p_kra_pin": "P051234567Z",
                      "p_permit_number": "TP-4471", "p_primary_facility_type": "collection_hub"})"));
    // The shared state has to follow the submission by itself; the test does not reload it.
    EXPECT_EQ(state->aggregatorAccessState(), AggregatorAccessState::underReview);
}

TEST_F(AggregatorRegistrationScreenTest, StoredApplicationFillsOnlyUntouchedFields)
{
    // The read of the stored application is slow: the person starts typing first.
    FakeReply stored = FakeReply::json(200, QJsonArray{obj(R"({"business_name": "Stored Name", "owner_name": "Stored Owner",
        "county": "Jalisco, Mexico", "storage_capacity_mt": 120.0, "commodities": ["Coffee Beans", "Cocoa"],
        "kra_pin": "PIN-STORED", "permit_number": "PERMIT-STORED", "primary_facility_type": "wet_mill",
        "verification_status": "changes_requested"})")});
    // open() turns the event loop without waiting for time, so 400 ms leaves room to type the name
    // before the stored row arrives.
    stored.delayMs = 400;
    // Despite its name, failNext() hands the given reply to the next request on that path, here a
    // 200 with one row.
    m_backend.failNext(stored, QStringLiteral("/rest/v1/aggregator_facilities"));
    AggregatorRegistrationScreen *screen = open();
    typeInto("registrationBusinessName", QStringLiteral("Typed Name"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 5000));
    EXPECT_EQ(find<QLineEdit>("registrationBusinessName")->text(), QStringLiteral("Typed Name")) << "typed text stays";
    // A name taken from the session does not count as typed, so the stored owner replaces it.
    EXPECT_EQ(find<QLineEdit>("registrationManagerName")->text(), QStringLiteral("Stored Owner"));
    // The stored number 120.0 is shown with its decimal place.
    EXPECT_EQ(find<QLineEdit>("registrationCapacity")->text(), QStringLiteral("120.0"));
    // The stored "Jalisco, Mexico" is taken apart again: the first part becomes the region, and
    // Mexico goes into the free country field with the list set to "Other".
    EXPECT_EQ(find<QLineEdit>("registrationRegion")->text(), QStringLiteral("Jalisco"));
    EXPECT_EQ(find<QComboBox>("registrationCountry")->currentText(), QStringLiteral("Other"));
    EXPECT_EQ(find<QLineEdit>("registrationOtherCountry")->text(), QStringLiteral("Mexico"));
    EXPECT_EQ(screen->primaryFacilityType(), QStringLiteral("wet_mill"));
    // The stored row holds two commodities, but "Cocoa" is not carried over to the selection.
    EXPECT_EQ(screen->selectedCommodities(), QStringList{QStringLiteral("Coffee Beans")});
    EXPECT_EQ(screen->step(), 0);
}

} // namespace

namespace {

TEST_F(AggregatorRegistrationScreenTest, NarrowWindowNamesTheStepInAChip)
{
    // Resized before the screen is made, so its first layout already happens at the narrow width.
    window->resize(480, 820);
    AggregatorRegistrationScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 5000));
    settle();
    QLabel *chip = find<QLabel>("registrationStepChip");
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isVisible());
    // The chip counts from one while step() counts from zero: step 0 reads "Step 1 of 4".
    EXPECT_EQ(chip->text(), QStringLiteral("Step 1 of 4: Identity"));
    typeInto("registrationBusinessName", QStringLiteral("Sarunga"));
    find<QComboBox>("registrationEntityType")->setCurrentIndex(2);
    next();
    EXPECT_EQ(screen->step(), 1);
    // The same label is read again through the pointer taken earlier, so moving on has to update
    // the chip rather than replace it.
    EXPECT_EQ(chip->text(), QStringLiteral("Step 2 of 4: Location"));
    settle();
    saveSnapshot(window.get(), QStringLiteral("aggregator_registration_narrow"));
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty()) << VisualChecks::pageFaults(window.get()).join(QStringLiteral("; ")).toStdString();
}

} // namespace

namespace {

// The wizard pushed over a page, as the role selection opens it.
class RegistrationBackGestureTest : public AggregatorRegistrationScreenTest
{
protected:
    // Owned by the window. Replacing the window deletes it, and the pointer is stale until
    // pushed() sets it again.
    Navigator *navigator = nullptr;
    // Builds a stack of two pages, so a count of 1 afterwards means that the wizard was left. It
    // does not connect loaded, so tests using it must not wait on that flag.
    AggregatorRegistrationScreen *pushed()
    {
        navigator = new Navigator(window.get());
        window->layout()->addWidget(navigator);
        navigator->pushPage(QStringLiteral("below"), [](QWidget *parent) { return new QWidget(parent); });
        navigator->pushPage(QStringLiteral("registration"),
                            [this](QWidget *parent) { return new AggregatorRegistrationScreen(*state, parent); });
        // Keyboard focus and shortcuts need an active window. The check is an EXPECT because a
        // gtest ASSERT cannot be used in a function that returns a value.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
        // The page is created inside the navigator's factory, so it is looked up afterwards;
        // callers check for null.
        return window->findChild<AggregatorRegistrationScreen *>();
    }
};

} // namespace

TEST_F(RegistrationBackGestureTest, EveryBackGestureLeavesTheWizardFromAnyStep)
{
    struct Gesture {
        const char *name;
        std::function<void(AggregatorRegistrationScreen *)> run;
    };
    const Gesture gestures[] = {
        {"Alt+Left", [](AggregatorRegistrationScreen *screen) {
             // The key goes to a text field, so the gesture has to work while an editor receives
             // the keys.
             QTest::keyClick(screen->findChild<QLineEdit *>(QStringLiteral("registrationBusinessName")), Qt::Key_Left,
                             Qt::AltModifier);
         }},
        {"Back key", [](AggregatorRegistrationScreen *screen) { QTest::keyClick(screen, Qt::Key_Back); }},
        {"Backspace on a drop-down", [](AggregatorRegistrationScreen *screen) {
             // Backspace leaves the wizard from a drop-down but edits in a text field, which the
             // last test checks.
             auto *entity = screen->findChild<QComboBox *>(QStringLiteral("registrationEntityType"));
             entity->setFocus();
             QTest::keyClick(entity, Qt::Key_Backspace);
         }},
        {"mouse back button", [](AggregatorRegistrationScreen *screen) {
             auto *title = screen->findChild<QLabel *>();
             // A press without a release is enough, so the gesture acts when the button goes down.
             QTest::mousePress(title, Qt::BackButton, {}, QPoint(4, 4));
         }},
    };
    for (const Gesture &gesture : gestures) {
        // A gesture that works removes the wizard, so the next one needs a new window and
        // navigator; the assignment deletes the previous pair.
        window = std::make_unique<QWidget>();
        window->resize(1100, 900);
        window->setLayout(new QVBoxLayout);
        window->show();
        AggregatorRegistrationScreen *screen = pushed();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(navigator->count(), 2);
        gesture.run(screen);
        // An EXPECT, so that one failing gesture is named and the others are still tried.
        EXPECT_TRUE(QTest::qWaitFor([&] { return navigator->count() == 1; }, 2000)) << gesture.name;
    }

    // From the second step too: the gesture leaves, where the app bar's arrow steps back.
    window = std::make_unique<QWidget>();
    window->resize(1100, 900);
    window->setLayout(new QVBoxLayout);
    window->show();
    AggregatorRegistrationScreen *screen = pushed();
    typeInto("registrationBusinessName", QStringLiteral("Sarunga Produce Aggregators"));
    find<QComboBox>("registrationEntityType")->setCurrentIndex(0);
    next();
    ASSERT_EQ(screen->step(), 1);
    QTest::keyClick(screen, Qt::Key_Back);
    // The count falls from 2 to 1 in a single gesture; a mere step back to 0 would leave it at 2.
    EXPECT_TRUE(QTest::qWaitFor([&] { return navigator->count() == 1; }, 2000));
}

TEST_F(RegistrationBackGestureTest, BackspaceInATextFieldEditsTheField)
{
    AggregatorRegistrationScreen *screen = pushed();
    ASSERT_NE(screen, nullptr);
    auto *name = screen->findChild<QLineEdit *>(QStringLiteral("registrationBusinessName"));
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Sarungaa"));
    QTest::keyClick(name, Qt::Key_Backspace);
    // Lets a page change that was wrongly triggered take effect before the count is read.
    settle();
    EXPECT_EQ(name->text(), QStringLiteral("Sarunga"));
    EXPECT_EQ(navigator->count(), 2);
}
