#include "navigation/app_startup.h"

#include "navigation/kavendu_app.h"
#include "navigation/navigator.h"
#include "platform/backend/backend_init.h"
#include "services/app_state.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

QCoro::Task<> runStartup(QWidget *host, QStringList arguments, std::function<void()> firstFrameReady)
{
    Q_UNUSED(arguments); // handed over by the launcher; the application reads none of them
    QPointer<QWidget> guard(host);

    // Backend client; without one the application runs on the local store alone.
    try {
        Backend::initialize();
    } catch (const std::exception &error) {
        qInfo().noquote() << QStringLiteral("Supabase initialization failed: ") + QString::fromUtf8(error.what())
                                 + QStringLiteral(". Running in offline local-only mode.");
    }

    AppState &state = AppState::instance();
    try {
        co_await state.ensureInitialized();
    } catch (const std::exception &error) {
        qInfo().noquote() << QStringLiteral("AppState initialization failed: ") + QString::fromUtf8(error.what())
                                 + QStringLiteral("\n(no stack trace is kept for this failure)");
    } catch (...) {
        qInfo().noquote() << QStringLiteral("AppState initialization failed: unknown error");
    }
    if (!guard)
        co_return;

    auto *root = new KavenduApp(host);
    state.navigatorKey = root->navigator();
    if (!host->layout()) {
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    host->layout()->addWidget(root);
    if (firstFrameReady)
        firstFrameReady();
}

void startApplication(QWidget *host, QStringList arguments, std::function<void()> firstFrameReady)
{
    // Owned by the event loop: the task finishes on its own and frees itself.
    runStartup(host, std::move(arguments), std::move(firstFrameReady));
}
