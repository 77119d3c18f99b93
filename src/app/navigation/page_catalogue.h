#pragma once

// Every page area registers its pages in PageRegistry from one function of its own;
// this list calls them all. A new area adds its function here.
namespace PageCatalogue {

// The sign-in screen, the post-sign-in router and the role selection screen.
void registerAuthPages();
// The More screen.
void registerMorePages();

// The role shell ("/dashboard").
void registerShellPages();

// The KYC wizard, pending verification, facility invitations and the sync centre.
void registerKycPages();

// The receipt printer settings page (pushed by the receive-produce workstation).
void registerReceiptPrinterPages();
// The dispatch history.
void registerDispatchPages();
// Season policies (workspace, draft wizard, detail) and agrovet partnerships with their
// store overrides.
void registerFinancePolicyPages();
// Facility administration: the dispute queue, the staff invitations and the access review.
void registerFacilityAdminPages();
// The processing hub, the incoming handoffs inbox, held grade outputs and the loss report.
void registerProcessingHubPages();

void registerAll();

} // namespace PageCatalogue
