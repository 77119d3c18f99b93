// Initialisation steps whose domains are not part of this build yet. Each domain replaces
// its step with the real one in its own app_state_<domain>.cpp.
#include "services/app_state.h"

QCoro::Task<> AppState::openLocalStore() { co_return; }

QCoro::Task<> AppState::seedDemoData() { co_return; }

void AppState::startAgrovetStoreRefresh() {}

void AppState::initConnectivity() {}

QCoro::Task<> AppState::restoreSupabaseSessionForUnlock(QString name, QString phone)
{
    // Without a backend session the stored phone and name are taken as they are, for the
    // unlock prompt; the session itself stays locked.
    sessionName = name;
    sessionPhone = phone;
    isAuthenticated = false;
    co_return;
}

void AppState::listenForAuthStateChanges() {}

void AppState::startVerificationStatusMonitoring() {}
