#pragma once

#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtTest/QTest>

// A fake backend on a loopback port and the process client pointed at it.
class BackendFixture : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        ASSERT_TRUE(m_backend.start());
        m_backend.setNow([this] { return clock().msecsSinceEpoch() / 1000; });
        Backend::initialize(m_backend.url(), m_backend.anonKey());
        client().setRequestTimeout(std::chrono::milliseconds(3000));
    }
    void TearDown() override
    {
        Backend::shutdown();
        PlatformFixture::TearDown();
    }
    SupabaseClient &client() { return *Backend::client(); }

    FakeBackend m_backend;
};

// The fake backend fixture with helpers that read back what the client sent and seed rows.
class RecordingBackendFixture : public BackendFixture
{
protected:
    // The parameters of the calls of procedure `name`, in order.
    QList<QJsonObject> rpcCalls(const QString &name) const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/") + name))
            out.append(r.json());
        return out;
    }
    // The decoded query parameters of the reads of `table`.
    QList<QList<QPair<QString, QString>>> reads(const QString &table) const
    {
        QList<QList<QPair<QString, QString>>> out;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/") + table)) {
            if (r.method == "GET" && r.path == QStringLiteral("/rest/v1/") + table)
                out.append(r.params());
        }
        return out;
    }
    // The value of `key` among query parameters ("" when absent).
    static QString param(const QList<QPair<QString, QString>> &params, const QString &key)
    {
        for (const auto &p : params)
            if (p.first == key)
                return p.second;
        return {};
    }
    void addRow(const QString &table, const QJsonObject &row) { m_backend.table(table).insert(row); }

    // Lets queued replies and posted events run.
    static void settle(int rounds = 8)
    {
        for (int i = 0; i < rounds; ++i)
            QCoreApplication::processEvents();
    }
    // Waits until the backend has heard nothing new for `quietMs`: a screen's first loads are
    // over, however slowly the build runs, before a test counts the requests of a gesture.
    void waitForQuietBackend(int quietMs = 300, int timeoutMs = 15000)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        qsizetype seen = -1;
        while (seen != m_backend.requests().size() && elapsed.elapsed() < timeoutMs) {
            seen = m_backend.requests().size();
            QTest::qWait(quietMs);
        }
    }
};
