#pragma once

#include "navigation/navigator.h"
#include "navigation/route_table.h"
#include "services/app_state.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QWidget>

#include <memory>

// The window the page walks open pages in: 1280 × 800, a navigator of the application's
// routes filling it.
struct PageWalkHost
{
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;

    void open()
    {
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        RouteTable::registerAll(*navigator);
        window->show();
    }
    void close()
    {
        window.reset();
        navigator = nullptr;
        settle();
    }
    // Lets shows, layouts and deletions run.
    static void settle()
    {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

// Signs the application's state in as `role`, verified for it, and for facility staff as the
// manager with every desk assigned, so that no gate hides the page behind it.
inline void signInForPageWalk(UserRole role, const QString &facilityType, bool processorApproved, bool online)
{
    AppState &state = AppState::instance();
    state.isOnline = online;
    state.sessionPhone = QStringLiteral("+254700000001");
    state.sessionName = QStringLiteral("Wanjiru Kamau");
    state.isAuthenticated = true;
    state.currentRole = role;
    state.enrollmentsByRole.clear();
    state.enrollmentsByRole.insert(role.name(), {{QStringLiteral("role"), role.name()},
                                                 {QStringLiteral("status"), QStringLiteral("verified")}});
    state.activePrimaryFacilityType = facilityType;
    state.isFacilityManager = role == UserRole::aggregator;
    state.hasFacilityStaffWorkspaceAccess = role == UserRole::aggregator;
    state.processorApplicationStatus = processorApproved ? QStringLiteral("approved") : QStringLiteral("not_started");
}

inline void signOutAfterPageWalk()
{
    AppState &state = AppState::instance();
    state.isAuthenticated = false;
    state.isOnline = false;
    state.enrollmentsByRole.clear();
}
