/*
 * Creates a Win32 top-level window and routes its messages to the C++ object behind it. openWindow
 * hands the object to CreateWindowW, windowProcedure stores it with the window at WM_NCCREATE, and
 * later messages reach the virtual handleMessage, where a derived class can step in first. The
 * objects share one window class, a registration flag and a count of live objects. Neither the
 * flag nor the count is locked, so windows have to be made and destroyed on one thread.
 */
#include "win32_window.h"

#include <dwmapi.h>

namespace {

constexpr const wchar_t kWindowClassName[] = L"KAVENDU_DESKTOP_WINDOW";
constexpr DWORD kDarkModeAttribute = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE
int liveWindowCount = 0;

struct WindowClassState {
    bool registered = false;
};

WindowClassState &windowClass()
{
    static WindowClassState state;
    return state;
}

// A function of a library looked up by name, or null. GetProcAddress hands back a generic
// procedure pointer; it goes through a function pointer without parameters, which any other
// function pointer type can be cast from and to.
template<typename Fn>
Fn libraryFunction(HMODULE library, const char *name)
{
    if (!library)
        return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// Looked up at run time so that the program still starts where User32 lacks the function; the
// title bar is then left unscaled. FreeLibrary gives back only the reference taken here.
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableFn = BOOL(WINAPI *)(HWND);
    if (auto enable = libraryFunction<EnableFn>(user32, "EnableNonClientDpiScaling"))
        enable(window);
    FreeLibrary(user32);
}

} // namespace

// The function is looked up on the first call and kept, and its library stays loaded so that the
// pointer remains valid. A missing function or a failed query gives 0, which openWindow counts as
// 96.
unsigned monitorDpi(HMONITOR monitor)
{
    using GetDpiFn = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    static const auto getDpi = libraryFunction<GetDpiFn>(LoadLibraryW(L"Shcore.dll"), "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (getDpi && SUCCEEDED(getDpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)))
        return x;
    return 0;
}

void applyTitleBarTheme(HWND window)
{
    DWORD light = 1;
    DWORD size = sizeof(light);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (status != ERROR_SUCCESS)
        return; // absent value: the title bar keeps the system default
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kDarkModeAttribute, &dark, sizeof(dark));
}

Win32Window::Win32Window() { ++liveWindowCount; }

Win32Window::~Win32Window()
{
    // The count drops first because closeWindow reads it to decide about the window class. The
    // derived part is already gone here, so overrides of handleMessage and onWindowDestroyed no
    // longer run.
    --liveWindowCount;
    closeWindow();
}

bool Win32Window::openWindow(const std::wstring &title, const Point &origin, const Size &size)
{
    closeWindow();
    if (!windowClass().registered) {
        WNDCLASSW wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = windowProcedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(101));
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kWindowClassName;
        RegisterClassW(&wc);
        windowClass().registered = true;
    }

    const POINT target{origin.x, origin.y};
    const unsigned dpi = monitorDpi(MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST));
    const double scale = (dpi == 0 ? 96 : dpi) / 96.0;

    // Without WS_VISIBLE the window stays hidden until showWindow. At 144 DPI the scale is 1.5, so
    // a logical 1280 x 720 at (100, 60) is created as 1920 x 1080 at (150, 90).
    HWND window = CreateWindowW(kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                static_cast<int>(origin.x * scale), static_cast<int>(origin.y * scale),
                                static_cast<int>(size.width * scale), static_cast<int>(size.height * scale),
                                nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    applyTitleBarTheme(window);
    return onWindowCreated();
}

void Win32Window::closeWindow()
{
    onWindowDestroyed();
    if (m_window) {
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (liveWindowCount == 0 && windowClass().registered) {
        UnregisterClassW(kWindowClassName, nullptr);
        windowClass().registered = false;
    }
}

bool Win32Window::showWindow() { return ShowWindow(m_window, SW_SHOWNORMAL) != 0; }

RECT Win32Window::clientArea() const
{
    RECT rect{};
    GetClientRect(m_window, &rect);
    return rect;
}

void Win32Window::attachContent(HWND content)
{
    m_content = content;
    SetParent(content, m_window);
    const RECT area = clientArea();
    MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(content);
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // Messages that come before WM_NCCREATE find no stored pointer and go to DefWindowProcW.
    // m_window is set here because handlers need it while CreateWindowW has not yet returned.
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->handleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // Cleared first so that closeWindow does not destroy a window already being destroyed. If
        // closeWindow started the destruction, onWindowDestroyed runs again here, so an override
        // has to bear repeated calls.
        m_window = nullptr;
        closeWindow();
        if (m_exitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // Windows proposes a rectangle that suits the new DPI. Taking it resizes the window, and
        // the WM_SIZE that follows fits the content to it.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE: {
        const RECT area = clientArea();
        if (m_content)
            MoveWindow(m_content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        return 0;
    }
    case WM_ACTIVATE:
        if (m_content)
            SetFocus(m_content);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(m_window);
        return 0;
    default:
        // m_window is null after WM_DESTROY, yet later messages such as WM_NCDESTROY still need a
        // valid handle.
        return DefWindowProcW(m_window ? m_window : window, message, wparam, lparam);
    }
}
