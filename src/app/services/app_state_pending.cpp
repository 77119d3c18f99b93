// Initialisation steps whose domains are not part of this build yet. Each domain replaces
// its step with the real one in its own app_state_<domain>.cpp.
#include "services/app_state.h"

void AppState::startAgrovetStoreRefresh() {}
