#pragma once

#include <QtCore/QString>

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
// The audit-pending dialog.
void showAuditPendingDialog(QWidget *context);

} // namespace FarmerAgrovetNavigation
