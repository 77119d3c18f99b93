/*
 * Holds a lifecycle state, resumed at first; moveTo() stores the new one before signalling, so
 * slots calling state() read it.
 */
#pragma once

#include "platform/lifecycle.h"

// Lifecycle notifications a test sends by hand.
class FakeLifecycle final : public Lifecycle
{
    Q_OBJECT
public:
    AppLifecycleState state() const override { return m_state; }
    void moveTo(AppLifecycleState state)
    {
        m_state = state;
        Q_EMIT stateChanged(state);
    }

private:
    AppLifecycleState m_state = AppLifecycleState::resumed;
};
