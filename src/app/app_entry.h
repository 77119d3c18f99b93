#pragma once

// The application module's C entry points, resolved by the launcher from data/app.so.

class QWidget;

extern "C" {

struct KavenduEntry {
    int argumentCount;             // entry-point arguments (after the program name)
    const char *const *arguments;  // UTF-8 texts, handed over unchanged
    QWidget *hostWindow;           // the top-level window the application fills
    void (*firstFrame)(void *context); // called once the first page is ready to show
    void *firstFrameContext;
};

// Registers the platform layers (the launcher's "native plugins") in their fixed order.
using KavenduRegisterPluginsFn = void (*)();
// Starts the application inside the host window; returns at once, the rest runs on the
// event loop. Returns 0 when start-up was scheduled.
using KavenduMainFn = int (*)(const KavenduEntry *entry);

#define KAVENDU_REGISTER_PLUGINS_SYMBOL "kavendu_register_native_plugins"
#define KAVENDU_MAIN_SYMBOL "kavendu_app_main"
}
