// The input-credit road through the application: a farmer checks inputs out on store credit
// at the agrovet's catalogue; the store operator finds the request in the credit queue,
// reviews it and approves it with the approval PIN, which sends the farmer the pickup code
// by SMS; the operator records a repayment on the review page of the approved request; the
// farmer collects part of the order against the code read from that SMS; and the farmer's
// credit ledger shows the debt that is left. Both accounts are signed in over one fake backend, which keeps
// the store's products, the financing rows, the farmer's profile and the repayments
// between them as the hosted tables and procedures do.
#include "navigation/navigator.h"
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "navigation/route_table.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "screens/agrovet/agrovet_checkout_sheet.h"
#include "screens/agrovet/agrovet_store_catalog_screen.h"
#include "screens/credit/agrovet_financing_screen.h"
#include "screens/credit/credit_decision_dialogs.h"
#include "screens/credit/credit_pickup_dialog.h"
#include "screens/credit/credit_request_detail_screen.h"
#include "screens/credit/credit_requests_screen.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"
#include "support/fake_clock.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/agrovet/cart_quantity_control.h"
#include "widgets/toast_widget.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>
#include <QtCore/QUuid>
#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <memory>

namespace {

// The phone number joins the farmer's session, the profile rows and the financing rows, so the
// seeded tables and the signed-in account must use the same value.
const QString kCreditRoadFarmerPhone = QStringLiteral("+254711000111");
const QString kCreditRoadOperatorPhone = QStringLiteral("+254722600100");
// The same id stands in the operator's row, in the store's row and in the products' agrovet_id;
// the checkout is then expected to write it to agrovet_store_id on its financing row.
const QString kCreditRoadStoreId = QStringLiteral("store_op");
// The account holds this PIN only as a salted hash made in SetUp; the tests hand over the plain
// digits, once through the PIN form and once in a direct call to approveCreditRequest.
const QString kCreditRoadApprovalPin = QStringLiteral("2468");

// Fixture for both tests. The farmer and the operator each have an AppState and a local store of
// their own and meet only in m_backend, so what one account writes reaches the other through the
// fake tables. One window is open at a time, while the accounts live on from window to window.
// Both tests start from 10 bags of urea, 5 of the fungicide and a debt of 0.
class CreditRoadWalkthrough : public BackendFixture
{
protected:
    // The order counts: the base fixture comes first because the clock and the backend are used
    // right after it, then the stores the accounts point to, then the accounts, and the pages last
    // because their builders capture the account pointers.
    void SetUp() override
    {
        BackendFixture::SetUp();
        // A fixed time keeps dates the same from run to run; keepColumnDefaults writes this same
        // moment as the creation time of a financing row.
        clock().setNow(QDateTime(QDate(2026, 3, 4), QTime(9, 5), QTimeZone::utc()));
        // Two local stores under different names, so that nothing one account keeps locally can
        // turn up in the other.
        farmerStore = openStore(QStringLiteral("farmer_store"));
        operatorStore = openStore(QStringLiteral("operator_store"));
        farmer = signedIn(farmerStore.get(), kCreditRoadFarmerPhone, QStringLiteral("Wanjiru Kamau"), UserRole::farmer);
        // The farmer's standing: verified, 2 ha and 1000 kg, so a store credit limit of 60,000.
        farmer->kycStatus = QStringLiteral("Verified");
        // One plot of 2 ha and one batch of 1000 kg: the same figures
        // get_farmer_credit_review_farm_records answers with below, so the farmer's own state and
        // the operator's review page agree. Change both together.
        PlotItem plot;
        plot.id = QStringLiteral("plot-1");
        plot.area = 2;
        farmer->plotList = {plot};
        BatchItem batch;
        batch.batchId = QStringLiteral("batch-1");
        batch.weight = 1000;
        farmer->batchList = {batch};
        storeOperator = signedIn(operatorStore.get(), kCreditRoadOperatorPhone, QStringLiteral("Delan Morusi"), UserRole::agrovet);
        storeOperator->approvalPinSalt = QStringLiteral("salt-operator");
        // The salt must be set before this line, since the hash is computed from the PIN and the
        // salt already stored in the account.
        storeOperator->approvalPinHash = AppState::hashPin(kCreditRoadApprovalPin, storeOperator->approvalPinSalt);
        keepTheStore();
        installPages();
    }
    // Takes things down in the reverse of their dependence: the window, whose pages refer to the
    // accounts, then the accounts, then the stores the accounts point to, and the base fixture at
    // the end.
    void TearDown() override
    {
        host.reset();
        // The page registry is used through static calls and outlives the fixture, while the
        // builders added by installPages hold raw pointers to the two accounts. The application's
        // registrations are made again before those accounts are destroyed, so that a later test
        // does not build a page on a deleted account.
        PageCatalogue::registerCreditPages();
        PageCatalogue::registerAgrovetPages();
        storeOperator.reset();
        farmer.reset();
        operatorStore.reset();
        farmerStore.reset();
        BackendFixture::TearDown();
    }

    std::unique_ptr<IsarService> openStore(const QString &name)
    {
        // init is run to its end here, so the account that receives the store finds it open.
        auto store = std::make_unique<IsarService>(tempPath(name));
        runTask(store->init());
        return store;
    }
    // Builds a signed-in account by setting the session fields directly, without a login. The
    // store is borrowed, not owned: it has to outlive the returned state. Preferences and secure
    // storage come from the platform registry and are therefore shared by both accounts.
    std::unique_ptr<AppState> signedIn(IsarService *store, const QString &phone, const QString &name, UserRole::Value role)
    {
        std::unique_ptr<AppState> s = AppState::createDetached();
        s->localStore = store;
        s->preferences = &PlatformRegistry::get<Preferences>();
        s->secureStorage = &PlatformRegistry::get<SecureStore>();
        s->sessionPhone = phone;
        s->sessionName = name;
        s->isAuthenticated = true;
        s->isOnline = true;
        s->currentRole = role;
        const QString roleName = UserRole(role).name();
        // The enrollment is filed under the role's own name and marked verified, matching
        // currentRole set above.
        s->enrollmentsByRole.insert(roleName, {{QStringLiteral("role"), roleName}, {QStringLiteral("status"), QStringLiteral("verified")}});
        return s;
    }

    // The store, its operator and its products, the farmer's profile rows, and the hosted
    // procedures the road calls.
    void keepTheStore()
    {
        // These tables start without rows. The returned table is not used here; the call is made
        // only to have the name known to the backend before the road reads or writes it.
        for (const char *table : {"agrovet_registration_applications", "agrovet_catalog_audit_logs", "user_role_enrollments",
                                  "agrovet_input_financing", "agrovet_credit_repayments", "plots", "harvest_batches",
                                  "cooperative_farmer_credit_limits", "settlement_credit_deduction_lines"})
            m_backend.table(QString::fromLatin1(table));
        // Ties the operator's phone to the store; without this row nothing in the backend says
        // which store's requests belong to the operator.
        m_backend.table(QStringLiteral("agrovet_operators"))
            .insert(QJsonObject{{"id", "o1"}, {"operator_phone", kCreditRoadOperatorPhone}, {"store_id", kCreditRoadStoreId}});
        m_backend.table(QStringLiteral("agrovets"))
            .insert(QJsonObject{{"id", kCreditRoadStoreId}, {"store_id", kCreditRoadStoreId}, {"name", "Tumaini Agrovet"}, {"location", "Nyeri"}});
        // Declares agrovet_id as the column that leads from a deduction line to its store, and
        // below from a financing row to its store.
        m_backend.relateManyToOne(QStringLiteral("settlement_credit_deduction_lines"), QStringLiteral("agrovets"),
                                  QStringLiteral("agrovet_id"));
        m_backend.relateManyToOne(QStringLiteral("agrovet_input_financing"), QStringLiteral("agrovets"),
                                  QStringLiteral("agrovet_id"));
        // A product has a row id and a separate product_id; the tests find rows, stock and
        // catalogue entries by product_id. The price and stock are the base of the expected
        // numbers: 3 bags at 1000 make 3000, and handing over 2 leaves 8 of 10.
        m_backend.table(QStringLiteral("agrovet_products"))
            .insert(QJsonObject{{"id", "p-urea"}, {"product_id", "PROD-UREA"}, {"agrovet_id", kCreditRoadStoreId},
                                {"name", "Urea 50kg"}, {"category", "Fertilizers"}, {"vendor", "Tesvo Agro"}, {"cost", 1000},
                                {"stock_quantity", 10}, {"is_active", true}, {"created_at", "2026-01-01T08:00:00Z"}});
        // The second product gives the two-line checkout its odd total: 3 x 1000 + 1 x 1200 =
        // 4200. Its different price shows whether a row kept its own total or took its
        // neighbour's.
        m_backend.table(QStringLiteral("agrovet_products"))
            .insert(QJsonObject{{"id", "p-copper"}, {"product_id", "PROD-CU"}, {"agrovet_id", kCreditRoadStoreId},
                                {"name", "Copper fungicide"}, {"category", "Pesticides"}, {"vendor", "Tesvo Agro"},
                                {"cost", 1200}, {"stock_quantity", 5}, {"is_active", true},
                                {"created_at", "2026-01-02T08:00:00Z"}});
        m_backend.table(QStringLiteral("profiles")).insert(QJsonObject{{"phone", kCreditRoadFarmerPhone}, {"full_name", "Wanjiru Kamau"}});
        // The only row of this table, which farmerDebt and the repayment procedure rely on: the
        // first reads the first row, the second changes the rows without looking at the phone.
        m_backend.table(QStringLiteral("farmer_kyc_profiles"))
            .insert(QJsonObject{{"id", "kyc-1"}, {"user_phone", kCreditRoadFarmerPhone}, {"kyc_status", "Verified"},
                                {"outstanding_credit", 0}, {"primary_commodity", "Coffee"}});

        // No summaries from the procedure: the queue reads the store's financing rows.
        for (const char *empty : {"list_agrovet_credit_requests", "list_pending_policy_credit_requests_for_store",
                                  "get_farmer_policy_credit_summaries", "list_farmer_partner_agrovets"})
            m_backend.onRpc(QString::fromLatin1(empty), [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });
        m_backend.onRpc(QStringLiteral("get_farmer_credit_review_farm_records"), [](const QJsonObject &) {
            return FakeReply::json(200, QJsonObject{{"land_hectares", 2}, {"harvest_kg", 1000}, {"plot_count", 1},
                                                    {"harvest_batch_count", 1}, {"plot_records", QJsonArray()},
                                                    {"harvest_records", QJsonArray()}});
        });
        // The farmer behind a financing reference (a row id or its order id).
        m_backend.onRpc(QStringLiteral("get_farmer_phone_for_otp"), [this](const QJsonObject &p) {
            // Compared as a JSON value, so type and content must both match. A financing row
            // therefore needs its string uuid from keepColumnDefaults before it can be found by an
            // id sent as text.
            const QJsonValue reference = p.value("p_financing_ref");
            for (const QJsonObject &row : financingRows())
                if (row.value("id") == reference || row.value("order_id") == reference)
                    return FakeReply::json(200, QJsonObject{{"phone", row.value("farmer_phone")}, {"store_name", "Tumaini Agrovet"}});
            // An unknown reference is answered with status 200 and a JSON null, not with an error
            // status.
            return FakeReply::json(200, QJsonValue());
        });
        // A repayment row, the financing row's repaid amount and the farmer's debt, together.
        m_backend.onRpc(QStringLiteral("record_credit_repayment"), [this](const QJsonObject &p) {
            // Worked through for the first test, where 500 is paid before pickup: amount_repaid is
            // absent or 0 and becomes 500, and outstanding_credit goes from 0 to -500. The later
            // pickup adds the 2000 handed over, which leaves 1500.
            const double amount = p.value("p_amount").toDouble();
            m_backend.table(QStringLiteral("agrovet_credit_repayments"))
                .insert(QJsonObject{{"financing_id", p.value("p_financing_id")}, {"farmer_phone", p.value("p_farmer_phone")},
                                    {"amount_paid", amount}, {"payment_method", p.value("p_payment_method")},
                                    {"transaction_ref", p.value("p_transaction_ref")}});
            // The row is taken by reference from the table itself so that the insert changes the
            // stored row; going through financingRows would change a copy.
            for (QJsonObject &row : m_backend.table(QStringLiteral("agrovet_input_financing")).rows())
                if (row.value("id") == p.value("p_financing_id"))
                    row.insert("amount_repaid", row.value("amount_repaid").toDouble() + amount);
            for (QJsonObject &row : m_backend.table(QStringLiteral("farmer_kyc_profiles")).rows())
                row.insert("outstanding_credit", row.value("outstanding_credit").toDouble() - amount);
            return FakeReply::json(200, QJsonValue());
        });
        m_backend.onFunction(QStringLiteral("send-sms"), [this](const FakeRequest &request) {
            // The request bodies are kept in order of sending, so a test can count the messages
            // and read the pickup code out of the text as the farmer would.
            sms.append(request.json());
            return FakeReply::json(200, QJsonObject{{"ok", true}});
        });
    }

    // The pages of this road, built for the account holding the window (after the
    // application's own registrations, whose handlers the pages call).
    void installPages()
    {
        PageRegistry::registerBuiltPages();
        // The builders capture these raw pointers by value, so the accounts must exist before this
        // method runs and must outlive the pages built from them. It also fixes who sees what:
        // catalogue and ledger belong to the farmer, queue and review page to the operator.
        AppState *f = farmer.get();
        AppState *op = storeOperator.get();
        PageRegistry::add(QStringLiteral("AgrovetStoreCatalogScreen"), [f](const QVariantMap &values, QWidget *parent) -> QWidget * {
            // The parsed arguments are dereferenced straight away, so the page has to be opened
            // with a store map under "store", as checkOutAtTheStore does.
            return new AgrovetStoreCatalogScreen(*f, *AgrovetStoreCatalogScreen::argumentsFrom(values), parent);
        });
        PageRegistry::add(QStringLiteral("AgrovetFinancingScreen"), [f](const QVariantMap &values, QWidget *parent) -> QWidget * {
            return new AgrovetFinancingScreen(*f, values.value(QStringLiteral("embedded")).toBool(), parent);
        });
        PageRegistry::add(QStringLiteral("CreditRequestsScreen"), [op](const QVariantMap &, QWidget *parent) -> QWidget * {
            // The queue alone is not enough for the road: the two calls below connect it to the
            // pickup dialog and to the review page, both of which the first test opens from it.
            auto *queue = new CreditRequestsScreen(*op, parent);
            CreditPickupFlow::attachToQueue(queue, *op);
            CreditRequestDetailScreen::followQueueReviews(queue);
            return queue;
        });
        PageRegistry::add(QStringLiteral("CreditRequestDetailScreen"), [op](const QVariantMap &values, QWidget *parent) -> QWidget * {
            // The request travels as a plain map in the route values, along with the flag for
            // opening the approval at once and the audience; values that are absent come through
            // as an empty map and false.
            return new CreditRequestDetailScreen(*op, values.value(QStringLiteral("request")).toMap(),
                                                 values.value(QStringLiteral("openApprovalOnLoad")).toBool(),
                                                 CreditRequestDetailRules::audienceFromValue(values.value(QStringLiteral("audience"))),
                                                 parent);
        });
    }

    // A window of its own for the next account, with the application's routes, opening
    // `pageClass` from the page registry.
    QWidget *openWindow(const QString &pageClass, const QVariantMap &values = {}, int width = 1200)
    {
        // Replacing the host destroys the previous window with its navigator and pages, so page
        // pointers taken from an earlier openWindow call must not be used after this one.
        host = std::make_unique<QWidget>();
        host->resize(width, 860);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(host.get());
        layout->addWidget(navigator);
        // The routes are in place before the first page is pushed, because pages move on by route,
        // as the checkout does to /agrovet_financing.
        RouteTable::registerAll(*navigator);
        // The page class and the values are captured by copy, so the builder does not depend on
        // this call's arguments still being alive when it runs.
        navigator->pushPage(pageClass, [pageClass, values](QWidget *parent) { return PageRegistry::build(pageClass, values, parent); });
        host->show();
        settle();
        // Returns whatever page is on top; callers cast it with qobject_cast and treat null as the
        // wrong page having opened.
        return navigator->currentWidget();
    }
    // Lets queued work and deletions finish without waiting for time to pass. processEvents does
    // not carry out deleteLater requests here, so those are sent explicitly; the six rounds cover
    // events that post further events. Work that takes real time is awaited with qWaitFor, with
    // settle called inside its condition.
    static void settle()
    {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    template <typename T = QPushButton>
    T *shown(const QString &name) const
    {
        // Searches the current window only. The waits below take null to mean that the widget is
        // not there yet.
        return Ui::find<T>(host.get(), name);
    }
    // The message of the visible toast, or an empty string when there is none. The list is walked
    // from the back, so when an older toast is still showing, the one later in the child order
    // wins.
    QString notice() const
    {
        const QList<ToastWidget *> toasts = host->findChildren<ToastWidget *>();
        for (auto it = toasts.crbegin(); it != toasts.crend(); ++it)
            if ((*it)->isVisible())
                return (*it)->fullMessage();
        return {};
    }
    // Only labels that are really on screen count: isVisible is false for a label inside a hidden
    // parent, so text on a closed panel cannot satisfy a check.
    QStringList labelTexts(QWidget *root) const
    {
        QStringList texts;
        for (QLabel *label : root->findChildren<QLabel *>())
            if (label->isVisible())
                texts.append(label->text());
        return texts;
    }
    // Pending layout and deletions are settled first, so that the picture and the fault check see
    // the same finished page. Faults are reported with EXPECT, which lets the road go on.
    void snapshot(const QString &name)
    {
        settle();
        saveSnapshot(host.get(), name);
        const QStringList faults = VisualChecks::pageFaults(host.get());
        EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
    }

    // Returns a copy of the rows as they are now. Call it again after each step to see new values;
    // edits meant for the backend have to go through the table's own rows.
    QList<QJsonObject> financingRows() { return m_backend.table(QStringLiteral("agrovet_input_financing")).rows(); }
    // Reads the debt in the backend, not the one in the farmer's AppState, which changes only when
    // the account refreshes.
    double farmerDebt() { return m_backend.table(QStringLiteral("farmer_kyc_profiles")).rows().first().value("outstanding_credit").toDouble(); }
    int ureaStock() { return stockOf(QStringLiteral("PROD-UREA")); }
    // Counts PATCH and POST requests to the table's REST path since the requests were last
    // cleared. Reads are left out, and so are rows that the fake procedures change directly, since
    // these make no request to the table.
    int writesTo(const QString &table) const
    {
        int count = 0;
        for (const FakeRequest &request : m_backend.requestsTo(QStringLiteral("/rest/v1/") + table))
            if (request.method == "PATCH" || request.method == "POST")
                ++count;
        return count;
    }
    // What the database gives an inserted financing row: a uuid for its id (the fake
    // numbers rows) and its creation time.
    void keepColumnDefaults()
    {
        for (QJsonObject &row : m_backend.table(QStringLiteral("agrovet_input_financing")).rows()) {
            // An id that is already a string is left alone. This method runs after each checkout,
            // so rows of the first checkout keep the ids that a test has stored by the time of the
            // second.
            if (!row.value("id").isString())
                row.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
            if (!row.contains("created_at"))
                row.insert("created_at", "2026-03-04T09:05:00Z");
        }
    }
    // The farmer's cart at the store's catalogue, checked out on store credit: `units` of
    // each product id. Returns the checkout reference, empty when the checkout failed.
    QString checkOutAtTheStore(const QList<QPair<QString, int>> &units, const QString &total)
    {
        // The same id, name and location as the row in the agrovets table; the catalogue receives
        // them as a route value.
        const QVariantMap store{{QStringLiteral("storeId"), kCreditRoadStoreId},
                                {QStringLiteral("name"), QStringLiteral("Tumaini Agrovet")},
                                {QStringLiteral("location"), QStringLiteral("Nyeri")}};
        auto *catalog = qobject_cast<AgrovetStoreCatalogScreen *>(
            openWindow(QStringLiteral("AgrovetStoreCatalogScreen"), {{QStringLiteral("store"), store}}));
        // The products arrive asynchronously, so no row is looked for until loading is over. A
        // wrong page or a timeout gives the empty reference that the tests assert against.
        if (!catalog || !QTest::qWaitFor([&] { settle(); return !catalog->isLoading(); }, 5000))
            return {};
        for (const auto &[productId, count] : units) {
            QWidget *row = nullptr;
            // Rows are matched by their productId property and must be visible, so the test
            // presses the row a farmer would see.
            for (QWidget *candidate : catalog->findChildren<QWidget *>(QStringLiteral("catalogProductRow")))
                if (candidate->isVisible() && candidate->property("productId").toString() == productId)
                    row = candidate;
            EXPECT_NE(row, nullptr) << "the store's product from the backend: " << productId.toStdString();
            if (!row || !Ui::click(row, QStringLiteral("productAddToCart")))
                return {};
            // The quantity control is looked up only after the click has been worked through,
            // since adding to the cart changes the row.
            settle();
            auto *stepper = row->findChild<CartQuantityControl *>();
            // Counting starts at 1 because the add button has already put one unit in the cart:
            // for 3 bags the plus button is pressed twice, for 1 not at all. Should the control be
            // absent, the total on the confirm button will not match for more than one unit.
            for (int i = 1; stepper && i < count; ++i)
                stepper->plusButton()->click();
            settle();
        }
        if (!Ui::click(host.get(), QStringLiteral("catalogViewCart")))
            return {};
        settle();
        AgrovetCheckoutSheet *sheet = catalog->checkoutSheet();
        auto *confirm = sheet ? sheet->findChild<QPushButton *>(QStringLiteral("checkoutConfirm")) : nullptr;
        if (!confirm)
            return {};
        // Read before confirming, because a successful checkout leaves the catalogue and the sheet
        // may be gone by then.
        const QString reference = sheet->checkoutReference();
        // Checks the cart's sum before anything is sent, for example 3 x 1000 + 1 x 1200 shown as
        // 4,200.00.
        EXPECT_EQ(confirm->text(), QStringLiteral("Confirm Credit Checkout (KES ") + total + QStringLiteral(")"));
        confirm->click();
        // Arrival on the financing route is the sign of success; a failed checkout stays where it
        // is and runs into the timeout.
        if (!QTest::qWaitFor([&] { settle(); return navigator->currentRoute() == QLatin1String("/agrovet_financing"); }, 8000))
            return {};
        EXPECT_EQ(notice(), QStringLiteral("Credit purchase successful! Checked out items."));
        // Has to happen before the operator loads the requests, so that the ids seen in the queue
        // are the lasting ones.
        keepColumnDefaults();
        return reference;
    }
    // The first row for the product, as a copy, or an empty object, whose fields read as empty
    // text and 0. After a second checkout of the same product it still gives the earlier row, so
    // use it before that or select by order_id.
    QJsonObject financingRowOf(const QString &productId)
    {
        for (const QJsonObject &row : financingRows())
            if (row.value("product_id").toString() == productId)
                return row;
        return {};
    }
    // Returns -1 for an unknown product, to keep it apart from a product whose stock is 0.
    int stockOf(const QString &productId)
    {
        for (const QJsonObject &row : m_backend.table(QStringLiteral("agrovet_products")).rows())
            if (row.value("product_id").toString() == productId)
                return row.value("stock_quantity").toInt();
        return -1;
    }
    // Waits until `page` has closed (a decision closes the review page).
    template <typename T>
    bool waitClosed(T *page, int timeoutMs = 15000)
    {
        // The page may be deleted while the wait is running; the guarded pointer then turns null
        // instead of dangling. Deleted and merely hidden both count as closed.
        QPointer<T> guard(page);
        return QTest::qWaitFor([&] { settle(); return !guard || !guard->isVisible(); }, timeoutMs);
    }
    // Presses the named button of the queue and returns the review page once it is ready for use,
    // or null when another page is on top.
    CreditRequestDetailScreen *openReviewFromTheQueue(CreditRequestsScreen *queue, const QString &button)
    {
        EXPECT_TRUE(Ui::click(queue, button)) << button.toStdString();
        auto *review = qobject_cast<CreditRequestDetailScreen *>(navigator->currentWidget());
        if (!review)
            return nullptr;
        // Guarded because settle may delete the page during the wait. In that case the wait ends
        // and null is returned, which the caller's assertion catches.
        QPointer<CreditRequestDetailScreen> page(review);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            settle();
            // Three separate loads have to be over: the scope, the policy context and the metrics.
            // Pressing a decision earlier would act on a page that is still changing.
            return !page || !(page->scope().loadingScope || page->isLoadingPolicyContext() || page->isRefreshingMetrics());
        }, 15000)) << "the review page finished loading";
        settle();
        return page;
    }
    // The review page of the queue's `row`, opened with the "View Details" action of its card.
    CreditRequestDetailScreen *openReviewFromTheCard(CreditRequestsScreen *queue, int row)
    {
        // The card's actions are drawn by the list's delegate and are not widgets, so they cannot
        // be found by name; the click has to be aimed at a position worked out from the layout.
        auto *list = queue->findChild<QListView *>(QStringLiteral("creditQueueList"));
        if (!list || row >= queue->model()->rowCount())
            return nullptr;
        // visualRect gives viewport coordinates, so the row is brought into view and the scrolling
        // settled before the position is computed.
        list->scrollTo(queue->model()->index(row));
        settle();
        // Takes the item's rectangle down to the card: 2 pixels off the left and right and 12 off
        // the bottom, so an item 400 wide and 200 high gives a card of 396 by 188. These numbers
        // must follow the delegate's card, or the click lands beside the action.
        const QRect card = list->visualRect(queue->model()->index(row)).adjusted(2, 0, -2, -12);
        bool pressed = false;
        for (const auto &[action, rect] : CreditRequestCardDelegate::actionRects(card, queue->model()->rows().at(row))) {
            // The flag limits this to one click, since the first one already opens the review page
            // on top of the queue.
            if (action == CreditRequestCardDelegate::Action::viewDetails && !pressed) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
                pressed = true;
            }
        }
        EXPECT_TRUE(pressed) << "the card offers View Details";
        auto *review = qobject_cast<CreditRequestDetailScreen *>(navigator->currentWidget());
        if (!review)
            return nullptr;
        QPointer<CreditRequestDetailScreen> page(review);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            settle();
            return !page || !(page->scope().loadingScope || page->isLoadingPolicyContext() || page->isRefreshingMetrics());
        }, 15000)) << "the review page finished loading";
        settle();
        return page;
    }
    // Looks through the whole window for a form of this name and skips hidden ones, because a
    // closed form can remain a child until its deletion is carried out.
    CreditDecisionForm *decisionForm(const QString &name) const
    {
        for (CreditDecisionForm *form : host->findChildren<CreditDecisionForm *>(name))
            if (form->isVisible())
                return form;
        return nullptr;
    }
    // Null has two uses: before the pickup it means the dialog did not open, afterwards it is the
    // sign that the dialog has closed.
    CreditPickupVerificationDialog *pickupDialog() const
    {
        for (auto *dialog : host->findChildren<CreditPickupVerificationDialog *>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    // Declared in the order of dependence: members are destroyed in reverse, so the window would
    // go before the accounts and the accounts before their stores, as TearDown also does.
    std::unique_ptr<IsarService> farmerStore;
    std::unique_ptr<IsarService> operatorStore;
    std::unique_ptr<AppState> farmer;
    std::unique_ptr<AppState> storeOperator;
    std::unique_ptr<QWidget> host;
    // Owned by host as a child widget; valid only until the next openWindow or the end of the
    // test.
    Navigator *navigator = nullptr;
    // Grows over the whole test and is not cleared between steps, so its size is the total number
    // of messages sent.
    QList<QJsonObject> sms;
};

} // namespace

// The numbers through the road: 3 bags at 1000 are requested, 500 is repaid, 2 bags are collected.
// The row ends at 2000, the debt at 2000 - 500 = 1500 and the stock at 10 - 2 = 8.
TEST_F(CreditRoadWalkthrough, CheckoutApprovalPickupWithTheSmsCodeRepaymentAndTheLedger)
{
    // The farmer puts three bags of urea in the cart and checks them out on store credit.
    const QString reference = checkOutAtTheStore({{QStringLiteral("PROD-UREA"), 3}}, QStringLiteral("3,000.00"));
    // ASSERT here and on the row count, because the steps that follow read the first row and would
    // have nothing to read.
    ASSERT_FALSE(reference.isEmpty());
    ASSERT_EQ(financingRows().size(), 1) << "one row for the one line, sent at once (not queued)";
    {
        const QJsonObject row = financingRows().first();
        EXPECT_EQ(row.value("order_id").toString(), reference);
        EXPECT_EQ(row.value("approval_status").toString(), QStringLiteral("pending_approval"));
        EXPECT_EQ(row.value("farmer_phone").toString(), kCreditRoadFarmerPhone);
        EXPECT_EQ(row.value("agrovet_store_id").toString(), kCreditRoadStoreId);
        EXPECT_EQ(row.value("product_id").toString(), QStringLiteral("PROD-UREA"));
        EXPECT_EQ(row.value("quantity").toDouble(), 3);
        EXPECT_EQ(row.value("total_cost").toDouble(), 3000);
    }
    // Taken after checkOutAtTheStore has given the row its uuid; this id identifies the request in
    // the queue, the repayment and the last pickup attempt.
    const QString financingId = financingRows().first().value("id").toString();

    // The operator's queue lists it; the review page approves it with the approval PIN.
    auto *queue = qobject_cast<CreditRequestsScreen *>(openWindow(QStringLiteral("CreditRequestsScreen")));
    ASSERT_NE(queue, nullptr);
    // A filled list is not enough: the inspector's amount and buttons belong to the selected
    // request, so the wait covers the selection too.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return queue->model()->rowCount() == 1 && queue->selectedRequest(); }, 8000));
    EXPECT_EQ(queue->selectedRequest()->value(QStringLiteral("id")).toString(), financingId);
    EXPECT_EQ(shown<QLabel>(QStringLiteral("creditInspectorAmount"))->text(), QStringLiteral("KES 3,000"));
    snapshot(QStringLiteral("walkthrough_credit_queue_pending"));
    CreditRequestDetailScreen *review = openReviewFromTheQueue(queue, QStringLiteral("creditInspectorReview"));
    ASSERT_NE(review, nullptr);
    EXPECT_TRUE(labelTexts(review).contains(QStringLiteral("Pending Approval")));
    ASSERT_TRUE(Ui::click(review, QStringLiteral("creditDetailApprovePin")));
    settle();
    CreditDecisionForm *pinForm = decisionForm(QStringLiteral("creditPinApproval"));
    ASSERT_NE(pinForm, nullptr);
    pinForm->findChild<QLineEdit *>(QStringLiteral("creditPinApprovalPin"))->setText(kCreditRoadApprovalPin);
    pinForm->confirmButton()->click();
    // The decision is stored asynchronously. The closing of the page marks its end, and the row,
    // the toast and the SMS are checked only after that.
    ASSERT_TRUE(waitClosed(review)) << "the review page closes after the approval";
    EXPECT_EQ(notice(), QStringLiteral("Credit request approved successfully! Pickup OTP generated."));
    {
        const QJsonObject row = financingRows().first();
        EXPECT_EQ(row.value("approval_status").toString(), QStringLiteral("approved"));
        EXPECT_EQ(row.value("approved_by").toString(), kCreditRoadOperatorPhone);
        EXPECT_EQ(row.value("quantity").toDouble(), 3);
        EXPECT_EQ(row.value("total_cost").toDouble(), 3000);
    }
    ASSERT_EQ(sms.size(), 1) << "one approval, one SMS";
    EXPECT_EQ(sms.first().value("phone").toString(), kCreditRoadFarmerPhone);
    const QString message = sms.first().value("message").toString();
    // The pattern wants exactly six digits with a space after them. The code used at the pickup
    // comes from this message, so a wrong code in the SMS would also stop the handover.
    const QRegularExpressionMatch found = QRegularExpression(QStringLiteral("Pickup OTP: (\\d{6}) ")).match(message);
    ASSERT_TRUE(found.hasMatch()) << message.toStdString();
    const QString code = found.captured(1);
    // Converting through QVariant gives the same digits whether the column holds the code as text
    // or as a number.
    EXPECT_EQ(financingRows().first().value("pickup_otp").toVariant().toString(), code) << "the SMS carries the row's code";
    EXPECT_TRUE(message.contains(QStringLiteral("Urea 50kg (3 unit(s)) at Tumaini Agrovet is APPROVED"))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("Total: KES 3000."))) << message.toStdString();
    // Approval only reserves the decision: debt and stock must still be 0 and 10, and both move at
    // the pickup.
    EXPECT_EQ(farmerDebt(), 0) << "no debt before the goods are handed over";
    EXPECT_EQ(ureaStock(), 10);

    // A repayment of 500 on the review page of the approved request, opened from its card.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return shown(QStringLiteral("creditInspectorVerifyPickup")) != nullptr; }, 5000));
    // The window is still the operator's, so queue remains valid beneath the review page. The wait
    // above makes sure the queue already shows the approved request before its card is pressed.
    review = openReviewFromTheCard(queue, 0);
    ASSERT_NE(review, nullptr);
    EXPECT_TRUE(labelTexts(review).contains(QStringLiteral("Approved • Ready for Pickup")));
    ASSERT_TRUE(Ui::click(review, QStringLiteral("creditDetailRecordRepayment")));
    settle();
    CreditDecisionForm *repayment = decisionForm(QStringLiteral("creditRepayment"));
    ASSERT_NE(repayment, nullptr);
    // Nothing has been repaid yet, so the balance is the full 3000.
    EXPECT_EQ(repayment->findChild<QLabel *>(QStringLiteral("creditRepaymentBalance"))->text(),
              QStringLiteral("Remaining Balance: KES 3,000.00"));
    // On a list that cannot be edited, setCurrentText selects a matching entry and otherwise
    // changes nothing; the payment_method check below shows that Cash was really chosen.
    repayment->findChild<QComboBox *>(QStringLiteral("creditRepaymentMethod"))->setCurrentText(QStringLiteral("Cash"));
    repayment->findChild<QLineEdit *>(QStringLiteral("creditRepaymentAmount"))->setText(QStringLiteral("500"));
    repayment->confirmButton()->click();
    ASSERT_TRUE(waitClosed(review));
    EXPECT_EQ(notice(), QStringLiteral("Repayment of KES 500 recorded"));
    const QList<QJsonObject> repayments = m_backend.table(QStringLiteral("agrovet_credit_repayments")).rows();
    ASSERT_EQ(repayments.size(), 1);
    EXPECT_EQ(repayments.first().value("financing_id").toString(), financingId);
    EXPECT_EQ(repayments.first().value("farmer_phone").toString(), kCreditRoadFarmerPhone);
    EXPECT_EQ(repayments.first().value("amount_paid").toDouble(), 500);
    EXPECT_EQ(repayments.first().value("payment_method").toString(), QStringLiteral("Cash"));
    // The repayment is booked on the row but leaves its status approved, so the goods can still be
    // collected. The farmer's debt in the backend is -500 at this point.
    EXPECT_EQ(financingRows().first().value("amount_repaid").toDouble(), 500);
    EXPECT_EQ(financingRows().first().value("approval_status").toString(), QStringLiteral("approved"));

    // The farmer collects two of the three bags: the operator types the code from the SMS.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return shown(QStringLiteral("creditInspectorVerifyPickup")) != nullptr; }, 5000));
    ASSERT_TRUE(Ui::click(queue, QStringLiteral("creditInspectorVerifyPickup")));
    settle();
    CreditPickupVerificationDialog *pickup = pickupDialog();
    ASSERT_NE(pickup, nullptr);
    // The toggle comes first because it brings out the quantity buttons; one press on minus then
    // takes the handover from 3 units to 2.
    ASSERT_TRUE(Ui::click(pickup, QStringLiteral("creditPickupAdjustToggle")));
    settle();
    ASSERT_TRUE(Ui::click(pickup, QStringLiteral("creditPickupMinus")));
    settle();
    EXPECT_EQ(Ui::find<QLabel>(pickup, QStringLiteral("creditPickupPartial"))->text(), QStringLiteral("Handing over 2 of 3 units"));
    ASSERT_TRUE(Ui::type(pickup, QStringLiteral("creditPickupCode"), code));
    snapshot(QStringLiteral("walkthrough_credit_pickup_partial"));
    // Cleared just before the confirmation so that the write counts below cover the pickup alone.
    m_backend.clearRequests();
    ASSERT_TRUE(Ui::click(pickup, QStringLiteral("creditPickupConfirm")));
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return pickupDialog() == nullptr; }, 10000));
    // The toast is waited for separately, as it need not be up at the moment the dialog
    // disappears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice() == QLatin1String("Pickup verified (2 units disbursed)."); }, 3000)) << notice().toStdString();
    {
        const QJsonObject row = financingRows().first();
        EXPECT_EQ(row.value("approval_status").toString(), QStringLiteral("disbursed"));
        // The row now states what was handed over, not what was ordered: 2 units and 2 x 1000 =
        // 2000, with the difference recorded in the notes.
        EXPECT_EQ(row.value("quantity").toDouble(), 2);
        EXPECT_EQ(row.value("total_cost").toDouble(), 2000);
        EXPECT_EQ(row.value("adjustment_notes").toString(),
                  QStringLiteral("Partial fulfillment: 2 of 3 units handed over due to store stock."));
    }
    // The earlier repayment had brought the debt to -500; adding the 2000 handed over gives 1500.
    EXPECT_EQ(farmerDebt(), 1500) << "the handed-over total, once, less the repayment";
    EXPECT_EQ(ureaStock(), 8) << "the handed-over bags, once";
    // One write to each table. The count would reveal a repeated write that stores the same value,
    // which the totals above cannot show.
    EXPECT_EQ(writesTo(QStringLiteral("farmer_kyc_profiles")), 1);
    EXPECT_EQ(writesTo(QStringLiteral("agrovet_products")), 1);

    // The same code does not hand anything over again.
    EXPECT_FALSE(runTask(storeOperator->adjustAndVerifyPickupOtp(financingId, code, std::nullopt, Money::fromWhole(2),
                                                                 Money::fromWhole(2000), {Money::fromWhole(2)})));
    EXPECT_EQ(farmerDebt(), 1500);
    EXPECT_EQ(ureaStock(), 8);


    // The farmer's profile comes back from the backend (the session's heartbeat), and the
    // ledger shows the order as disbursed and what is left to pay.
    runTask(farmer->refreshProfileFromRemote());
    // Opening the farmer's window destroys the operator's, so queue, review and the dialogs are
    // not to be used from here on.
    auto *ledger = qobject_cast<AgrovetFinancingScreen *>(openWindow(QStringLiteral("AgrovetFinancingScreen")));
    ASSERT_NE(ledger, nullptr);
    // The outstanding amount and the record are awaited together, since both are read straight
    // after.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        return shown<QLabel>(QStringLiteral("creditLedgerLegacyOutstanding")) && shown<QWidget>(QStringLiteral("creditLedgerRecord"));
    }, 8000));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("creditLedgerLegacyOutstanding"))->text(), QStringLiteral("KES 1,500.00"));
    QWidget *record = shown<QWidget>(QStringLiteral("creditLedgerRecord"));
    ASSERT_NE(record, nullptr);
    const QStringList recordTexts = labelTexts(record);
    // The record shows the order's own total of 2000; the repayment appears only in the
    // outstanding 1,500.00 above.
    EXPECT_TRUE(recordTexts.contains(QStringLiteral("KES 2,000.00"))) << recordTexts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(Ui::find<QLabel>(record, QStringLiteral("creditLedgerRecordStatus"))->text(), QStringLiteral("Disbursed"));
    EXPECT_EQ(Ui::find<QLabel>(record, QStringLiteral("creditLedgerPickupLine"))->text(),
              QStringLiteral("Pickup OTP: ") + code + QStringLiteral(" (Sent via SMS)"));
    snapshot(QStringLiteral("walkthrough_credit_ledger"));
}

// A checkout of two products is two financing rows under one checkout reference, listed as
// one request: the approval, the pickup and a rejection move every row of it, each row
// with its own quantity and price.
TEST_F(CreditRoadWalkthrough, ATwoProductCheckoutIsDecidedAndCollectedRowByRow)
{
    // The cart adds up to 3 x 1000 + 1 x 1200 = 4200. This test goes through the checkout page and
    // then calls the operator's account directly, without the queue and review pages.
    const QString reference = checkOutAtTheStore({{QStringLiteral("PROD-UREA"), 3}, {QStringLiteral("PROD-CU"), 1}},
                                                 QStringLiteral("4,200.00"));
    ASSERT_FALSE(reference.isEmpty());
    ASSERT_EQ(financingRows().size(), 2);
    runTask(storeOperator->fetchOperatorCreditRequests());
    ASSERT_EQ(storeOperator->operatorCreditRequestRecords().size(), 1) << "one request for the checkout";
    const QVariantMap request = storeOperator->operatorCreditRequestRecords().first().fields();
    // One id stands for the whole checkout: the approval and the pickup below are given only this
    // id and are expected to reach both rows.
    const QString id = request.value(QStringLiteral("id")).toString();
    EXPECT_EQ(request.value(QStringLiteral("total_cost")).toDouble(), 4200);

    // No value coming back means success; the same holds for the rejection further down.
    EXPECT_EQ(runTask(storeOperator->approveCreditRequest(id, std::nullopt, std::nullopt, std::nullopt, kCreditRoadApprovalPin)),
              std::nullopt);
    // Copies taken after the approval; ones read earlier would still show the pending state.
    const QJsonObject urea = financingRowOf(QStringLiteral("PROD-UREA"));
    const QJsonObject copper = financingRowOf(QStringLiteral("PROD-CU"));
    for (const QJsonObject &row : {urea, copper})
        EXPECT_EQ(row.value("approval_status").toString(), QStringLiteral("approved")) << row.value("item_name").toString().toStdString();
    EXPECT_EQ(urea.value("quantity").toDouble(), 3);
    EXPECT_EQ(urea.value("total_cost").toDouble(), 3000) << "a row keeps its own total";
    EXPECT_EQ(copper.value("quantity").toDouble(), 1);
    EXPECT_EQ(copper.value("total_cost").toDouble(), 1200);
    const QString code = urea.value("pickup_otp").toVariant().toString();
    EXPECT_EQ(copper.value("pickup_otp").toVariant().toString(), code) << "one code for the checkout";
    // Two rows, yet one message carrying the joint total of 3000 + 1200.
    ASSERT_EQ(sms.size(), 1);
    EXPECT_TRUE(sms.first().value("message").toString().endsWith(QStringLiteral("Total: KES 4200.")));

    // Two of the three bags and the fungicide: each row disbursed with what it handed over.
    const QVariantMap approved = storeOperator->operatorCreditRequestRecords().first().fields();
    // The total quantity and amount come first, then the quantities row by row: 2 urea + 1 copper
    // = 3 units, and 2 x 1000 + 1 x 1200 = 3200. The list has to follow the order of the request's
    // rows, here urea and then copper.
    ASSERT_TRUE(runTask(storeOperator->adjustAndVerifyPickupOtp(id, code, QStringLiteral("Partial fulfillment: 3 of 4 units"),
                                                                Money::fromWhole(3), Money::fromWhole(3200),
                                                                {Money::fromWhole(2), Money::fromWhole(1)})));
    EXPECT_EQ(financingRowOf(QStringLiteral("PROD-UREA")).value("approval_status").toString(), QStringLiteral("disbursed"));
    EXPECT_EQ(financingRowOf(QStringLiteral("PROD-UREA")).value("quantity").toDouble(), 2);
    EXPECT_EQ(financingRowOf(QStringLiteral("PROD-UREA")).value("total_cost").toDouble(), 2000);
    EXPECT_EQ(financingRowOf(QStringLiteral("PROD-CU")).value("approval_status").toString(), QStringLiteral("disbursed"));
    EXPECT_EQ(financingRowOf(QStringLiteral("PROD-CU")).value("total_cost").toDouble(), 1200);
    // 2000 + 1200 for the two rows, starting from 0 because nothing was repaid in this test.
    EXPECT_EQ(farmerDebt(), 3200);
    EXPECT_EQ(stockOf(QStringLiteral("PROD-UREA")), 8);
    EXPECT_EQ(stockOf(QStringLiteral("PROD-CU")), 4);
    // The same code and quantities again: the call must return false and leave the debt at 3200.
    EXPECT_FALSE(runTask(storeOperator->adjustAndVerifyPickupOtp(id, code, std::nullopt, Money::fromWhole(3),
                                                                 Money::fromWhole(3200), {Money::fromWhole(2), Money::fromWhole(1)})));
    EXPECT_EQ(farmerDebt(), 3200) << "one code disburses once";

    // A second checkout of both, a minute later, rejected: both rows, not only the first.
    clock().advance(std::chrono::minutes(1));
    const QString second = checkOutAtTheStore({{QStringLiteral("PROD-UREA"), 1}, {QStringLiteral("PROD-CU"), 1}},
                                              QStringLiteral("2,200.00"));
    ASSERT_FALSE(second.isEmpty());
    runTask(storeOperator->fetchOperatorCreditRequests());
    std::optional<QString> pendingId;
    // The account may now list the disbursed request as well as the new one, so the pending one is
    // picked by its checkout reference and not by its place in the list.
    for (const InputCreditRequest &entry : storeOperator->operatorCreditRequestRecords())
        if (entry.fields().value(QStringLiteral("order_id")).toString() == second)
            pendingId = entry.fields().value(QStringLiteral("id")).toString();
    ASSERT_TRUE(pendingId.has_value());
    EXPECT_EQ(runTask(storeOperator->rejectCreditRequest(*pendingId, QStringLiteral("Out of stock this week"))), std::nullopt);
    // The status check in the loop would also pass with no matching row at all; the count proves
    // that both rows of the second checkout were found.
    int rejected = 0;
    for (const QJsonObject &row : financingRows())
        if (row.value("order_id").toString() == second) {
            EXPECT_EQ(row.value("approval_status").toString(), QStringLiteral("rejected"));
            ++rejected;
        }
    EXPECT_EQ(rejected, 2);
}
