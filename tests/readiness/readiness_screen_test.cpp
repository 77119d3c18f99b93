// The facility readiness screen on the fake backend: its views, every handler to its
// message and reload, both larger dialogs and the list panels.
#include "readiness_fixture.h"
#include "support/pull_gesture.h"

#include "l10n/user_error_text.h"
#include "platform/clock.h"
#include "screens/aggregator/readiness/facility_readiness_screen.h"
#include "screens/aggregator/readiness/readiness_dialogs.h"
#include "screens/aggregator/readiness/readiness_panels.h"
#include "support/fake_clock.h"
#include "support/modal_look_checks.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/notice_space.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QPropertyAnimation>
#include <QtTest/QTest>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The names of `buttons` that are not in the open modal's shared action row at its width
// (a button row of a dialog's own, in smaller buttons, is a fault).
QStringList outsideTheActionRow(QWidget *window, const QStringList &buttons)
{
    // A name comes back when its button is missing, when the window has no modalActionRow, when
    // the button sits outside that row, or when it is narrower than kActionMinWidth. An empty list
    // is therefore the pass, and callers compare with QStringList() so that a failure prints the
    // offending names. The width is the laid-out one, so call settle() after opening the dialog
    // and before this check.
    QStringList faults;
    auto *row = window->findChild<QWidget *>(QStringLiteral("modalActionRow"));
    for (const QString &name : buttons) {
        auto *button = window->findChild<QPushButton *>(name);
        if (!button || !row || !row->isAncestorOf(button) || button->width() < ModalLook::kActionMinWidth)
            faults.append(name);
    }
    return faults;
}

using FacilityAdminTest::obj;

// Tests put their data into the fake backend and state first, then open the screen, act on its
// widgets or call its handlers, and compare the notice, the recorded RPC calls and the reloaded
// panels. Data inserted after the load stays unseen until the screen reloads.
class ReadinessScreenTest : public ReadinessFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first because open() builds the screen on its state, and the seeding
        // helpers write to its backend.
        ReadinessFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1200, 900);
        auto *layout = new QVBoxLayout(window.get());
        // Without margins the screen gets the full window width, so 1200 and 700 in snapshotBoth()
        // are the widths the screen itself is laid out at.
        layout->setContentsMargins(0, 0, 0, 0);
        // The window has to be shown: shownNotice() and modal() go by isVisible(), which is false
        // for every child of a hidden window.
        window->show();
    }
    void TearDown() override
    {
        // The window goes first and takes the screen, its child, with it while the fixture the
        // screen was built on is still up. Events still queued then get a turn before the base
        // class tears down.
        window.reset();
        QCoreApplication::processEvents();
        ReadinessFixture::TearDown();
    }

    // A hub ready in every check but the ones a test sets up itself.
    void seedReadyHub()
    {
        // The row is taken by reference, so the inserts change the facility the backend serves,
        // not a copy. Call this before the screen loads.
        QJsonObject &row = facilityRow();
        row.insert(QStringLiteral("scale_identifier"), QStringLiteral("SCALE-01"));
        row.insert(QStringLiteral("scale_calibration_expires_at"), QStringLiteral("2027-06-30T20:59:59.999Z"));
        row.insert(QStringLiteral("qr_label_printer_ready"), true);
        policy = obj(R"({"min_moisture_percent": 9, "max_moisture_percent": 12, "max_foreign_matter_percent": 1.5,
                         "max_weight_variance_percent": 4})");
        // 4300 of 5000 kg is 0.86, just over the 85 % mark, so the same seed passes the storage
        // check and also gives the red bar that the first test looks for.
        addLocation(QStringLiteral("loc-a"), QStringLiteral("BIN-A"), 5000, 4300);
        addBagType(QStringLiteral("bt-1"), QStringLiteral("Jute 60"), 60, true);
    }

    FacilityReadinessScreen *open()
    {
        // The window owns the screen, so tests need not delete it at their end. A test that opens
        // a second screen deletes the first beforehand, because find() searches from the window
        // down and would look through both.
        auto *screen = new FacilityReadinessScreen(*state, window.get());
        window->layout()->addWidget(screen);
        return screen;
    }
    FacilityReadinessScreen *openLoaded()
    {
        FacilityReadinessScreen *screen = open();
        // This is EXPECT and not ASSERT because a fatal assertion needs a function that returns
        // void. A load still running after 8 s is recorded as a failure and the screen is returned
        // all the same. No settle() is needed before the wait: a hub that may load is already
        // loading when its constructor returns, as the first test checks.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 8000));
        settle();
        return screen;
    }
    void waitLoaded(FacilityReadinessScreen *screen)
    {
        // A reload starts on the next turn at the latest; wait until it is over.
        settle();
        // A failed ASSERT leaves this helper, not the calling test, which runs on with the failure
        // recorded.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 8000));
        settle();
    }
    template <typename W = QWidget>
    W *find(const QString &name)
    {
        // The search starts at the window and not at the screen, so dialogs opened over the screen
        // are found by the same call.
        return Ui::find<W>(window.get(), name);
    }
    template <typename W = QWidget>
    W *waitFor(const QString &name)
    {
        return Ui::waitFor<W>(window.get(), name);
    }
    // A refusal whose backend text is no sentence for a person: a new notice, other than
    // `before` (what was shown before the action), in the classification's words, without
    // the backend's wording.
    bool waitRefusalInWords(const QString &backendText, const QString &before)
    {
        // The comparison with `before` is needed because the notice of the previous step may still
        // be on screen and would otherwise count as the refusal. Read shownNotice() before the
        // click that fails and pass it in; a new notice with exactly the old text does not count
        // and the wait ends false after 5 s.
        const bool shown = QTest::qWaitFor([&] { return !shownNotice().isEmpty() && shownNotice() != before; }, 5000);
        return shown && UserErrorText::isReadableSentence(shownNotice()) && !shownNotice().contains(backendText);
    }
    QString shownNotice()
    {
        // Hidden notices are skipped, and with several visible the first in findChildren() order
        // is returned. An empty string means that none is shown, which the tests for silence rely
        // on.
        for (ToastWidget *notice : window->findChildren<ToastWidget *>())
            if (notice->isVisible())
                return notice->fullMessage();
        return QString();
    }
    bool waitNotice(const QString &text)
    {
        // A notice with the same text that is still showing satisfies this at once. Where a test
        // expects the same message twice in a row, the list of recorded RPC calls is what tells
        // the attempts apart.
        return QTest::qWaitFor([&] { return shownNotice() == text; }, 5000);
    }
    ResponsiveModal *modal()
    {
        // Visibility decides, not existence: a closed modal that is still in the widget tree does
        // not count as open, so waitModalGone() does not depend on when the object is deleted.
        for (ResponsiveModal *m : window->findChildren<ResponsiveModal *>())
            if (m->isVisible())
                return m;
        return nullptr;
    }
    bool waitModalGone()
    {
        return QTest::qWaitFor([&] { return modal() == nullptr; }, 5000);
    }
    void settle()
    {
        // Handling one event can post another, for example a layout after a resize, so several
        // rounds are run. None of them waits for time to pass: delayed replies and animations need
        // QTest::qWaitFor().
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    int dashboardReads() const
    {
        // Reads of the facility table stand for reloads of the screen. Tests take the count before
        // an action and look for a higher one when a reload is due, or for the same one when
        // nothing may reload.
        return int(m_backend.requestsTo(QStringLiteral("/rest/v1/trace_facilities")).size());
    }
    void snapshotBoth(const QString &name)
    {
        // One call with the name readiness_locked saves readiness_locked_1200 and
        // readiness_locked_700, plus a picture with _list_ in its name for each width at which the
        // content widget is found.
        for (int width : {1200, 700}) {
            window->resize(width, 900);
            settle();
            saveSnapshot(window.get(), name + QStringLiteral("_") + QString::number(width));
            // The whole scrolling list as well, below the fold included.
            if (QWidget *content = find<QWidget>(QStringLiteral("readinessContent")))
                saveSnapshot(content, name + QStringLiteral("_list_") + QString::number(width));
            // The layout is checked at each width, and EXPECT lets the second width run even when
            // the first has faults.
            const QStringList faults = VisualChecks::pageFaults(window.get());
            EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << " at " << width << ": "
                                          << faults.join(QStringLiteral("; ")).toStdString();
        }
        // Back to the size from SetUp(), so the steps after a snapshot do not run in the narrow
        // layout.
        window->resize(1200, 900);
        settle();
    }

    // Owns the screen and what is opened inside it; TearDown() resets it before the base class
    // ends.
    std::unique_ptr<QWidget> window;
};

TEST_F(ReadinessScreenTest, AFreshScreenScoresThePrinterAndTheLoadedHubReachesFullReadiness)
{
    seedReadyHub();
    // open() and not openLoaded(), because the checks that follow are about the state before any
    // reply has been handled. No event may be processed until they are done.
    FacilityReadinessScreen *screen = open();
    // Before the first reply: only the printer flag, which starts true.
    EXPECT_TRUE(screen->isLoading());
    // One of six checks passes: 1 / 6 is 16.67 %, and the text shows 16, so the fraction is cut
    // off and not rounded.
    EXPECT_EQ(screen->heroCard()->indicator()->percentText(), QStringLiteral("16%"));
    EXPECT_TRUE(screen->heroCard()->chip(QStringLiteral("Printer"))->passed());
    EXPECT_FALSE(screen->heroCard()->chip(QStringLiteral("Scale"))->passed());
    EXPECT_EQ(screen->scalePanel()->subtitleLabel()->text(), QStringLiteral("No scale registered"));
    EXPECT_EQ(screen->scalePanel()->pillLabel()->text(), QStringLiteral("Not Set"));
    settle();
    EXPECT_TRUE(find<QWidget>(QStringLiteral("readinessLoadingSpinner")) != nullptr) << "the app bar shows the running reload";

    waitLoaded(screen);
    EXPECT_EQ(find<QWidget>(QStringLiteral("readinessLoadingSpinner")), nullptr);
    EXPECT_EQ(screen->title(), QStringLiteral("Facility Readiness"));
    EXPECT_EQ(screen->heroCard()->indicator()->percentText(), QStringLiteral("100%"));
    EXPECT_EQ(screen->heroCard()->nameLabel()->text(), QStringLiteral("Collection Hub"));
    EXPECT_EQ(screen->scalePanel()->scaleIdentifierField()->text(), QStringLiteral("SCALE-01"));
    EXPECT_EQ(screen->scalePanel()->pillLabel()->text(), QStringLiteral("Valid"));
    // The expected text stops at "2027-0" on purpose of the comparison: the seeded instant is late
    // on 30 June in UTC, and in a time zone far enough ahead it already reads as 1 July. Both
    // dates begin this way.
    EXPECT_TRUE(screen->scalePanel()->subtitleLabel()->text().startsWith(QStringLiteral("ID: SCALE-01 • Expires 2027-0")));
    // The storage tile of 4300 of 5000 kg is past 85 %: its bar is red.
    auto *bar = find<ReadinessFillBar>(QStringLiteral("readinessFillBar"));
    ASSERT_NE(bar, nullptr);
    // 4300 / 5000 is 0.86, which a double cannot hold exactly, hence the tolerance.
    EXPECT_NEAR(bar->fill(), 0.86, 1e-9);
    EXPECT_EQ(bar->colour(), ReadinessRules::kMissingRed);
    EXPECT_EQ(find<QLabel>(QStringLiteral("readinessStorageOccupancy"))->text(), QStringLiteral("4300 / 5000 kg"));
    // Every coffee form is off, so the six passed checks do not make the hub ready.
    EXPECT_EQ(screen->coffeeForms().size(), 4);
    EXPECT_EQ(screen->heroCard()->indicator()->caption(), QStringLiteral("Forms off"));
    // The full ring of the six checks is amber, not the green of a ready hub.
    EXPECT_TRUE(screen->heroCard()->indicator()->warns());
    snapshotBoth(QStringLiteral("readiness_hub_forms_off"));
}

// The word under the percentage follows the coffee forms: a hub reads "Ready" once one form
// is enabled with an active policy, not while forms are only enabled or only have a policy.
TEST_F(ReadinessScreenTest, TheHeroCallsAHubReadyOnlyWhenACoffeeFormTakesCoffeeIn)
{
    // Seeded once, before the loop, because the cases change nothing but the two coffee form
    // tables. The percentage stays at 100 throughout, so a different caption can come from the
    // forms alone.
    seedReadyHub();
    struct Case
    {
        const char *name;
        bool enabled;
        bool policy;
        const char *caption;
    };
    // The fourth combination, neither enabled nor with a policy, is what the test above sees when
    // it loads a hub without form rows.
    const Case cases[] = {
        {"enabled without policy", true, false, "Forms off"},
        {"policy on a disabled form", false, true, "Forms off"},
        {"enabled with its policy", true, true, "Ready"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // insert() adds rows, so both tables are emptied for each case. Otherwise the enabled row
        // of the first case would still be there in the second, which is about a disabled form.
        m_backend.table(QStringLiteral("facility_enabled_coffee_forms")).rows().clear();
        m_backend.table(QStringLiteral("facility_coffee_form_policies")).rows().clear();
        m_backend.table(QStringLiteral("facility_enabled_coffee_forms"))
            .insert(QJsonObject{{"facility_id", kAdminFacility}, {"product_form", "coffee_cherry"}, {"enabled", c.enabled}});
        if (c.policy)
            m_backend.table(QStringLiteral("facility_coffee_form_policies"))
                .insert(QJsonObject{{"facility_id", kAdminFacility}, {"product_form", "coffee_cherry"}, {"policy_id", "pol-1"},
                                    {"version", 3}, {"active", true}});
        FacilityReadinessScreen *screen = openLoaded();
        EXPECT_EQ(screen->heroCard()->indicator()->percentText(), QStringLiteral("100%"));
        EXPECT_EQ(screen->heroCard()->indicator()->caption(), QString::fromLatin1(c.caption));
        // The expected value follows from the caption: for "Forms off" the comparison is true and
        // the ring must warn, for "Ready" it is false and the ring must not.
        EXPECT_EQ(screen->heroCard()->indicator()->warns(), QLatin1String(c.caption) != QLatin1String("Ready"))
            << "amber ring and word unless ready";
        if (QLatin1String(c.caption) == QLatin1String("Ready"))
            snapshotBoth(QStringLiteral("readiness_hub_ready"));
        // Deleting the screen also takes it out of the window's layout, so the next case finds and
        // pictures its own screen alone.
        delete screen;
    }
}

// Three views are opened one after the other in the same window, each after a change to the shared
// state and after the previous screen was deleted. The order matters: the dry mill part runs while
// the account is still unverified, which is how it shows that a mill is not locked.
TEST_F(ReadinessScreenTest, LockedHubDryMillAndHubViews)
{
    makeUnverified();
    FacilityReadinessScreen *locked = open();
    settle();
    EXPECT_TRUE(locked->isLocked());
    // The locked view writes "readiness" with a small letter and the loaded hub's title has a
    // capital; the comparison is exact, so the two titles are told apart.
    EXPECT_EQ(locked->title(), QStringLiteral("Facility readiness"));
    EXPECT_NE(find<QPushButton>(QStringLiteral("readinessRegistrationStatus")), nullptr);
    EXPECT_EQ(find<QWidget>(QStringLiteral("readinessScalePanel")), nullptr);
    snapshotBoth(QStringLiteral("readiness_locked"));
    delete locked;

    // A dry mill is never locked, loads nothing without access and has no finance section.
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    // Requests made up to here belong to the locked screen. Clearing them lets the empty list
    // checked further down speak for the mill alone.
    m_backend.clearRequests();
    FacilityReadinessScreen *mill = open();
    settle();
    EXPECT_FALSE(mill->isLocked());
    EXPECT_FALSE(mill->isLoading());
    EXPECT_EQ(mill->title(), QStringLiteral("Dry Mill Facility Readiness"));
    EXPECT_EQ(mill->heroCard()->eyebrowLabel()->text(), QStringLiteral("DRY MILL FACILITY READINESS"));
    EXPECT_EQ(mill->heroCard()->nameLabel()->text(), QStringLiteral("Commercial Dry Mill"));
    EXPECT_EQ(find<QWidget>(QStringLiteral("readinessCurrencyPanel")), nullptr);
    EXPECT_EQ(find<QWidget>(QStringLiteral("readinessCoffeeFormsPanel")), nullptr);
    EXPECT_EQ(find<QWidget>(QStringLiteral("readinessAutoLottingPanel")), nullptr);
    EXPECT_NE(find<QWidget>(QStringLiteral("readinessQualityPolicyPanel")), nullptr);
    EXPECT_TRUE(m_backend.requests().isEmpty());
    // A dry mill has no coffee forms to set up; its bag types header holds one status pill.
    EXPECT_EQ(mill->heroCard()->indicator()->caption(), QStringLiteral("Ready"));
    QStringList pills;
    // findChildren() returns hidden labels too, so visibility is checked for each pill before it
    // is counted.
    for (QLabel *pill : find<QWidget>(QStringLiteral("readinessBagTypesPanel"))->findChildren<QLabel *>(QStringLiteral("readinessPill")))
        if (pill->isVisible())
            pills.append(pill->text());
    EXPECT_EQ(pills, QStringList{QStringLiteral("Set up")});
    snapshotBoth(QStringLiteral("readiness_dry_mill"));
    delete mill;

    // The verified hub manager sees every section.
    state->activePrimaryFacilityType = QStringLiteral("collection_hub");
    const QString aggregator = UserRole(UserRole::aggregator).name();
    // The enrolment is filed under the role's name and repeats it inside. Its verified status
    // opens the hub view again after makeUnverified(), and its business name is what the hero card
    // then shows.
    state->enrollmentsByRole.insert(aggregator, {{QStringLiteral("role"), aggregator},
                                                 {QStringLiteral("status"), QStringLiteral("verified")},
                                                 {QStringLiteral("business_name"), QStringLiteral("Mathira Farmers Hub")}});
    FacilityReadinessScreen *hub = openLoaded();
    EXPECT_NE(find<QWidget>(QStringLiteral("readinessCurrencyPanel")), nullptr);
    EXPECT_NE(find<QWidget>(QStringLiteral("readinessCoffeeFormsPanel")), nullptr);
    EXPECT_EQ(hub->heroCard()->nameLabel()->text(), QStringLiteral("Mathira Farmers Hub"));
    EXPECT_EQ(hub->heroCard()->eyebrowLabel()->text(), QStringLiteral("COLLECTION HUB READINESS"));
    // A fresh screen starts at 16 % because of the printer flag. Here the load is over and the
    // stored facility has replaced that starting value, so none of the six checks passes.
    EXPECT_EQ(hub->heroCard()->indicator()->percentText(), QStringLiteral("0%"));
    snapshotBoth(QStringLiteral("readiness_hub_empty"));
}

TEST_F(ReadinessScreenTest, ScaleSaveRefusesBadInputThenSavesThePickedDayAndReloads)
{
    FacilityReadinessScreen *screen = openLoaded();
    screen->scalePanel()->header()->tap();
    settle();
    // The panel counts as expanded as soon as it is tapped, while its size still grows for 250 ms.
    // That is why the animation's end is awaited separately.
    EXPECT_TRUE(screen->scalePanel()->isExpanded());
    EXPECT_EQ(screen->scalePanel()->sizeAnimation()->duration(), 250);
    // The panel is pictured opened, not half way through its opening.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return screen->scalePanel()->sizeAnimation()->state() == QAbstractAnimation::Stopped; }, 3000));
    // The expiry is still empty and the ID has two characters, so this first refusal does not yet
    // tell which of the two was turned down; the picked date further down does.
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("readinessScaleIdField"), QStringLiteral("AB")));
    find<QPushButton>(QStringLiteral("readinessScaleSave"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Enter a scale ID and a calibration expiry of today or later."))) << shownNotice().toStdString();

    // The calendar opens on today and the picked day saves at once.
    find<QToolButton>(QStringLiteral("readinessCalendarButton"))->click();
    auto *calendar = window->findChild<QCalendarWidget *>();
    // The dialog may appear some turns after the click, so the wait looks the calendar up again
    // each time and leaves the pointer set once it is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (calendar = window->findChild<QCalendarWidget *>()) != nullptr; }, 3000));
    // Today is taken from Clock and not from QDate, so the expected dates follow the clock that
    // the application code goes by, even when that is not the system's.
    const QDate today = Clock::current().now().date();
    EXPECT_EQ(calendar->selectedDate(), today);
    EXPECT_EQ(calendar->minimumDate(), today);
    // The limit is the first of January twenty years on, not the same day: for a today of 10 May
    // 2026 it is 1 January 2046.
    EXPECT_EQ(calendar->maximumDate(), QDate(today.year() + 20, 1, 1));
    calendar->setSelectedDate(today.addDays(30));
    settle();
    saveSnapshot(window.get(), QStringLiteral("readiness_date_picker_1200"));
    find<QPushButton>(QStringLiteral("datePickerOk"))->click();
    ASSERT_TRUE(waitModalGone());
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->scalePanel()->calibrationExpiryField()->text() == ReadinessRules::dateText(today.addDays(30)); }, 3000));
    // The date is good now and the save is still refused, so the two-character ID is turned down
    // by itself. The same text may still be showing from the first attempt; the empty call list
    // below confirms that the picked day sent nothing.
    EXPECT_TRUE(waitNotice(QStringLiteral("Enter a scale ID and a calibration expiry of today or later."))) << shownNotice().toStdString();
    EXPECT_TRUE(rpcCalls(QStringLiteral("configure_facility_operational_readiness")).isEmpty());

    // The spaces around the ID are there to be trimmed: the call checked below carries SCALE-01
    // without them.
    screen->scalePanel()->scaleIdentifierField()->setText(QStringLiteral(" SCALE-01 "));
    // Taken before the click, because the reload may begin at any time after it and a later count
    // could already include it.
    const int readsBefore = dashboardReads();
    find<QPushButton>(QStringLiteral("readinessScaleSave"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Facility readiness saved."))) << shownNotice().toStdString();
    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("configure_facility_operational_readiness"));
    // Exactly one call also proves that the refused attempts sent nothing, and the fatal check
    // protects first() from an empty list.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().value(QStringLiteral("p_scale_identifier")).toString(), QStringLiteral("SCALE-01"));
    EXPECT_EQ(calls.first().value(QStringLiteral("p_calibration_expires_at")).toString(),
              ReadinessRules::calibrationExpiryUtcText(today.addDays(30)));
    // waitLoaded() alone could return before the reload after the save has begun, as the screen is
    // not loading then. Waiting for a new facility read first makes sure that the values checked
    // below are the reloaded ones.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dashboardReads() > readsBefore; }, 5000));
    waitLoaded(screen);
    EXPECT_EQ(screen->scalePanel()->pillLabel()->text(), QStringLiteral("Valid"));
    EXPECT_TRUE(screen->heroCard()->chip(QStringLiteral("Scale"))->passed());
    snapshotBoth(QStringLiteral("readiness_scale_open"));
}

TEST_F(ReadinessScreenTest, APrinterSwitchThatIsNotStoredReturnsToTheFacilitysValue)
{
    FacilityReadinessScreen *screen = openLoaded();
    screen->printerPanel()->header()->tap();
    settle();
    ReadinessSwitch *autoPrint = screen->printerPanel()->autoPrintSwitch();
    ASSERT_FALSE(autoPrint->isChecked());
    // Without a scale the save is refused: nothing stored, the switch goes back.
    autoPrint->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Enter a scale ID and a calibration expiry of today or later."))) << shownNotice().toStdString();
    EXPECT_FALSE(autoPrint->isChecked());
    EXPECT_FALSE(screen->intakeReceiptAutoPrint());
    EXPECT_TRUE(rpcCalls(QStringLiteral("configure_facility_operational_readiness")).isEmpty());

    // A failing backend leaves it as stored too, and shows the error's text as it is.
    screen->scalePanel()->scaleIdentifierField()->setText(QStringLiteral("SCALE-01"));
    // An expiry of today is the earliest accepted one: the rule asks for today or later, and the
    // saves below get past it.
    screen->scalePanel()->calibrationExpiryField()->setText(ReadinessRules::dateText(Clock::current().now().date()));
    // The failure is used up by one request, so it must be set just before the click it is meant
    // for. The later click on the other switch then reaches the normal handler.
    m_backend.failNext(FacilityAdminTest::refusal(QStringLiteral("printer policy locked")),
                       QStringLiteral("/rest/v1/rpc/configure_facility_operational_readiness"));
    ReadinessSwitch *label = screen->printerPanel()->labelPrinterSwitch();
    // The scale refusal from the first click may still be visible, so its text is kept for the
    // comparison in waitRefusalInWords().
    const QString beforePrinter = shownNotice();
    label->click();
    EXPECT_TRUE(waitRefusalInWords(QStringLiteral("printer policy locked"), beforePrinter)) << shownNotice().toStdString();
    EXPECT_FALSE(label->isChecked());

    // A stored switch stays, and the facility's intake reads the flag.
    autoPrint->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Facility readiness saved."))) << shownNotice().toStdString();
    // The switch had gone back to off, so this click turns it on. last() picks the newest call
    // whatever was recorded before it, and comparing with a QJsonValue demands a real boolean: a
    // missing key or a number would not match.
    EXPECT_EQ(rpcCalls(QStringLiteral("configure_facility_operational_readiness")).last().value(QStringLiteral("p_intake_receipt_auto_print")),
              QJsonValue(true));
    waitLoaded(screen);
    EXPECT_TRUE(autoPrint->isChecked());
    // The flag on the shared state is checked next to the switch, since code outside this screen
    // reads it there.
    EXPECT_TRUE(state->intakeReceiptAutoPrint);
    EXPECT_EQ(screen->printerPanel()->subtitleLabel()->text(), QStringLiteral("Intake receipts auto-print when devices are configured"));
}

TEST_F(ReadinessScreenTest, CurrencyChoiceSaveAndItsFailure)
{
    facilityRow().insert(QStringLiteral("operating_currency_code"), QStringLiteral("EUR"));
    m_backend.onRpc(QStringLiteral("update_facility_operating_currency"), [](const QJsonObject &p) {
        // The reply returns the code in small letters, "eur" for "EUR". The later check that the
        // state holds "EUR" thus shows that the spelling of the reply does not get through to it.
        FakeReply reply = FakeReply::json(200, p.value(QStringLiteral("p_currency_code")).toString().toLower());
        // The delay keeps the save running long enough to see the disabled choice and the
        // "Saving…" text, and to make the second press fall into the first save.
        reply.delayMs = 150;
        return reply;
    });
    FacilityReadinessScreen *screen = openLoaded();
    // A code outside the six: the panel shows KES, the subtitle the held code.
    EXPECT_EQ(screen->operatingCurrency(), QStringLiteral("EUR"));
    screen->currencyPanel()->header()->tap();
    settle();
    QComboBox *choice = screen->currencyPanel()->codeChoice();
    EXPECT_EQ(choice->currentText(), QStringLiteral("KES"));
    EXPECT_TRUE(screen->currencyPanel()->subtitleLabel()->text().endsWith(QStringLiteral("EUR")));
    // Saving without a new choice sends the held code, once however often it is pressed.
    screen->saveOperatingCurrency();
    screen->saveOperatingCurrency();
    EXPECT_FALSE(choice->isEnabled());
    EXPECT_EQ(screen->currencyPanel()->saveButton()->text(), QStringLiteral("Saving…"));
    EXPECT_TRUE(waitNotice(QStringLiteral("Operating currency set to EUR."))) << shownNotice().toStdString();
    EXPECT_EQ(rpcCalls(QStringLiteral("update_facility_operating_currency")).size(), 1);
    EXPECT_EQ(state->operatingCurrency, QStringLiteral("EUR"));
    EXPECT_TRUE(choice->isEnabled());

    // Choosing the entry already shown counts as a choice.
    screen->chooseCurrency(QStringLiteral("UGX"));
    // Setting the text from code does not emit activated(), which Qt sends for a user's choice, so
    // the signal is emitted by hand. The same holds for the TZS choice below.
    choice->setCurrentText(QStringLiteral("KES"));
    Q_EMIT choice->activated(choice->currentIndex());
    EXPECT_EQ(screen->operatingCurrency(), QStringLiteral("KES"));
    choice->setCurrentIndex(choice->findText(QStringLiteral("TZS")));
    Q_EMIT choice->activated(choice->currentIndex());

    // Capturing has to start before the click, or the log line of the failed save could be missed.
    LogCapture log;
    m_backend.failNext(FacilityAdminTest::refusal(QStringLiteral("Exception: currency locked")),
                       QStringLiteral("/rest/v1/rpc/update_facility_operating_currency"));
    find<QPushButton>(QStringLiteral("readinessCurrencySave"))->click();
    // The refusal reads in the classification's words; the backend's wording is logged.
    const QString logged = QStringLiteral("[FacilityCurrency] save from Facility Readiness failed: Exception: currency locked");
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.lines().contains(logged); }, 5000)) << log.text().toStdString();
    settle();
    EXPECT_FALSE(shownNotice().contains(QStringLiteral("currency locked"))) << shownNotice().toStdString();
    EXPECT_TRUE(UserErrorText::isReadableSentence(shownNotice())) << shownNotice().toStdString();
    // Two codes are in play after the failure: TZS, chosen and kept for another try, and EUR,
    // still the stored one that the subtitle names.
    EXPECT_EQ(screen->operatingCurrency(), QStringLiteral("TZS")) << "the chosen code stays in the panel";
    EXPECT_EQ(choice->currentText(), QStringLiteral("TZS"));
    // Amounts still display as the stored code, not the one the refusal kept out.
    EXPECT_EQ(screen->currencyPanel()->subtitleLabel()->text(),
              QStringLiteral("Amounts across finance, credit, and contracts display as EUR"));
    // The refusal keeps clear of the hero's status chips and score, at either width.
    for (const int width : {700, 1200}) {
        window->resize(width, 900);
        settle();
        ToastWidget *notice = nullptr;
        for (ToastWidget *t : window->findChildren<ToastWidget *>())
            if (t->isVisible())
                notice = t;
        ASSERT_NE(notice, nullptr) << width;
        // Both rectangles are taken relative to the window, so the notice and the hero's parts can
        // be compared although they have different parents.
        const QRect box = NoticeSpace::visibleRect(notice, window.get());
        // The indicator comes first and the chips are added to the same list, so a single loop
        // checks everything the notice must not cover. The accessible name in the message tells
        // which chip it was.
        QList<QWidget *> painted{screen->heroCard()->findChild<QWidget *>(QStringLiteral("readinessIndicator"))};
        for (ReadinessCheckChip *chip : screen->heroCard()->findChildren<ReadinessCheckChip *>())
            painted.append(chip);
        for (QWidget *w : painted)
            EXPECT_FALSE(box.intersects(NoticeSpace::visibleRect(w, window.get())))
                << width << ": the notice covers " << w->objectName().toStdString() << " " << w->accessibleName().toStdString();
    }
    snapshotBoth(QStringLiteral("readiness_currency_open"));
}

TEST_F(ReadinessScreenTest, QualityPolicyDialogPrefillsRefusesAndSaves)
{
    FacilityReadinessScreen *screen = openLoaded();
    EXPECT_EQ(find<QWidget>(QStringLiteral("readinessQualityPolicyPanel"))->findChild<QLabel *>(QStringLiteral("readinessPanelSubtitle"))->text(),
              QStringLiteral("No active facility intake policy"));
    screen->editQualityPolicy();
    auto *dialog = waitFor<QualityPolicyDialog>(QStringLiteral("qualityPolicyDialog"));
    ASSERT_NE(dialog, nullptr);
    // No policy is active, so these four values are the dialog's starting ones and do not come
    // from the backend.
    EXPECT_EQ(dialog->minimum()->text(), QStringLiteral("8"));
    EXPECT_EQ(dialog->maximum()->text(), QStringLiteral("12.5"));
    EXPECT_EQ(dialog->foreignMatter()->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog->variance()->text(), QStringLiteral("5"));
    settle();
    saveSnapshot(window.get(), QStringLiteral("readiness_quality_policy_dialog_1200"));

    // An emptied field sends nothing and says nothing.
    dialog->variance()->clear();
    dialog->activateButton()->click();
    settle();
    EXPECT_TRUE(rpcCalls(QStringLiteral("configure_facility_intake_policy")).isEmpty());
    // This holds because nothing earlier in the test has shown a notice, so keep this step ahead
    // of the refusal that follows.
    EXPECT_TRUE(shownNotice().isEmpty());

    // The guard's refusal reads as its own sentence, without the "Bad state: " of the log.
    dialog->variance()->setText(QStringLiteral("4"));
    // The connection goes while the dialog is open, which shows that the guard is asked at the
    // moment of saving and not just when the dialog opens.
    state->isOnline = false;
    dialog->activateButton()->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Facility intake policy management requires a verified, online collection-hub operator."))) << shownNotice().toStdString();
    // After the refusal the dialog stays open with its entries: the variance of 4 typed above is
    // sent by the next click without being entered again.
    ASSERT_NE(modal(), nullptr);
    state->isOnline = true;

    // The spaces are part of the test: "  9.5 " must arrive as the number 9.5.
    dialog->minimum()->setText(QStringLiteral("  9.5 "));
    dialog->maximum()->setText(QStringLiteral("12"));
    const int readsBefore = dashboardReads();
    dialog->activateButton()->click();
    ASSERT_TRUE(waitModalGone());
    EXPECT_TRUE(waitNotice(QStringLiteral("Facility quality policy activated."))) << shownNotice().toStdString();
    const QJsonObject sent = rpcCalls(QStringLiteral("configure_facility_intake_policy")).last();
    EXPECT_EQ(sent.value(QStringLiteral("p_min_moisture_percent")).toDouble(), 9.5);
    EXPECT_EQ(sent.value(QStringLiteral("p_max_weight_variance_percent")).toDouble(), 4);
    // The two checklist entries are supplied by the save itself; nothing was typed for them in the
    // dialog.
    EXPECT_EQ(sent.value(QStringLiteral("p_checklist")).toArray().size(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dashboardReads() > readsBefore; }, 5000));
    waitLoaded(screen);
    // The subtitle is built from the saved values: 9.5 and 12 as typed, and 2 for foreign matter,
    // which was left at its starting value. The weight variance does not appear in it.
    EXPECT_EQ(find<QWidget>(QStringLiteral("readinessQualityPolicyPanel"))->findChild<QLabel *>(QStringLiteral("readinessPanelSubtitle"))->text(),
              QStringLiteral("Moisture: 9.5%–12% • Trash: ≤2%"));
    EXPECT_TRUE(screen->heroCard()->chip(QStringLiteral("Quality Policy"))->passed());
}

TEST_F(ReadinessScreenTest, ADialogDismissedWhileItsSaveRunsShowsNothingAfterwards)
{
    FacilityReadinessScreen *screen = openLoaded();
    int saves = 0;
    // Both handlers count the call at once and answer 300 ms later, so each dialog is dismissed
    // while its save is still waiting for the reply.
    m_backend.onRpc(QStringLiteral("configure_facility_intake_policy"), [&saves](const QJsonObject &) {
        ++saves;
        FakeReply reply = FakeReply::json(200, QJsonValue());
        reply.delayMs = 300;
        return reply;
    });
    m_backend.onRpc(QStringLiteral("configure_facility_auto_lotting"), [&saves](const QJsonObject &) {
        ++saves;
        FakeReply reply = FakeReply::json(200, QJsonValue());
        reply.delayMs = 300;
        return reply;
    });
    const int readsBefore = dashboardReads();
    screen->editQualityPolicy();
    ASSERT_NE(waitFor<QualityPolicyDialog>(QStringLiteral("qualityPolicyDialog")), nullptr);
    // The starting values are valid as they stand, so a click without typing is enough to send the
    // save.
    find<QPushButton>(QStringLiteral("qualityPolicyActivate"))->click();
    modal()->dismiss();
    screen->editAutoLotting();
    ASSERT_NE(waitFor<AutoLottingDialog>(QStringLiteral("autoLottingDialog")), nullptr);
    find<QPushButton>(QStringLiteral("autoLottingSave"))->click();
    modal()->dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves == 2; }, 5000));
    // Silence can be checked only after the replies had time to arrive: 500 ms is longer than the
    // 300 ms delay that began, at the latest, when the second call was counted.
    QTest::qWait(500);
    // Both saves reached the backend; no message, no reload.
    EXPECT_TRUE(shownNotice().isEmpty()) << shownNotice().toStdString();
    EXPECT_EQ(dashboardReads(), readsBefore);
}

TEST_F(ReadinessScreenTest, AutoLottingDialogPrefillsRefusesTargetsAndSaves)
{
    FacilityReadinessScreen *screen = openLoaded();
    screen->editAutoLotting();
    auto *dialog = waitFor<AutoLottingDialog>(QStringLiteral("autoLottingDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->enabledSwitch()->isChecked());
    EXPECT_TRUE(dialog->dailyCycleSwitch()->isChecked());
    EXPECT_EQ(dialog->target()->text(), QStringLiteral("1000"));
    settle();
    // Headed like the modal's own header.
    EXPECT_EQ(ModalLookChecks::headerDifferences(dialog->findChild<QLabel *>("readinessDialogTitle"),
                                                 dialog->findChild<QToolButton *>("readinessDialogClose")),
              QStringList());
    EXPECT_EQ(outsideTheActionRow(window.get(), {QStringLiteral("readinessDialogCancel"), QStringLiteral("autoLottingSave")}),
              QStringList());
    saveSnapshot(window.get(), QStringLiteral("readiness_auto_lotting_dialog_1200"));

    // Zero, a negative number, a word and an empty field share one message. From the second target
    // on the notice may still be the earlier one, so the empty call list after the loop belongs to
    // this check and covers all four.
    for (const char *target : {"0", "-5", "abc", ""}) {
        SCOPED_TRACE(target);
        dialog->target()->setText(QLatin1String(target));
        dialog->saveButton()->click();
        EXPECT_TRUE(waitNotice(QStringLiteral("Enter a positive target lot weight."))) << shownNotice().toStdString();
    }
    EXPECT_TRUE(rpcCalls(QStringLiteral("configure_facility_auto_lotting")).isEmpty());

    // Off: the target and cycle rest but keep their values, and are sent.
    dialog->target()->setText(QStringLiteral("1500.5"));
    dialog->enabledSwitch()->click();
    EXPECT_FALSE(dialog->target()->isEnabled());
    EXPECT_FALSE(dialog->dailyCycleSwitch()->isEnabled());
    // A guard refusal shows without its prefix here.
    state->isOnline = false;
    dialog->saveButton()->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Automatic lotting setup requires a verified, online collection-hub operator."))) << shownNotice().toStdString();
    state->isOnline = true;
    dialog->saveButton()->click();
    ASSERT_TRUE(waitModalGone());
    EXPECT_TRUE(waitNotice(QStringLiteral("Automatic lotting settings saved."))) << shownNotice().toStdString();
    // The whole object is compared, so an extra or missing key fails as well. The target and daily
    // cycle are sent although lotting is off.
    EXPECT_EQ(rpcCalls(QStringLiteral("configure_facility_auto_lotting")).last(),
              obj(R"({"p_enabled": false, "p_target_lot_weight_kg": 1500.5, "p_daily_cycle": true})"));

    // A failed rule load opens no dialog.
    waitLoaded(screen);
    m_backend.failNext(FacilityAdminTest::refusal(QStringLiteral("rules unavailable")), QStringLiteral("/rest/v1/facility_auto_lotting_rules"));
    const QString beforeRules = shownNotice();
    screen->editAutoLotting();
    EXPECT_TRUE(waitRefusalInWords(QStringLiteral("rules unavailable"), beforeRules)) << shownNotice().toStdString();
    // Checked after the refusal was seen, when the handler has finished with the failed read;
    // before that, a missing modal would prove nothing.
    EXPECT_EQ(modal(), nullptr);
}

TEST_F(ReadinessScreenTest, CoffeeFormHandlersReachTheirMessages)
{
    FacilityReadinessScreen *screen = openLoaded();
    EXPECT_EQ(screen->coffeeForms().size(), 4);
    // Enabling a form.
    auto *row = find<QWidget>(QStringLiteral("readinessCoffeeFormRow"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("readinessCoffeeFormSubtitle"))->text(), QStringLiteral("Disabled for reception"));
    // The handler stores a row so that the reload finds the form enabled, and the button for its
    // default policy can appear. The call carries the form and the flag but no facility, which is
    // why the facility ID is added here.
    m_backend.onRpc(QStringLiteral("set_facility_coffee_form_enabled"), [this](const QJsonObject &p) {
        QJsonObject stored;
        stored.insert(QStringLiteral("facility_id"), kAdminFacility);
        stored.insert(QStringLiteral("product_form"), p.value(QStringLiteral("p_product_form")));
        stored.insert(QStringLiteral("enabled"), p.value(QStringLiteral("p_enabled")));
        m_backend.table(QStringLiteral("facility_enabled_coffee_forms")).insert(stored);
        return FakeReply::json(200, QJsonValue());
    });
    row->findChild<ReadinessSwitch *>(QStringLiteral("readinessCoffeeFormSwitch"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Coffee form enabled. Activate its policy before intake."))) << shownNotice().toStdString();
    EXPECT_EQ(rpcCalls(QStringLiteral("set_facility_coffee_form_enabled")).last(),
              obj(R"({"p_product_form": "coffee_cherry", "p_enabled": true})"));
    waitLoaded(screen);
    ASSERT_NE(find<QPushButton>(QStringLiteral("readinessActivateDefaultPolicy")), nullptr);

    // Default policy: no storage yet.
    find<QPushButton>(QStringLiteral("readinessActivateDefaultPolicy"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Add at least one active storage location before activating the intake policy."))) << shownNotice().toStdString();
    // Buyer profile: cherry first, then too few locations.
    screen->activateCoffeeBuyerApprovedProfile(QStringLiteral("coffee_cherry"));
    EXPECT_TRUE(waitNotice(QStringLiteral("Server-derived buyer profiles apply to wet parchment, dry parchment, and green coffee only."))) << shownNotice().toStdString();
    screen->activateCoffeeBuyerApprovedProfile(QStringLiteral("wet_parchment"));
    EXPECT_TRUE(waitNotice(QStringLiteral("Add three active, segregated storage locations for accepted, hold, and reject Coffee stock."))) << shownNotice().toStdString();
    EXPECT_TRUE(rpcCalls(QStringLiteral("activate_default_coffee_reception_intake_policy")).isEmpty());

    // The codes are added out of order, C, A, B, D, so that the order checked below must come from
    // sorting and not from insertion.
    addLocation(QStringLiteral("loc-c"), QStringLiteral("C-REJECT"));
    addLocation(QStringLiteral("loc-a"), QStringLiteral("A-ACCEPT"));
    addLocation(QStringLiteral("loc-b"), QStringLiteral("B-HOLD"));
    addLocation(QStringLiteral("loc-d"), QStringLiteral("D-SPARE"));
    // The rows went straight into the backend, behind the screen's back, so it has to be told to
    // load again before it can see them.
    screen->loadAllConfig();
    waitLoaded(screen);
    // The storage list comes in location-code order, highest first: the first usable id leads.
    ASSERT_EQ(screen->storageLocations().first().value(QStringLiteral("location_code")).toString(), QStringLiteral("D-SPARE"));
    screen->activateCoffeeDefaultIntakePolicy(QStringLiteral("coffee_cherry"));
    EXPECT_TRUE(waitNotice(QStringLiteral("Default Coffee intake grades and measurements activated."))) << shownNotice().toStdString();
    EXPECT_EQ(rpcCalls(QStringLiteral("activate_default_coffee_reception_intake_policy")).last(),
              obj(R"({"p_product_form": "coffee_cherry", "p_storage_location_ids": ["loc-d"]})"));

    waitLoaded(screen);
    screen->activateCoffeeBuyerApprovedProfile(QStringLiteral("green_coffee_beans"));
    auto *reference = waitFor<QLineEdit>(QStringLiteral("readinessBuyerReference"));
    ASSERT_NE(reference, nullptr);
    settle();
    EXPECT_EQ(outsideTheActionRow(window.get(), {QStringLiteral("readinessDialogCancel"), QStringLiteral("readinessDialogConfirm")}),
              QStringList());
    saveSnapshot(window.get(), QStringLiteral("readiness_buyer_profile_dialog_1200"));
    // A short reference reaches the user as the operation's refusal.
    reference->setText(QStringLiteral("RF"));
    find<QPushButton>(QStringLiteral("readinessDialogConfirm"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("A buyer/cooperative approval reference is required."))) << shownNotice().toStdString();
    // The refused try is over, so the profile is started anew. The field pointer is fetched again
    // too, because it belonged to the first dialog.
    screen->activateCoffeeBuyerApprovedProfile(QStringLiteral("green_coffee_beans"));
    reference = waitFor<QLineEdit>(QStringLiteral("readinessBuyerReference"));
    ASSERT_NE(reference, nullptr);
    reference->setText(QStringLiteral("BUY-2026-04"));
    find<QPushButton>(QStringLiteral("readinessDialogConfirm"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Buyer-approved server grading profile activated."))) << shownNotice().toStdString();
    // JSON arrays compare in order. Sorted from the highest code down, the first three of four
    // locations are D, C and B, so loc-a is left out.
    EXPECT_EQ(rpcCalls(QStringLiteral("activate_buyer_approved_coffee_reception_profile")).last(),
              obj(R"({"p_product_form": "green_coffee_beans", "p_buyer_approval_reference": "BUY-2026-04",
                      "p_storage_location_ids": ["loc-d", "loc-c", "loc-b"]})"));

    // A guard refusal reaches the user without its prefix.
    waitLoaded(screen);
    state->isOnline = false;
    // The handler is called directly here; the message is the same kind of guard refusal that the
    // dialogs show, but with the operation's own subject.
    screen->setCoffeeFormEnabled(QStringLiteral("wet_parchment"), true);
    EXPECT_TRUE(waitNotice(QStringLiteral("Coffee form enablement requires a verified, online collection-hub operator."))) << shownNotice().toStdString();
}

TEST_F(ReadinessScreenTest, LegacyBatchCorrection)
{
    // The batch must be in the table before the screen opens, since the list of legacy batches is
    // filled by the load.
    m_backend.table(QStringLiteral("harvest_batches"))
        .insert(obj(R"({"batch_id": "HB-77", "receiving_facility_id": "FAC-HUB-7", "product_form": "legacy_unknown",
                        "plot_name": "Upper Ridge", "weight": 120, "timestamp": "2025-05-01T00:00:00Z"})"));
    FacilityReadinessScreen *screen = openLoaded();
    ASSERT_EQ(screen->legacyBatches().size(), 1);
    auto *panel = find<ControlPanel>(QStringLiteral("readinessLegacyPanel"));
    EXPECT_EQ(panel->subtitleLabel()->text(), QStringLiteral("1 batch require evidence-backed form correction."));
    EXPECT_EQ(find<QLabel>(QStringLiteral("readinessLegacySubtitle"))->text(), QStringLiteral("Upper Ridge • 120 kg"));
    find<QPushButton>(QStringLiteral("readinessLegacyCorrect"))->click();
    ASSERT_NE(waitFor<QLineEdit>(QStringLiteral("readinessLegacyReason")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("readinessLegacyBatchLine"))->text(), QStringLiteral("Batch HB-77"));
    auto *form = find<QComboBox>(QStringLiteral("readinessLegacyForm"));
    EXPECT_EQ(form->currentText(), QStringLiteral("Fresh cherry"));
    settle();
    saveSnapshot(window.get(), QStringLiteral("readiness_legacy_dialog_1200"));
    // The dialog checks nothing; the operation's refusal comes back as a red message.
    find<QLineEdit>(QStringLiteral("readinessLegacyReason"))->setText(QStringLiteral("ab"));
    find<QPushButton>(QStringLiteral("readinessDialogConfirm"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("A correction reason and evidence reference are required."))) << shownNotice().toStdString();
    EXPECT_TRUE(rpcCalls(QStringLiteral("correct_legacy_batch_product_form")).isEmpty());

    // The refused correction is not resumed: the dialog is opened again from the row, and its form
    // choice and fields are looked up afresh.
    find<QPushButton>(QStringLiteral("readinessLegacyCorrect"))->click();
    ASSERT_NE(waitFor<QLineEdit>(QStringLiteral("readinessLegacyReason")), nullptr);
    form = find<QComboBox>(QStringLiteral("readinessLegacyForm"));
    form->setCurrentIndex(form->findText(QStringLiteral("Dry parchment")));
    find<QLineEdit>(QStringLiteral("readinessLegacyReason"))->setText(QStringLiteral("Mill slip shows parchment"));
    find<QLineEdit>(QStringLiteral("readinessLegacyEvidence"))->setText(QStringLiteral("SLIP-88"));
    find<QPushButton>(QStringLiteral("readinessDialogConfirm"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Legacy Coffee form corrected."))) << shownNotice().toStdString();
    // The visible label "Dry parchment" is sent as dry_parchment, and the single evidence text
    // travels as a list with one object that holds the reference.
    EXPECT_EQ(rpcCalls(QStringLiteral("correct_legacy_batch_product_form")).last(),
              obj(R"({"p_batch_id": "HB-77", "p_product_form": "dry_parchment", "p_reason": "Mill slip shows parchment",
                      "p_evidence": [{"reference": "SLIP-88"}]})"));
}

TEST_F(ReadinessScreenTest, BagTypesAddEditSwitchAndLoadError)
{
    addBagType(QStringLiteral("bt-1"), QStringLiteral("Jute 60"), 60, false);
    // This bag type has neither a name nor a tare, so it exercises the fallbacks: the title
    // "Standard bag" in the row and 0.0 as the tare in the dialog.
    QJsonObject nameless;
    nameless.insert(QStringLiteral("bag_type_id"), QStringLiteral("bt-2"));
    nameless.insert(QStringLiteral("standard_weight_kg"), 12.6);
    nameless.insert(QStringLiteral("active_at_facility"), false);
    bagTypes.append(nameless);
    FacilityReadinessScreen *screen = openLoaded();
    auto *panel = find<BagTypesPanel>(QStringLiteral("readinessBagTypesPanel"));
    EXPECT_EQ(panel->subtitleLabel()->text(), QStringLiteral("No active bag type configured"));
    EXPECT_EQ(panel->pillLabel()->text(), QStringLiteral("Set up"));
    panel->header()->tap();
    settle();
    ASSERT_TRUE(panel->isExpanded());
    const QList<QLabel *> loads = panel->findChildren<QLabel *>(QStringLiteral("readinessBagTypeLoad"));
    ASSERT_EQ(loads.size(), 2);
    // 12.6 kg is rounded to 13 for the row. The dialog further down prefills 12.6, so the rounding
    // is for display and does not touch the value that is saved.
    EXPECT_EQ(loads.at(1)->text(), QStringLiteral("13 kg standard load"));
    EXPECT_EQ(panel->findChildren<QLabel *>(QStringLiteral("readinessBagTypeTitle")).at(1)->text(), QStringLiteral("Standard bag"));

    // The active switch changes the row in place, without a reload.
    const int readsBefore = dashboardReads();
    panel->findChildren<ReadinessSwitch *>(QStringLiteral("readinessBagTypeSwitch")).first()->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Bag type activated."))) << shownNotice().toStdString();
    // Switching sends the ID and the flag without any weights, unlike the weight dialog, whose
    // call at the end of this test carries both.
    EXPECT_EQ(rpcCalls(QStringLiteral("configure_facility_bag_type")).last(), obj(R"({"p_bag_type_id": "bt-1", "p_active": true})"));
    settle();
    EXPECT_EQ(dashboardReads(), readsBefore);
    // With no reload, the subtitle and the Packaging chip can only have changed because the screen
    // worked them out again from its own list.
    EXPECT_EQ(panel->subtitleLabel()->text(), QStringLiteral("1 active type configured"));
    EXPECT_TRUE(screen->heroCard()->chip(QStringLiteral("Packaging"))->passed());

    // Adding: the check keeps the dialog open; a good entry closes it after the reload.
    find<QPushButton>(QStringLiteral("readinessAddBagType"))->click();
    ASSERT_NE(waitFor<QLineEdit>(QStringLiteral("readinessBagName")), nullptr);
    // The weight of 50 is fine, so the two-letter name alone causes the refusal. "PP woven 50"
    // passes afterwards with the same weight.
    find<QLineEdit>(QStringLiteral("readinessBagName"))->setText(QStringLiteral("PP"));
    find<QLineEdit>(QStringLiteral("readinessBagWeight"))->setText(QStringLiteral("50"));
    find<QPushButton>(QStringLiteral("readinessDialogConfirm"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Enter a bag name and a positive carrying weight."))) << shownNotice().toStdString();
    ASSERT_NE(modal(), nullptr);
    find<QLineEdit>(QStringLiteral("readinessBagName"))->setText(QStringLiteral("PP woven 50"));
    // onRpc() replaces the handler for good, not for one call, so this refusal lasts until the
    // set-up is changed again. Its 150 ms delay leaves time to see the "Adding..." state.
    m_backend.onRpc(QStringLiteral("create_facility_bag_type"), [](const QJsonObject &) {
        FakeReply reply = FacilityAdminTest::refusal(QStringLiteral("duplicate bag name"));
        reply.delayMs = 150;
        return reply;
    });
    const QString beforeBag = shownNotice();
    find<QPushButton>(QStringLiteral("readinessDialogConfirm"))->click();
    EXPECT_EQ(find<QPushButton>(QStringLiteral("readinessDialogConfirm"))->text(), QStringLiteral("Adding..."));
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("readinessBagName"))->isEnabled());
    EXPECT_TRUE(waitRefusalInWords(QStringLiteral("duplicate bag name"), beforeBag)) << shownNotice().toStdString();
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("readinessBagName"))->isEnabled());
    // Needed before the second confirm, which is meant to succeed and must not meet the refusing
    // handler set above.
    keepSetUp();
    find<QPushButton>(QStringLiteral("readinessDialogConfirm"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Facility bag type added."))) << shownNotice().toStdString();
    EXPECT_EQ(modal(), nullptr);
    EXPECT_EQ(screen->bagTypes().size(), 3) << "the reload ran before the message";

    // Weights: a missing tare prefills 0.0; clearing it sends none.
    screen->editBagTypeWeight(screen->bagTypes().at(1));
    ASSERT_NE(waitFor<QLineEdit>(QStringLiteral("readinessBagTare")), nullptr);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("readinessBagStandard"))->text(), QStringLiteral("12.6"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("readinessBagTare"))->text(), QStringLiteral("0.0"));
    EXPECT_EQ(modal()->options().title, QStringLiteral("Configure bag type"));
    find<QLineEdit>(QStringLiteral("readinessBagTare"))->setText(QStringLiteral("-1"));
    find<QPushButton>(QStringLiteral("readinessDialogConfirm"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Enter a positive carrying weight and a non-negative tare."))) << shownNotice().toStdString();
    // An empty tare and a tare of zero are different: the cleared field is sent as null, not as 0.
    // The call also keeps p_active false, so editing the weights does not activate the bag type.
    find<QLineEdit>(QStringLiteral("readinessBagTare"))->clear();
    find<QPushButton>(QStringLiteral("readinessDialogConfirm"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Bag standard updated."))) << shownNotice().toStdString();
    EXPECT_EQ(rpcCalls(QStringLiteral("configure_facility_bag_type")).last(),
              obj(R"({"p_bag_type_id": "bt-2", "p_active": false, "p_standard_weight_kg": 12.6, "p_tare_weight_kg": null})"));

    // A failed catalogue load replaces the rows with its error.
    m_backend.onRpc(QStringLiteral("list_facility_bag_type_catalog"),
                    [](const QJsonObject &) { return FacilityAdminTest::refusal(QStringLiteral("catalogue offline")); });
    screen->loadAllConfig();
    waitLoaded(screen);
    EXPECT_TRUE(screen->bagTypes().isEmpty());
    ASSERT_NE(find<QLabel>(QStringLiteral("readinessBagTypesError")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("readinessBagTypesError"))->text(), QStringLiteral("Could not load bag types: Unable to connect to Kavendu servers."));
    snapshotBoth(QStringLiteral("readiness_bag_types_error"));

    // The red box stands alone (no button of its own); the next reload of the screen reads
    // the catalogue again.
    EXPECT_EQ(find<QPushButton>(QStringLiteral("readinessBagTypesRetry")), nullptr);
    // The count is taken after the failed load, so a higher number later can come only from the
    // new reload.
    const int before = rpcCalls(QStringLiteral("list_facility_bag_type_catalog")).size();
    m_backend.onRpc(QStringLiteral("list_facility_bag_type_catalog"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{});
    });
    screen->loadAllConfig();
    waitLoaded(screen);
    EXPECT_GT(rpcCalls(QStringLiteral("list_facility_bag_type_catalog")).size(), before);
    EXPECT_EQ(find<QLabel>(QStringLiteral("readinessBagTypesError")), nullptr);
}

TEST_F(ReadinessScreenTest, StorageLocationsAddAndConfigureWithoutGradingAQuarantineBin)
{
    FacilityReadinessScreen *screen = openLoaded();
    ASSERT_NE(find<QLabel>(QStringLiteral("readinessStorageEmpty")), nullptr);
    find<QPushButton>(QStringLiteral("readinessAddLocation"))->click();
    ASSERT_NE(waitFor<QLineEdit>(QStringLiteral("readinessLocationCode")), nullptr);
    // The capacity of 5000 is valid, so the one-letter code is what gets refused. The dialog stays
    // open and keeps the capacity; just the code is entered again, and its spaces are trimmed in
    // the call.
    find<QLineEdit>(QStringLiteral("readinessLocationCode"))->setText(QStringLiteral("A"));
    find<QLineEdit>(QStringLiteral("readinessLocationCapacity"))->setText(QStringLiteral("5000"));
    find<QPushButton>(QStringLiteral("readinessDialogConfirm"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Enter a location code and a positive capacity."))) << shownNotice().toStdString();
    find<QLineEdit>(QStringLiteral("readinessLocationCode"))->setText(QStringLiteral(" BIN-Q "));
    find<QPushButton>(QStringLiteral("readinessDialogConfirm"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Storage location added."))) << shownNotice().toStdString();
    EXPECT_EQ(rpcCalls(QStringLiteral("create_facility_storage_location")).last(),
              obj(R"({"p_location_code": "BIN-Q", "p_capacity_kg": 5000})"));
    waitLoaded(screen);
    ASSERT_EQ(screen->storageLocations().size(), 1);
    EXPECT_TRUE(screen->heroCard()->chip(QStringLiteral("Storage"))->passed());

    // A grade picked before the switch to quarantine is not saved for the quarantine bin.
    find<QToolButton>(QStringLiteral("readinessStorageConfigure"))->click();
    auto *grade = waitFor<QComboBox>(QStringLiteral("readinessStorageGrade"));
    ASSERT_NE(grade, nullptr);
    EXPECT_EQ(modal()->options().title, QStringLiteral("Configure BIN-Q"));
    // The grade has to be picked before the purpose changes, as the quarantine choice disables the
    // field. The change must also put an already picked AA back to "No default".
    grade->setCurrentIndex(grade->findText(QStringLiteral("AA")));
    auto *purpose = find<QComboBox>(QStringLiteral("readinessStoragePurpose"));
    purpose->setCurrentIndex(purpose->findText(QStringLiteral("Quarantine for rejected coffee")));
    EXPECT_FALSE(grade->isEnabled());
    EXPECT_EQ(grade->currentText(), QStringLiteral("No default"));
    settle();
    saveSnapshot(window.get(), QStringLiteral("readiness_storage_dialog_1200"));
    find<QPushButton>(QStringLiteral("readinessDialogConfirm"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Storage settings saved."))) << shownNotice().toStdString();
    EXPECT_EQ(rpcCalls(QStringLiteral("set_facility_storage_location_settings")).last(),
              obj(R"({"p_location_id": "loc-1", "p_storage_method": "bagged_packaged", "p_storage_purpose": "quarantine"})"));
    // Settings and default grade go out in separate calls, so an empty list here means that no
    // grade was routed to the quarantine bin.
    EXPECT_TRUE(rpcCalls(QStringLiteral("set_facility_grade_storage_default")).isEmpty());

    // A standard bin with a grade saves both; a failing second call keeps the dialog open.
    waitLoaded(screen);
    find<QToolButton>(QStringLiteral("readinessStorageConfigure"))->click();
    grade = waitFor<QComboBox>(QStringLiteral("readinessStorageGrade"));
    ASSERT_NE(grade, nullptr);
    find<QComboBox>(QStringLiteral("readinessStorageMethod"))->setCurrentIndex(1);
    grade->setCurrentIndex(grade->findText(QStringLiteral("PB")));
    // The failure hits the grade call alone and is used up by it. The second confirm, with nothing
    // entered again, therefore succeeds and closes the dialog with the usual message.
    m_backend.failNext(FacilityAdminTest::refusal(QStringLiteral("grade already routed")),
                       QStringLiteral("/rest/v1/rpc/set_facility_grade_storage_default"));
    const QString beforeGrade = shownNotice();
    find<QPushButton>(QStringLiteral("readinessDialogConfirm"))->click();
    EXPECT_TRUE(waitRefusalInWords(QStringLiteral("grade already routed"), beforeGrade)) << shownNotice().toStdString();
    ASSERT_NE(modal(), nullptr);
    find<QPushButton>(QStringLiteral("readinessDialogConfirm"))->click();
    EXPECT_TRUE(waitNotice(QStringLiteral("Storage settings saved."))) << shownNotice().toStdString();
    EXPECT_EQ(rpcCalls(QStringLiteral("set_facility_grade_storage_default")).last(), obj(R"({"p_grade": "PB", "p_location_id": "loc-1"})"));
}

TEST_F(ReadinessScreenTest, ALaterReloadSupersedesAnEarlierOne)
{
    int policyCalls = 0;
    m_backend.onRpc(QStringLiteral("load_active_facility_intake_policy"), [&policyCalls](const QJsonObject &) {
        ++policyCalls;
        QJsonObject row;
        // The moisture value is the number of the call that produced it, so reading it back from
        // the screen tells which reload's answer was kept.
        row.insert(QStringLiteral("min_moisture_percent"), policyCalls);
        FakeReply reply = FakeReply::json(200, row);
        // Just the first reply is held back, by 600 ms, so the second reload can finish while the
        // first is still waiting.
        if (policyCalls == 1)
            reply.delayMs = 600;
        return reply;
    });
    FacilityReadinessScreen *screen = open();
    // The first reload must have reached the backend before the second begins; otherwise the delay
    // and the value 1 could fall to the wrong one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return policyCalls == 1; }, 5000));
    screen->loadAllConfig();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000));
    EXPECT_EQ(screen->qualityPolicy()->value(QStringLiteral("min_moisture_percent")).toInt(), 2);
    // The earlier reply arrives late and changes nothing.
    QTest::qWait(800);
    EXPECT_EQ(screen->qualityPolicy()->value(QStringLiteral("min_moisture_percent")).toInt(), 2);
    // The late reply must not bring the loading state back either.
    EXPECT_FALSE(screen->isLoading());
}

} // namespace

TEST_F(ReadinessScreenTest, PullingTheChecklistDownReloadsEverySetting)
{
    FacilityReadinessScreen *screen = openLoaded();
    QAbstractScrollArea *list = PullGesture::shownArea(window.get(), QStringLiteral("readinessScroll"));
    ASSERT_NE(list, nullptr);
    // All requests are counted here, not just the facility reads, and the count is taken before
    // the pull because the reload may start during the gesture.
    const qsizetype before = m_backend.requests().size();
    PullGesture::pull(list);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_backend.requests().size() > before; }, 5000));
    // The order of the two waits matters: the screen is not loading before the pull takes effect,
    // so this one would pass at once if the new request had not been seen first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 8000));
}
