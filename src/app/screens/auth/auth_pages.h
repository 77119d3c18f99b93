#pragma once

class AppState;

// The state the sign-in pages work on: the process's AppState unless a test installs its own.
namespace AuthPages {
AppState &state();
void setState(AppState *state); // null: back to the process's instance
} // namespace AuthPages
