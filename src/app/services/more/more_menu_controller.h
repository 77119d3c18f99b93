#pragma once

#include "services/more/more_menu_catalog.h"

#include <qcoro/qcorotask.h>

class AppState;

// What the controller needs of the screen that asked it to navigate.
class MoreNavigationContext
{
public:
    virtual ~MoreNavigationContext() = default;
    virtual bool isMounted() const = 0;
    // Pushes a named route and finishes when that route closes.
    virtual QCoro::Task<> pushRoute(QString route) = 0;
    virtual QCoro::Task<> showAgrovetGateDialog() = 0;
    virtual QCoro::Task<> showAggregatorGateDialog() = 0;
};

// The More screen's menu for the current user; made afresh on every build.
class MoreMenuController
{
public:
    explicit MoreMenuController(AppState &appState) : appState(appState) {}

    UserRole role() const;
    QList<MoreMenuItem> settingsItems() const;
    QList<MoreMenuItem> syncItems() const;
    QList<MoreMenuItem> complianceItems() const;
    QList<MoreMenuItem> aboutItems() const;
    bool showsComplianceSection() const { return !complianceItems().isEmpty(); }
    bool showsSyncCenterLink() const;
    MoreProfileHeaderConfig profileHeader() const;
    MoreProfileSectionConfig profileSection() const;
    bool usesFarmerKycPhoneUpdate() const { return role() == UserRole::farmer; }

    // A locked entry runs its role's gate action; otherwise its destination.
    QCoro::Task<> navigateItem(MoreNavigationContext &context, MoreMenuItem item);

    AppState &appState;

private:
    QList<MoreMenuItem> visible(QList<MoreMenuItem> items) const;
};
