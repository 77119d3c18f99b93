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

// The farmer workspace: harvest ledger, sealed batches, settlements, activity ledger,
// scanner, dashboard, home and category screens.
void registerFarmerPages();
// The GIS plot mapping screen (screens/farmer/plot_mapping_pages.cpp).
void registerPlotMappingPages();

void registerAll();

} // namespace PageCatalogue
