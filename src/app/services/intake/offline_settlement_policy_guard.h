#pragma once

// Whether an intake may settle the farmer's payment: online it may; offline it is only a
// weight receipt, and payment and deductions wait for the online settlement.
enum class OfflineSettlementDecision { finalPaymentAllowed, provisionalReceiptOnly };

class OfflineSettlementPolicyGuard
{
public:
    static OfflineSettlementDecision decide(bool isOnline)
    {
        return isOnline ? OfflineSettlementDecision::finalPaymentAllowed
                        : OfflineSettlementDecision::provisionalReceiptOnly;
    }
};
