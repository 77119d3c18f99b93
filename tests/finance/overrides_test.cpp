// Store policy overrides and their dialog.
#include "finance_fixture.h"
#include "screens/aggregator/policy/partnership_policy_override_dialog.h"
#include "screens/aggregator/policy/partnership_policy_overrides_screen.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

using FinanceTest::obj;

// The values are chosen against the data in SetUp(): the cap of 40000 lies above the season
// policy's 30000, and "Tools & Equipment", which override o1 lists, is missing from the
// categories.
const char *const kPartnershipRow = R"({"partnership_id": "p1", "agrovet_store_id": "s1", "status": "approved",
    "max_credit_per_farmer": 40000, "eligible_categories": ["Fertilizers", "Seeds & Hybrids", "Crop Protection"],
    "agrovets": {"name": "Amani Agro", "location": "Nyeri"}})";

// Serves the override list and the four write procedures from the members at the end of the class.
// A test steers the replies through m_refusal and recognises a reload by m_listLoads.
class OverridesTest : public FinanceUiTest
{
protected:
    void SetUp() override
    {
        FinanceUiTest::SetUp();
        // This is the only policy stored. o1 refers to it, o2 names an id that is not there and o3
        // names none, which gives the three forms of the policy label.
        m_backend.table(QStringLiteral("cooperative_season_policies"))
            .insert(obj(R"({"policy_id": "pol-2026-main", "season": "2026", "version": 3, "max_credit_per_farmer": 30000})"));
        // Each override has a different status, and the status decides the card's buttons. o2
        // leaves out cap, frequency, days and categories so that the defaults show.
        m_overrides = FinanceTest::arr(R"([
            {"override_id": "o1", "cooperative_policy_id": "pol-2026-main", "status": "draft", "max_credit_per_farmer": 25000,
             "remittance_frequency": "monthly", "return_window_days": 7, "eligible_categories": ["Fertilizers", "Tools & Equipment"]},
            {"override_id": "o2", "cooperative_policy_id": "abcdef123456789", "status": "pending_review"},
            {"override_id": "o3", "status": "active", "eligible_categories": ["Veterinary"]}])");
        // The handler reads m_overrides at each call and counts the call, so the first opening of
        // the screen already makes the count 1.
        m_backend.onRpc(QStringLiteral("list_partnership_policy_overrides"), [this](const QJsonObject &) {
            ++m_listLoads;
            return FakeReply::json(200, m_overrides);
        });
        // m_refusal is looked up when the call arrives, not when the handler is registered, so a
        // test can switch from success to refusal halfway through.
        for (const char *procedure : {"create_partnership_policy_override_draft", "update_partnership_policy_override_draft",
                                      "submit_partnership_policy_override", "approve_partnership_policy_override"})
            m_backend.onRpc(QString::fromLatin1(procedure), [this](const QJsonObject &) {
                if (!m_refusal.isEmpty())
                    return FinanceTest::refusal(m_refusal);
                return FakeReply::json(200, QStringLiteral("o9"));
            });
    }
    PartnershipPolicyOverridesScreen *openScreen()
    {
        auto *screen = open<PartnershipPolicyOverridesScreen>(QStringLiteral("PartnershipPolicyOverridesScreen"), [](QWidget *parent) {
            return new PartnershipPolicyOverridesScreen(obj(kPartnershipRow).toVariantMap(), parent);
        });
        // EXPECT is used because an ASSERT macro returns without a value and does not compile in a
        // function that returns a pointer. The events processed afterwards let the screen show
        // what was loaded.
        EXPECT_TRUE(FinanceTest::waitUntil([&] { return !screen->isLoading(); }));
        QCoreApplication::processEvents();
        return screen;
    }
    // Looks only among the visible cards of the top screen and gives null when none carries the
    // id. Pending events run first, so the cards are up to date.
    QWidget *card(const char *overrideId) const
    {
        QCoreApplication::processEvents();
        for (QWidget *c : top()->findChildren<QWidget *>(QStringLiteral("overrideCard")))
            if (c->isVisible() && c->property("overrideId").toString() == QLatin1String(overrideId))
                return c;
        return nullptr;
    }
    // A missing card and a missing label both give "(none)", so a test can assert that a label is
    // absent without touching a null pointer.
    QString cardText(const char *overrideId, const char *name) const
    {
        QWidget *c = card(overrideId);
        QLabel *label = c ? c->findChild<QLabel *>(QLatin1String(name)) : nullptr;
        return label ? label->text() : QStringLiteral("(none)");
    }
    // The list is also empty when the card itself is missing, so a check for no buttons needs
    // another check that the card exists.
    QStringList cardButtons(const char *overrideId) const
    {
        QStringList names;
        if (QWidget *c = card(overrideId))
            for (QPushButton *b : c->findChildren<QPushButton *>())
                names.append(b->text());
        return names;
    }
    // The button is found by its object name, not by the text that cardButtons() returns, and it
    // must exist on the card. A failed ASSERT leaves only this helper; the calling test goes on.
    void press(const char *overrideId, const char *button)
    {
        QWidget *c = card(overrideId);
        ASSERT_NE(c, nullptr);
        c->findChild<QPushButton *>(QLatin1String(button))->click();
    }

    QJsonArray m_overrides;
    // Empty means that the write procedures succeed; any other text is the message they refuse
    // with.
    QString m_refusal;
    int m_listLoads = 0;
};

TEST_F(OverridesTest, CardsLabelsAndButtons)
{
    openScreen();
    EXPECT_EQ(top()->findChild<QLabel *>(QStringLiteral("topBarTitle"))->text(), QStringLiteral("Amani Agro overrides"));
    EXPECT_EQ(cardText("o1", "overridePolicyLabel"), QStringLiteral("2026 · v3"));
    EXPECT_EQ(cardText("o1", "overrideTerms"), QStringLiteral("Cap: KES 25K · monthly remittance · 7 day returns"));
    EXPECT_EQ(cardText("o1", "overrideCategories"), QStringLiteral("Fertilizers, Tools & Equipment"));
    EXPECT_EQ(cardButtons("o1"), (QStringList{"Edit", "Submit"}));
    // A policy that is not loaded is named "Policy " and the first eight characters of its id;
    // no second line repeats it.
    EXPECT_EQ(cardText("o2", "overridePolicyLabel"), QStringLiteral("Policy abcdef12"));
    EXPECT_EQ(cardText("o2", "overridePolicyId"), QStringLiteral("(none)"));
    EXPECT_EQ(cardText("o2", "overrideTerms"), QStringLiteral("Cap: — · seasonal remittance · 14 day returns"));
    // Without a category list the card shows all six categories. A list that is there but holds
    // only an unknown name, like o3's "Veterinary", gives a dash instead.
    EXPECT_EQ(cardText("o2", "overrideCategories"),
              QStringLiteral("Fertilizers, Foliar & Boosters, Crop Protection, Seeds & Hybrids, Tools & Equipment, Protective Wear"));
    // A draft offers Submit, a row pending review offers Activate, and an active one offers no
    // buttons at all.
    EXPECT_EQ(cardButtons("o2"), (QStringList{"Edit", "Activate"}));
    EXPECT_EQ(cardText("o3", "overridePolicyLabel"), QStringLiteral("Policy —")) << "no policy id";
    EXPECT_EQ(cardText("o3", "overrideCategories"), QStringLiteral("—"));
    EXPECT_TRUE(cardButtons("o3").isEmpty());
    snapshot(QStringLiteral("finance_overrides_list"));
    snapshotNarrowAndWide(QStringLiteral("finance_overrides_list"));
}

TEST_F(OverridesTest, TheCapIsTheLowerOfTheTwoCaps)
{
    PartnershipPolicyOverridesScreen *screen = openScreen();
    press("o1", "overrideEditButton");
    // The dialog is opened by the press on the card, so the test waits for it to appear before
    // using it.
    auto *d = Ui::waitFor<PartnershipPolicyOverrideDialog>(m_window, QStringLiteral("partnershipPolicyOverrideDialog"));
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->creditCap().has_value());
    EXPECT_EQ(*d->creditCap(), Money::fromWhole(30000)) << "partnership 40000, policy 30000";
    EXPECT_EQ(d->partnershipCategories(),
              (QStringList{QStringLiteral("Fertilizers"), QStringLiteral("Seeds & Hybrids"), QStringLiteral("Crop Protection")}));
    EXPECT_EQ(d->selectedCategories(), QSet<QString>{QStringLiteral("Fertilizers")}) << "a category the partnership lacks is left out";
    EXPECT_EQ(d->remittance(), QStringLiteral("monthly"));
    EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("overrideMaxCreditFieldHelp"))->text(), QStringLiteral("Cannot exceed KES 30K."));
    QLineEdit *cap = d->findChild<QLineEdit *>(QStringLiteral("overrideMaxCreditField"));
    QLineEdit *days = d->findChild<QLineEdit *>(QStringLiteral("overrideReturnDaysField"));
    // One above the limit of 30000, the smallest whole amount that must be refused.
    cap->setText(QStringLiteral("30001"));
    d->findChild<QPushButton *>(QStringLiteral("overrideSaveButton"))->click();
    EXPECT_EQ(d->validationMessage(), QStringLiteral("Credit cap cannot exceed KES 30K."));
    snapshot(QStringLiteral("finance_override_dialog_cap"));
    // A real key press is sent because QLineEdit::setText() does not emit textEdited(). It turns
    // 30001 into 3000.
    QTest::keyClick(cap, Qt::Key_Backspace);
    EXPECT_FALSE(d->validationMessage().has_value()) << "an edit of the cap clears the message";
    for (const char *refused : {"-1", "7.5", ""}) {
        // The cap is set to exactly the limit, which is allowed, so the return window is the only
        // reason left for a refusal. A negative, a fractional and an empty value are tried.
        cap->setText(QStringLiteral("30000"));
        days->setText(QString::fromLatin1(refused));
        EXPECT_FALSE(d->submit().has_value()) << refused;
        EXPECT_EQ(d->validationMessage(), QStringLiteral("Enter a valid return window in days.")) << refused;
    }
    // Zero days is a valid window, and the save below sends it as 0 instead of the default.
    days->setText(QStringLiteral("0"));
    d->setRemittance(QStringLiteral("weekly"));
    d->findChild<QPushButton *>(QStringLiteral("overrideSaveButton"))->click();
    // Both conditions are needed: the notice alone could show while the list is still loading, and
    // the count of loads would be checked too early.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !noticeText().isEmpty() && !screen->isLoading(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("Override draft saved."));
    // The cap of 30000 is left over from the last round of the loop above.
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("update_partnership_policy_override_draft")).first(),
              obj(R"({"p_override_id": "o1", "p_eligible_categories": ["Fertilizers"], "p_max_credit_per_farmer": 30000,
                      "p_remittance_frequency": "weekly", "p_return_window_days": 0})"));
    EXPECT_EQ(m_listLoads, 2) << "reloaded after the save";
}

TEST_F(OverridesTest, WithoutCapsAnyNonNegativeCapPasses)
{
    // The host is declared before the dialog, so the dialog is destroyed first. In the other order
    // the parent would try to delete a child that lives on the stack.
    QWidget host;
    // The dialog is built directly, without a screen. "daily" is not among the accepted
    // frequencies and falls back to "seasonal", and since neither row lists categories, all six
    // are selected.
    PartnershipPolicyOverrideDialog dialog(obj(R"({"override_id": "o5", "remittance_frequency": "daily"})").toVariantMap(),
                                           obj(R"({"partnership_id": "p5"})").toVariantMap(), std::nullopt,
                                           QStringLiteral("Policy —"), std::nullopt, &host);
    EXPECT_FALSE(dialog.creditCap().has_value());
    EXPECT_EQ(dialog.remittance(), QStringLiteral("seasonal"));
    EXPECT_EQ(dialog.selectedCategories().size(), 6);
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("overrideMaxCreditFieldHelp"))->text(),
              QStringLiteral("Must stay at or below the partnership and season policy limits."));
    dialog.findChild<QLineEdit *>(QStringLiteral("overrideMaxCreditField"))->setText(QStringLiteral("9999999"));
    // submit() returns the values under camelCase keys; the p_ names belong to the backend call
    // and do not appear here.
    const std::optional<QVariantMap> result = dialog.submit();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->value(QStringLiteral("returnWindowDays")).toLongLong(), 14);
    EXPECT_EQ(result->value(QStringLiteral("remittanceFrequency")).toString(), QStringLiteral("seasonal"));
}

TEST_F(OverridesTest, ActionsReloadOnSuccessAndLogFailures)
{
    PartnershipPolicyOverridesScreen *screen = openScreen();
    ASSERT_TRUE(Ui::click(top(), QStringLiteral("newOverrideButton")));
    // Opening the screen was load 1, so the count of 2 marks the reload after creating the draft.
    // The submit below brings it to 3.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return m_listLoads == 2 && !screen->isLoading(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("Override draft created from the active season policy."));
    press("o1", "overrideSubmitButton");
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return m_listLoads == 3 && !screen->isLoading(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("Override submitted for review."));
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("submit_partnership_policy_override")).first(),
              obj(R"({"p_override_id": "o1"})"));

    // Set only after the two successful actions, because from here on each of the four write
    // procedures refuses.
    m_refusal = QStringLiteral("Active season policy required");
    // The capture has to exist before the press, or the lines logged by the failure would be
    // missed.
    LogCapture log;
    press("o2", "overrideActivateButton");
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return noticeText() == QLatin1String("Active season policy required"); }));
    QTest::qWait(50); // a reload would have been asked by now
    EXPECT_EQ(m_listLoads, 3) << "a failure reloads nothing";
    // One failure logs two lines: the first names the partnership, the second carries only the
    // message.
    EXPECT_EQ(FinanceTest::linesStartingWith(log, QStringLiteral("[PolicyOverride] approveOverride")),
              (QStringList{QStringLiteral("[PolicyOverride] approveOverride failed for partnership p1: Active season policy required"),
                           QStringLiteral("[PolicyOverride] approveOverride Active season policy required")}));

    // A failed load says so in red in place of the list, then why, without the server's words;
    // it is tried again by reopening the screen (no button of its own).
    m_backend.onRpc(QStringLiteral("list_partnership_policy_overrides"), [](const QJsonObject &) {
        return FinanceTest::refusal(QStringLiteral("permission denied for partnership"));
    });
    // Opens a second screen, whose load meets the refusing handler. openScreen() still returns,
    // since loading also ends when the load fails, and top() then gives the new screen.
    openScreen();
    QLabel *failed = Ui::find<QLabel>(top(), QStringLiteral("overridesFailed"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text(), QStringLiteral("Could not load overrides."));
    EXPECT_EQ(Ui::find<QLabel>(top(), QStringLiteral("overridesFailedText"))->text(),
              QStringLiteral("Your account does not have access to these records."));
    EXPECT_EQ(Ui::find<QPushButton>(top(), QStringLiteral("errorStateRetry")), nullptr);
    snapshotNarrowAndWide(QStringLiteral("finance_overrides_failed"));
}

} // namespace
