/*
 * Translates Qt's application states into the app's own and emits a change only when the
 * translated state differs from the stored one.
 */
#include "platform/lifecycle.h"

#include <QtGui/QGuiApplication>

namespace {

AppLifecycleState fromQt(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive: return AppLifecycleState::resumed;
    case Qt::ApplicationInactive: return AppLifecycleState::inactive;
    case Qt::ApplicationHidden: return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended: return AppLifecycleState::paused;
    }
    return AppLifecycleState::resumed;
}

} // namespace

QtLifecycle::QtLifecycle()
{
    // Without a QGuiApplication at this point nothing is connected and the state stays resumed.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_state = fromQt(app->applicationState());
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            const AppLifecycleState next = fromQt(s);
            if (next == m_state)
                return;
            // Stored before the signal, so a slot that calls state() reads the new value.
            m_state = next;
            Q_EMIT stateChanged(next);
        });
    }
}
