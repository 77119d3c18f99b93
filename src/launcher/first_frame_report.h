#pragma once

// Start-up measurement: with KAVENDU_FIRST_FRAME_REPORT set, the first painted frame of the
// top-level window prints the monotonic clock ("first-frame-ns N") and ends the process, so
// that scripts/startup_bench.sh can take exec-to-first-frame of this program and of a bare
// Qt window alike. Set to "libraries", it also prints every shared object mapped by then
// ("mapped PATH", Linux). Without the variable nothing happens.

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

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

inline void reportFirstFrameIfAsked()
{
    static const bool asked = qEnvironmentVariableIsSet("KAVENDU_FIRST_FRAME_REPORT");
    static const bool libraries = qgetenv("KAVENDU_FIRST_FRAME_REPORT") == "libraries";
    static bool reported = false;
    if (!asked || reported)
        return;
    reported = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("first-frame-ns %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    if (libraries)
        reportMappedLibraries();
    std::fflush(stdout);
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}
