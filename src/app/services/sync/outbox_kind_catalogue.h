#pragma once

// Every domain that queues backend writes registers its outbox kinds (OutboxKinds::add)
// from one function of its own; registerAll() calls them, once, on the first look-up of a
// kind. A new domain adds its function here and to registerAll().
namespace OutboxKindCatalogue {

// "Plot" (services/plots/plot_outbox.cpp).
void registerPlotKinds();
// "HarvestBatch" (services/farmer/harvest_outbox.cpp).
void registerHarvestKinds();
// "ActivityItem" (services/farmer/activity_outbox.cpp).
void registerActivityKinds();
// "AgrovetInputFinancing" (services/agrovet/credit_outbox.cpp).
void registerCreditKinds();
// "FarmerProfile" (services/kyc/profile_outbox.cpp).
void registerProfileKinds();
// "CompleteFacilityIntake" and "VerifiedFacilityReceipt" (services/intake/intake_outbox.cpp).
void registerIntakeKinds();

void registerAll();

} // namespace OutboxKindCatalogue
