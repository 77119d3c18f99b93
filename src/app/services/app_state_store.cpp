// AppState's start-up steps for the local store: open it, then seed the demo catalogue.
#include "services/app_state.h"

#include "services/isar_service.h"

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAppState)

IsarService &AppState::isar()
{
    return localStore ? *localStore : IsarService::instance();
}

QCoro::Task<> AppState::openLocalStore()
{
    // Never throws: a store that cannot open leaves the service uninitialised and the
    // application runs without local persistence (saves then report that nothing was saved).
    co_await isar().init();
    if (!isar().isReady())
        qCWarning(lcAppState).noquote() << "[AppState] Local store unavailable; continuing without local data";
}

QCoro::Task<> AppState::seedDemoData()
{
    // The demo catalogue is a convenience: its failure must not fail the initialisation.
    try {
        co_await isar().seedInitialAgrovetData();
    } catch (const std::exception &e) {
        qCWarning(lcAppState).noquote() << "[AppState] Demo agrovet seed failed:" << e.what();
    }
}
