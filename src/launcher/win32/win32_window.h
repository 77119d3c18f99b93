#pragma once

// Windows only: the top-level window base class of the launcher. Registers the window
// class once per process, creates the window scaled by the DPI of the monitor it lands
// on, keeps one child (the application's view) filling the client area, follows the
// system's light or dark title-bar setting and ends the message loop when closed.

#include <windows.h>

#include <string>

class Win32Window
{
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        unsigned width;
        unsigned height;
    };

    Win32Window();
    virtual ~Win32Window();

    bool openWindow(const std::wstring &title, const Point &origin, const Size &size);
    void closeWindow();
    bool showWindow();
    void setExitOnClose(bool exitOnClose) { m_exitOnClose = exitOnClose; }
    void attachContent(HWND content);
    RECT clientArea() const;
    HWND handle() const { return m_window; }

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool onWindowCreated() { return true; }
    virtual void onWindowDestroyed() {}

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

    bool m_exitOnClose = false;
    HWND m_window = nullptr;
    HWND m_content = nullptr;
};

// Applies the current user's light/dark app setting to the window's title bar.
void applyTitleBarTheme(HWND window);
// The DPI of a monitor; 0 when it cannot tell.
unsigned monitorDpi(HMONITOR monitor);
