/*
 * Keeps one process-wide handler set, whose members start empty until installed.
 */
#include "screens/credit/credit_review_dialogs.h"

namespace CreditReviewDialogs {

Handlers &handlers()
{
    static Handlers installed;
    return installed;
}

} // namespace CreditReviewDialogs
