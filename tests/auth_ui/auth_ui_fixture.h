#pragma once

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"
#include "support/ui_driver.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <memory>

// An AppState on in-memory preferences and secure store and a temporary local store,
// without the start-up sequence.
struct UiState {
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
};
