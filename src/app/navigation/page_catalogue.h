#pragma once

// Every page area registers its pages in PageRegistry from one function of its own;
// these lists call them (PageRegistry asks for them when a page is first needed). A new
// area adds its function to registerOtherPages().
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
// The lot desk ("/aggregator/aggregate-lots", "/aggregator/lots" and the workstation's
// aggregate lots view).
void registerLotPages();
// Season policies (workspace, draft wizard, detail) and agrovet partnerships with their
// store overrides.
void registerFinancePolicyPages();
// The role alerts page ("/alerts" and the workstations' alerts views).
void registerAlertsPages();
// The approvals workspace and the two review queue screens.
void registerAdminPages();
// Facility administration: the dispute queue, the staff invitations and the access review.
void registerFacilityAdminPages();
// The facility readiness screen ("/aggregator/readiness").
void registerReadinessPages();
// The facility's own pages: its registration, its farmer roster and the exporter receipt
// disputes.
void registerFacilityRegistrationPages();
// The processing hub, the incoming handoffs inbox, held grade outputs and the loss report.
void registerProcessingHubPages();
// The processing floor: the processing runs with their stage sheet, the quality releases
// queue with its final quality sheet, and (through registerProcessorPages) the manager's
// desk, whose workbench it hands the stage sheet.
void registerProcessingFloorPages();
// The processing workbench, quarantined coffee, the processor registration with its
// compliance documents and the processor notifications (screens/processing/processor_pages.cpp).
void registerProcessorPages();
// The dry mill: the parchment reception wizard; also fills the intake desk's opener of it.
void registerDryMillPages();
// The finance workspace and its pages.
void registerFinancePages();

// The exporter workspace: workstation, home, receipt, inventory, staging, quarantine,
// quality events and registration.
void registerExporterPages();
// The consignment list, the manager review queue and the review of one consignment.
void registerConsignmentPages();

// The farmer workspace: harvest ledger, sealed batches, settlements, activity ledger,
// scanner, dashboard, home and category screens.
void registerFarmerPages();
// The GIS plot mapping screen (screens/farmer/plot_mapping_pages.cpp).
void registerPlotMappingPages();
// The plot import sheet ("PlotImportModal") the mapping and land-mapping screens open.
void registerImportPages();

// Facility intake: the cooperative intake wizard, the reception desk's walk-in wizard and
// the receive-produce workstation; also fills the shell's collection-hub dashboard loaders.
void registerIntakePages();

// The farmer's agrovet pages: the store catalogue with its cart and checkout.
void registerAgrovetPages();
// The aggregator home, batch management, the custody history and the coffee held at
// external mills; also fills the intake workstation's custody-history slot.
void registerHomePages();
// The truck dispatch screens: released grades, cooperative cargo and parchment to a dry mill.
void registerTruckDispatchPages();
// Input credit: the operator's credit request queue and the farmer's credit ledger.
void registerCreditPages();

// The first page's area (sign-in), every other area, and both.
void registerStartPages();
void registerOtherPages();
void registerAll();

} // namespace PageCatalogue
