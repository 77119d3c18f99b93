#pragma once

#include "domain/user_role.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AppState;

// Whose More screen is showing: the signed-in phone and the current role.
struct MoreMenuScope {
    QString phone;
    UserRole role;

    // The trimmed phone, ":" and the role's name.
    QString cacheKey() const;
    bool operator==(const MoreMenuScope &other) const { return cacheKey() == other.cacheKey(); }
};
size_t qHash(const MoreMenuScope &scope, size_t seed = 0);

// One load shared by everyone who asks while it runs, and its outcome once it is done.
class MoreProfileLoad : public QObject
{
    Q_OBJECT
public:
    bool isDone() const { return m_done; }
    const std::optional<QVariantMap> &value() const { return m_value; }
    std::exception_ptr error() const { return m_error; }
    QString errorText() const;
    // The map, or the load's error rethrown.
    QCoro::Task<QVariantMap> result();

Q_SIGNALS:
    void finished();

private:
    friend class MoreProfileProviders;
    void finish(std::optional<QVariantMap> value, std::exception_ptr error);

    bool m_done = false;
    std::optional<QVariantMap> m_value;
    std::exception_ptr m_error;
};

using MoreProfileCache = QHash<QString, std::shared_ptr<MoreProfileLoad>>;

// The backend-backed profile data of the More screen, cached by "phone:role" for the
// life of the process; a failed load is dropped so the next build loads again.
class MoreProfileProviders
{
public:
    using Loader = std::function<QCoro::Task<QVariantMap>(AppState &)>;
    using ApplicationsLoader = std::function<QCoro::Task<QList<QVariantMap>>(AppState &)>;

    explicit MoreProfileProviders(AppState &appState) : appState(appState) {}

    MoreMenuScope scope() const;

    std::shared_ptr<MoreProfileLoad> hubDashboardLoad();
    std::shared_ptr<MoreProfileLoad> exporterProfileLoad();
    QCoro::Task<QVariantMap> loadHubDashboard();
    QCoro::Task<QVariantMap> loadExporterProfile();

    static std::shared_ptr<MoreProfileLoad> loadCached(MoreProfileCache &cache, const QString &key,
                                                       std::function<QCoro::Task<QVariantMap>()> loader);
    static void invalidateScope(const MoreMenuScope &scope);
    static void invalidateAll();

    static MoreProfileCache &hubDashboardCache();
    static MoreProfileCache &exporterProfileCache();

    // Where the collection-hub dashboard and the exporter applications come from; the
    // aggregator and exporter areas may install their operations. Empty restores the
    // built-in loaders.
    static void setHubDashboardLoader(Loader loader);
    static void setExporterApplicationsLoader(ApplicationsLoader loader);

    AppState &appState;

private:
    static QCoro::Task<> runLoad(std::shared_ptr<MoreProfileLoad> load, MoreProfileCache *cache, QString key,
                                 std::function<QCoro::Task<QVariantMap>()> loader);
};
