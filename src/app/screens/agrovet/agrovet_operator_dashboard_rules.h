#pragma once

#include "services/access_states.h"
#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTime>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>

// What the agrovet operator's dashboard shows of the application state: pure functions
// over the queue entries, the catalogue products and the store's access state.
namespace OperatorDashboardRules {

enum class RequestClass { pending, approved, disbursed, rejected };

// "status", else "approval_status", else "pending", lower-cased.
QString statusWord(const QVariantMap &request);
RequestClass classOf(const QVariantMap &request);
// Entries whose status word is "approved" or "disbursed".
int approvedReadyCount(const QList<QVariantMap> &queue);

// The phone card's label ("Pending Approval" for the pending class) and the desktop
// row's tag ("Pending"); the colour of both.
QString phoneStatusLabel(const QVariantMap &request);
QString desktopStatusTag(const QVariantMap &request);
QColor statusColour(const QVariantMap &request);
// The desktop row's button: "Verify OTP" for an approved entry, "Review" for the exact word
// "pending", else "Details".
enum class RowAction { verifyOtp, review, details };
RowAction rowAction(const QVariantMap &request);
QString rowActionLabel(RowAction action);

// stock_quantity, else stock, as a whole number (0 when absent); reorder_level, else 10.
qint64 stockOf(const QVariantMap &product);
qint64 reorderLevelOf(const QVariantMap &product);
struct StockCounts {
    int inStock = 0;
    int low = 0;
    int out = 0;
};
StockCounts stockCounts(const QList<QVariantMap> &products);

// "Good morning," before 12, "Good evening," from 17, else "Good afternoon,".
QString greeting(QTime time);
// Two capital letters of the name (first letters of two words, or a word's first two);
// "AO" without a name.
QString initials(const QString &name);
// "KES 12,346".
QString wholeShillings(Money amount);
// "950", "12.5K", "1.2M" (no currency).
QString compactAmount(Money amount);

// The registration status card of an operator who is not verified.
struct RegistrationCard {
    QString title;
    QString text;
    QString button;
    bool underReview = false;
    // The button runs the status check (else it opens the registration form).
    bool checksStatus = false;
};
RegistrationCard registrationCard(AgrovetAccessState state);
// The message of the status check for the refreshed access state.
QString statusCheckMessage(AgrovetAccessState state);

// The review page's values for an entry: request, openApprovalOnLoad false, audience
// "agrovetOperator".
QVariantMap reviewPageValues(const QVariantMap &request);
inline const QString kReviewPage = QStringLiteral("CreditRequestDetailScreen");

} // namespace OperatorDashboardRules
