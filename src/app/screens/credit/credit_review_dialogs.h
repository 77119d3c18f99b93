#pragma once

#include <QtCore/QVariantMap>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class QWidget;

// The dialogs the credit request review screen opens from its actions, as replaceable
// handlers: the input-credit pages install the real dialogs, tests install recording ones.
// Each takes the request map as the screen shows it and answers with the map as the screen
// should show it afterwards, or nothing when the dialog was closed without a change.
namespace CreditReviewDialogs {

struct Handlers
{
    // The pickup verification dialog: answers once the code was verified and the goods
    // handed over.
    std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget *parent, AppState &state, QVariantMap request)>
        pickupVerification;
    // The counter-offer dialog: answers once a counter-offer was saved.
    std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget *parent, AppState &state, QVariantMap request,
                                                          bool cooperativeFinanceReview)>
        counterOffer;
};

Handlers &handlers();

} // namespace CreditReviewDialogs
