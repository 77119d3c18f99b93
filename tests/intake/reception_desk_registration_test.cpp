// The reception desk's walk-in farmer who is not yet a member: registered at the desk with a
// stub plot, then the plot approved by a facility manager with a board resolution reference
// so that it can be chosen for intake.
#include "intake_widget_support.h"

#include "screens/aggregator/reception_harvest_intake_screen.h"
#include "widgets/toast_widget.h"

#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QPushButton>

namespace {

// The lookup handler recognises only this ID. The masked form in its reply, ****5926, ends in the
// same last four digits, so the two have to change together.
const QString kDeskNationalId = QStringLiteral("31415926");
// The lookup reply, the expected p_plot_id of the approval call and the pick on the origin step
// all use this one ID.
const QString kDeskPlotId = QStringLiteral("P-DESK-9");

} // namespace

// The backend's view of the walk-in farmer: unknown until registered, then a member whose
// desk plot waits for approval, then a member with that plot verified for coffee.
class ReceptionDeskTest : public IntakeScreenFixture
{
protected:
    // The handlers in SetUp move this forward: registration sets registered and approval sets
    // approved. The lookup reply is worked out from it on each call.
    enum class DeskFarmer { unknown, registered, approved };

    // The handlers capture this and read farmer when they are called, not when they are installed.
    // A test can therefore set farmer before it opens the screen, and a registration or approval
    // changes what the next lookup returns.
    void SetUp() override
    {
        IntakeScreenFixture::SetUp();
        m_backend.onRpc(QStringLiteral("lookup_reception_farmer"), [this](const QJsonObject &params) {
            // A different ID and a farmer not yet registered get the same 400 reply, which the
            // first test expects to see as the receptionFarmerNotFound state.
            if (params.value("p_national_id").toString() != kDeskNationalId || farmer == DeskFarmer::unknown)
                return FakeReply::json(400, QJsonObject{{"message", "No registered farmer found for this National ID"}});
            const QJsonObject plot{{"plot_id", kDeskPlotId}, {"plot_name", "Upper Shamba Lot 1"},
                                   {"roster_creation_source", "reception_desk"}, {"commodities", QJsonArray{"coffee"}}};
            // One flag drives four fields, so the plot is in exactly one of the two lists. For
            // registered, intake_eligible is false, plot_approval_required is true, pending_plots
            // holds the plot and plots is empty; approved reverses all four.
            const bool approved = farmer == DeskFarmer::approved;
            return FakeReply::json(200, QJsonObject{
                {"farmer_name", "Neri Talowa"}, {"farmer_phone", "+254712345678"}, {"masked_national_id", "****5926"},
                {"coop_member_no", "KPT-042"}, {"intake_eligible", approved}, {"plot_approval_required", !approved},
                {"pending_plots", approved ? QJsonArray{} : QJsonArray{plot}},
                {"plots", approved ? QJsonArray{plot} : QJsonArray{}}});
        });
        // The arguments are ignored here: any registration call succeeds. The test checks what was
        // sent through rpcCalls instead.
        m_backend.onRpc(QStringLiteral("register_farmer_at_reception"), [this](const QJsonObject &) {
            farmer = DeskFarmer::registered;
            return FakeReply::json(200, QJsonObject{{"status", "created"}, {"plot_pending_approval", true}});
        });
        // This also succeeds whatever plot or reference is sent, so the manager's test has to
        // check the arguments itself.
        m_backend.onRpc(QStringLiteral("approve_legacy_roster_plot"), [this](const QJsonObject &) {
            farmer = DeskFarmer::approved;
            return FakeReply::json(200, QJsonObject{{"status", "approved"}});
        });
        m_backend.onRpc(QStringLiteral("assert_reception_farmer_member_eligible"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonValue(true)); });
    }

    // Opens the screen on its own, with false for the embedded flag and an empty completion
    // callback. The window is the parent of both layout and screen, so the returned pointer is not
    // the test's to delete. Call it once per test, because a widget takes only one layout.
    ReceptionHarvestIntakeScreen *openDesk()
    {
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new ReceptionHarvestIntakeScreen(*state, false, {}, window.get());
        layout->addWidget(screen);
        settle();
        return screen;
    }

    // Types the national ID, sends it and waits until the lookup (and what follows it) is over.
    void lookUp()
    {
        // The count is taken before the scan so that an earlier lookup cannot satisfy the wait:
        // with one call already recorded, the wait ends only at the second.
        const qsizetype before = rpcCalls(QStringLiteral("lookup_reception_farmer")).size();
        ASSERT_TRUE(IntakeUiDriver::scan(window.get(), QStringLiteral("receptionNationalIdInput"), kDeskNationalId));
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // statement.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("lookup_reception_farmer")).size() > before; }, 8000));
        // The wait above ends once the call is recorded, which can be before the screen has dealt
        // with the reply, hence the longer settling.
        settle(20);
    }

    // GoogleTest builds a new fixture object for each test, so every test begins with unknown
    // unless it sets another value.
    DeskFarmer farmer = DeskFarmer::unknown;
};

TEST_F(ReceptionDeskTest, AnUnknownFarmerIsRegisteredAtTheDeskAndWaitsForPlotApproval)
{
    // The role is set before the screen is opened, as in the manager's test, so the screen never
    // starts with the other one.
    state->isFacilityManager = false;
    ReceptionHarvestIntakeScreen *screen = openDesk();
    lookUp();
    ASSERT_NE(Ui::waitFor(window.get(), QStringLiteral("receptionFarmerNotFound"), 5000), nullptr);
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receptionRegisterAtDesk")));
    ASSERT_NE(Ui::waitFor(window.get(), QStringLiteral("receptionRegistrationDialog"), 5000), nullptr);
    settle();
    // The lookup's notice, shown over the registration dialog's scrim, leaves the page's
    // primary action clear (and the dialog's card).
    auto *pageNext = Ui::find<QPushButton>(window.get(), QStringLiteral("receptionNext"));
    ASSERT_TRUE(pageNext);
    int notices = 0;
    // Hidden toasts are skipped, as they cannot cover anything. Both rectangles are put into
    // global coordinates because the button and the toast may have different parents, and their
    // local positions could not be compared.
    for (ToastWidget *notice : window->findChildren<ToastWidget *>()) {
        if (!notice->isVisible())
            continue;
        ++notices;
        const QRect next(pageNext->mapToGlobal(QPoint(0, 0)), pageNext->size());
        const QRect shown(notice->mapToGlobal(QPoint(0, 0)), notice->size());
        EXPECT_FALSE(shown.intersects(next)) << notice->fullMessage().toStdString();
    }
    // Without this count the loop would pass with no visible toast at all, having compared
    // nothing.
    EXPECT_EQ(notices, 1);
    saveSnapshot(window.get(), QStringLiteral("reception_desk_registration_1200"));

    // An area of nothing keeps the dialog open with its entries and asks for the missing fields.
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("registerFullName"), QStringLiteral("Neri Talowa")));
    // Typed in the local form on purpose: 0712345678 is expected in the call as +254712345678,
    // with the leading 0 replaced by +254.
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("registerPhone"), QStringLiteral("0712345678")));
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("registerMemberNo"), QStringLiteral("KPT-042")));
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("registerPlotName"), QStringLiteral("Upper Shamba Lot 1")));
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("registerArea"), QStringLiteral("0")));
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("registerSubmit")));
    settle();
    ASSERT_NE(Ui::find(window.get(), QStringLiteral("receptionRegistrationError")), nullptr);
    // The refusal has to come from the dialog itself, before a call is made, since the fake
    // backend would have accepted an area of 0.
    EXPECT_TRUE(rpcCalls(QStringLiteral("register_farmer_at_reception")).isEmpty());
    EXPECT_EQ(Ui::find<QLineEdit>(window.get(), QStringLiteral("registerFullName"))->text(), QStringLiteral("Neri Talowa"));

    ASSERT_TRUE(IntakeUiDriver::retype(window.get(), QStringLiteral("registerArea"), QStringLiteral("1.2")));
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("registerSubmit")));
    // The test does not search again itself. The first lookup was refused, so a result here comes
    // from the screen's own lookup after the registration.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->form().lookupResult.has_value(); }, 8000));
    settle(20);

    const QList<QJsonObject> registrations = rpcCalls(QStringLiteral("register_farmer_at_reception"));
    // Exactly one call shows that the attempt with area 0 sent nothing, and it guards first()
    // against an empty list.
    ASSERT_EQ(registrations.size(), 1);
    const QJsonObject sent = registrations.first();
    EXPECT_EQ(sent.value("p_full_name").toString(), QStringLiteral("Neri Talowa"));
    EXPECT_EQ(sent.value("p_phone").toString(), QStringLiteral("+254712345678")) << "the phone is sent in its full form";
    EXPECT_EQ(sent.value("p_national_id").toString(), kDeskNationalId);
    EXPECT_EQ(sent.value("p_coop_member_no").toString(), QStringLiteral("KPT-042"));
    EXPECT_DOUBLE_EQ(sent.value("p_area_ha").toDouble(), 1.2);
    EXPECT_EQ(sent.value("p_plot_name").toString(), QStringLiteral("Upper Shamba Lot 1"));
    // The test never enters a commodity, so this value is the one the dialog supplies by itself.
    EXPECT_EQ(sent.value("p_primary_commodity").toString(), QStringLiteral("Coffee"));
    EXPECT_FALSE(sent.contains(QStringLiteral("p_county"))) << "a blank county is left out";

    // Searched again, the new member's desk plot waits for a manager; an operator cannot approve it.
    EXPECT_EQ(rpcCalls(QStringLiteral("lookup_reception_farmer")).size(), 2);
    EXPECT_EQ(shownToast(window.get()),
              QStringLiteral("Member registered. A facility manager must approve the pending plot before cherry intake."));
    ASSERT_NE(Ui::find(window.get(), QStringLiteral("receptionApprovalBanner")), nullptr);
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receptionApprovalTitle")),
              QStringLiteral("Plot approval required: Upper Shamba Lot 1 (Reception desk)"));
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receptionApprovalText")),
              QStringLiteral("Waiting for a facility manager to approve this plot before cherry intake can continue."));
    // The operator sees the banner but has no approve button in it.
    EXPECT_EQ(Ui::find(window.get(), QStringLiteral("receptionApprovePlot")), nullptr);
    EXPECT_TRUE(rpcCalls(QStringLiteral("approve_legacy_roster_plot")).isEmpty());
}

TEST_F(ReceptionDeskTest, AManagerApprovesThePendingPlotWithAReferenceAndItCanBeChosen)
{
    // Starts after registration, so the first lookup already returns the member with the plot in
    // pending_plots.
    farmer = DeskFarmer::registered;
    state->isFacilityManager = true;
    ReceptionHarvestIntakeScreen *screen = openDesk();
    lookUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->form().lookupResult.has_value(); }, 8000));
    settle(20);
    // This must hold first, or the later wait for the requirement to go away would prove nothing.
    ASSERT_TRUE(screen->form().plotApprovalRequired());
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receptionApprovalText")),
              QStringLiteral("Approve this plot with a board resolution reference to unlock verified plot selection for "
                             "intake."));
    saveSnapshot(window.get(), QStringLiteral("reception_desk_approval_banner_1200"));

    // Cancelled, nothing is approved and the banner stays.
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receptionApprovePlot")));
    ASSERT_NE(Ui::waitFor(window.get(), QStringLiteral("receptionApproveDialog"), 5000), nullptr);
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("approveCancel")));
    settle(20);
    EXPECT_TRUE(rpcCalls(QStringLiteral("approve_legacy_roster_plot")).isEmpty());
    EXPECT_NE(Ui::find(window.get(), QStringLiteral("receptionApprovalBanner")), nullptr);

    // A reference shorter than three characters does not close the dialog.
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receptionApprovePlot")));
    ASSERT_NE(Ui::waitFor(window.get(), QStringLiteral("receptionApproveDialog"), 5000), nullptr);
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("approveReferenceInput"), QStringLiteral("BR")));
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("approveConfirm")));
    settle(20);
    EXPECT_NE(Ui::find(window.get(), QStringLiteral("receptionApproveDialog")), nullptr);
    EXPECT_TRUE(rpcCalls(QStringLiteral("approve_legacy_roster_plot")).isEmpty());

    // The spaces around the reference are deliberate: " BR-2026-04 " must reach the backend as
    // "BR-2026-04".
    ASSERT_TRUE(IntakeUiDriver::retype(window.get(), QStringLiteral("approveReferenceInput"), QStringLiteral(" BR-2026-04 ")));
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("approveConfirm")));
    // The first lookup came from lookUp; the second is the screen's own after the approval. The
    // form is waited for separately below, since a recorded call does not mean its reply has been
    // applied.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("lookup_reception_farmer")).size() == 2; }, 8000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->form().plotApprovalRequired(); }, 8000));
    settle(20);

    const QList<QJsonObject> approvals = rpcCalls(QStringLiteral("approve_legacy_roster_plot"));
    // One call in total: neither the cancelled dialog nor the two-character reference sent
    // anything.
    ASSERT_EQ(approvals.size(), 1);
    EXPECT_EQ(approvals.first().value("p_plot_id").toString(), kDeskPlotId);
    EXPECT_EQ(approvals.first().value("p_resolution_reference").toString(), QStringLiteral("BR-2026-04"));
    EXPECT_EQ(Ui::find(window.get(), QStringLiteral("receptionApprovalBanner")), nullptr);

    // The approved plot is now offered on the origin step.
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receptionNext")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentStep() == 1; }, 8000));
    settle();
    // The pick goes by plot ID and can succeed only now that the lookup lists the plot under
    // plots.
    EXPECT_TRUE(IntakeUiDriver::pick(window.get(), QStringLiteral("receptionPlot"), kDeskPlotId));
}
