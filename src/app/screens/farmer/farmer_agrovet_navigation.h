#pragma once

#include "services/models/agrovet_records.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class QWidget;

// The farmer's two ways into input shopping and financing, as the farmer dashboard uses
// them. The input-financing access check stops a farmer whose KYC notice is due (the KYC
// gate) or whose KYC is under review (the audit-pending dialog).
namespace FarmerAgrovetNavigation {

// From 800 px for a farmer: the desktop view agrovetDirectory with the category; else the
// route "/agrovet_selection" with it.
void openStoreBrowse(QWidget *context, AppState &state, const QString &category);
// From 800 px for a farmer: the desktop view inputFinancing; else the inputs hub as a page.
void openInputFinancingHub(QWidget *context, AppState &state);
// Whether the farmer may open input shopping now: the KYC gate (notice due) or the
// audit-pending dialog (under review) is shown and false given otherwise.
bool ensureInputFinancingAccess(QWidget *context, AppState &state);
// Opens a store's catalogue after the access check. Online, a partner store entry of the
// same store id fills a missing partnership id and, when none were given, the eligible
// categories (a failed lookup keeps the given values). From 800 px for a farmer: the
// desktop view agrovetStore; else the catalogue as a page.
QCoro::Task<> openStoreCatalog(QWidget *context, AppState &state, AgrovetStore store,
                               QString category = QStringLiteral("All"), QStringList eligibleCategories = {},
                               std::optional<QString> partnershipId = std::nullopt);
// The audit-pending dialog.
void showAuditPendingDialog(QWidget *context);

} // namespace FarmerAgrovetNavigation
