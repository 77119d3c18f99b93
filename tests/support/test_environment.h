#pragma once

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

class FakeClock;

// Installs doubles for every platform layer: in-memory preferences and secure store, a
// fake clock and timers. Each test gets a fresh set through PlatformFixture.
class TestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
};

// Base fixture: fresh doubles and a fresh process application state per test, and a
// temporary directory.
class PlatformFixture : public ::testing::Test
{
protected:
    // Before the test's own members are made: none of them can take the state of an
    // earlier test.
    PlatformFixture();
    void SetUp() override;
    void TearDown() override;

    FakeClock &clock();
    QString tempPath(const QString &name) const { return m_tempDir.filePath(name); }

    QTemporaryDir m_tempDir;
};

// Runs a coroutine to completion on a nested event loop and returns its value, or
// rethrows what it threw. A coroutine still running after `timeoutMs` fails the test
// instead of hanging the suite.
namespace detail {
void runLoopUntil(bool &done, int timeoutMs);
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> &value, std::exception_ptr &error, bool &done)
{
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}
QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr &error, bool &done);
} // namespace detail

template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 20000)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::capture(std::move(task), value, error, done);
    detail::runLoopUntil(done, timeoutMs);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}
void runTask(QCoro::Task<> task, int timeoutMs = 20000);

// Saves a PNG of `widget` under the snapshot directory when KAVENDU_SNAPSHOTS=1.
class QWidget;
QString saveSnapshot(QWidget *widget, const QString &name);
