#pragma once

// Side-by-side figures for the benchmarks that compare the application with a bare
// baseline: each pair is measured back to back, and the report gives every pair, the
// medians with their ranges and the ratio of the medians beside its goal.

#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace BenchPairs {

struct Series
{
    std::vector<double> ms;

    double median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        if (n == 0)
            return 0;
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// Milliseconds `work` takes.
inline double timed(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

// One line per side and the ratio of the medians against `goal` (0: no goal).
inline double report(const char *what, const char *appName, const Series &app, const char *bareName,
                     const Series &bare, double goal)
{
    auto values = [](const Series &s) {
        std::string out;
        char buffer[32];
        for (double v : s.ms) {
            std::snprintf(buffer, sizeof buffer, " %.2f", v);
            out += buffer;
        }
        return out;
    };
    const double ratio = bare.median() > 0 ? app.median() / bare.median() : 0;
    std::printf("%s\n  %-10s ms:%s\n  %-10s ms:%s\n", what, appName, values(app).c_str(), bareName,
                values(bare).c_str());
    std::printf("  median %s %.2f ms (%.2f–%.2f), %s %.2f ms (%.2f–%.2f), ratio %.2f", appName, app.median(),
                app.min(), app.max(), bareName, bare.median(), bare.min(), bare.max(), ratio);
    if (goal > 0)
        std::printf(" (goal <= %.2f%s)", goal, ratio <= goal ? ", met" : ", NOT met");
    std::printf("\n");
    std::fflush(stdout);
    return ratio;
}

} // namespace BenchPairs
