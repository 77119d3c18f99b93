/*
 * Loads the hub dashboard and the exporter's application once per phone and role, and hands the
 * same load to everyone who asks. A request looks in a process-wide cache first, and a miss starts
 * the installed loader or, without one, the built-in one. The outcome, value or exception, is
 * stored in the load, whose finished signal then wakes the waiting coroutines. Successful loads
 * stay cached until they are invalidated.
 */
#include "services/more/more_profile_providers.h"

#include "services/app_state.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <qcoro/qcorosignal.h>

// Trimming makes " 123" and "123" the same scope, so both share one cached load for a given role.
QString MoreMenuScope::cacheKey() const
{
    return phone.trimmed() + QLatin1Char(':') + role.name();
}

// Hashes the same key that operator== compares, which keeps equal scopes at equal hashes as QHash
// requires.
size_t qHash(const MoreMenuScope &scope, size_t seed)
{
    return qHash(scope.cacheKey(), seed);
}

QString MoreProfileLoad::errorText() const
{
    return m_error ? AppState::describe(m_error) : QString();
}

// Works before and after the end of the load. A finished load is not awaited, because its signal
// has already fired and would not come again.
QCoro::Task<QVariantMap> MoreProfileLoad::result()
{
    // Callers hold the load through a shared pointer while they wait.
    if (!m_done)
        co_await qCoro(this, &MoreProfileLoad::finished);
    if (m_error)
        std::rethrow_exception(m_error);
    co_return m_value.value_or(QVariantMap());
}

// The outcome is stored before the signal goes out, since waiting coroutines can resume inside the
// emit and read it at once.
void MoreProfileLoad::finish(std::optional<QVariantMap> value, std::exception_ptr error)
{
    m_done = true;
    m_value = std::move(value);
    m_error = error;
    Q_EMIT finished();
}

namespace {

MoreProfileProviders::Loader &hubLoaderSlot()
{
    static MoreProfileProviders::Loader loader;
    return loader;
}

MoreProfileProviders::ApplicationsLoader &applicationsLoaderSlot()
{
    static MoreProfileProviders::ApplicationsLoader loader;
    return loader;
}

// The collection-hub facts the More screen shows: the operator's facility row overlaid by
// the operator's own registration row.
QCoro::Task<QVariantMap> builtInHubDashboard(AppState &state)
{
    state.requireOnlineAggregator(QStringLiteral("Collection-hub dashboard"));
    // A reply that is not a string, such as null, becomes an empty id and is treated like a
    // missing one.
    auto idOf = [](const QJsonValue &value) {
        return value.isString() ? value.toString().trimmed() : QString();
    };
    const QString primaryRpc = QStringLiteral("trace_current_primary_facility_id");
    QCoro::Task<QJsonValue> primaryTask = state.backendRpc(primaryRpc);
    const QJsonValue primary = co_await primaryTask;
    QString facilityId = idOf(primary);
    // The second call is made only when the first gave no usable id. If both come back empty, the
    // exception below becomes the load's error.
    if (facilityId.isEmpty()) {
        const QString membershipRpc = QStringLiteral("ensure_current_collection_hub_membership");
        QCoro::Task<QJsonValue> membershipTask = state.backendRpc(membershipRpc);
        const QJsonValue membership = co_await membershipTask;
        facilityId = idOf(membership);
    }
    if (facilityId.isEmpty())
        throw StateError(QStringLiteral("No active collection hub is assigned to this operator."));
    const QString columns = QStringLiteral("facility_id, facility_name, facility_type, county, scale_identifier, "
                                   "scale_calibration_expires_at, qr_label_printer_ready, intake_receipt_auto_print, "
                                   "operating_currency_code, active");
    QCoro::Task<std::optional<QVariantMap>> facilityTask = state.backendFacilityRow(facilityId, columns);
    const std::optional<QVariantMap> facility = co_await facilityTask;
    if (!facility)
        throw StateError(QStringLiteral("The assigned collection hub could not be found."));
    QVariantMap result = *facility;
    // None of the five overlaid keys is among the columns requested above, so they normally come
    // from the registration. A key it contains wins even with a null value; an absent key leaves
    // the facility's entry alone.
    if (const std::optional<QVariantMap> registration = state.enrollmentForRole(UserRole::aggregator)) {
        static const char *const overlaid[] = {"business_name", "owner_name", "storage_capacity_mt", "commodities",
                                               "verification_status"};
        for (const char *key : overlaid) {
            const QString k = QString::fromLatin1(key);
            if (registration->contains(k))
                result.insert(k, registration->value(k));
        }
    }
    co_return result;
}

QCoro::Task<QList<QVariantMap>> builtInExporterApplications(AppState &state)
{
    QCoro::Task<QList<QVariantMap>> task = state.loadExporterApplications();
    co_return co_await task;
}

} // namespace

// Catches whatever the loader throws, so the load is finished on failure too. The by-value
// parameters live in this coroutine's frame: the shared pointer keeps the load alive after an
// invalidation, and the loader must stay because a lambda coroutine reads its captures from the
// closure object. The cache is a bare pointer and has to outlive the run, as the static caches do.
QCoro::Task<> MoreProfileProviders::runLoad(std::shared_ptr<MoreProfileLoad> load, MoreProfileCache *cache, QString key,
                                            std::function<QCoro::Task<QVariantMap>()> loader)
{
    std::optional<QVariantMap> value;
    std::exception_ptr error;
    try {
        QCoro::Task<QVariantMap> task = loader();
        value = co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // A failed load is not kept: the next build that asks starts a new one.
        auto it = cache->constFind(key);
        // After an invalidation the key may already hold a newer load. Comparing pointers keeps
        // this older failure from removing it.
        if (it != cache->constEnd() && it.value() == load)
            cache->remove(key);
    }
    // Comes after the removal, so a listener that asks again during the signal gets a fresh load
    // instead of the failed one.
    load->finish(std::move(value), error);
}

std::shared_ptr<MoreProfileLoad> MoreProfileProviders::loadCached(MoreProfileCache &cache, const QString &key,
                                                                  std::function<QCoro::Task<QVariantMap>()> loader)
{
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    auto load = std::make_shared<MoreProfileLoad>();
    // Inserted before the run starts, because the coroutine executes at once up to its first
    // suspension. A loader that fails immediately can then remove its own entry; inserting
    // afterwards would keep the failure cached. The returned load may therefore already be done.
    cache.insert(key, load);
    // The callback is empty because the outcome travels through finish(), not through the task.
    QCoro::connect(runLoad(load, &cache, key, std::move(loader)), load.get(), [] {});
    return load;
}

MoreProfileCache &MoreProfileProviders::hubDashboardCache()
{
    static MoreProfileCache cache;
    return cache;
}

MoreProfileCache &MoreProfileProviders::exporterProfileCache()
{
    static MoreProfileCache cache;
    return cache;
}

// Affects loads started from now on; results already cached remain until they are invalidated.
void MoreProfileProviders::setHubDashboardLoader(Loader loader)
{
    hubLoaderSlot() = std::move(loader);
}

void MoreProfileProviders::setExporterApplicationsLoader(ApplicationsLoader loader)
{
    applicationsLoaderSlot() = std::move(loader);
}

MoreMenuScope MoreProfileProviders::scope() const
{
    return MoreMenuScope{appState.sessionPhone, appState.currentRole};
}

std::shared_ptr<MoreProfileLoad> MoreProfileProviders::hubDashboardLoad()
{
    // Captures the state rather than this, so the load does not depend on the provider object that
    // started it. The AppState itself must outlive the load.
    AppState *state = &appState;
    return loadCached(hubDashboardCache(), scope().cacheKey(), [state]() -> QCoro::Task<QVariantMap> {
        // A copy, so installing another loader during the wait cannot destroy the function that is
        // still running.
        const Loader loader = hubLoaderSlot();
        QVariantMap result;
        if (loader) {
            QCoro::Task<QVariantMap> task = loader(*state);
            result = co_await task;
        } else {
            QCoro::Task<QVariantMap> task = builtInHubDashboard(*state);
            result = co_await task;
        }
        co_return result;
    });
}

std::shared_ptr<MoreProfileLoad> MoreProfileProviders::exporterProfileLoad()
{
    AppState *state = &appState;
    return loadCached(exporterProfileCache(), scope().cacheKey(), [state]() -> QCoro::Task<QVariantMap> {
        const ApplicationsLoader loader = applicationsLoaderSlot();
        QList<QVariantMap> rows;
        if (loader) {
            QCoro::Task<QList<QVariantMap>> task = loader(*state);
            rows = co_await task;
        } else {
            QCoro::Task<QList<QVariantMap>> task = builtInExporterApplications(*state);
            rows = co_await task;
        }
        QVariantMap result;
        // Having no application is a success with an empty map, and is cached like any other
        // result.
        result.insert(QStringLiteral("latest"), rows.isEmpty() ? QVariantMap() : rows.first());
        co_return result;
    });
}

QCoro::Task<QVariantMap> MoreProfileProviders::loadHubDashboard()
{
    // The local shared pointer keeps the load alive during the wait, even if its cache entry is
    // dropped.
    auto load = hubDashboardLoad();
    QCoro::Task<QVariantMap> task = load->result();
    const QVariantMap result = co_await task;
    co_return result;
}

QCoro::Task<QVariantMap> MoreProfileProviders::loadExporterProfile()
{
    auto load = exporterProfileLoad();
    QCoro::Task<QVariantMap> task = load->result();
    const QVariantMap result = co_await task;
    co_return result;
}

// A load still running is not cancelled: those who hold it get its outcome, while the next request
// starts a new one.
void MoreProfileProviders::invalidateScope(const MoreMenuScope &scope)
{
    hubDashboardCache().remove(scope.cacheKey());
    exporterProfileCache().remove(scope.cacheKey());
}

void MoreProfileProviders::invalidateAll()
{
    hubDashboardCache().clear();
    exporterProfileCache().clear();
}
