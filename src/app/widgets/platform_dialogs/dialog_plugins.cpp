#include "widgets/platform_dialogs/dialog_plugins.h"

#include "platform/platform_registry.h"
#include "widgets/device_dispatch_document_actions.h"
#include "widgets/platform_dialogs/desktop_document_sink.h"
#include "widgets/platform_dialogs/desktop_file_picker.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

void registerDialogPlugins()
{
    if (!PlatformRegistry::find<FilePicker>())
        PlatformRegistry::install<FilePicker>(std::make_unique<DesktopFilePicker>());
    if (!PlatformRegistry::find<DocumentSink>())
        PlatformRegistry::install<DocumentSink>(std::make_unique<DesktopDocumentSink>());
    installDeviceDispatchDocumentActions();
}

QWidget *platformDialogParent()
{
    // A window that was closed (a file dialog waiting for deletion) may still be the
    // active one; a dialog parented to it would vanish with it.
    QWidget *active = QApplication::activeWindow();
    if (active && active->isVisible())
        return active;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow() && !widget->inherits("QMenu"))
            return widget;
    }
    return nullptr;
}
