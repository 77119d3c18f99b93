// The farmer's store directory: verified stores and store products from the backend,
// copied into the local store, with the local copies as the fallback.
#include "services/app_state.h"

#include "domain/agrovet_category_utils.h"
#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/time_limit.h"
#include "services/agrovet/agrovet_store_values.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_values.h"
#include "services/isar_service.h"
#include "utils/json_rows.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcAgrovetDirectory, "kavendu.agrovet.directory")

namespace {

namespace FV = FinanceValues;

QString directoryErrorText(const std::exception_ptr &error)
{
    return FinanceErrors::errorText(error);
}

// Each caller in this file uses this inside its try block, so an exception raised here is handled
// like a failed read: logged, with the local copies as the fallback where the method has one.
SupabaseClient &directoryClient()
{
    return Backend::requiredClient(QStringLiteral("The backend client is not available."));
}

// The rows of a read, or a StateError when the time limit passed first.
QCoro::Task<QJsonArray> directoryTimedRows(PostgrestQuery query, std::chrono::milliseconds limit)
{
    // An empty optional means that the limit passed. An empty array is a real answer and goes back
    // to the caller, which decides what no rows means.
    std::optional<QJsonArray> rows = co_await TimeLimit::await(query.rows(), limit);
    // The count is in milliseconds and the division is whole: the 6000 ms limit reads "within 6
    // s", and a limit of 1500 ms would read "within 1 s".
    if (!rows)
        throw StateError(QStringLiteral("TimeoutException: no answer within %1 s").arg(limit.count() / 1000));
    co_return *rows;
}

} // namespace

// The cast down is unchecked. It holds because AppState derives from this class and the
// constructor is protected, so an instance must be the base part of an AppState.
AppState &AppStateAgrovet::agrovetCore()
{
    return static_cast<AppState &>(*this);
}

const AppState &AppStateAgrovet::agrovetCore() const
{
    return static_cast<const AppState &>(*this);
}

// Both conditions are needed: an active backend client and a network connection. The directory
// reads test this once at their start, so a connection lost later shows up as a failed or
// timed-out read.
bool AppStateAgrovet::agrovetOnline() const
{
    return agrovetCore().isSupabaseActive() && agrovetCore().isOnline;
}

void AppStateAgrovet::installAgrovetHooks()
{
    // The lambda captures nothing, so it holds no reference to this object and stays valid however
    // long the local store keeps it.
    agrovetCore().isar().setCategoryMatcher(
        [](const QStringList &storeCategories, const QString &category) {
            return AgrovetCategoryUtils::storeSupportsCategory(storeCategories, category);
        });
}

// Unlike the two fetch methods, this read has no time limit, as nobody waits for a list from it.
// Stores are saved one by one, so an exception midway leaves the earlier ones saved, skips the
// rest and also skips the notification.
QCoro::Task<> AppStateAgrovet::syncAgrovetStoresFromSupabase()
{
    if (!agrovetOnline())
        co_return;
    AppState &state = agrovetCore();
    std::exception_ptr failure;
    try {
        PostgrestQuery query = directoryClient().from(QStringLiteral("agrovets"));
        query.select(QStringLiteral("*")).eq(QStringLiteral("is_verified"), true);
        const QJsonArray rows = co_await query.rows();
        for (const QVariantMap &row : JsonRows::objectMaps(rows)) {
            // A row without a usable store_id gives no record and is passed over without ending
            // the loop.
            std::optional<AgrovetStore> store = AgrovetStoreValues::syncedStore(row);
            if (store)
                co_await state.isar().saveAgrovetStore(*store);
        }
        // The test is on the rows received, not on the stores saved: an answer whose rows were all
        // passed over still notifies the listeners, while an empty answer does not.
        if (!rows.isEmpty())
            state.notifyListeners();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCWarning(lcAgrovetDirectory).noquote() << "Failed to sync agrovet stores from Supabase: " + directoryErrorText(failure);
}

QCoro::Task<QList<AgrovetStore>> AppStateAgrovet::fetchAllAgrovetStores()
{
    AppState &state = agrovetCore();
    // Installed before any local read below, so the category rules are in place whichever path
    // returns the list.
    installAgrovetHooks();
    if (!agrovetOnline())
        co_return co_await state.isar().getAllAgrovetStores();
    // C++ does not allow co_await inside a catch handler, so the error is carried out of it and
    // the local read happens afterwards. The save step below and fetchProductsForStore use the
    // same pattern.
    std::exception_ptr failure;
    QList<AgrovetStore> mapped;
    try {
        PostgrestQuery query = directoryClient().from(QStringLiteral("agrovets"));
        query.select(QStringLiteral("*")).order(QStringLiteral("created_at"), false);
        const QJsonArray rows = co_await directoryTimedRows(query, kStoreReadTimeLimit);
        for (const QVariantMap &row : JsonRows::objectMaps(rows))
            mapped.append(AgrovetStoreValues::listedStore(row));
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure drops whatever was mapped so far: the caller gets the backend list or the local
    // list, never a mix of both.
    if (failure) {
        qCWarning(lcAgrovetDirectory).noquote()
            << "Failed to fetch agrovets from Supabase (handled timeout/522): " + directoryErrorText(failure);
        co_return co_await state.isar().getAllAgrovetStores();
    }
    // No rows is treated like no answer, so an empty backend table does not empty the list on the
    // screen while local copies exist.
    if (mapped.isEmpty())
        co_return co_await state.isar().getAllAgrovetStores();

    std::exception_ptr saveFailure;
    try {
        // The first store that cannot be saved ends the loop, and the stores after it are not
        // tried. This affects only the local copies: the caller still gets the full backend list.
        for (const AgrovetStore &store : mapped) {
            const bool saved = co_await state.isar().saveAgrovetStore(store);
            if (!saved)
                throw StateError(QStringLiteral("the local store is not open"));
        }
    } catch (...) {
        saveFailure = std::current_exception();
    }
    if (saveFailure)
        qCWarning(lcAgrovetDirectory).noquote()
            << "Could not save agrovet stores to the local store: " + directoryErrorText(saveFailure);
    co_return mapped;
}

// The id is taken by value because the coroutine frame then owns a copy that outlives each
// suspension. A reference could dangle once the caller's string is gone.
QCoro::Task<QList<AgrovetProduct>> AppStateAgrovet::fetchProductsForStore(QString storeId)
{
    if (storeId.isEmpty())
        co_return {};
    AppState &state = agrovetCore();
    if (!agrovetOnline())
        co_return co_await state.isar().getProductsForStore(storeId);
    std::exception_ptr failure;
    QList<AgrovetProduct> mapped;
    try {
        // A product row may name its store in either column. For store "A1" the query asks for
        // (agrovet_id = A1 or agrovet_store_id = A1) and is_active = true.
        const QList<OrCondition> ofStore{{QStringLiteral("agrovet_id"), QStringLiteral("eq"), storeId},
                                         {QStringLiteral("agrovet_store_id"), QStringLiteral("eq"), storeId}};
        PostgrestQuery query = directoryClient().from(QStringLiteral("agrovet_products"));
        query.select(QStringLiteral("*")).or_(ofStore).eq(QStringLiteral("is_active"), true).order(QStringLiteral("created_at"), false);
        const QJsonArray rows = co_await directoryTimedRows(query, kStoreReadTimeLimit);
        for (const QVariantMap &row : JsonRows::objectMaps(rows))
            mapped.append(AgrovetStoreValues::listedProduct(row, storeId));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcAgrovetDirectory).noquote()
            << "Failed to fetch store products from Supabase (handled timeout/522): " + directoryErrorText(failure);
        co_return co_await state.isar().getProductsForStore(storeId);
    }
    if (mapped.isEmpty())
        co_return co_await state.isar().getProductsForStore(storeId);

    std::exception_ptr saveFailure;
    try {
        const bool saved = co_await state.isar().saveProducts(mapped);
        if (!saved)
            throw StateError(QStringLiteral("the local store is not open"));
    } catch (...) {
        saveFailure = std::current_exception();
    }
    if (saveFailure)
        qCWarning(lcAgrovetDirectory).noquote()
            << "Could not save store products to the local store: " + directoryErrorText(saveFailure);
    co_return mapped;
}

QCoro::Task<QList<QVariantMap>> AppStateAgrovet::listFarmerPartnerAgrovets()
{
    AppState &state = agrovetCore();
    // The refresh must finish first, because the member read below is what it may have filled. The
    // direct call at the end is reached only when that member is still empty.
    co_await state.refreshFarmerPolicyCredit(false);
    if (!state.farmerPartnerAgrovets.isEmpty()) {
        // A copy by name: GCC 12 moves from the member when it is co_returned directly.
        QList<QVariantMap> cached = state.farmerPartnerAgrovets;
        co_return cached;
    }
    co_return co_await CooperativePolicyService::listFarmerPartnerAgrovets();
}

Money AppStateAgrovet::availableCreditForPartnership(const std::optional<QString> &partnershipId) const
{
    const AppState &state = agrovetCore();
    // Trimming serves only the blank test. The loop compares the id as given, so spaces around it
    // prevent a match and lead to the general limit.
    if (!partnershipId || partnershipId->trimmed().isEmpty())
        return state.availableCreditLimit();
    for (const QVariantMap &row : state.farmerPartnerAgrovets) {
        if (FV::textOr(row.value(QStringLiteral("partnership_id")), QString()) != *partnershipId)
            continue;
        // The first matching row decides. A missing amount counts as zero rather than as the
        // general limit, and a negative one such as -250 is raised to 0.
        const Money available = FV::amountOr(row.value(QStringLiteral("available_credit_at_partnership")), Money());
        return std::max(available, Money());
    }
    return state.availableCreditLimit();
}

void AppState::startAgrovetStoreRefresh()
{
    // This comes before the sync because a QCoro task starts running at the call, not when it is
    // awaited.
    installAgrovetHooks();
    // Runs on its own; it logs its failures and never throws.
    syncAgrovetStoresFromSupabase();
}
