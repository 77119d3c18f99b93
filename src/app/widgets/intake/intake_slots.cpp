/*
 * Each function hands out its own static slot by reference, created empty on first call.
 */
#include "widgets/intake/intake_slots.h"

namespace IntakeSlots {

CustodyHistoryOpener &custodyHistory()
{
    static CustodyHistoryOpener opener;
    return opener;
}

ParchmentReceptionOpener &parchmentReception()
{
    static ParchmentReceptionOpener opener;
    return opener;
}

} // namespace IntakeSlots
