// The agrovet operator's store: its profile from the registration, the operator link and
// the store row (the local stores offline), its catalogue and its credit-request queue.
#include "services/app_state.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_values.h"
#include "services/isar_service.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaObject>

Q_LOGGING_CATEGORY(lcAgrovetOperator, "kavendu.agrovet.operator")

namespace {

namespace FV = FinanceValues;
namespace CQ = AgrovetCreditQueue;

// Stands in when the application row or the store row carries no operating hours text. The local
// store branch copies its record's hours as they are.
const QString kOperatorStoreDefaultHours = QStringLiteral("8:00 AM - 6:00 PM");

// The callers in this file call this inside a try block, so an exception raised here ends up in
// the log with the failed load and does not leave the coroutine.
SupabaseClient &operatorStoreClient()
{
    return Backend::requiredClient(QStringLiteral("The backend client is not available."));
}

// Makes one equality condition per phone spelling on the same column. Joined by or_, they find a
// row whichever of the spellings it was saved under.
QList<OrCondition> operatorStorePhoneForms(const QString &column, const QStringList &forms)
{
    QList<OrCondition> out;
    for (const QString &form : forms)
        out.append({column, QStringLiteral("eq"), form});
    return out;
}

// A value that is not a list gives an empty result. An element without text becomes an empty
// string and is not dropped, so the result is as long as the source list.
QStringList operatorStoreTexts(const QVariant &value)
{
    QStringList out;
    if (const std::optional<QVariantList> list = FV::list(value)) {
        for (const QVariant &element : *list)
            out.append(FV::textOr(element, QString()));
    }
    return out;
}

// Gives a local record the form of a map with column-style keys, so m_operatorProducts can hold
// rows from the backend or from the local store. The buying price is not read from the record but
// taken as 0.8 of the cost: a cost of 500 gives 400. A cost that Money cannot take counts as the
// default amount.
QVariantMap operatorStoreProductMap(const AgrovetProduct &p)
{
    const Money cost = Money::fromDouble(p.cost.value()).value_or(Money());
    return {
        {QStringLiteral("product_id"), p.productId.value()},
        {QStringLiteral("agrovet_id"), p.agrovetStoreId.value()},
        {QStringLiteral("name"), p.name.value()},
        {QStringLiteral("category"), p.category.value()},
        {QStringLiteral("cost"), FV::moneyVariant(cost)},
        {QStringLiteral("buying_price"), FV::moneyVariant(cost.multipliedBy(*Money::parse(u"0.8")))},
        {QStringLiteral("vendor"), p.vendor.value()},
        {QStringLiteral("stock_quantity"), p.stockQuantity},
        {QStringLiteral("reorder_level"), p.reorderLevel},
        {QStringLiteral("unit"), p.unit},
        {QStringLiteral("description"), p.description.value()},
        {QStringLiteral("image_path"), p.imagePath.value()},
        {QStringLiteral("is_active"), p.isActive},
    };
}

// approval_status wins, and status is read only when the first is missing or blank. The result is
// in lower case, so "Approved" and "approved" compare equal in totalOutstandingStoreCredit.
QString operatorStoreStatusOf(const QVariantMap &row)
{
    QString status = FV::trimmedOrEmpty(row.value(QStringLiteral("approval_status")));
    if (status.isEmpty())
        status = FV::trimmedOrEmpty(row.value(QStringLiteral("status")));
    return status.toLower();
}

// Tells the listeners on the next turn of the event loop: loads start from inside screen
// builds (the sidebar identity panel) and may finish without waiting, where a synchronous
// rebuild would reach half-made widgets.
void operatorStoreNotifySoon(AppState &state)
{
    // Passing the state as the context object ties the queued call to its life: Qt drops the call
    // if the state is destroyed first, so the captured reference is not used after that.
    QMetaObject::invokeMethod(&state, [&state] { state.notifyListeners(); }, Qt::QueuedConnection);
}

// The queue's message when its load failed with `error` and left it empty.
QString creditQueueFailureText(const QString &error)
{
    // The choice hangs on this phrase being part of the error text, in any letter case. An error
    // worded differently gets the general retry message.
    if (error.toLower().contains(QLatin1String("authenticated phone session")))
        return QStringLiteral("Your secure phone session has expired. Sign out, then sign in with SMS OTP to load credit requests.");
    return QStringLiteral("Credit requests could not be loaded. Please retry.");
}

} // namespace

// The downcast holds only because this object is the base part of an AppState. On an
// AppStateAgrovetOperator created by itself it would be undefined behaviour.
AppState &AppStateAgrovetOperator::operatorCore()
{
    return static_cast<AppState &>(*this);
}

const AppState &AppStateAgrovetOperator::operatorCore() const
{
    return static_cast<const AppState &>(*this);
}

// Both parts are needed: an active backend without a connection counts as offline, and so does a
// connection without a backend. The loads below use this to choose between backend and local data.
bool AppStateAgrovetOperator::operatorOnline() const
{
    return operatorCore().isSupabaseActive() && operatorCore().isOnline;
}

bool AppStateAgrovetOperator::isAgrovetVerified() const
{
    return operatorCore().agrovetAccessState() == AgrovetAccessState::verified;
}

// Returns normally when the action may go ahead and throws StateError otherwise. Role and approval
// are tested before the connection, so an unapproved operator who is also offline is told about
// the registration.
void AppStateAgrovetOperator::requireVerifiedAgrovet(const QString &action) const
{
    if (operatorCore().currentRole != UserRole::agrovet || !isAgrovetVerified())
        throw StateError(action + QStringLiteral(" requires a cooperative-admin-approved Agrovet registration."));
    // The cause tells the two offline cases apart: noBackend when the backend is not active,
    // offline when it is active but there is no connection.
    if (!operatorOnline())
        throw StateError(action + QStringLiteral(" requires an online connection."),
                         operatorCore().isSupabaseActive() ? GuardCause::offline : GuardCause::noBackend);
}

// Puts the operator's fields back to their starting values, with 15.0 as the radius, the same
// default the load uses. The queue goes through setCreditQueue so that its published copy is
// emptied too. The saved preferences stay, and no listener is told from here.
void AppStateAgrovetOperator::resetOperatorStore()
{
    AppState &state = operatorCore();
    state.operatorStoreId.clear();
    state.operatorStoreName.clear();
    state.operatorStoreLocation.clear();
    state.operatorStorePhone.clear();
    state.operatorStoreHours.clear();
    operatorLandmark.clear();
    operatorNationalId.clear();
    operatorStoreCategories.clear();
    operatorCoverageRadiusKm = 15.0;
    m_operatorProducts.clear();
    setCreditQueue({});
    operatorCreditRequestsError.reset();
}

// Looks for the store id step by step, fills the store fields from the best row found, then loads
// the credit queue and the catalogue. An exception in any of these steps ends the load and is
// logged, not passed on. Fields set before it keep their new values.
QCoro::Task<> AppStateAgrovetOperator::loadOperatorStore()
{
    AppState &state = operatorCore();
    operatorStoreNotifySoon(state);
    std::exception_ptr failure;
    try {
        // Rows may hold the phone in different spellings. With "+254700000000", bare is
        // "254700000000" and local is "0700000000", a zero and the last nine characters. A phone
        // shorter than nine characters is used unchanged as local.
        const QString plus = AppState::normalizePhone(state.sessionPhone);
        const QString bare = plus.startsWith(QLatin1Char('+')) ? plus.mid(1) : plus;
        const QString local = plus.size() < 9 ? plus : QStringLiteral("0") + plus.right(9);
        // The preferences store the state opened, else the platform's (opened on first use).
        Preferences &prefs = state.preferences ? *state.preferences : PlatformRegistry::get<Preferences>();
        // The phone is part of each key, so operators who share a device do not read each other's
        // saved values.
        const QString landmarkKey = QStringLiteral("operator_landmark_") + plus;
        const QString nationalIdKey = QStringLiteral("operator_national_id_") + plus;
        const QString radiusKey = QStringLiteral("operator_coverage_radius_") + plus;

        // Empty means not found yet. Each later lookup runs only while this is empty, so the order
        // of the lookups is their order of precedence.
        QString storeId;
        if (operatorOnline()) {
            SupabaseClient &client = operatorStoreClient();
            PostgrestQuery applicationQuery = client.from(QStringLiteral("agrovet_registration_applications"));
            applicationQuery.select(QStringLiteral("*"))
                .or_(operatorStorePhoneForms(QStringLiteral("applicant_phone"), {plus, bare}))
                .limit(2);
            const std::optional<QJsonObject> applicationRow = co_await applicationQuery.maybeSingle();
            std::optional<QVariantMap> application;
            if (applicationRow)
                application = applicationRow->toVariantMap();
            if (application) {
                operatorLandmark = FV::textOr(application->value(QStringLiteral("landmark")), QString());
                operatorNationalId = FV::textOr(application->value(QStringLiteral("national_id")), QString());
                const QVariant radius = application->value(QStringLiteral("coverage_radius_km"));
                operatorCoverageRadiusKm = FV::present(radius) ? radius.toDouble() : 15.0;
                operatorStoreCategories = operatorStoreTexts(application->value(QStringLiteral("categories")));
                // Saved for the local branch below, which takes the landmark, national id and
                // radius from the preferences and not from the local store record.
                prefs.setValue(landmarkKey, operatorLandmark);
                prefs.setValue(nationalIdKey, operatorNationalId);
                prefs.setValue(radiusKey, operatorCoverageRadiusKm);
                // An operator who is not verified sees the name, town and hours from the
                // application. If a store row is found further down, its values replace these.
                if (!isAgrovetVerified()) {
                    state.operatorStoreName = FV::textOr(application->value(QStringLiteral("store_name")), QString());
                    state.operatorStoreLocation = FV::textOr(application->value(QStringLiteral("town")), QString());
                    state.operatorStoreHours =
                        FV::textOr(application->value(QStringLiteral("operating_hours")), kOperatorStoreDefaultHours);
                }
            }

            // The operator link comes first. It names the store directly, so it also works when
            // the store row lists a phone other than the operator's.
            PostgrestQuery operatorQuery = client.from(QStringLiteral("agrovet_operators"));
            operatorQuery.select(QStringLiteral("store_id"))
                .or_(operatorStorePhoneForms(QStringLiteral("operator_phone"), {plus, bare, local}))
                .limit(2);
            const std::optional<QJsonObject> operatorRow = co_await operatorQuery.maybeSingle();
            if (operatorRow)
                storeId = FV::textOr(operatorRow->value(QStringLiteral("store_id")).toVariant(), QString());

            // Without a link, or with a link that has no store id, the store is looked up by its
            // own phone.
            if (storeId.isEmpty()) {
                PostgrestQuery storeByPhone = client.from(QStringLiteral("agrovets"));
                storeByPhone.select(QStringLiteral("store_id"))
                    .or_(operatorStorePhoneForms(QStringLiteral("phone"), {plus, bare, local}))
                    .limit(2);
                const std::optional<QJsonObject> storeRow = co_await storeByPhone.maybeSingle();
                if (storeRow)
                    storeId = FV::textOr(storeRow->value(QStringLiteral("store_id")).toVariant(), QString());
            }
            // The last backend source is the id proposed in the application. No store row may
            // exist under it yet, in which case the application's values set above stay.
            if (storeId.isEmpty() && application)
                storeId = FV::textOr(application->value(QStringLiteral("proposed_store_id")), QString());

            if (!storeId.isEmpty()) {
                // Set before the store row is read, because the queue and catalogue loads need
                // only the id and can work even if that row is missing.
                state.operatorStoreId = storeId;
                PostgrestQuery storeQuery = client.from(QStringLiteral("agrovets"));
                storeQuery.select(QStringLiteral("*")).eq(QStringLiteral("store_id"), storeId).limit(2);
                const std::optional<QJsonObject> storeRow = co_await storeQuery.maybeSingle();
                if (storeRow) {
                    const QVariantMap row = storeRow->toVariantMap();
                    state.operatorStoreName = FV::textOr(row.value(QStringLiteral("name")), QStringLiteral("Kavendu Agrovet"));
                    state.operatorStoreLocation = FV::textOr(row.value(QStringLiteral("location")), QStringLiteral("Main Branch"));
                    state.operatorStorePhone = FV::textOr(row.value(QStringLiteral("phone")), state.sessionPhone);
                    state.operatorStoreHours = FV::textOr(row.value(QStringLiteral("operating_hours")), kOperatorStoreDefaultHours);
                    // The store row overrides the application, but a missing national id falls
                    // back to the value already held. The radius below follows the same rule.
                    operatorNationalId = FV::textOr(row.value(QStringLiteral("national_id")), operatorNationalId);
                    const QVariant radius = row.value(QStringLiteral("coverage_radius_km"));
                    if (FV::present(radius))
                        operatorCoverageRadiusKm = radius.toDouble();
                    // Written a second time so that the preferences hold the merged values. The
                    // landmark is not repeated because the store row does not change it.
                    prefs.setValue(nationalIdKey, operatorNationalId);
                    prefs.setValue(radiusKey, operatorCoverageRadiusKm);
                    // A list replaces the application's categories even when it is empty. Anything
                    // else leaves them as they were.
                    if (FV::list(row.value(QStringLiteral("categories_supported"))))
                        operatorStoreCategories = operatorStoreTexts(row.value(QStringLiteral("categories_supported")));
                }
            }
        }

        // Reached offline, and also online when no backend lookup gave an id. The first matching
        // local store wins.
        if (storeId.isEmpty()) {
            const QList<AgrovetStore> stores = co_await state.isar().getAllAgrovetStores();
            for (const AgrovetStore &store : stores) {
                const bool matches = AppState::normalizePhone(store.phone) == plus || store.phone == state.sessionPhone
                                     || store.phone == bare;
                // A store without a phone is skipped even if it seems to match. With an empty
                // session phone, the plain comparison above would otherwise pick such a store.
                if (!matches || store.phone.isEmpty())
                    continue;
                state.operatorStoreId = store.storeId.value();
                state.operatorStoreName = store.name.value();
                state.operatorStoreLocation = store.location.value();
                state.operatorStorePhone = store.phone;
                state.operatorStoreHours = store.operatingHours;
                operatorStoreCategories = store.categoriesSupported;
                const QVariant radius = prefs.value(radiusKey);
                operatorCoverageRadiusKm = radius.isValid() ? radius.toDouble() : 15.0;
                operatorNationalId = prefs.string(nationalIdKey).value_or(QString());
                operatorLandmark = prefs.string(landmarkKey).value_or(QString());
                break;
            }
        }

        // The false keeps loadCreditQueue from calling this method again when no store was found.
        // With true, the two would call each other without end.
        co_await loadCreditQueue(false);
        co_await fetchOperatorCatalog();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCWarning(lcAgrovetOperator).noquote() << "Error loading operator store: " + FinanceErrors::errorText(failure);
    // Sent after success and failure alike, so that listeners redraw with whatever was set.
    operatorStoreNotifySoon(state);
}

// Each replacement raises the counter, which is how fetchOperatorCatalog notices that the list
// changed while it waited. A write that must win over a running read has to come through here,
// since assigning m_operatorProducts directly would go unnoticed.
void AppStateAgrovetOperator::replaceCatalog(QList<QVariantMap> products)
{
    m_operatorProducts = std::move(products);
    ++m_catalogReplacements;
}

// Reads the backend first and the local store when offline or when the backend read fails. Without
// a store id the catalogue is simply emptied.
QCoro::Task<> AppStateAgrovetOperator::fetchOperatorCatalog()
{
    AppState &state = operatorCore();
    // Copied before the first wait, so that both reads ask for the same store even if the state's
    // id changes meanwhile.
    const QString storeId = state.operatorStoreId;
    if (storeId.isEmpty()) {
        replaceCatalog({});
        operatorStoreNotifySoon(state);
        co_return;
    }
    // A write (or another read) that lands while this read waits holds newer rows than the
    // ones this read was answered with: they stay, and the next read brings the backend's.
    const quint64 replacementsBefore = m_catalogReplacements;
    if (operatorOnline()) {
        // The exception is kept in a variable because C++ does not allow co_await inside a catch
        // block, and the fallback to the local store has to wait for its read.
        std::exception_ptr failure;
        QList<QVariantMap> products;
        try {
            PostgrestQuery query = operatorStoreClient().from(QStringLiteral("agrovet_products"));
            query.select(QStringLiteral("*"))
                .eq(QStringLiteral("agrovet_id"), storeId)
                .eq(QStringLiteral("is_active"), true)
                .order(QStringLiteral("created_at"), false);
            const QJsonArray rows = co_await query.rows();
            for (const QJsonValue &row : rows)
                products.append(row.toObject().toVariantMap());
        } catch (...) {
            failure = std::current_exception();
        }
        // A successful answer is final even with no rows: the catalogue becomes empty and the
        // local store is not asked.
        if (!failure) {
            // If the counter was 4 when the read began and a write made it 5, these rows are
            // dropped. Listeners are told in either case.
            if (m_catalogReplacements == replacementsBefore)
                replaceCatalog(std::move(products));
            operatorStoreNotifySoon(state);
            co_return;
        }
        qCWarning(lcAgrovetOperator).noquote()
            << "Failed to fetch operator catalog from Supabase: " + FinanceErrors::errorText(failure);
    }
    std::exception_ptr localFailure;
    QList<QVariantMap> localProducts;
    try {
        const QList<AgrovetProduct> records = co_await state.isar().getProductsForStore(storeId);
        for (const AgrovetProduct &record : records)
            localProducts.append(operatorStoreProductMap(record));
    } catch (...) {
        localFailure = std::current_exception();
    }
    if (localFailure) {
        qCWarning(lcAgrovetOperator).noquote()
            << "Could not load the operator catalogue from the local store: " + FinanceErrors::errorText(localFailure);
        // Drops rows converted before the failure. If both reads fail, the catalogue becomes
        // empty, unless another replacement arrived in the meantime.
        localProducts.clear();
    }
    if (m_catalogReplacements == replacementsBefore)
        replaceCatalog(std::move(localProducts));
    operatorStoreNotifySoon(state);
}

// ---------------------------------------------------------------------------------------
// Credit queue

void AppStateAgrovetOperator::setCreditQueue(QList<InputCreditRequest> queue)
{
    m_creditQueue = std::move(queue);
    publishOperatorCreditRequests();
}

// The published list is a copy. Changes made directly to m_creditQueue, as in the policy merge,
// stay invisible to its readers until this is called again.
void AppStateAgrovetOperator::publishOperatorCreditRequests()
{
    QVariantList copy;
    copy.reserve(m_creditQueue.size());
    for (const InputCreditRequest &request : m_creditQueue)
        copy.append(request.fields());
    operatorCore().operatorCreditRequests = copy;
}

// Adds up what is still owed on the requests in the loaded queue, so the figure covers only what
// the last load brought.
Money AppStateAgrovetOperator::totalOutstandingStoreCredit() const
{
    Money total;
    for (const InputCreditRequest &request : m_creditQueue) {
        const QString status = operatorStoreStatusOf(request.fields());
        // Only these two states count as debt. A pending or rejected request adds nothing.
        if (status != QLatin1String("approved") && status != QLatin1String("disbursed"))
            continue;
        // A missing amount counts as zero. A cost of 1000 with 400 repaid adds 600. With 500 and
        // 600 the result would be negative, so the line below adds zero and an overpaid request
        // does not reduce the debt of the others.
        const Money owed = FV::amountOr(request.value(QStringLiteral("total_cost")), Money())
                           - FV::amountOr(request.value(QStringLiteral("amount_repaid")), Money());
        total += std::max(owed, Money());
    }
    return total;
}

QCoro::Task<> AppStateAgrovetOperator::fetchOperatorCreditRequests()
{
    return loadCreditQueue(true);
}

// Fills the queue from the summary procedure, turns to the financing table if that fails or gives
// nothing, then merges the pending policy requests. Rows already in the queue survive failed
// reads, and an error message is set only when there is nothing to show.
QCoro::Task<> AppStateAgrovetOperator::loadCreditQueue(bool mayLoadStore)
{
    AppState &state = operatorCore();
    operatorCreditRequestsError.reset();
    isLoadingOperatorCreditRequests = true;
    operatorStoreNotifySoon(state);

    std::exception_ptr failure;
    try {
        // loadOperatorStore calls back here with false, so the nesting goes no deeper than one
        // level.
        if (state.operatorStoreId.isEmpty() && mayLoadStore)
            co_await loadOperatorStore();
        const QString storeId = state.operatorStoreId;
        if (storeId.isEmpty()) {
            setCreditQueue({});
            operatorCreditRequestsError = QStringLiteral("Your Agrovet store is not available yet.");
        } else if (!operatorOnline()) {
            setCreditQueue({});
            operatorCreditRequestsError = QStringLiteral("Connect to the internet to load credit requests.");
        } else {
            bool summaryFailed = false;
            std::exception_ptr readsFailure;
            std::exception_ptr summaryError;
            std::optional<QJsonValue> summary;
            try {
                // Asks for one page of 50 requests. No store id is sent here, unlike in the table
                // query below.
                const QJsonObject params{{QStringLiteral("p_page"), 0}, {QStringLiteral("p_page_size"), 50}};
                const QString procedure = QStringLiteral("list_agrovet_credit_requests");
                summary = co_await FV::rpc(procedure, params);
            } catch (...) {
                summaryError = std::current_exception();
            }
            if (summaryError) {
                summaryFailed = true;
                qCWarning(lcAgrovetOperator).noquote()
                    << "RPC list_agrovet_credit_requests error: " + FinanceErrors::errorText(summaryError);
            } else if (!summary->isArray()) {
                // An answer that is not an array counts as a failure, so the table is tried, but
                // there is no exception to log.
                summaryFailed = true;
            } else {
                QList<InputCreditRequest> queue;
                for (const QJsonValue &row : summary->toArray())
                    queue.append(InputCreditRequest(CQ::fromSummaryRow(row.toObject().toVariantMap())));
                setCreditQueue(std::move(queue));
            }

            // An empty queue after a good summary also leads here, so requests found only in the
            // table still appear.
            if (summaryFailed || m_creditQueue.isEmpty()) {
                std::exception_ptr tableError;
                QList<QVariantMap> rows;
                try {
                    PostgrestQuery query = operatorStoreClient().from(QStringLiteral("agrovet_input_financing"));
                    query.select(QStringLiteral("*"))
                        .eq(QStringLiteral("agrovet_store_id"), storeId)
                        .order(QStringLiteral("created_at"), false);
                    const QJsonArray found = co_await query.rows();
                    for (const QJsonValue &row : found)
                        rows.append(row.toObject().toVariantMap());
                } catch (...) {
                    tableError = std::current_exception();
                }
                if (tableError) {
                    qCWarning(lcAgrovetOperator).noquote()
                        << "Direct agrovet_input_financing query fallback error: " + FinanceErrors::errorText(tableError);
                    // A failed table read matters only when the summary failed too. After a good
                    // but empty summary, the empty queue stands as the answer.
                    if (summaryFailed)
                        readsFailure = tableError;
                } else if (!rows.isEmpty() && m_creditQueue.isEmpty()) {
                    // Reached only with an empty queue. After a failed summary, rows from an
                    // earlier load therefore stay and are not replaced by table rows.
                    QList<InputCreditRequest> queue;
                    for (const QVariantMap &entry : CQ::fromTableRows(rows))
                        queue.append(InputCreditRequest(entry));
                    setCreditQueue(std::move(queue));
                }
            }

            // The merge has its own error handling, so that its failure costs only the policy data
            // and not the requests loaded above.
            std::exception_ptr mergeError;
            try {
                const QList<QVariantMap> pending =
                    co_await CooperativePolicyService::pendingPolicyCreditRequestsForStore(storeId);
                for (const QVariantMap &row : pending) {
                    const QString financingId = FV::textOr(row.value(QStringLiteral("financing_id")), QString());
                    // Without a financing id the row cannot be matched to a request, so it is left
                    // out.
                    if (financingId.isEmpty())
                        continue;
                    const std::optional<QString> orderId = FV::text(row.value(QStringLiteral("order_id")));
                    bool matched = false;
                    for (InputCreditRequest &request : m_creditQueue) {
                        // The check takes a list, and it is given one request at a time so that
                        // the loop knows which request matched and can update that one.
                        if (!CooperativePolicyService::operatorQueueIncludesPolicyFinancing({request.fields()}, financingId,
                                                                                           orderId))
                            continue;
                        // Writes into the request held in m_creditQueue, which is why the loop
                        // takes it by non-const reference. The first match takes the row.
                        CooperativePolicyService::applyPolicyPendingMetadataToQueueRow(request.fields(), row);
                        matched = true;
                        break;
                    }
                    if (!matched) {
                        const QList<QVariantMap> lines =
                            CooperativePolicyService::cartItemsFromFinancingRow(row, financingId);
                        // Added in front, so pending rows A and B end up as B, A at the top. Later
                        // rows are compared with the added ones as well.
                        m_creditQueue.prepend(InputCreditRequest(CQ::fromUnmatchedPolicyRow(row, financingId, lines)));
                    }
                }
            } catch (...) {
                mergeError = std::current_exception();
            }
            // Needed after the in-place changes, and run even when the merge threw, so that rows
            // merged before the exception are shown.
            publishOperatorCreditRequests();
            if (mergeError)
                qCWarning(lcAgrovetOperator).noquote()
                    << "Could not merge policy-scoped store credit queue: " + FinanceErrors::errorText(mergeError);
            // Both reads failed and nothing is on screen: the queue says so rather than show
            // an empty list as if the store had no requests.
            if (readsFailure && m_creditQueue.isEmpty())
                operatorCreditRequestsError = creditQueueFailureText(FinanceErrors::errorText(readsFailure));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString text = FinanceErrors::errorText(failure);
        qCWarning(lcAgrovetOperator).noquote() << "Failed to load store-scoped credit request summaries: " + text;
        // Requests from an earlier load stay visible without an error message. The log still has
        // the failure.
        if (m_creditQueue.isEmpty())
            operatorCreditRequestsError = creditQueueFailureText(text);
    }
    // Placed after the catch, so the loading flag is cleared on success and on failure.
    isLoadingOperatorCreditRequests = false;
    operatorStoreNotifySoon(state);
}
