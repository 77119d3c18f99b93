/*
 * Drives the flow for switching the active facility from start to end against a fake backend, then
 * checks the entry texts of the picker by themselves. The fixture answers the list, select and
 * current-facility calls from its own fields, so a test sets those fields before it starts the
 * flow. Starting returns at once. The test then acts on the visible picker, or lets the flow end
 * by itself, and collects the outcome with finish(). What is checked afterwards is the calls the
 * backend received, the local AppState and the snack bar.
 */
#include "support/backend_fixture.h"
#include "platform/backend/backend_init.h"
#include "services/app_state.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"
#include "support/visual_checks.h"
#include "theme/app_theme.h"
#include "widgets/active_facility_picker.h"
#include "widgets/facility_picker_flow.h"
#include "widgets/toast_widget.h"
#include "support/ui_driver.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// One row as list_my_facilities answers it. Roles may be empty, in which case the entry's subtitle
// is the type label alone.
QJsonObject facility(const QString &id, const QString &name, const QString &type, QJsonArray roles, bool active)
{
    QJsonObject row;
    row.insert(QStringLiteral("facility_id"), id);
    row.insert(QStringLiteral("facility_name"), name);
    row.insert(QStringLiteral("facility_type"), type);
    row.insert(QStringLiteral("member_roles"), roles);
    row.insert(QStringLiteral("is_active"), active);
    return row;
}

// One row of the trace_facilities table. It carries the currency, which the list rows lack, so a
// switch that updates the currency in these tests can only have found it here.
QJsonObject facilityRecord(const QString &id, const QString &type, const QString &currency)
{
    QJsonObject row;
    row.insert(QStringLiteral("facility_id"), id);
    row.insert(QStringLiteral("facility_type"), type);
    row.insert(QStringLiteral("operating_currency_code"), currency);
    return row;
}

class FacilityPickerFlowTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes up first and down last, so the handlers, state and host below all
        // live within its lifetime.
        BackendFixture::SetUp();
        state = AppState::createDetached();
        // The local state starts out agreeing with the rows below, where hub-1 is the active one.
        // A test that expects no change compares against these values.
        state->hasFacilityStaffWorkspaceAccess = true;
        state->activePrimaryFacilityId = QStringLiteral("hub-1");
        state->activePrimaryFacilityType = QStringLiteral("collection_hub");

        // One active facility, one inactive with two roles, and one marketing warehouse without
        // roles, which is the row the exclusion drops.
        rows = QJsonArray{
            facility(QStringLiteral("hub-1"), QStringLiteral("Kiambu Hub"), QStringLiteral("collection_hub"),
                     QJsonArray{QStringLiteral("facility_manager")}, true),
            facility(QStringLiteral("mill-1"), QStringLiteral("Nyeri Wet Mill"), QStringLiteral("wet_mill"),
                     QJsonArray{QStringLiteral("intake_clerk"), QStringLiteral("quality_grader")}, false),
            facility(QStringLiteral("mw-1"), QStringLiteral("Nairobi Marketing"), QStringLiteral("marketing_warehouse"),
                     QJsonArray{}, false),
        };
        backend.table(QStringLiteral("trace_facilities")).insert(facilityRecord(QStringLiteral("hub-1"), QStringLiteral("collection_hub"), QStringLiteral("KES")));
        // The currency is stored in lower case on purpose: the switch test expects "UGX", so the
        // flow has to upper-case what it reads.
        backend.table(QStringLiteral("trace_facilities")).insert(facilityRecord(QStringLiteral("mill-1"), QStringLiteral("wet_mill"), QStringLiteral("ugx")));
        // The handler reads rows when the call comes in, not now, so a test can replace rows after
        // SetUp as long as it does so before starting the flow.
        backend.onRpc(QStringLiteral("list_my_facilities"), [this](const QJsonObject &) {
            return FakeReply::json(200, rows);
        });
        backend.onRpc(QStringLiteral("select_active_facility"), [this](const QJsonObject &params) {
            // Recorded before the refusal is decided, so selectCalls also holds attempts that were
            // turned down.
            selectCalls.append(params.value(QStringLiteral("p_facility")).toString());
            if (refuseSelect)
                return FakeReply::json(400, QJsonObject{{"code", "P0001"}, {"message", "not a member of this facility"}});
            // Moves only on an accepted selection. After mill-1 is accepted,
            // trace_current_primary_facility_id answers "mill-1"; after a refusal it still answers
            // "hub-1".
            current = selectCalls.last();
            return FakeReply::empty();
        });
        backend.onRpc(QStringLiteral("trace_current_primary_facility_id"), [this](const QJsonObject &) {
            return FakeReply::json(200, current);
        });

        host = new QWidget;
        host->resize(900, 640);
        host->show();
    }
    void TearDown() override
    {
        // A test may have deleted the host already; the QPointer is then null and deleting null
        // does nothing. Events left over from the host run next, while the state still exists, and
        // only then is the state released.
        delete host;
        QCoreApplication::processEvents();
        state.reset();
        BackendFixture::TearDown();
    }

    void startFlow(const QString &title, bool exclude)
    {
        // The flow works on *state and the host while it is suspended, so both have to be in place
        // before this call. Its outcome arrives in result, failure and done, which waitForPicker()
        // and finish() watch.
        runner.emplace(detail::capture(
            FacilityPickerFlow::switchActiveFacilityViaPicker(host, *state, title, exclude), result, failure, done));
    }
    void startFlow() { startFlow(FacilityPickerFlow::defaultTitle(), false); }

    bool finish()
    {
        // Waits ten seconds at most. If the flow has not ended by then, result is still empty and
        // value() throws, so a flow that hangs is not mistaken for one that returned false.
        detail::runLoopUntil(done, 10000);
        if (failure)
            std::rethrow_exception(failure);
        return result.value();
    }

    ActiveFacilityPicker *openPicker() const
    {
        // The host is null once a test has closed the screen. Below, a picker that is hidden but
        // still a child of the host does not count as open.
        if (!host)
            return nullptr;
        for (ActiveFacilityPicker *picker : host->findChildren<ActiveFacilityPicker *>(QStringLiteral("activeFacilityPicker")))
            if (picker->isVisible())
                return picker;
        return nullptr;
    }
    // Also stops waiting when the flow has ended, so a flow that opens no picker does not use up
    // the five seconds. The answer is then null, which callers must check before using it.
    ActiveFacilityPicker *waitForPicker()
    {
        (void)QTest::qWaitFor([this] { return openPicker() != nullptr || done; }, 5000);
        return openPicker();
    }
    // Finds an entry by the id it carries, not by its text, and gives null when that facility is
    // not offered. The exclusion test relies on that null.
    static QPushButton *entryFor(ActiveFacilityPicker *picker, const QString &id)
    {
        for (QPushButton *entry : picker->findChildren<QPushButton *>(QStringLiteral("facilityEntry")))
            if (entry->property("facilityId").toString() == id)
                return entry;
        return nullptr;
    }
    // Unlike openPicker(), this needs a living host, so it must not be called after a test has
    // deleted it.
    ToastWidget *snackBar() const
    {
        for (ToastWidget *bar : host->findChildren<ToastWidget *>(QStringLiteral("appSnackBar")))
            if (bar->isVisible())
                return bar;
        return nullptr;
    }

    // Another name for the base fixture's backend, not a second one.
    FakeBackend &backend = m_backend;
    std::unique_ptr<AppState> state;
    QPointer<QWidget> host;
    QJsonArray rows;
    QStringList selectCalls;
    QString current = QStringLiteral("hub-1");
    bool refuseSelect = false;

    std::optional<QCoro::Task<>> runner;
    // Stays empty until the flow returns, which keeps "not finished" apart from "finished with
    // false".
    std::optional<bool> result;
    std::exception_ptr failure;
    bool done = false;
};

// Switching to another facility, and choosing the active one again, both go to the backend.
class PickerSwitchTest : public FacilityPickerFlowTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(PickerSwitchTest, ChosenFacilityIsSelectedAndContextRefreshed)
{
    const QString target = QString::fromLatin1(GetParam());
    startFlow();
    ActiveFacilityPicker *picker = waitForPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->findChild<QLabel *>(QStringLiteral("facilityPickerTitle"))->text(), QStringLiteral("Switch facility"));
    QPushButton *entry = entryFor(picker, target);
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(entry, Qt::LeftButton);

    EXPECT_TRUE(finish());
    EXPECT_EQ(selectCalls, QStringList{target});
    EXPECT_EQ(state->activePrimaryFacilityId, target);
    // Checked for mill-1 only: hub-1 already has the type set in SetUp, so an unchanged value
    // would prove nothing about the refresh.
    if (target == QLatin1String("mill-1")) {
        EXPECT_EQ(state->activePrimaryFacilityType, QStringLiteral("wet_mill"));
        EXPECT_EQ(state->operatingCurrency, QStringLiteral("UGX"));
    }
    ToastWidget *bar = snackBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->fullMessage(), QStringLiteral("Active facility updated."));
    EXPECT_EQ(bar->property("kvTone").toString(), QStringLiteral("success"));
}

INSTANTIATE_TEST_SUITE_P(Targets, PickerSwitchTest, ::testing::Values("mill-1", "hub-1"));

TEST_F(FacilityPickerFlowTest, RefusedSwitchChangesNothingLocalAndShowsRedSnackBar)
{
    refuseSelect = true;
    // Filled in beforehand so that a refused switch that cleared the access check's time or phone
    // would be noticed.
    const QDateTime checkedAt = clock().now();
    state->workspaceAccessCheckedAt = checkedAt;
    state->workspaceAccessCheckedPhone = QStringLiteral("+254712345678");

    startFlow();
    ActiveFacilityPicker *picker = waitForPicker();
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(entryFor(picker, QStringLiteral("mill-1")), Qt::LeftButton);

    EXPECT_FALSE(finish());
    EXPECT_EQ(selectCalls, QStringList{QStringLiteral("mill-1")});
    EXPECT_EQ(state->activePrimaryFacilityId, QStringLiteral("hub-1"));
    EXPECT_EQ(state->activePrimaryFacilityType, QStringLiteral("collection_hub"));
    EXPECT_EQ(state->workspaceAccessCheckedAt, checkedAt);
    EXPECT_EQ(state->workspaceAccessCheckedPhone, QStringLiteral("+254712345678"));
    ToastWidget *bar = snackBar();
    ASSERT_NE(bar, nullptr);
    // The message is a fixed opening followed by the backend's own reason, so both parts are
    // checked separately.
    EXPECT_TRUE(bar->fullMessage().startsWith(QStringLiteral("Could not switch facility: "))) << bar->fullMessage().toStdString();
    EXPECT_TRUE(bar->fullMessage().contains(QStringLiteral("not a member of this facility"))) << bar->fullMessage().toStdString();
    EXPECT_EQ(bar->property("kvTone").toString(), QStringLiteral("error"));
}

// A list that cannot be loaded (server error, or an answer that is not a list) ends the
// flow before any picker opens.
class PickerListFailureTest : public FacilityPickerFlowTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(PickerListFailureTest, EndsWithTheErrorShowingNothing)
{
    const int status = GetParam();
    // Takes the place of the handler from SetUp. The 200 case answers a single object where an
    // array is expected, so success of the request alone is not enough for the flow.
    backend.onRpc(QStringLiteral("list_my_facilities"), [status](const QJsonObject &) {
        if (status == 200)
            return FakeReply::json(200, QJsonObject{{"facility_id", "hub-1"}});
        return FakeReply::json(status, QJsonObject{{"message", "list unavailable"}});
    });
    startFlow();
    try {
        finish();
        ADD_FAILURE() << "the flow must end with the load error";
    } catch (const std::exception &error) {
        // Only the unreadable answer has a wording that is fixed here; for the 500 the text of the
        // error is left open.
        if (status == 200) {
            EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("The facility list could not be read."));
        }
    }
    EXPECT_EQ(openPicker(), nullptr);
    EXPECT_TRUE(selectCalls.isEmpty());
    EXPECT_EQ(snackBar(), nullptr) << "nothing is shown";
}

INSTANTIATE_TEST_SUITE_P(Answers, PickerListFailureTest, ::testing::Values(500, 200));

TEST_F(FacilityPickerFlowTest, OnlyMarketingWarehousesWithExclusionOffersNothing)
{
    // The first warehouse is marked active and is still dropped: being active does not exempt a
    // marketing warehouse from the exclusion. With both rows gone, the flow ends without waiting
    // for a choice.
    rows = QJsonArray{facility(QStringLiteral("mw-1"), QStringLiteral("Nairobi Marketing"),
                               QStringLiteral("marketing_warehouse"), QJsonArray{}, true),
                      facility(QStringLiteral("mw-2"), QStringLiteral("Mombasa Marketing"),
                               QStringLiteral("marketing_warehouse"), QJsonArray{}, false)};
    startFlow(QStringLiteral("Switch to mill or hub"), true);
    EXPECT_FALSE(finish());
    EXPECT_EQ(openPicker(), nullptr);
    EXPECT_TRUE(selectCalls.isEmpty());
    ToastWidget *bar = snackBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->fullMessage(), QStringLiteral("No other facilities are available to switch to."));
}

TEST_F(FacilityPickerFlowTest, ExclusionDropsWarehousesButKeepsActiveFacility)
{
    startFlow(QStringLiteral("Switch to mill or hub"), true);
    ActiveFacilityPicker *picker = waitForPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->findChild<QLabel *>(QStringLiteral("facilityPickerTitle"))->text(), QStringLiteral("Switch to mill or hub"));
    EXPECT_NE(entryFor(picker, QStringLiteral("hub-1")), nullptr);
    EXPECT_NE(entryFor(picker, QStringLiteral("mill-1")), nullptr);
    EXPECT_EQ(entryFor(picker, QStringLiteral("mw-1")), nullptr);
    // The flow waits for a choice while the picker is open, so it is dismissed here to let
    // finish() return.
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_FALSE(finish());
}

// Dismissing is not a failure: the flow returns false as it does for a refusal, but no call is
// made and no snack bar appears.
TEST_F(FacilityPickerFlowTest, DismissingThePickerSwitchesNothing)
{
    startFlow();
    ActiveFacilityPicker *picker = waitForPicker();
    ASSERT_NE(picker, nullptr);
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_FALSE(finish());
    EXPECT_TRUE(selectCalls.isEmpty());
    EXPECT_EQ(state->activePrimaryFacilityId, QStringLiteral("hub-1"));
    EXPECT_EQ(snackBar(), nullptr);
}

TEST_F(FacilityPickerFlowTest, ScreenClosedWhilePickerOpenEndsFalseWithoutSwitching)
{
    startFlow();
    ASSERT_NE(waitForPicker(), nullptr);
    // Takes the picker down with its parent while the flow is still waiting on it. The flow has to
    // notice and end with false; otherwise finish() would run into its time limit.
    delete host;
    EXPECT_FALSE(finish());
    EXPECT_TRUE(selectCalls.isEmpty());
}

TEST_F(FacilityPickerFlowTest, EntriesShowMarksNamesAndRolesAndLookRight)
{
    AppTheme::applyLightTheme();
    startFlow();
    ActiveFacilityPicker *picker = waitForPicker();
    ASSERT_NE(picker, nullptr);
    const QList<QPushButton *> entries = picker->findChildren<QPushButton *>(QStringLiteral("facilityEntry"));
    ASSERT_EQ(entries.size(), 3);
    const QStringList ids{QStringLiteral("hub-1"), QStringLiteral("mill-1"), QStringLiteral("mw-1")};
    for (int i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i]->property("facilityId").toString(), ids[i]) << "rows keep their order";
        // Only the first entry is filled, since hub-1 is the one row with is_active set.
        EXPECT_EQ(entries[i]->findChild<QWidget *>(QStringLiteral("facilityRadioMark"))->property("filled").toBool(), i == 0);
    }
    EXPECT_EQ(entries[1]->findChild<QLabel *>(QStringLiteral("facilityName"))->text(), QStringLiteral("Nyeri Wet Mill"));
    EXPECT_EQ(entries[1]->findChild<QLabel *>(QStringLiteral("facilitySubtitle"))->text(),
              QStringLiteral("Wet mill · Intake Clerk, Quality Grader"));
    EXPECT_EQ(entries[2]->findChild<QLabel *>(QStringLiteral("facilitySubtitle"))->text(), QStringLiteral("Marketing warehouse"));
    saveSnapshot(picker, QStringLiteral("facility_picker"));
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_FALSE(finish());
}

// The entries were sized before their texts took the application's type, so the names lost
// their descenders ("Nyeri", "Marketing"): at the sheet's width, and narrower and wider,
// every name and subtitle gets the height its lines need.
TEST_F(FacilityPickerFlowTest, EntriesGiveTheirTextsTheHeightTheyNeed)
{
    AppTheme::applyLightTheme();
    startFlow();
    ActiveFacilityPicker *picker = waitForPicker();
    ASSERT_NE(picker, nullptr);
    // Zero means the host keeps the 900 pixels from SetUp; the other two widths resize it with the
    // picker already open, so the entries must adapt and not just start out right.
    for (int width : {0, 420, 720}) {
        SCOPED_TRACE(width);
        // The sheet follows its window's width.
        if (width > 0)
            host->resize(width, 640);
        // The layout has to catch up with the new width before any label is measured.
        Ui::settle();
        for (QPushButton *entry : picker->findChildren<QPushButton *>(QStringLiteral("facilityEntry"))) {
            for (QLabel *label : entry->findChildren<QLabel *>()) {
                // The height of a wrapping label depends on the width it was actually given, so
                // its size hint would be the wrong measure; a label on one line has no such
                // dependence.
                const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
                EXPECT_GE(label->height(), needed) << label->text().toStdString();
                EXPECT_TRUE(entry->rect().contains(label->geometry())) << label->text().toStdString();
            }
        }
        const QStringList clipped = VisualChecks::clippedTexts(picker);
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral("; ")).toStdString();
        saveSnapshot(host, width > 0 ? QStringLiteral("facility_picker_%1").arg(width) : QStringLiteral("facility_picker"));
    }
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_FALSE(finish());
}

// ---- Entry texts ----

struct SubtitleCase {
    // Null leaves facility_type out of the row altogether.
    const char *type;
    // An empty list likewise leaves member_roles out, so these cases cover a missing key and not
    // an empty value.
    QStringList roles;
    const char *expected;
};

class PickerSubtitleTest : public ::testing::TestWithParam<SubtitleCase>
{
};

TEST_P(PickerSubtitleTest, TypeLabelThenRoles)
{
    const SubtitleCase &c = GetParam();
    QVariantMap row;
    if (c.type)
        row.insert(QStringLiteral("facility_type"), QString::fromLatin1(c.type));
    if (!c.roles.isEmpty())
        row.insert(QStringLiteral("member_roles"), c.roles);
    // The expected text is read as UTF-8 because the dot between type and roles is not ASCII.
    EXPECT_EQ(ActiveFacilityPicker::entrySubtitle(row), QString::fromUtf8(c.expected));
}

// Role keys lose their underscores and each word gets a capital: "quality_grader" reads "Quality
// Grader". A type without a label of its own, such as "export_warehouse", and a missing type both
// fall back to "Collection hub".
INSTANTIATE_TEST_SUITE_P(
    Types, PickerSubtitleTest,
    ::testing::Values(SubtitleCase{"marketing_warehouse", {}, "Marketing warehouse"},
                      SubtitleCase{"wet_mill", {QStringLiteral("a")}, "Wet mill · A"},
                      // Role keys read as words, never as the stored keys.
                      SubtitleCase{"dry_mill", {QStringLiteral("facility_manager"), QStringLiteral("quality_grader")},
                                   "Dry mill · Facility Manager, Quality Grader"},
                      SubtitleCase{"collection_hub", {}, "Collection hub"},
                      SubtitleCase{"export_warehouse", {}, "Collection hub"},
                      SubtitleCase{nullptr, {}, "Collection hub"}));

// A row without the name key and a row whose name is present but empty give the same fallback, so
// an entry is not left without a name in either case.
TEST(PickerEntryName, MissingOrBlankNameReadsFacility)
{
    EXPECT_EQ(ActiveFacilityPicker::entryName({}), QStringLiteral("Facility"));
    EXPECT_EQ(ActiveFacilityPicker::entryName({{QStringLiteral("facility_name"), QString()}}), QStringLiteral("Facility"));
    EXPECT_EQ(ActiveFacilityPicker::entryName({{QStringLiteral("facility_name"), QStringLiteral("Ruiru Hub")}}),
              QStringLiteral("Ruiru Hub"));
}

} // namespace
