/*
 * Lets shell tests run on a detached, online AppState, with gate handlers that log their calls and
 * labels standing in for screens. A test usually signs in a role and registers pages first, then
 * shows the shell or its own window, because the helpers change the state without notifying
 * anyone. The page registry and the gate handlers are shared by the whole process, so they are set
 * for each test and cleared after it. A derived fixture must run this SetUp before its own
 * additions.
 */
#pragma once

#include "navigation/page_registry.h"
#include "screens/shell/main_tab_wrapper_screen.h"
#include "screens/shell/shell_gates.h"
#include "services/app_state.h"
#include "support/test_environment.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <memory>

// What the gates were asked to show.
struct GateLog
{
    QStringList events; // "aggregator", "agrovet", "kyc:<feature>", "snack:<text>", "pickup"
};

// A shell on a detached AppState in a host window of a chosen width. Pages of the given
// classes are registered as labels named "page:<class>" that keep their values.
class ShellFixture : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        PageRegistry::clear();
        state = AppState::createDetached();
        state->isOnline = true;
        // A reference to the shared handlers. The lambdas capture this fixture, so TearDown has to
        // reset them.
        auto &h = ShellGates::handlers();
        h.aggregatorGate = [this](QWidget *, AppState &) { gates.events.append(QStringLiteral("aggregator")); };
        h.agrovetGate = [this](QWidget *, AppState &) { gates.events.append(QStringLiteral("agrovet")); };
        h.kycGate = [this](QWidget *, AppState &, const QString &feature) {
            gates.events.append(QStringLiteral("kyc:") + feature);
        };
        // Text and duration go to separate lists: the nth "snack:" event belongs to the nth
        // duration.
        h.snackBar = [this](QWidget *, const QString &text, std::chrono::milliseconds duration) {
            gates.events.append(QStringLiteral("snack:") + text);
            snackDurations.append(int(duration.count()));
        };
        h.creditPickupVerification = [this](QWidget *, AppState &) { gates.events.append(QStringLiteral("pickup")); };
    }

    // The widgets go first, since the shell holds a reference to the state.
    void TearDown() override
    {
        host.reset();
        ShellGates::resetHandlers();
        state.reset();
        PageRegistry::clear();
        PlatformFixture::TearDown();
    }

    // Repeats because handling one event may post others; it does not wait for timers that are not
    // yet due.
    static void settle()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }

    void registerPages(const QStringList &classes)
    {
        for (const QString &pageClass : classes) {
            // The class name is captured by value, as the factory outlives the loop.
            PageRegistry::add(pageClass, [pageClass](const QVariantMap &values, QWidget *parent) -> QWidget * {
                auto *label = new QLabel(pageClass, parent);
                label->setObjectName(QStringLiteral("page:") + pageClass);
                label->setProperty("values", values);
                label->setAlignment(Qt::AlignCenter);
                return label;
            });
        }
    }

    void enrol(UserRole role, const char *status)
    {
        state->enrollmentsByRole.insert(role.name(), {{QStringLiteral("role"), role.name()},
                                                      {QStringLiteral("status"), QString::fromLatin1(status)}});
    }

    void signIn(UserRole role, const char *status, const QString &name = QStringLiteral("Wanjiru Kamau"))
    {
        state->sessionPhone = QStringLiteral("+254700000001");
        state->sessionName = name;
        state->isAuthenticated = true;
        state->currentRole = role;
        enrol(role, status);
    }

    // Replaces the list: 3 gives unsynced entries "0", "1" and "2", and 0 leaves it empty.
    void setPending(int count)
    {
        state->activityList.clear();
        for (int i = 0; i < count; ++i) {
            ActivityEntry entry;
            entry.id = QString::number(i);
            entry.isSynced = false;
            state->activityList.append(entry);
        }
    }

    // A second call destroys the earlier window together with its shell.
    MainTabWrapperScreen *showShell(int width, int height = 760)
    {
        host = std::make_unique<QWidget>();
        host->resize(width, height);
        auto *layout = new QVBoxLayout(host.get());
        // Without margins the shell gets the full width asked for, which decides its layout.
        layout->setContentsMargins(0, 0, 0, 0);
        shell = new MainTabWrapperScreen(*state, host.get());
        layout->addWidget(shell);
        host->show();
        settle();
        return shell;
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> host;
    // Owned by host, so it dangles once host is reset.
    MainTabWrapperScreen *shell = nullptr;
    GateLog gates;
    QList<int> snackDurations;
};
