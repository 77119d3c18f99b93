#include "screens/shell/app_startup.h"

#include "navigation/navigator.h"
#include "platform/backend/backend_init.h"
#include "screens/shell/kavendu_app.h"
#include "services/app_state.h"
#include "widgets/kit/kit_layout.h"

#include <QtCore/QDebug>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace {

// Work that the first page does not need starts once the window painted its first frame
// (or after two seconds, should no frame come, e.g. a window that opens minimised).
class AfterFirstFrame : public QObject
{
public:
    AfterFirstFrame(QWidget *window, std::function<void()> work) : QObject(window), m_work(std::move(work))
    {
        window->installEventFilter(this);
        QTimer::singleShot(2000, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { run(); }); // after the frame is on screen
        return QObject::eventFilter(watched, event);
    }

private:
    void run()
    {
        if (!m_work)
            return;
        std::function<void()> work = std::move(m_work);
        m_work = nullptr;
        work();
        deleteLater();
    }
    std::function<void()> m_work;
};

} // namespace

QCoro::Task<> runStartup(QWidget *host, QStringList arguments, std::function<void()> firstFrameReady)
{
    Q_UNUSED(arguments); // handed over by the launcher; the application reads none of them
    QPointer<QWidget> guard(host);

    // Backend client; without one the application runs on the local store alone. The usual
    // reason, no project configured, is found without raising an exception: unwinding one
    // reads the unwind tables of the whole module into memory.
    const auto offline = [](const QString &reason) {
        qInfo().noquote() << QStringLiteral("Supabase initialization failed: ") + reason
                                 + QStringLiteral(". Running in offline local-only mode.");
    };
    if (const QString problem = Backend::configurationProblem(); !problem.isEmpty()) {
        offline(problem);
    } else {
        try {
            Backend::initialize();
        } catch (const std::exception &error) {
            offline(QString::fromUtf8(error.what()));
        }
    }

    AppState &state = AppState::instance();
    state.deferPlatformConnectivity = true;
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
        Kit::column(host, {0, 0, 0, 0}, 0);
    }
    host->layout()->addWidget(root);
    AppState *stateGuard = &state;
    new AfterFirstFrame(host->window(), [stateGuard] { stateGuard->attachPlatformConnectivity(); });
    if (firstFrameReady)
        firstFrameReady();
}

void startApplication(QWidget *host, QStringList arguments, std::function<void()> firstFrameReady)
{
    // Owned by the event loop: the task finishes on its own and frees itself.
    runStartup(host, std::move(arguments), std::move(firstFrameReady));
}
