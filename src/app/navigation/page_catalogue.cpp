#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"

namespace PageCatalogue {

void registerAll()
{
    registerAuthPages();
    registerMorePages();
    registerShellPages();
    registerKycPages();
    registerReceiptPrinterPages();
    registerDispatchPages();
    registerFinancePolicyPages();
    registerFacilityAdminPages();
    registerProcessingHubPages();
}

} // namespace PageCatalogue
