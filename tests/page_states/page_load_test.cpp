// The load a page follows: what its task waits for, and what a replaced or failed load
// leaves behind.
#include "support/test_environment.h"
#include "widgets/page_load.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtTest/QSignalSpy>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// A loader that answers `rows` (or fails with `failure`) after `delay`.
PageLoad<QList<QString>>::Loader answering(QList<QString> rows, std::chrono::milliseconds delay, bool fails = false)
{
    return [rows, delay, fails]() -> QCoro::Task<QList<QString>> {
        co_await QCoro::sleepFor(delay);
        if (fails)
            throw std::runtime_error("service unavailable");
        co_return rows;
    };
}

TEST(PageLoad, ItsTaskEndsWithTheLoadAndAReplacedLoadEndsUnseen)
{
    PageLoad<QList<QString>> load;
    QSignalSpy finished(&load, &PageLoadBase::finished);

    // A slow first load, replaced by a quick second one: the first one's task still ends,
    // but only the second answer is kept, and "finished" is said once.
    QCoro::Task<> first = load.start(answering({QStringLiteral("old")}, 120ms));
    runTask(load.start(answering({QStringLiteral("new"), QStringLiteral("newer")}, 10ms)));
    EXPECT_EQ(load.status(), PageLoadBase::Status::succeeded);
    EXPECT_EQ(load.value(), (QList<QString>{QStringLiteral("new"), QStringLiteral("newer")}));
    runTask(std::move(first));
    EXPECT_EQ(load.value(), (QList<QString>{QStringLiteral("new"), QStringLiteral("newer")}));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(load.starts(), 2u);
}

TEST(PageLoad, AFailedLoadKeepsTheLastGoodValueAndItsError)
{
    PageLoad<QList<QString>> load;
    runTask(load.start(answering({QStringLiteral("kept")}, 1ms)));
    runTask(load.start(answering({QStringLiteral("lost")}, 1ms, true)));
    EXPECT_EQ(load.status(), PageLoadBase::Status::failed);
    EXPECT_TRUE(load.error());
    EXPECT_EQ(load.value(), QList<QString>{QStringLiteral("kept")});

    // The next start clears the error while it runs.
    QCoro::Task<> again = load.start(answering({}, 20ms));
    EXPECT_TRUE(load.isRunning());
    EXPECT_FALSE(load.error());
    runTask(std::move(again));
    EXPECT_TRUE(load.value().isEmpty());
}

} // namespace
