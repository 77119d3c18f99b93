// The pages of the farmer verification area and the sync centre.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/kyc/facility_invitation_acceptance_screen.h"
#include "screens/kyc/kyc_onboarding_screen.h"
#include "screens/kyc/pending_verification_screen.h"
#include "screens/sync_center/sync_center_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerKycPages()
{
    PageRegistry::add(QStringLiteral("KycOnboardingScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        // The workstation marks every page it embeds with "embedded", as for the other pages.
        return new KycOnboardingScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    PageRegistry::add(QStringLiteral("PendingVerificationScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new PendingVerificationScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("FacilityInvitationAcceptanceScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FacilityInvitationAcceptanceScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("SyncCenterScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new SyncCenterScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
}

} // namespace PageCatalogue
