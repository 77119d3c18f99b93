// The start-up registration installs the real device and document layers where nothing
// is installed yet, and leaves installed ones alone.
#include "platform/clipboard.h"
#include "platform/documents/document_sink.h"
#include "platform/files/file_picker.h"
#include "platform/native_plugins.h"
#include "platform/platform_registry.h"
#include "devices/camera_code_scanner.h"
#include "platform/url_opener.h"
#include "support/recording_clipboard.h"
#include "support/test_environment.h"
#include "widgets/platform_dialogs/desktop_document_sink.h"
#include "widgets/platform_dialogs/desktop_file_picker.h"
#include "widgets/platform_dialogs/dialog_plugins.h"

namespace {

// Checks that registration at start-up fills empty registry slots with the desktop implementations
// and does not replace a layer already there. One test empties four slots, registers, and looks at
// the class of each layer; the other uses the system clipboard directly.
class DeviceLayersTest : public PlatformFixture {};

TEST_F(DeviceLayersTest, RegistrationFillsOnlyTheMissingLayers)
{
    // The address is kept because only the same object proves that the layer was not replaced.
    Clipboard *kept = &PlatformRegistry::get<Clipboard>();
    // Registration skips filled slots, so these have to be emptied first.
    PlatformRegistry::uninstall<UrlOpener>();
    PlatformRegistry::uninstall<CodeScanner>();
    PlatformRegistry::uninstall<FilePicker>();
    PlatformRegistry::uninstall<DocumentSink>();
    registerNativePlugins();
    registerDialogPlugins();
    EXPECT_EQ(&Clipboard::current(), kept);
    EXPECT_NE(dynamic_cast<DesktopUrlOpener *>(&UrlOpener::current()), nullptr);
    EXPECT_NE(dynamic_cast<CameraCodeScanner *>(&CodeScanner::current()), nullptr);
    EXPECT_NE(dynamic_cast<DesktopFilePicker *>(&FilePicker::current()), nullptr);
    EXPECT_NE(dynamic_cast<DesktopDocumentSink *>(&DocumentSink::current()), nullptr);
}

TEST_F(DeviceLayersTest, TheSystemClipboardKeepsText)
{
    // Built directly, so the text goes through this class and not through whichever clipboard is
    // installed.
    SystemClipboard clipboard;
    clipboard.setText(QStringLiteral("Chain-of-custody certificate"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("Chain-of-custody certificate"));
}

} // namespace
