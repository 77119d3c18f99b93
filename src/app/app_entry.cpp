/*
 * Exports the two C functions the launcher calls: one registers the plug-in layers, the other
 * turns the launcher's entry struct into Qt values and starts the application inside its window.
 */
#include "app_entry.h"

#include "platform/module_memory.h"
#include "platform/native_plugins.h"
#include "screens/shell/app_startup.h"
#include "widgets/platform_dialogs/dialog_plugins.h"

#include <QtCore/QStringList>

#if defined(_WIN32)
#define KAVENDU_EXPORT __declspec(dllexport)
#else
#define KAVENDU_EXPORT __attribute__((visibility("default")))
#endif

extern "C" KAVENDU_EXPORT void kavendu_register_native_plugins()
{
    // Called once, right after the launcher loaded this module: its relocation records
    // have been applied and are not needed again.
    ModuleMemory::releaseRelocationRecords(reinterpret_cast<const void *>(&kavendu_register_native_plugins));
    registerNativePlugins();
    registerDialogPlugins();
}

extern "C" KAVENDU_EXPORT int kavendu_app_main(const KavenduEntry *entry)
{
    if (!entry || !entry->hostWindow)
        return 1;
    QStringList arguments;
    for (int i = 0; i < entry->argumentCount; ++i)
        arguments.append(QString::fromUtf8(entry->arguments[i]));
    // Copied out so that the callback holds these two values and not entry itself, which then need
    // not outlive this call.
    auto firstFrame = entry->firstFrame;
    void *context = entry->firstFrameContext;
    startApplication(entry->hostWindow, arguments, [firstFrame, context] {
        if (firstFrame)
            firstFrame(context);
    });
    return 0;
}
