// Windows entry of the desktop program: console and COM, the window placed from the
// primary monitor, the application module from data\, and the message loop. The
// application's own view is a Qt window embedded as the window's only child.
#include "../../app/app_entry.h"
#include "../entry_arguments.h"
#include "../window_placement.h"
#include "win32_window.h"

#include <QtCore/QDir>
#include <QtCore/QLibrary>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>

namespace {

// A program with a Windows entry point may start without console streams, so stdout and stderr are
// reopened onto the new console by its device name. If stderr cannot be reopened, descriptor 2
// becomes a copy of stdout's.
void openDebugConsole()
{
    if (!AllocConsole())
        return;
    FILE *unused = nullptr;
    freopen_s(&unused, "CONOUT$", "w", stdout);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

// The strings lie in the block that LocalFree releases, so they are copied first; wchar_t is 16
// bits wide on Windows, which lets each argument be read as UTF-16. A failed split gives an empty
// list.
std::vector<std::string> commandLineArguments()
{
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return {};
    std::vector<std::u16string> line;
    for (int i = 0; i < count; ++i)
        line.emplace_back(reinterpret_cast<const char16_t *>(argv[i]));
    LocalFree(argv);
    return collectEntryArguments(line);
}

class HostWindow final : public Win32Window
{
public:
    explicit HostWindow(QWidget *view) : m_view(view) {}

    // `context` must be a pointer to this very class, since the cast from void* cannot check it.
    static void showOnFirstFrame(void *context) { static_cast<HostWindow *>(context)->showWindow(); }

protected:
    bool onWindowCreated() override
    {
        if (!Win32Window::onWindowCreated() || !m_view)
            return false;
        // winId() makes Qt create the native window, which has to exist before it can become a
        // child. Showing the view only afterwards keeps it from appearing as a window of its own.
        attachContent(reinterpret_cast<HWND>(m_view->winId()));
        m_view->show();
        return true;
    }

    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override
    {
        if (message == WM_FONTCHANGE && m_view)
            QApplication::setFont(QApplication::font()); // reload the system fonts
        return Win32Window::handleMessage(window, message, wparam, lparam);
    }

private:
    QWidget *m_view;
};

} // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        openDebugConsole();
    // Each return below comes after its own CoUninitialize, and a new one would need the same.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const std::vector<std::string> arguments = commandLineArguments();
    // QApplication keeps a reference to this count, so the variable has to outlive it.
    int qtArgc = 0;
    QApplication app(qtArgc, nullptr);

    QLibrary module(QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data/app")));
    auto registerPlugins = reinterpret_cast<KavenduRegisterPluginsFn>(module.resolve(KAVENDU_REGISTER_PLUGINS_SYMBOL));
    auto appMain = reinterpret_cast<KavenduMainFn>(module.resolve(KAVENDU_MAIN_SYMBOL));
    if (!registerPlugins || !appMain) {
        CoUninitialize();
        return 1;
    }
    registerPlugins();

    QWidget view;
    view.setWindowFlags(Qt::FramelessWindowHint);
    HostWindow window(&view);

    POINT zero{0, 0};
    HMONITOR primary = MonitorFromPoint(zero, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{sizeof(info)};
    std::optional<WorkArea> workArea;
    if (GetMonitorInfoW(primary, &info))
        workArea = WorkArea{int(info.rcWork.left), int(info.rcWork.top), int(info.rcWork.right - info.rcWork.left),
                            int(info.rcWork.bottom - info.rcWork.top)};
    // The placement stays in logical pixels because openWindow multiplies it by the monitor's
    // scale; putting it through toPhysical first would scale it twice.
    const WindowPlacement placement = computeWindowPlacement(workArea, monitorDpi(primary));
    if (!window.openWindow(L"Kavendu - Coffee Supply Chain & Traceability", {placement.x, placement.y},
                           {placement.width, placement.height})) {
        CoUninitialize();
        return 1;
    }
    // WM_DESTROY posts WM_QUIT only when this flag is set, so it is set before the loop starts.
    window.setExitOnClose(true);

    // The pointers borrow the text in `arguments`, which must stay unchanged while `entry` is in
    // use.
    std::vector<const char *> pointers;
    for (const std::string &argument : arguments)
        pointers.push_back(argument.c_str());
    const KavenduEntry entry{int(pointers.size()), pointers.data(), &view, &HostWindow::showOnFirstFrame, &window};
    if (appMain(&entry) != 0) {
        CoUninitialize();
        return 1;
    }

    // Qt's event dispatcher pumps the thread's message queue; the loop ends on WM_QUIT.
    const int code = QApplication::exec();
    CoUninitialize();
    return code == 0 ? 0 : code;
}
