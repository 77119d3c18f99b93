// Agrovet partnerships: the list, linking a store, terms and review.
#include "finance_fixture.h"
#include "screens/aggregator/policy/cooperative_partnerships_screen.h"
#include "screens/aggregator/policy/partnership_policy_overrides_screen.h"
#include "screens/aggregator/policy/partnership_terms_dialog.h"
#include "widgets/agrovet/agrovet_category_picker.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtGui/QAction>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

using FinanceTest::obj;

// Fixture for the partnership screen. SetUp fills a fake backend with stores and partnerships and
// answers the three procedures the screen calls to create, update and review a link. A test then
// opens the screen, reads its cards through card(), cardText() and menu(), works a card's menu
// with trigger() and picks up the terms dialog with dialog(). What the screen sent is read back
// from the backend's recorded requests, because the update and review handlers leave the stored
// rows as they were.
class PartnershipsTest : public FinanceUiTest
{
protected:
    // Runs before each test, so every test starts from the same rows. The base SetUp goes first,
    // ahead of the first use of the backend.
    void SetUp() override
    {
        FinanceUiTest::SetUp();
        FakeTable &stores = m_backend.table(QStringLiteral("agrovets"));
        stores.setKey({QStringLiteral("store_id")});
        stores.insert(obj(R"({"store_id": "s1", "name": "Amani Agro", "location": "Nyeri", "is_verified": true})"));
        // The empty location and the short category codes matter: the link dialog must show
        // "Location n/a" and turn "seeds" and "tools" into the labels "Seeds & Hybrids" and "Tools
        // & Equipment".
        stores.insert(obj(R"({"store_id": "s2", "name": "Zuri Inputs", "location": "", "is_verified": true,
                               "categories_supported": ["seeds", "tools"]})"));
        // An empty list is not the same case as s1's missing one. Choosing this store must select
        // all six categories rather than none.
        stores.insert(obj(R"({"store_id": "s3", "name": "Mbegu Bora", "location": "Meru", "is_verified": true,
                               "categories_supported": []})"));
        // Without a store_id there is nothing a partnership could point to, so the link dialog
        // must not offer this row.
        stores.insert(obj(R"({"name": "No Id Store", "is_verified": true})"));
        // Tied to p-rejected below, which shows that even a rejected partnership keeps its store
        // out of the link dialog.
        stores.insert(obj(R"({"store_id": "s5", "name": "Rejected Agro", "location": "Embu", "is_verified": true})"));
        // Lets a partnership row carry its store's row, found through agrovet_store_id. The cards
        // take name and location from there, and s9 in p-pending deliberately matches no store.
        m_backend.relateManyToOne(QStringLiteral("agrovet_cooperative_partnerships"), QStringLiteral("agrovets"),
                                  QStringLiteral("agrovet_store_id"));
        FakeTable &links = m_backend.table(QStringLiteral("agrovet_cooperative_partnerships"));
        links.insert(obj(R"({"partnership_id": "p-approved", "agrovet_store_id": "s1", "status": "approved",
            "eligible_categories": ["Fertilizers", "Seeds & Hybrids"], "max_credit_per_farmer": 40000,
            "input_credit_approval_mode": "threshold_split", "input_credit_finance_threshold_kes": 15000,
            "notes": "Stocking agreement", "created_at": "2026-02-01T00:00:00Z"})"));
        // Leaves out status and categories and has an empty approval mode, so the card has to fall
        // back: "Pending", all six categories and no approval line.
        links.insert(obj(R"({"partnership_id": "p-pending", "agrovet_store_id": "s9", "max_credit_per_farmer": 20000,
            "input_credit_approval_mode": "", "created_at": "2026-03-01T00:00:00Z"})"));
        links.insert(obj(R"({"partnership_id": "p-rejected", "agrovet_store_id": "s5", "status": "rejected",
            "created_at": "2026-01-01T00:00:00Z"})"));
        // Stores a row for the new partnership, so that the list loaded after saving holds a card
        // p-new. The reply is the bare id, which the screen must pass on in the following terms
        // update.
        m_backend.onRpc(QStringLiteral("create_agrovet_partnership"), [this](const QJsonObject &params) {
            QJsonObject row;
            row.insert(QStringLiteral("partnership_id"), QStringLiteral("p-new"));
            row.insert(QStringLiteral("agrovet_store_id"), params.value(QStringLiteral("p_agrovet_store_id")));
            row.insert(QStringLiteral("status"), QStringLiteral("pending"));
            row.insert(QStringLiteral("created_at"), QStringLiteral("2026-04-01T00:00:00Z"));
            m_backend.table(QStringLiteral("agrovet_cooperative_partnerships")).insert(row);
            return FakeReply::json(200, QStringLiteral("p-new"));
        });
        // The refusal text is read at each call, not when the handler is registered, so a test can
        // have one save accepted and the next refused.
        m_backend.onRpc(QStringLiteral("update_agrovet_partnership_terms"), [this](const QJsonObject &) {
            if (!m_termsRefusal.isEmpty())
                return FinanceTest::refusal(m_termsRefusal);
            return FakeReply::empty(204);
        });
        // Accepts the review without touching the row: after an approval p-pending still has no
        // status, so tests look at the request and not at the card.
        m_backend.onRpc(QStringLiteral("review_agrovet_partnership"), [](const QJsonObject &) { return FakeReply::empty(204); });
    }
    // Returns once the first load has ended, so cards can be read straight away. The values go to
    // the screen's constructor; a test uses them to imitate being opened from another workspace.
    CooperativePartnershipsScreen *openScreen(const QVariantMap &values = {})
    {
        auto *screen = open<CooperativePartnershipsScreen>(QStringLiteral("CooperativePartnershipsScreen"), [values](QWidget *parent) {
            return new CooperativePartnershipsScreen(values, parent);
        });
        // EXPECT and not ASSERT, because a gtest ASSERT can only be used in a function that
        // returns void.
        EXPECT_TRUE(FinanceTest::waitUntil([&] { return !screen->isLoading(); }));
        QCoreApplication::processEvents();
        return screen;
    }
    // Finds a card by the partnershipId property set on it. Hidden cards are skipped, and a
    // missing one gives nullptr, which lets a wait loop call this until the card turns up.
    QWidget *card(const QString &partnershipId) const
    {
        QCoreApplication::processEvents();
        for (QWidget *c : top()->findChildren<QWidget *>(QStringLiteral("partnershipCard")))
            if (c->isVisible() && c->property("partnershipId").toString() == partnershipId)
                return c;
        return nullptr;
    }
    // "(none)" stands for a missing label and for a missing card alike, so a test that expects it
    // should also read something that the same card does show. A label that exists but is hidden
    // still returns its text.
    QString cardText(const QString &partnershipId, const char *label) const
    {
        QWidget *c = card(partnershipId);
        QLabel *found = c ? c->findChild<QLabel *>(QLatin1String(label)) : nullptr;
        return found ? found->text() : QStringLiteral("(none)");
    }
    // Gives the object names of the menu's actions in menu order, so a comparison checks the order
    // of entries too. The menu is not opened for this, and a missing card gives an empty list.
    QStringList menu(const QString &partnershipId) const
    {
        QStringList names;
        if (QWidget *c = card(partnershipId))
            for (QAction *action : c->findChild<QToolButton *>(QStringLiteral("partnershipMenuButton"))->menu()->actions())
                names.append(action->objectName());
        return names;
    }
    // Fires the action directly, without popping up the menu. The ASSERT ends only this helper,
    // and a name that matches no action does nothing, so callers check for the effect afterwards.
    void trigger(const QString &partnershipId, const char *action)
    {
        QWidget *c = card(partnershipId);
        ASSERT_NE(c, nullptr);
        for (QAction *a : c->findChild<QToolButton *>(QStringLiteral("partnershipMenuButton"))->menu()->actions())
            if (a->objectName() == QLatin1String(action))
                a->trigger();
    }
    // Waits for the dialog instead of looking once; callers check the pointer before using it.
    PartnershipTermsDialog *dialog() { return Ui::waitFor<PartnershipTermsDialog>(m_window, QStringLiteral("partnershipTermsDialog")); }
    // Turns "no message" into an empty string for easy comparison. Where the absence itself is the
    // point, tests ask validationMessage() for has_value().
    QString validation(PartnershipTermsDialog *d) { return d->validationMessage().value_or(QString()); }

    // Empty means that terms updates are accepted; other text becomes the refusal the backend
    // answers with.
    QString m_termsRefusal;
};

TEST_F(PartnershipsTest, CardsShowTheirRows)
{
    openScreen();
    // Opened without arguments, the page has no finance label. The last part of this test opens it
    // with them and expects the label.
    EXPECT_EQ(Ui::find<QLabel>(top(), QStringLiteral("linkedFromFinance")), nullptr);
    EXPECT_EQ(cardText(QStringLiteral("p-approved"), "partnershipName"), QStringLiteral("Amani Agro"));
    EXPECT_EQ(cardText(QStringLiteral("p-approved"), "partnershipStatus"), QStringLiteral("Approved"));
    EXPECT_EQ(cardText(QStringLiteral("p-approved"), "partnershipLocation"), QStringLiteral("Nyeri"));
    // The stored 40000 is shortened to thousands, "40K".
    EXPECT_EQ(cardText(QStringLiteral("p-approved"), "partnershipCap"), QStringLiteral("Cap KES 40K per farmer"));
    EXPECT_EQ(cardText(QStringLiteral("p-approved"), "partnershipApproval"), QStringLiteral("Approval: Split by amount threshold"));
    EXPECT_EQ(cardText(QStringLiteral("p-approved"), "partnershipEligible"), QStringLiteral("Eligible: Fertilizers, Seeds & Hybrids"));
    // An approved partnership has nothing left to review, so approve and reject are gone and the
    // policy overrides take their place.
    EXPECT_EQ(menu(QStringLiteral("p-approved")), (QStringList{"menuEditTerms", "menuPolicyOverrides"}));

    // No embedded store and none of that id on this device: named in words, and the store's
    // id (a key) shows nowhere on the card; no status: an amber "Pending" with the review
    // entries.
    EXPECT_EQ(cardText(QStringLiteral("p-pending"), "partnershipName"), QStringLiteral("Agrovet store"));
    for (QLabel *label : card(QStringLiteral("p-pending"))->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("s9"))) << label->text().toStdString();
    EXPECT_EQ(cardText(QStringLiteral("p-pending"), "partnershipStatus"), QStringLiteral("Pending"));
    EXPECT_EQ(cardText(QStringLiteral("p-pending"), "partnershipLocation"), QStringLiteral("(none)"));
    // The stored mode is an empty string, and the whole line is left out instead of showing
    // "Approval:" with nothing after it.
    EXPECT_EQ(cardText(QStringLiteral("p-pending"), "partnershipApproval"), QStringLiteral("(none)"));
    EXPECT_EQ(cardText(QStringLiteral("p-pending"), "partnershipEligible"),
              QStringLiteral("Eligible: Fertilizers, Foliar & Boosters, Crop Protection, Seeds & Hybrids, Tools & Equipment, "
                             "Protective Wear"));
    EXPECT_EQ(menu(QStringLiteral("p-pending")), (QStringList{"menuEditTerms", "menuApprove", "menuReject"}));
    // A rejected partnership can only have its terms edited: neither a second review nor overrides
    // are offered.
    EXPECT_EQ(menu(QStringLiteral("p-rejected")), QStringList{"menuEditTerms"});
    snapshot(QStringLiteral("finance_partnerships_list"));
    // A narrow and a wide window, for snapshots only. Events are processed after each resize so
    // that the picture shows the new layout.
    for (int width : {390, 1280}) {
        m_window->resize(width, 820);
        QCoreApplication::processEvents();
        snapshot(QStringLiteral("finance_partnerships_list_%1").arg(width));
    }

    // Opened from the finance workspace.
    openScreen({{QStringLiteral("initialArguments"), QVariantMap{{QStringLiteral("from"), QStringLiteral("finance")}}}});
    // The label depends on "from" being "finance" inside the nested initialArguments map, not at
    // the top level of the values.
    QLabel *linked = Ui::find<QLabel>(top(), QStringLiteral("linkedFromFinance"));
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->text(), QStringLiteral("Linked from Finance Workspace"));
}

// Walks a new link from the button to the backend: each refusal of the dialog in turn, then a
// valid submission, which must produce two calls, one that creates the partnership and one that
// sends its terms.
TEST_F(PartnershipsTest, LinkOffersOnlyUnlinkedStoresAndSendsTheTerms)
{
    CooperativePartnershipsScreen *screen = openScreen();
    ASSERT_TRUE(Ui::click(top(), QStringLiteral("linkStoreButton")));
    PartnershipTermsDialog *d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isLinkMode());
    QStringList offered;
    for (const QVariantMap &store : d->availableStores())
        offered.append(store.value(QStringLiteral("store_id")).toString());
    // Of the five stores, s1 and s5 already have a partnership and one has no id, which leaves s2
    // and s3.
    EXPECT_EQ(offered, (QStringList{"s2", "s3"})) << "linked (any status) and id-less stores are left out";
    QComboBox *stores = d->findChild<QComboBox *>(QStringLiteral("termsStoreField"));
    // The first entry is already a real store, not a placeholder, yet it does not count as chosen:
    // submitting now is still refused below.
    EXPECT_EQ(stores->itemText(0), QStringLiteral("Zuri Inputs · Location n/a"));
    EXPECT_EQ(d->selectedCategories().size(), 6);
    // Taller than its window allows, the dialog stands at 90 % of it and scrolls.
    ResponsiveModal *modal = ResponsiveModal::of(d);
    ASSERT_NE(modal, nullptr);
    // int() drops the fraction, and the card must be cut the same way: a window 825 high gives
    // 742.5 and so a card of 742.
    EXPECT_EQ(modal->card()->height(), int(m_window->height() * 0.9));
    snapshot(QStringLiteral("finance_terms_link_open"));

    // Nothing chosen yet.
    d->findChild<QPushButton *>(QStringLiteral("termsSubmitButton"))->click();
    // The submit button works even with nothing chosen; the dialog answers with a message instead
    // of disabling it.
    EXPECT_EQ(validation(d), QStringLiteral("Choose a verified agrovet store to link."));
    // Choosing a store clears the message and replaces the six preselected categories by those the
    // store supports.
    d->onStoreSelected(QStringLiteral("s2"));
    EXPECT_FALSE(d->validationMessage().has_value());
    EXPECT_EQ(d->selectedCategories(), (QSet<QString>{QStringLiteral("Seeds & Hybrids"), QStringLiteral("Tools & Equipment")}));
    d->onStoreSelected(QStringLiteral("s3"));
    EXPECT_EQ(d->selectedCategories().size(), 6) << "an empty supported list selects all six";
    // Back to s2, because the requests checked at the end expect its two categories and not the
    // six that s3 selected.
    d->onStoreSelected(QStringLiteral("s2"));

    // "-1" is a readable number, so this covers the lower bound and not the parsing.
    d->findChild<QLineEdit *>(QStringLiteral("termsMaxCreditField"))->setText(QStringLiteral("-1"));
    d->findChild<QPushButton *>(QStringLiteral("termsSubmitButton"))->click();
    EXPECT_EQ(validation(d), QStringLiteral("Enter a valid non-negative credit limit."));
    d->findChild<QLineEdit *>(QStringLiteral("termsMaxCreditField"))->setText(QStringLiteral("35000"));
    // The split mode brings up the threshold field, and from then on an empty threshold is refused
    // like a zero one.
    d->setApprovalMode(QStringLiteral("threshold_split"));
    EXPECT_TRUE(d->findChild<QLineEdit *>(QStringLiteral("termsThresholdField"))->isVisible());
    d->findChild<QPushButton *>(QStringLiteral("termsSubmitButton"))->click();
    EXPECT_EQ(validation(d), QStringLiteral("Enter a finance approval threshold greater than zero."));
    d->findChild<QLineEdit *>(QStringLiteral("termsThresholdField"))->setText(QStringLiteral("12000"));
    // Typed as key presses, since the field is looked up as a plain QWidget without setText(). The
    // spaces at both ends must be gone from p_notes below.
    QTest::keyClicks(d->findChild<QWidget *>(QStringLiteral("termsNotesField")), QStringLiteral("  Delivery on Mondays "));
    snapshot(QStringLiteral("finance_terms_link_filled"));
    d->findChild<QPushButton *>(QStringLiteral("termsSubmitButton"))->click();

    // Both conditions are needed: isLoading() can still be false before the reload has begun, and
    // the new card proves that the reload took place.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !screen->isLoading() && card(QStringLiteral("p-new")); }));
    // The creating call carries only the store and its categories. Credit limit, notes, mode and
    // threshold follow in the second call, under the id the first one returned.
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("create_agrovet_partnership")).first(),
              obj(R"({"p_agrovet_store_id": "s2", "p_eligible_categories": ["Seeds & Hybrids", "Tools & Equipment"]})"));
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("update_agrovet_partnership_terms")).first(),
              obj(R"({"p_partnership_id": "p-new", "p_eligible_categories": ["Seeds & Hybrids", "Tools & Equipment"],
                      "p_max_credit_per_farmer": 35000, "p_notes": "Delivery on Mondays",
                      "p_input_credit_approval_mode": "threshold_split", "p_input_credit_finance_threshold_kes": 12000})"));
}

TEST_F(PartnershipsTest, EveryStoreLinkedAndCategoriesCleared)
{
    // Done before the screen opens, so that its load already misses them. What remains is s1 and
    // s5, both linked, and the row without an id.
    m_backend.table(QStringLiteral("agrovets")).rows().removeIf([](const QJsonObject &row) {
        const QString id = row.value(QStringLiteral("store_id")).toString();
        return id == QLatin1String("s2") || id == QLatin1String("s3");
    });
    openScreen();
    ASSERT_TRUE(Ui::click(top(), QStringLiteral("linkStoreButton")));
    PartnershipTermsDialog *d = dialog();
    ASSERT_NE(d, nullptr);
    QComboBox *stores = d->findChild<QComboBox *>(QStringLiteral("termsStoreField"));
    EXPECT_FALSE(stores->isEnabled());
    EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("termsStoreHelp"))->text(),
              QStringLiteral("No verified stores available to link. All may already be partnered."));
    d->findChild<QPushButton *>(QStringLiteral("categoryClear"))->click();
    EXPECT_TRUE(d->selectedCategories().isEmpty());
    d->findChild<QPushButton *>(QStringLiteral("termsSubmitButton"))->click();
    // Store and categories are both missing here, and the store is reported first.
    EXPECT_EQ(validation(d), QStringLiteral("Choose a verified agrovet store to link."));
    snapshot(QStringLiteral("finance_terms_no_store"));
    d->findChild<QPushButton *>(QStringLiteral("termsCancelButton"))->click();
    QTest::qWait(50); // a partnership would have been asked for by now
    EXPECT_TRUE(FinanceTest::rpcBodies(m_backend, QStringLiteral("create_agrovet_partnership")).isEmpty());
}

// Edits an approved partnership through to a successful save, then has the backend refuse a save
// on another one. The first half also follows the threshold while the approval mode changes.
TEST_F(PartnershipsTest, TermsOfAnApprovedPartnershipNeedReapproval)
{
    CooperativePartnershipsScreen *screen = openScreen();
    trigger(QStringLiteral("p-approved"), "menuEditTerms");
    PartnershipTermsDialog *d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->isLinkMode());
    // The dialog opens with the stored terms, so saving without a change would send the same
    // values again.
    EXPECT_EQ(d->findChild<QLineEdit *>(QStringLiteral("termsMaxCreditField"))->text(), QStringLiteral("40000"));
    EXPECT_EQ(d->findChild<QLineEdit *>(QStringLiteral("termsThresholdField"))->text(), QStringLiteral("15000"));
    EXPECT_EQ(d->approvalMode(), QStringLiteral("threshold_split"));
    EXPECT_EQ(d->selectedCategories(), (QSet<QString>{QStringLiteral("Fertilizers"), QStringLiteral("Seeds & Hybrids")}));
    snapshot(QStringLiteral("finance_terms_edit"));

    // Clearing the categories marks the picker as well as the message box.
    d->findChild<QPushButton *>(QStringLiteral("categoryClear"))->click();
    d->findChild<QPushButton *>(QStringLiteral("termsSubmitButton"))->click();
    EXPECT_EQ(validation(d), QStringLiteral("Select at least one product category."));
    EXPECT_TRUE(d->findChild<QLabel *>(QStringLiteral("categoryError"))->isVisible());
    snapshot(QStringLiteral("finance_terms_no_category"));
    // All six are selected again, which is the count expected in the request further down.
    d->findChild<QPushButton *>(QStringLiteral("categorySelectAll"))->click();
    EXPECT_FALSE(d->validationMessage().has_value()) << "a change of categories clears the message";

    // Another mode: the threshold is hidden and not handed back, though its text stays.
    d->setApprovalMode(QStringLiteral("agrovet_operator_only"));
    EXPECT_FALSE(d->findChild<QLineEdit *>(QStringLiteral("termsThresholdField"))->isVisible());
    EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("termsModeLine"))->text(), QStringLiteral("Agrovet operator only"));
    // Called directly to look at the result while the dialog stays usable. Nothing is sent by it:
    // the first request recorded below has a null mode, not the operator mode set here.
    const std::optional<QVariantMap> result = d->submit();
    ASSERT_TRUE(result.has_value());
    // An absent key and an invalid value both pass, as QVariantMap::value() returns an invalid
    // QVariant for a missing key.
    EXPECT_FALSE(result->value(QStringLiteral("financeThresholdKes")).isValid());
    EXPECT_EQ(result->value(QStringLiteral("storeId")).toString(), QStringLiteral("s1"));
    d->setApprovalMode(QStringLiteral("threshold_split"));
    EXPECT_EQ(d->findChild<QLineEdit *>(QStringLiteral("termsThresholdField"))->text(), QStringLiteral("15000"));
    // No mode of its own means that the partnership inherits one. The field still holds "15000",
    // but the request must carry null for the threshold too.
    d->setApprovalMode(std::nullopt);
    d->findChild<QPushButton *>(QStringLiteral("termsSubmitButton"))->click();

    // Waiting for the reload as well as the notice keeps the next trigger() from working on cards
    // that are about to be replaced.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !noticeText().isEmpty() && !screen->isLoading(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("Terms saved. Partnership requires re-approval."));
    const QJsonObject sent = FinanceTest::rpcBodies(m_backend, QStringLiteral("update_agrovet_partnership_terms")).first();
    EXPECT_EQ(sent.value(QStringLiteral("p_partnership_id")).toString(), QStringLiteral("p-approved"));
    EXPECT_EQ(sent.value(QStringLiteral("p_eligible_categories")).toArray().size(), 6);
    // The key has to be sent with an explicit null: for a missing key QJsonObject::value() gives
    // an undefined value, and isNull() is false for that.
    EXPECT_TRUE(sent.value(QStringLiteral("p_input_credit_approval_mode")).isNull()) << "inherit";
    EXPECT_TRUE(sent.value(QStringLiteral("p_input_credit_finance_threshold_kes")).isNull());
    EXPECT_EQ(sent.value(QStringLiteral("p_notes")).toString(), QStringLiteral("Stocking agreement"));

    // A refused save is logged by the screen as well and shown in red.
    ToastWidget::dismissAll(m_window);
    // The old notice is dismissed first, otherwise the wait below would end at once on "Terms
    // saved".
    m_termsRefusal = QStringLiteral("Partnership terms are locked while a remittance is open.");
    LogCapture log;
    // This row stores neither categories nor a credit limit, yet the unchanged form passes the
    // dialog's checks, since the notice that follows is the backend's.
    trigger(QStringLiteral("p-rejected"), "menuEditTerms");
    d = dialog();
    ASSERT_NE(d, nullptr);
    d->findChild<QPushButton *>(QStringLiteral("termsSubmitButton"))->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !noticeText().isEmpty(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("Partnership terms are locked while a remittance is open."));
    EXPECT_EQ(FinanceTest::linesStartingWith(log, QStringLiteral("[PolicyEdit] updatePartnershipTerms")).size(), 4)
        << "the service's two lines and the screen's two";
}

TEST_F(PartnershipsTest, ReviewAndOverrides)
{
    CooperativePartnershipsScreen *screen = openScreen();
    trigger(QStringLiteral("p-pending"), "menuApprove");
    ASSERT_TRUE(FinanceTest::waitUntil([&] {
        // One request came from opening the screen and the second is the reload after the review.
        // The count alone could be reached while the reply is still on its way, hence isLoading().
        return m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_cooperative_partnerships")).size() == 2
               && !screen->isLoading();
    }));
    // Approving from the menu asks for no note, and p_notes is sent as null, not left out.
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("review_agrovet_partnership")).first(),
              obj(R"({"p_partnership_id": "p-pending", "p_approve": true, "p_notes": null})"));

    // Registered before the overrides page opens, so its list can be answered, here with no
    // entries.
    m_backend.onRpc(QStringLiteral("list_partnership_policy_overrides"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray());
    });
    trigger(QStringLiteral("p-approved"), "menuPolicyOverrides");
    auto *overrides = qobject_cast<PartnershipPolicyOverridesScreen *>(top());
    ASSERT_NE(overrides, nullptr);
    EXPECT_EQ(overrides->partnershipId(), QStringLiteral("p-approved"));
    // The title is made from the store's name in the embedded row, so it also shows that the name
    // was handed to the new page.
    EXPECT_EQ(top()->findChild<QLabel *>(QStringLiteral("topBarTitle"))->text(), QStringLiteral("Amani Agro overrides"));
}

} // namespace
