// The approvals workspace and the review queue screens.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerAdminPages()
{
}

} // namespace PageCatalogue
