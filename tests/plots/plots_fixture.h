#pragma once

#include "platform/geolocation.h"
#include "platform/platform_registry.h"
#include "support/fake_geolocation.h"
#include "support/test_environment.h"

#include <QtCore/QCoreApplication>

#include <exception>
#include <optional>

// Degrees of latitude per metre near Nairobi, and the point the plot tests stand on.
inline constexpr double kPlotsMetre = 1.0 / 110575.0;
inline constexpr double kPlotsLat = -1.289;
inline constexpr double kPlotsLng = 36.82;

inline PositionFix plotsFix(double metresNorth, double accuracy, double speed = PositionFix::unknown)
{
    return ScriptedGeolocation::fixAt(kPlotsLat + metresNorth * kPlotsMetre, kPlotsLng, accuracy, speed);
}

// A coroutine started now whose outcome the test reads after moving the fake clock.
template <typename T>
struct PlotsPending {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    bool failedWith(const char *text) const
    {
        if (!error)
            return false;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what()) == QLatin1String(text);
        }
    }
};

template <typename T>
QCoro::Task<> plotsCapture(QCoro::Task<T> task, PlotsPending<T> *out)
{
    try {
        T result = co_await std::move(task);
        out->value.emplace(std::move(result));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Fresh platform doubles with a scripted geolocation layer.
class PlotsFixture : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        auto geo = std::make_unique<ScriptedGeolocation>();
        m_geo = geo.get();
        PlatformRegistry::install<Geolocation>(std::move(geo));
    }
    ScriptedGeolocation &geo() { return *m_geo; }
    // Resumed coroutines continue from the event loop, one queued step per await level.
    void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

private:
    ScriptedGeolocation *m_geo = nullptr;
};
