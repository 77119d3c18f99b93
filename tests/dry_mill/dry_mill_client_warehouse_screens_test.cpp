// The client directory with its registration form, and the organisation's marketing
// warehouses with theirs, offscreen on the fake backend.
#include "dry_mill_fixture.h"
#include "support/log_capture.h"
#include "support/pull_gesture.h"

#include "screens/aggregator/dry_mill/dry_mill_clients_screen.h"
#include "screens/aggregator/dry_mill/marketing_warehouses_screen.h"
#include "support/modal_look_checks.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Collects the texts of the visible labels with this object name, in child order, so a test can
// compare a whole column of cards at once. Hidden labels are passed over, which is how an error
// line that is not showing stays out of the result. A null name matches labels of every name.
QStringList formsLabelTexts(QWidget *root, const QString &name)
{
    // Widgets a page has just added show once the event loop has run.
    QCoreApplication::processEvents();
    QStringList out;
    for (QLabel *label : root->findChildren<QLabel *>(name)) {
        if (label->isVisible())
            out << label->text();
    }
    return out;
}

// Gives the full message of the first visible toast found inside a top-level window, or a null
// string when none shows. It searches all windows because the caller doesn't say which one holds
// the toast. With two toasts showing, the result depends on the order of the windows and their
// children.
QString formsNotice()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (ToastWidget *toast : top->findChildren<ToastWidget *>()) {
            if (toast->isVisible())
                return toast->fullMessage();
        }
    }
    return {};
}

// The assertion leaves only this helper, not the test that called it, so after a missing field the
// test runs on with the failure recorded. The text is set in one step and not typed, so a test of
// what the keyboard may enter has to send key events instead.
void formsSetText(QWidget *root, const char *name, const QString &text)
{
    auto *edit = root->findChild<QLineEdit *>(QString::fromLatin1(name));
    ASSERT_NE(edit, nullptr) << name;
    edit->setText(text);
}

// Shows one screen at a time in a window of a chosen width, on the fake backend of the base
// fixture. The window owns the screen, and the pointer that host() returns is good only until the
// next host() call or window.reset().
class DryMillFormsTest : public DryMillFixture
{
protected:
    // The order matters: the screen was built on the fixture's state, so the window goes first,
    // then the events it left behind are run, and only then is the base fixture taken down.
    void TearDown() override
    {
        // The page's window takes its open modals with it.
        window.reset();
        QCoreApplication::processEvents();
        DryMillFixture::TearDown();
    }
    template <typename Screen>
    Screen *host(Screen *screen, int width = 1100)
    {
        // Assigning here destroys the window of an earlier call together with its screen. Layouts
        // depend on the width, so tests pass a narrow one to get the phone form; the height stays
        // at 900.
        window = std::make_unique<QWidget>();
        window->resize(width, 900);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        screen->setParent(window.get());
        column->addWidget(screen);
        window->show();
        return screen;
    }
    // Null before the first host() call and after a reset, so the lookups that take window.get()
    // belong between the two.
    std::unique_ptr<QWidget> window;
};

} // namespace

// ---- Client accounts ----

TEST(DryMillClientRules, FormRulesAndPaymentTerms)
{
    // The length is counted after trimming the ends only: " 0712345 " has seven characters and
    // fails, while "(0712) 34" has nine with its brackets and inner blank and passes.
    struct PhoneCase {
        const char *text;
        bool accepted;
    };
    // Eight characters after trimming, whatever they are.
    for (const PhoneCase c : {PhoneCase{"0712345", false}, PhoneCase{" 0712345 ", false}, PhoneCase{" 0712 345 678 ", true},
                              PhoneCase{"+254 712-345-678", true}, PhoneCase{"0712abc678", true}, PhoneCase{"--------", true},
                              PhoneCase{"(0712) 34", true}})
        EXPECT_EQ(!RegisterClientSheet::phoneError(QString::fromLatin1(c.text)).has_value(), c.accepted) << c.text;
    EXPECT_EQ(RegisterClientSheet::phoneError(QStringLiteral("0712345")), QStringLiteral("Valid phone required"));
    // One letter between blanks counts as missing, so the message speaks of a required name
    // although something was typed. Two letters are enough.
    EXPECT_EQ(RegisterClientSheet::nameError(QStringLiteral(" A ")), QStringLiteral("Client name is required."));
    EXPECT_FALSE(RegisterClientSheet::nameError(QStringLiteral("AB")));
    EXPECT_EQ(RegisterClientSheet::contactError(QStringLiteral("   ")), QStringLiteral("Required"));
    // Only a whole number is taken, with blanks around it allowed. Anything else falls back to 30
    // days, so "45.5" gives 30 and not 45.
    for (const auto &[text, days] : {std::pair{"30", 30}, std::pair{"", 30}, std::pair{"45.5", 30}, std::pair{" 45 ", 45}})
        EXPECT_EQ(RegisterClientSheet::creditTermsDays(QString::fromLatin1(text)), days) << text;
}

TEST(DryMillClientRules, ShownClientsTilesAndBadges)
{
    // An invalid type leaves the key out of the row altogether, which is how the fourth client
    // comes to have no client_type, as opposed to an empty one.
    const auto row = [](const char *name, const QVariant &type, const char *code, const char *contact, const char *county,
                        double kg) {
        QVariantMap r{{QStringLiteral("client_name"), QString::fromLatin1(name)},
                      {QStringLiteral("registration_code"), QString::fromLatin1(code)},
                      {QStringLiteral("contact_person"), QString::fromLatin1(contact)},
                      {QStringLiteral("county"), QString::fromLatin1(county)},
                      {QStringLiteral("total_parchment_received_kg"), kg}};
        if (type.isValid())
            r.insert(QStringLiteral("client_type"), type);
        return r;
    };
    const QList<QVariantMap> clients{row("Othaya FCS", QStringLiteral("cooperative_society"), "CS/1", "Jane", "Nyeri", 15400),
                                     row("Kofinaf Estate", QStringLiteral("commercial_estate"), "EST-9", "Tom", "Kiambu", 600.5),
                                     row("Dormans", QStringLiteral("dealer_trader"), "AFA-3", "Ruth", "Nairobi", 0),
                                     row("Unknown Type", QVariant(), "", "Paul", "", 0)};
    using S = DryMillClientsScreen;
    // A row is shown only when it passes both the query and the chip.
    struct Case {
        QString query;
        S::Chip chip;
        QStringList names;
    };
    // The query ignores case and is matched here against the county, the registration code and the
    // contact person. "nyeri" finds Othaya by its county, but the traders chip rules that client
    // out, so the last case is empty. The client without a type appears only under the chip for
    // all.
    const Case cases[] = {
        {{}, S::all, {"Othaya FCS", "Kofinaf Estate", "Dormans", "Unknown Type"}},
        {QStringLiteral("KIAMBU"), S::all, {"Kofinaf Estate"}},
        {QStringLiteral("afa-"), S::all, {"Dormans"}},
        {QStringLiteral("jane"), S::all, {"Othaya FCS"}},
        {{}, S::cooperatives, {"Othaya FCS"}},
        {{}, S::estates, {"Kofinaf Estate"}},
        {{}, S::traders, {"Dormans"}},
        {QStringLiteral("nyeri"), S::traders, {}},
    };
    for (const Case &c : cases) {
        QStringList names;
        for (const QVariantMap &r : S::shownClients(clients, c.query, c.chip))
            names << r.value(QStringLiteral("client_name")).toString();
        EXPECT_EQ(names, c.names) << c.query.toStdString() << int(c.chip);
    }
    // The parchment tile adds up the kilograms before it turns them into tonnes: 15400 + 600.5 =
    // 16000.5 kg, shown as 16.0 MT. The cooperatives tile counts only the client that states the
    // type, so the one without a type is in the total and in neither of the two type counts.
    QStringList values;
    for (const auto &tile : S::summaryTiles(clients))
        values << tile.label + QLatin1Char('=') + tile.value;
    EXPECT_EQ(values, (QStringList{"Total Clients=4", "Cooperatives (FCS)=1", "Commercial Estates=1", "Parchment Inward=16.0 MT"}));
    // The badge treats a missing type as a cooperative, although the chip and the tile above do
    // not count it as one.
    EXPECT_EQ(S::typeBadge(QVariant()), QStringLiteral("Cooperative Society (FCS)"));
    EXPECT_EQ(S::typeBadge(QStringLiteral("dealer_trader")), QStringLiteral("Licensed Trader"));
    // One day takes the singular, and a missing value reads as the same 30 days that the form
    // falls back on.
    EXPECT_EQ(S::termsText(45), QStringLiteral("Terms: 45 days"));
    EXPECT_EQ(S::termsText(1), QStringLiteral("Terms: 1 day"));
    EXPECT_EQ(S::termsText(QVariant()), QStringLiteral("Terms: 30 days"));
}

TEST_F(DryMillFormsTest, PlaceholderClientsStandForTheOrigins)
{
    answer("list_dry_mill_clients", QJsonArray());
    // Three dispatches give two clients. The second row has no facility id and still joins the
    // first, so the origins are matched by name. Gatanga keeps the driver of its first row, Peter,
    // as its contact and not Ann, and Othaya has no driver and gets "Society Manager".
    answer("list_incoming_parchment_dispatches",
           QJsonArray{QJsonObject{{"origin_facility_id", "F1"}, {"origin_facility_name", "Gatanga FCS"}, {"driver_name", "Peter"},
                                  {"expected_weight_kg", 4200}},
                      QJsonObject{{"origin_facility_name", "Gatanga FCS"}, {"driver_name", "Ann"}},
                      QJsonObject{{"origin_facility_name", "Othaya FCS"}}});
    auto *screen = host(new DryMillClientsScreen(*state, true));
    // The load runs in the event loop, so the test waits for the data first and then for the cards
    // built from it. Reading the labels after the first wait alone could find none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading() && screen->clients().size() == 2; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return formsLabelTexts(window.get(), QStringLiteral("clientName")).size() == 2; }, 5000));
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("clientName")), (QStringList{"Gatanga FCS", "Othaya FCS"}));
    // A stand-in reads as an account of the origin: the "FCS-" code, and the contact with
    // the phone it has (none).
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("clientCodeLine")), (QStringList{"Code: FCS- · ", "Code: FCS- · "}));
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("clientContact")), (QStringList{"Peter ()", "Society Manager ()"}));
    // Every tile and every card carries its icon in its tinted square, never an empty square.
    const QList<QWidget *> squares = [&] {
        QList<QWidget *> out;
        for (QWidget *tile : window->findChildren<QWidget *>(QStringLiteral("statTile")))
            out.append(tile);
        for (QWidget *card : window->findChildren<QWidget *>(QStringLiteral("clientCard")))
            out.append(card);
        return out;
    }();
    // Four summary tiles and two client cards make six. The count is checked because the loop
    // below would pass without testing anything if the lookup by name found no widgets.
    EXPECT_EQ(squares.size(), 6);
    for (QWidget *holder : squares) {
        // One label with a pixmap is enough for a holder, so the check doesn't depend on which of
        // its labels carries the icon.
        bool drawn = false;
        for (QLabel *label : holder->findChildren<QLabel *>())
            drawn = drawn || !label->pixmap().isNull();
        EXPECT_TRUE(drawn) << holder->objectName().toStdString() << " shows an empty square";
    }
    // The dispatch without a weight adds nothing to Gatanga's 4200 kg, and Othaya, with no weight
    // at all, shows zero rather than a blank.
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("clientInward")), (QStringList{"4200 kg (4.2 MT)", "0 kg (0.0 MT)"}));
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("clientTerms")), (QStringList{"Terms: 30 days", "Terms: 30 days"}));
    auto *tiles = window->findChild<DryMillDirectory::StatGrid *>(QStringLiteral("statGrid"));
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->valueOf(QStringLiteral("Total Clients")), QStringLiteral("2"));
    EXPECT_EQ(tiles->valueOf(QStringLiteral("Cooperatives (FCS)")), QStringLiteral("2"));
    EXPECT_EQ(tiles->valueOf(QStringLiteral("Commercial Estates")), QStringLiteral("0"));
    // At 1100 px the four tiles stand in one row; the 560 px window of the next test brings them
    // down to two columns.
    EXPECT_EQ(tiles->columns(), 4);
    EXPECT_GT(tiles->height(), 60);
    EXPECT_TRUE((VisualChecks::pageFaults(window.get()) + VisualChecks::oversizedButtons(window.get())).isEmpty())
        << (VisualChecks::pageFaults(window.get()) + VisualChecks::oversizedButtons(window.get())).join('\n').toStdString();
    saveSnapshot(window.get(), QStringLiteral("dry_mill_clients_placeholders"));
}

TEST_F(DryMillFormsTest, ClientCardsShowTheAccountsOwnTerms)
{
    // The first client has every field the card shows except a county, the second little more than
    // a name and a county. The pair brings out each fallback next to a real value.
    answer("list_dry_mill_clients",
           QJsonArray{QJsonObject{{"client_id", "C1"}, {"client_name", "Kofinaf Estate"}, {"client_type", "commercial_estate"},
                                  {"registration_code", "EST-9"}, {"contact_person", "Tom"}, {"contact_phone", "+254700111222"},
                                  {"credit_terms_days", 45}, {"total_parchment_received_kg", 15400}, {"active_lots_count", 2.7}},
                      QJsonObject{{"client_id", "C2"}, {"client_name", "Othaya FCS"}, {"county", "Nyeri"}}});
    auto *screen = host(new DryMillClientsScreen(*state, false), 560);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading() && screen->clients().size() == 2; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return formsLabelTexts(window.get(), QStringLiteral("clientTerms")).size() == 2; }, 5000));
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("clientTerms")), (QStringList{"Terms: 45 days", "Terms: 30 days"}));
    // The code is followed by " · " whether or not a county comes after it.
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("clientCodeLine")), (QStringList{"Code: EST-9 · ", "Nyeri"}));
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("clientContact")), (QStringList{"Tom (+254700111222)", "Contact ()"}));
    // The lot count of 2.7 is cut to 2, and a missing count reads as 0.
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("clientLots")), (QStringList{"2 lots", "0 lots"}));
    EXPECT_EQ(window->findChild<DryMillDirectory::StatGrid *>(QStringLiteral("statGrid"))->columns(), 2);

    // The search works on the clients already loaded: no reply is waited for, only the events
    // pending when the labels are read.
    formsSetText(window.get(), "clientSearch", QStringLiteral("zzz"));
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("emptyTitle")), QStringList{QStringLiteral("No Clients Match Filter")});
    saveSnapshot(window.get(), QStringLiteral("dry_mill_clients_narrow_filtered"));
}

TEST_F(DryMillFormsTest, RegistrationRefusesAShortPhoneAndSendsItAsTyped)
{
    answer("list_dry_mill_clients", QJsonArray());
    answer("list_incoming_parchment_dispatches", QJsonArray());
    answer("register_dry_mill_client", QJsonObject{{"client_id", "C9"}});
    auto *screen = host(new DryMillClientsScreen(*state, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000));
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("registerFirstClient")));
    RegisterClientSheet *sheet = screen->openSheet();
    ASSERT_NE(sheet, nullptr);
    Ui::settle();
    // The blanks around the name are there to show that they are cut before sending; the call
    // below carries "Othaya FCS".
    formsSetText(sheet, "clientName", QStringLiteral(" Othaya FCS "));
    formsSetText(sheet, "contactPerson", QStringLiteral("Jane"));
    formsSetText(sheet, "contactPhone", QStringLiteral(" 0712345 "));
    formsSetText(sheet, "paymentTerms", QStringLiteral("45"));
    // The third entry of the box stands for "dealer_trader" in the request. The choice is made by
    // position, so reordering the entries would break the check below.
    sheet->findChild<QComboBox *>(QStringLiteral("clientType"))->setCurrentIndex(2);
    // The seven-character phone stops the submit before any request, and the sheet stays open with
    // its fields, which the second submit below relies on.
    runTask(sheet->submit());
    EXPECT_TRUE(formsLabelTexts(sheet, QStringLiteral("fieldError")).contains(QStringLiteral("Valid phone required")));
    EXPECT_TRUE(rpcCalls(QStringLiteral("register_dry_mill_client")).isEmpty());
    EXPECT_EQ(ModalLookChecks::modalTitle(sheet), QStringLiteral("Register New Client"));
    saveSnapshot(window.get(), QStringLiteral("dry_mill_register_client_refused_1100"));

    // Any eight characters pass, letters included, and go as typed.
    formsSetText(sheet, "contactPhone", QStringLiteral(" 07I2 345 678 "));
    // Counted before the submit, because the reload may already start while the submit is still
    // running; a later count could include it and the wait below would then fail.
    const int loadsBefore = int(rpcCalls(QStringLiteral("list_dry_mill_clients")).size());
    runTask(sheet->submit());
    const auto calls = rpcCalls(QStringLiteral("register_dry_mill_client"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].value("p_contact_phone"), "07I2 345 678");
    EXPECT_EQ(calls[0].value("p_client_type"), "dealer_trader");
    EXPECT_EQ(calls[0].value("p_client_name"), "Othaya FCS");
    EXPECT_EQ(calls[0].value("p_credit_terms_days"), 45);
    // The form closed and the list reloaded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->openSheet() == nullptr; }, 3000));
    // The reload follows the registration without being awaited by it, so the call count is polled
    // until it grows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return int(rpcCalls(QStringLiteral("list_dry_mill_clients")).size()) > loadsBefore; }, 3000));
    EXPECT_EQ(formsNotice(), QStringLiteral("Client registered successfully."));

    // On a phone the form is a sheet, its fields scrolling above the save.
    window.reset();
    // The earlier screen and sheet went with their window, so both pointers are set anew before
    // they are used again.
    screen = host(new DryMillClientsScreen(*state, true), 390);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000));
    screen->openRegisterClientModal();
    sheet = screen->openSheet();
    ASSERT_TRUE(sheet && sheet->modal());
    EXPECT_EQ(sheet->modal()->form(), ResponsiveModal::Form::sheet);
    QTest::qWait(20);
    saveSnapshot(window.get(), QStringLiteral("dry_mill_register_client_390"));
    // Closed by hand, since this time no registration closes it.
    sheet->reject();
}

// ---- Marketing warehouses ----

TEST(MarketingWarehouseRules, CountsFiltersAndCardModes)
{
    // An invalid mode leaves the key out, so the third row stands for a warehouse whose mode was
    // never given.
    const auto row = [](const QVariant &mode) {
        QVariantMap r{{QStringLiteral("facility_id"), QStringLiteral("W")}};
        if (mode.isValid())
            r.insert(QStringLiteral("operating_mode"), mode);
        return r;
    };
    const QList<QVariantMap> rows{row(QStringLiteral("owned")), row(QStringLiteral("leased")), row(QVariant()),
                                  row(QStringLiteral("Owned")), row(QStringLiteral("LEASED"))};
    using S = MarketingWarehousesScreen;
    // The five rows split into two owned, two leased and one without a mode, so owned and leased
    // need not add up to the total.
    const S::Counts c = S::counts(rows);
    // Counted as the cards show them: "Owned" is owned, and a missing mode is neither.
    EXPECT_EQ(c.total, 5);
    EXPECT_EQ(c.owned, 2);
    EXPECT_EQ(c.leased, 2);
    // The filter must agree with the counts: a chip that missed "Owned" or "LEASED" would show
    // fewer cards than its tile promises.
    EXPECT_EQ(S::shownRows(rows, S::owned).size(), 2);
    EXPECT_EQ(S::shownRows(rows, S::leased).size(), 2);
    EXPECT_EQ(S::shownRows(rows, S::all).size(), 5);
    QStringList modes;
    // The mode is put in lower case for the card, and a missing one becomes an empty string rather
    // than a default of "owned".
    for (const QVariantMap &r : rows)
        modes << S::cardMode(r);
    EXPECT_EQ(modes, (QStringList{"owned", "leased", "", "owned", "leased"}));

    using D = MarketingWarehouseRegistrationDialog;
    // The blanks don't count towards the three characters, so " AB " fails with two.
    EXPECT_EQ(D::nameError(QStringLiteral(" AB ")), QStringLiteral("Enter a valid name (min 3 characters)"));
    EXPECT_FALSE(D::nameError(QStringLiteral("ABC")));
    EXPECT_EQ(D::bayCodeError(QStringLiteral("  ")), QStringLiteral("Required (e.g. MAIN)"));
    // The capacity has to read as a number above zero. An empty text and a lone point are no
    // numbers, and 0 and -5 are numbers but not above it. Blanks around a good value are allowed,
    // as in " 0.5 ".
    for (const char *capacity : {"0", "", ".", "-5"})
        EXPECT_EQ(D::capacityError(QString::fromLatin1(capacity)), QStringLiteral("Enter valid kg")) << capacity;
    EXPECT_FALSE(D::capacityError(QStringLiteral(" 0.5 ")));
}

TEST_F(DryMillFormsTest, WarehouseCardsFollowTheManagerFlagAndTheActiveFacility)
{
    // Both have to be set before the screen is made. W1 is then the active warehouse, and the
    // manager flag is what brings up the register button and the actions on the cards.
    state->activePrimaryFacilityId = QStringLiteral("W1");
    state->isFacilityManager = true;
    answer("list_org_marketing_warehouses",
           QJsonArray{QJsonObject{{"facility_id", "W1"}, {"facility_name", "Nairobi Depot"}, {"county", "Nairobi"},
                                  {"street_address", "Enterprise Rd"}, {"operating_mode", "owned"}},
                      QJsonObject{{"facility_id", "W2"}, {"facility_name", "Mombasa Godown"}, {"operating_mode", "leased"}},
                      QJsonObject{{"facility_name", "No Id Store"}}});
    auto *screen = host(new MarketingWarehousesScreen(*state));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading() && screen->rows().size() == 3; }, 5000));
    // Three cards give only two mode badges, because the store without a mode has none; waiting
    // for three would run out of time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return formsLabelTexts(window.get(), QStringLiteral("modeBadge")).size() == 2; }, 5000));
    // This lookup counts hidden labels too, so it shows that the badge is built for one card only,
    // where the next check looks at visible ones.
    EXPECT_EQ(window->findChildren<QLabel *>(QStringLiteral("activeBadge")).size(), 1);
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("activeBadge")), QStringList{"ACTIVE WAREHOUSE"});
    // The store without a mode is not called owned.
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("modeBadge")), (QStringList{"OWNED STORE", "LEASED STORE"}));
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("warehouseCounty")), (QStringList{"Nairobi", "N/A", "N/A"}));
    EXPECT_EQ(Ui::find<QPushButton>(window.get(), QStringLiteral("receiveGreen")) != nullptr, true);
    // Only visible buttons are counted, each comparison adding 1 or 0. W1 and W2 can receive,
    // which gives 2, and of these only W2 is not yet active, which gives 1.
    int receive = 0;
    int setActive = 0;
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (!b->isVisible())
            continue;
        receive += b->objectName() == QLatin1String("receiveGreen");
        setActive += b->objectName() == QLatin1String("setActive");
    }
    EXPECT_EQ(receive, 2);   // the row without a facility id has no actions
    EXPECT_EQ(setActive, 1); // the active warehouse has no "Set active"
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("showingCount")), QStringList{QStringLiteral("Showing 3 of 3")});
    // The tiles count the cards' own badges.
    QHash<QString, QString> tileValues;
    // Each value label carries the caption of its tile as a property, so the numbers can be looked
    // up by caption whatever the order of the tiles.
    for (QLabel *value : screen->findChildren<QLabel *>(QStringLiteral("statValue")))
        tileValues.insert(value->property("statLabel").toString(), value->text());
    EXPECT_EQ(tileValues.value(QStringLiteral("Owned Stores")), QStringLiteral("1"));
    EXPECT_EQ(tileValues.value(QStringLiteral("Leased Facilities")), QStringLiteral("1"));
    EXPECT_TRUE((VisualChecks::pageFaults(window.get()) + VisualChecks::oversizedButtons(window.get())).isEmpty())
        << (VisualChecks::pageFaults(window.get()) + VisualChecks::oversizedButtons(window.get())).join('\n').toStdString();
    saveSnapshot(window.get(), QStringLiteral("marketing_warehouses_manager"));
    // Narrow, the tiles and the badges tell the same.
    const QSize wide = window->size();
    // The same page is resized in place and not built again, so this also checks that a change of
    // width lays out the existing cards anew.
    window->resize(390, wide.height());
    Ui::settle();
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("modeBadge")), (QStringList{"OWNED STORE", "LEASED STORE"}));
    // The page fits its window: the register button goes under the hero's texts and the
    // badges and actions wrap, so nothing is cut at the right edge or scrolls sideways.
    auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("warehousesScroll"));
    ASSERT_NE(scroll, nullptr);
    // A scroll area can hold content wider than what it shows. Both checks are needed to be sure
    // that the content fits and that there is nothing to scroll to sideways.
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    // Places are taken relative to the viewport, so a button is compared with the edge the user
    // sees. Hidden widgets are skipped, since they take no part in the layout.
    for (const char *name : {"registerWarehouse", "receiveGreen", "exportDispatch", "setActive", "modeBadge", "activeBadge"}) {
        for (QWidget *w : screen->findChildren<QWidget *>(QString::fromLatin1(name))) {
            if (!w->isVisible())
                continue;
            const QRect onScreen(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
            EXPECT_LE(onScreen.right(), scroll->viewport()->width()) << name;
        }
    }
    saveSnapshot(window.get(), QStringLiteral("marketing_warehouses_manager_390"));
    // The rest of the test goes on at the wide size it started with.
    window->resize(wide);
    Ui::settle();

    // The filter narrows without a reload; a filter that matches nothing shows the empty state.
    const auto loads = rpcCalls(QStringLiteral("list_org_marketing_warehouses")).size();
    // The chip leaves one of the three stores, while the second number of the count still tells
    // how many were loaded.
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("modeChip2")));
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("showingCount")), QStringList{QStringLiteral("Showing 1 of 3")});
    EXPECT_EQ(rpcCalls(QStringLiteral("list_org_marketing_warehouses")).size(), loads);

    // A staff member who does not manage the facility sees no register control and no actions.
    state->isFacilityManager = false;
    // The flag has only been assigned, so the listeners have to be told by hand; the wait then
    // gives the page time to drop its buttons.
    state->notifyListeners();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Ui::find<QPushButton>(window.get(), QStringLiteral("registerWarehouse")); }, 5000));
    EXPECT_EQ(Ui::find<QPushButton>(window.get(), QStringLiteral("registerWarehouse")), nullptr);
    EXPECT_EQ(Ui::find<QPushButton>(window.get(), QStringLiteral("receiveGreen")), nullptr);

    // A search is sent trimmed, a blank one as null.
    formsSetText(window.get(), "warehouseSearch", QStringLiteral("  Depot "));
    // The first search is given time to finish before the next text is set. The checks below take
    // the last two calls as the two searches, in this order, so no other load may come between
    // them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000));
    formsSetText(window.get(), "warehouseSearch", QStringLiteral("   "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000));
    const auto calls = rpcCalls(QStringLiteral("list_org_marketing_warehouses"));
    EXPECT_EQ(calls.at(calls.size() - 2).value("p_query"), "Depot");
    // A missing key would be undefined, which does not equal null, so the blank search has to send
    // p_query as an explicit null.
    EXPECT_EQ(calls.last().value("p_query"), QJsonValue(QJsonValue::Null));
}

TEST_F(DryMillFormsTest, WarehouseLoadFailureOffersTryAgain)
{
    // Set before the screen is made, so that already its first load fails.
    state->isOnline = false;
    auto *screen = host(new MarketingWarehousesScreen(*state), 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->loadError().has_value(); }, 5000));
    // The guard's sentence reads without its "Bad state: " marker, under the page's heading.
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("errorStateTitle")),
              QStringList{QStringLiteral("Failed to load marketing warehouses")});
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("errorStateMessage")),
              QStringList{QStringLiteral("Marketing warehouse lookup requires a verified, online collection-hub operator.")});
    EXPECT_EQ(Ui::find<QPushButton>(window.get(), QStringLiteral("errorStateRetry"))->text(), QStringLiteral("Try Again"));
    // The connection and the answer both have to be in place before the click, because the click
    // starts the load at once.
    state->isOnline = true;
    answer("list_org_marketing_warehouses", QJsonArray());
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("errorStateRetry")));
    // The end of the loading alone is not enough, as a failed retry ends it too; the old error
    // must also be gone. An empty list then shows the empty page and not the error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading() && !screen->loadError(); }, 5000));
    EXPECT_EQ(formsLabelTexts(window.get(), QStringLiteral("emptyTitle")), QStringList{QStringLiteral("No marketing warehouses found")});
}

TEST_F(DryMillFormsTest, WarehouseRegistrationChecksItsFieldsAndReloadsOnSuccess)
{
    // The page is empty and its user a manager, and the button for a first warehouse needs both.
    state->isFacilityManager = true;
    answer("list_org_marketing_warehouses", QJsonArray());
    auto *screen = host(new MarketingWarehousesScreen(*state));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000));
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("registerFirstWarehouse")));
    MarketingWarehouseRegistrationDialog *dialog = screen->registrationDialog();
    ASSERT_NE(dialog, nullptr);
    Ui::settle();

    // All the fields below are wrong at once, and each must show its own message after a single
    // submit; stopping at the first error would leave two of them unseen.
    formsSetText(dialog, "warehouseName", QStringLiteral("AB"));
    formsSetText(dialog, "bayCode", QStringLiteral(" "));
    auto *capacity = dialog->findChild<QLineEdit *>(QStringLiteral("bayCapacity"));
    capacity->clear();
    // Sent as key presses, because the check is about what the field lets through: the letter and
    // the second point are dropped, so "1x2.5.0" ends as "12.50".
    QTest::keyClicks(capacity, QStringLiteral("1x2.5.0"));
    EXPECT_EQ(capacity->text(), QStringLiteral("12.50"));
    // Zero passes the field's own filter, so it takes the check on submit to refuse it.
    capacity->setText(QStringLiteral("0"));
    runTask(dialog->submit());
    EXPECT_EQ(formsLabelTexts(dialog, QStringLiteral("warehouseNameError")),
              QStringList{QStringLiteral("Enter a valid name (min 3 characters)")});
    EXPECT_EQ(formsLabelTexts(dialog, QStringLiteral("bayCodeError")), QStringList{QStringLiteral("Required (e.g. MAIN)")});
    EXPECT_EQ(formsLabelTexts(dialog, QStringLiteral("capacityError")), QStringList{QStringLiteral("Enter valid kg")});
    EXPECT_TRUE(rpcCalls(QStringLiteral("register_marketing_warehouse")).isEmpty());

    // A refused registration keeps the form open and filled; the database's own words
    // ("service unavailable", XX000) are said in the reception's words for a failed change.
    failRpc("register_marketing_warehouse", 400);
    // The good values are typed with blanks around them, to show later that they are sent trimmed.
    formsSetText(dialog, "warehouseName", QStringLiteral(" Mombasa Godown "));
    formsSetText(dialog, "bayCode", QStringLiteral(" bay-2 "));
    capacity->setText(QStringLiteral("75000.5"));
    ASSERT_TRUE(Ui::click(dialog, QStringLiteral("mode_leased")));
    {
        LogCapture log;
        // The task runs up to its first wait as soon as it is called, so the button and the
        // spinner can be read here before anything is awaited. Running it to its end first would
        // miss the busy state.
        auto submitting = dialog->submit();
        // While the call runs the action reads "Registering Facility…" beside its small spinner.
        // (The action row stands in the modal, under its scrolling body.)
        auto *action = window->findChild<QPushButton *>(QStringLiteral("submitWarehouse"));
        auto *spinner = window->findChild<QWidget *>(QStringLiteral("registerWarehouseSpinner"));
        ASSERT_TRUE(action && spinner);
        EXPECT_EQ(action->text(), QStringLiteral("Registering Facility…"));
        EXPECT_TRUE(spinner->isVisible());
        // The task is moved in because it can't be copied. Once it is done the spinner must be
        // hidden, after a failure just as after a success.
        runTask(std::move(submitting));
        EXPECT_FALSE(spinner->isVisible());
        // The log keeps the query error's fields.
        EXPECT_TRUE(log.text().contains(QStringLiteral("[MarketingWarehousesScreen.register] PostgrestException message: ")))
            << log.text().toStdString();
        EXPECT_TRUE(log.text().contains(QStringLiteral("[MarketingWarehousesScreen.register] PostgrestException details: ")));
    }
    // The same dialog as before is still open, so the pointer stays good for the second attempt.
    EXPECT_EQ(screen->registrationDialog(), dialog);
    EXPECT_EQ(formsNotice(), QStringLiteral("Could not update server records right now."));
    EXPECT_EQ(ModalLookChecks::modalTitle(dialog), QStringLiteral("Register Marketing Warehouse"));
    saveSnapshot(window.get(), QStringLiteral("marketing_warehouse_registration"));

    // From here the same call succeeds, and the form is sent again without touching a field. The
    // values in the second request therefore also prove that the refusal left them as they were.
    answer("register_marketing_warehouse", QJsonArray{QJsonObject{{"facility_id", "W9"}, {"location_id", "LOC-9"}}});
    const auto loads = rpcCalls(QStringLiteral("list_org_marketing_warehouses")).size();
    runTask(dialog->submit());
    const auto calls = rpcCalls(QStringLiteral("register_marketing_warehouse"));
    // The refused attempt counts as well: one call failed and one went through.
    ASSERT_EQ(calls.size(), 2);
    // The whole object is compared, so a parameter added to the call has to be added here too.
    // Empty fields go as empty strings and not as null, the bay code keeps its lower case, and the
    // capacity goes as a number, 75000.5.
    EXPECT_EQ(calls.last(), (QJsonObject{{"p_facility_name", "Mombasa Godown"},
                                         {"p_county", ""},
                                         {"p_operating_mode", "leased"},
                                         {"p_street_address", ""},
                                         {"p_default_location_code", "bay-2"},
                                         {"p_default_location_capacity_kg", 75000.5}}));
    // The dialog closes after the submit has returned, so this is polled; from here on the dialog
    // pointer must not be used.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->registrationDialog() == nullptr; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_org_marketing_warehouses")).size() > loads; }, 3000));
    EXPECT_EQ(formsNotice(), QStringLiteral("Marketing warehouse registered successfully."));
}

// The registration form takes the modal look (title, close cross, a text "Cancel" before the
// one filled action), is never wider than the window it opens over, and puts each pair of
// fields side by side only where the pair fits.
TEST_F(DryMillFormsTest, WarehouseRegistrationFitsItsWindowAndStacksPairsThatDoNotFit)
{
    state->isFacilityManager = true;
    answer("list_org_marketing_warehouses", QJsonArray());
    // For each window width, tells which pairs of widgets are expected to stand side by side.
    struct Case {
        int window;
        bool locationInRow;
        bool storageInRow;
        bool actionsInRow;
    };
    // The two widths lie on either side of the 800 px used below to tell a dialog from a sheet.
    for (const Case &c : {Case{1200, true, true, true}, Case{390, false, false, false}}) {
        SCOPED_TRACE(c.window);
        auto *screen = host(new MarketingWarehousesScreen(*state), c.window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000));
        ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("registerFirstWarehouse")));
        MarketingWarehouseRegistrationDialog *dialog = screen->registrationDialog();
        ASSERT_NE(dialog, nullptr);
        Ui::settle();
        // A dialog of at most 620 px on a wide window, a sheet across a narrow one.
        ASSERT_NE(dialog->modal(), nullptr);
        // At 390 px the sheet takes the full width of the window; at 1200 px the card stops at 620
        // px.
        EXPECT_EQ(dialog->modal()->card()->width(), c.window < 800 ? window->width() : 620);
        EXPECT_EQ(ModalLookChecks::modalTitle(dialog), QStringLiteral("Register Marketing Warehouse"));
        // The dialog's header has the close cross; the sheet is dragged down instead.
        auto *close = dialog->modal()->card()->findChild<QToolButton *>(QStringLiteral("modalCloseButton"));
        if (c.window >= 800) {
            ASSERT_NE(close, nullptr);
            EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
            EXPECT_TRUE(close->text().isEmpty() || !close->icon().isNull());
        } else {
            EXPECT_EQ(close, nullptr);
        }
        // Places in the modal's card: the actions stand in its row under the fields.
        QFrame *card = dialog->modal()->card();
        // Gives the rectangle of a named widget in the card's coordinates, so widgets with
        // different parents can be compared. The name has to exist, as the result of the lookup is
        // used unchecked.
        const auto at = [&](const char *name) {
            QWidget *w = card->findChild<QWidget *>(QLatin1String(name));
            return QRect(w->mapTo(card, QPoint(0, 0)), w->size());
        };
        // True when the second widget starts to the right of the first and their heights overlap.
        // The overlap is needed because a widget further down could also start further right.
        const auto sideBySide = [&](const char *first, const char *second) {
            const QRect a = at(first);
            const QRect b = at(second);
            return b.left() > a.right() && b.top() < a.bottom() && a.top() < b.bottom();
        };
        // The two mode choices stay in one row at both widths, so they have no column in the case
        // table.
        EXPECT_TRUE(sideBySide("mode_owned", "mode_leased"));
        EXPECT_EQ(sideBySide("warehouseCounty", "warehouseStreet"), c.locationInRow);
        EXPECT_EQ(sideBySide("bayCode", "bayCapacity"), c.storageInRow);
        EXPECT_EQ(sideBySide("cancelRegistration", "submitWarehouse"), c.actionsInRow);
        // When the actions are stacked, the main one comes on top, although in a row it stands
        // last.
        if (!c.actionsInRow)
            EXPECT_LT(at("submitWarehouse").top(), at("cancelRegistration").top());
        // Every field and both actions stand whole in the form, none over another.
        const QRect cancel = at("cancelRegistration");
        EXPECT_TRUE(card->rect().contains(cancel)) << cancel.y() << " of " << card->height();
        // Stacked, the bay code must end above the capacity field. In a row the limit moves down
        // by the height of the field: with both tops at 100 and a height of 40, the bottom edge is
        // 139 and the limit 140.
        EXPECT_LT(at("bayCode").bottom(), at("bayCapacity").top() + (c.storageInRow ? at("bayCapacity").height() : 0));
        EXPECT_EQ(VisualChecks::clippedTexts(dialog), QStringList());
        // The capacity's unit stands inside its field, after the number.
        auto *unit = dialog->findChild<QLabel *>(QStringLiteral("fieldSuffix"));
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->text(), QStringLiteral("kg"));
        // The null name collects every visible label of the dialog, since the caption is looked
        // for by its text alone.
        EXPECT_EQ(formsLabelTexts(dialog, QString()).contains(QStringLiteral("Rated Capacity *")), true);
        saveSnapshot(window.get(), QStringLiteral("marketing_warehouse_registration_form_%1").arg(c.window));
        // The button stands in the modal around the dialog and not in the dialog itself, so the
        // search starts from the modal.
        ASSERT_TRUE(Ui::click(Ui::modalOf(dialog), QStringLiteral("cancelRegistration")));
        QTest::qWait(20);
        // The page is taken down before the next width opens its own.
        window.reset();
    }
}

TEST_F(DryMillFormsTest, ClientsAndWarehousesReloadWhenPulledDown)
{
    answer("list_dry_mill_clients", QJsonArray());
    answer("list_org_marketing_warehouses", QJsonArray{QJsonObject{{"facility_id", "W1"}, {"facility_name", "Nairobi Depot"}}});
    // The screens are of different types, so each case carries a function that opens its page; the
    // page itself is reached through the window and the name of its list.
    struct Case {
        const char *list;
        const char *rpc;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"clientsScroll", "list_dry_mill_clients", [this] { host(new DryMillClientsScreen(*state, true)); }},
        {"warehousesScroll", "list_org_marketing_warehouses", [this] { host(new MarketingWarehousesScreen(*state)); }},
    };
    for (const Case &c : cases) {
        c.open();
        // Set inside the condition that is waited for, so the wait ends as soon as the list is
        // showing and leaves the pointer ready for the pull.
        QAbstractScrollArea *list = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (list = PullGesture::shownArea(window.get(), QLatin1String(c.list))); }, 5000))
            << c.list;
        const QString path = QStringLiteral("/rest/v1/rpc/") + QLatin1String(c.rpc);
        // The first load has been asked for before the pull is counted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_backend.requestsTo(path).isEmpty(); }, 5000)) << c.list;
        // The first load has already been counted here, so only a further request can satisfy the
        // wait after the pull.
        const qsizetype before = m_backend.requestsTo(path).size();
        PullGesture::pull(list);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_backend.requestsTo(path).size() > before; }, 5000)) << c.list;
        // The refresh has to end before the next case, whose host() call destroys this page and
        // its list.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !PullToRefresh::of(list)->isRefreshing(); }, 5000));
    }
}
