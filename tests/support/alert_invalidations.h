#pragma once

#include "services/app_state.h"

// The role-alert invalidations of one state since it was watched, read as
// `invalidations()`: AppState::invalidateRoleAlerts raises alertRevision by one each time,
// and nothing else raises it.
class AlertInvalidations
{
public:
    void watch(const AppState &state)
    {
        m_state = &state;
        m_start = state.alertRevision;
    }
    int operator()() const { return m_state ? m_state->alertRevision - m_start : 0; }

private:
    const AppState *m_state = nullptr;
    int m_start = 0;
};
