#pragma once

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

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

// Finding and driving widgets by object name.
namespace Ui {

template <typename T = QWidget>
T *find(QWidget *root, const QString &name)
{
    if (!root)
        return nullptr;
    // The visible one wins: pages being replaced linger until deleted.
    for (T *w : root->findChildren<T *>(name)) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

template <typename T = QWidget>
T *waitFor(QWidget *root, const QString &name, int timeoutMs = 5000)
{
    T *found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = find<T>(root, name)) != nullptr; }, timeoutMs);
    return found;
}

inline bool click(QWidget *root, const QString &name)
{
    auto *button = waitFor<QAbstractButton>(root, name);
    if (!button || !button->isEnabled())
        return false;
    button->click();
    QCoreApplication::processEvents();
    return true;
}

inline bool type(QWidget *root, const QString &name, const QString &text)
{
    auto *edit = waitFor<QLineEdit>(root, name);
    if (!edit)
        return false;
    edit->setFocus();
    QTest::keyClicks(edit, text);
    QCoreApplication::processEvents();
    return true;
}

} // namespace Ui
