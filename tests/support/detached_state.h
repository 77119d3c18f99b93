#pragma once

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/test_environment.h"

#include <memory>

// An AppState wired to the in-memory preferences and secure store and a temporary local
// store, without the start-up sequence (no probes, no timers).
struct DetachedState {
    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;

    void make(const QString &storeDir)
    {
        store = std::make_unique<IsarService>(storeDir);
        runTask(store->init());
        state = AppState::createDetached();
        state->localStore = store.get();
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
        state->isOnline = true;
    }
    void reset()
    {
        state.reset();
        store.reset();
    }
    MemorySecureStore &secure() { return static_cast<MemorySecureStore &>(PlatformRegistry::get<SecureStore>()); }
    Preferences &prefs() { return PlatformRegistry::get<Preferences>(); }
};
