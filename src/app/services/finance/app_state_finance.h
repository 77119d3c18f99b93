#pragma once

#include "services/finance/cooperative_policy_service.h"

// The cooperative finance half of AppState. It keeps the process's one
// CooperativePolicyService, which the finance, credit, registration and roster
// operations of AppState forward to (the service is stateless; screens may make their
// own instances). AppState derives from this class.
class AppStateFinance
{
public:
    CooperativePolicyService &cooperativePolicyService() { return m_cooperativePolicyService; }
    const CooperativePolicyService &cooperativePolicyService() const { return m_cooperativePolicyService; }

protected:
    AppStateFinance() = default;
    ~AppStateFinance() = default;

private:
    CooperativePolicyService m_cooperativePolicyService;
};
