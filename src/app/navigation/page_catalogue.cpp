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
    registerFarmerPages();
    registerDispatchPages();
    registerFinancePolicyPages();
    registerProcessingHubPages();
}

} // namespace PageCatalogue
