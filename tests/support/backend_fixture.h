#pragma once

#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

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
