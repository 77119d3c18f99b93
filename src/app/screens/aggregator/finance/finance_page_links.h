#pragma once

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// How finance screens open pages of other areas: by page class, through the page
// registry; a class the registry does not hold (a test's) opens the unavailable page.
namespace FinancePageLinks {

// Pushes the page `pageClass` built from `values` over `opener` under the name `route`;
// `onResult` gets what the page closes with, only while `opener` still exists.
void pushRegistered(QWidget *opener, const QString &route, const QString &pageClass, const QVariantMap &values,
                    std::function<void(const QVariant &result)> onResult = {});

// The credit review page of input credit, in its cooperative-finance form, for one
// request map. Its values: "request" (the map), "openApprovalOnLoad" (false: the finance
// queue never opens the approval step by itself) and "audience" ("cooperativeFinance").
inline const QString kCreditRequestDetailPage = QStringLiteral("CreditRequestDetailScreen");
QVariantMap creditReviewValues(const QVariantMap &request);

// The season policy `policyId` names, read for opening its detail page; none when it is
// not found or the lookup fails (a failure is logged under `log`: it is not reported on
// the page, the policy simply does not open).
QCoro::Task<std::optional<QVariantMap>> seasonPolicyToOpen(QString policyId, const QLoggingCategory &log);

} // namespace FinancePageLinks
