#pragma once

// Installs the real platform layers of this machine in the platform registry, in the
// launcher's plugin order. Layers already installed (by a test) are left alone. The
// layers that show dialogs (FilePicker, DocumentSink) need widgets and are installed by
// registerDialogPlugins() of the widget library right after (widgets/platform_dialogs/).
void registerNativePlugins();
