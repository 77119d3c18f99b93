#pragma once

// Start-up measurement: with KAVENDU_FIRST_FRAME_REPORT set, the first painted frame of the
// top-level window prints the monotonic clock ("first-frame-ns N") and ends the process, so
// that scripts/startup_bench.sh can take exec-to-first-frame of this program and of a bare
// Qt window alike. Without the variable nothing happens.

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <cstdio>
#include <ctime>

inline void reportFirstFrameIfAsked()
{
    static const bool asked = qEnvironmentVariableIsSet("KAVENDU_FIRST_FRAME_REPORT");
    static bool reported = false;
    if (!asked || reported)
        return;
    reported = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("first-frame-ns %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}
