#pragma once

// Installs the platform layers that show dialogs: the desktop file pickers
// (DesktopFilePicker) and the share sheet (DesktopDocumentSink), and the dispatch screens'
// document actions over them (DeviceDispatchDocumentActions). Layers and actions already
// installed (by a test) are left alone. Called at start after registerNativePlugins().
void registerDialogPlugins();

class QWidget;

// The window a platform dialog opens over: the active window, else the first visible
// top-level window; null when there is none.
QWidget *platformDialogParent();
