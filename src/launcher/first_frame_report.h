#pragma once

// Start-up measurement: with KAVENDU_FIRST_FRAME_REPORT set, the first frame of the top-level
// window prints the monotonic clock once the frame is whole ("first-frame-ns N": the window
// and every widget inside it painted and the frame handed to the window system) and the
// window's size ("first-frame-size W H", device-independent pixels), then ends the process,
// so that scripts/startup_bench.sh can take exec-to-first-frame of this program and of a bare
// Qt window alike and check that both showed the same window. Set to "libraries", it also
// prints every shared object mapped by then ("mapped PATH", Linux). Without the variable
// nothing happens.

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

inline void reportMappedLibraries()
{
    std::FILE *maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return;
    std::set<std::string> seen;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        const char *path = std::strchr(line, '/');
        if (!path || !std::strstr(path, ".so"))
            continue;
        std::string name(path);
        while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
            name.pop_back();
        if (seen.insert(name).second)
            std::printf("mapped %s\n", name.c_str());
    }
    std::fclose(maps);
}

// Watches a top-level window for its first whole frame. A frame is painted inside the
// delivery of one event: the window's expose (the first show) or the widget's update request
// (a later repaint). The top-level widget's paint event comes first in it, before its
// children's, so the report waits for that delivery to return.
class FirstFrameReport : public QObject
{
public:
    // Call before `window->show()`.
    static void watch(QWidget *window)
    {
        if (!qEnvironmentVariableIsSet("KAVENDU_FIRST_FRAME_REPORT") || !window)
            return;
        new FirstFrameReport(window);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_reported)
            return false;
        if (watched == m_window && event->type() == QEvent::Show && !m_handle) {
            // The native window exists now and is not yet on screen.
            m_handle = m_window->windowHandle();
            if (m_handle)
                m_handle->installEventFilter(this);
            return false;
        }
        if (watched == m_window && event->type() == QEvent::Paint) {
            m_painted = true;
            return false;
        }
        const bool frameEvent = (watched == m_window && event->type() == QEvent::UpdateRequest)
                                || (watched == m_handle && event->type() == QEvent::Expose);
        if (!frameEvent)
            return false;
        // Delivered here (event() does not pass the filters again), so that the report
        // follows the whole frame.
        watched->event(event);
        if (m_painted)
            report();
        return true;
    }

private:
    explicit FirstFrameReport(QWidget *window) : QObject(window), m_window(window)
    {
        m_window->installEventFilter(this);
    }

    void report()
    {
        m_reported = true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-frame-ns %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::printf("first-frame-size %d %d\n", m_window->width(), m_window->height());
        if (qgetenv("KAVENDU_FIRST_FRAME_REPORT") == "libraries")
            reportMappedLibraries();
        std::fflush(stdout);
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    }

    QWidget *m_window;
    QPointer<QWindow> m_handle;
    bool m_painted = false;
    bool m_reported = false;
};
