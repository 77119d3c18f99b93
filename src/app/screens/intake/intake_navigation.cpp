/*
 * Pushes a page on the navigator found for a widget and suspends the calling coroutine until that
 * page closes. openRoute and openPage differ just in the push they wrap; intakeWaitForClose runs
 * it and awaits a mailbox signal, which both the close handler and the navigator's destruction
 * emit.
 */
#include "screens/intake/intake_navigation.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"

#include <QtCore/QPointer>

#include <qcoro/qcorosignal.h>

namespace {

// Carries the closed page's value to the waiting coroutine; it also answers when the
// navigator itself goes away, so the wait always ends.
class IntakePageMailbox : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void closed(const QVariant &result);
};

} // namespace

namespace IntakeNavigation {

namespace {

QCoro::Task<QVariant> intakeWaitForClose(QPointer<Navigator> navigator,
                                         std::function<bool(Navigator &, Navigator::ResultHandler)> open)
{
    if (!navigator)
        co_return QVariant();
    // The mailbox lives as long as this coroutine; the handlers hold a guarded pointer to it and
    // do nothing once it is gone.
    auto mailbox = std::make_shared<IntakePageMailbox>();
    QPointer<IntakePageMailbox> target(mailbox.get());
    const QMetaObject::Connection gone = QObject::connect(navigator, &QObject::destroyed, mailbox.get(), [target] {
        if (target)
            Q_EMIT target->closed(QVariant());
    });
    // The result is queued because the handler may run before the co_await below is listening;
    // emitted directly, the signal would then be lost and the wait would go on.
    const bool opened = open(*navigator, [target](const QVariant &result) {
        if (target)
            QMetaObject::invokeMethod(
                target, [target, result] { if (target) Q_EMIT target->closed(result); }, Qt::QueuedConnection);
    });
    // A page that never opened never reports a close, so waiting here would last until the
    // navigator's end.
    if (!opened) {
        QObject::disconnect(gone);
        co_return QVariant();
    }
    const QVariant result = co_await qCoro(mailbox.get(), &IntakePageMailbox::closed);
    QObject::disconnect(gone);
    co_return result;
}

} // namespace

QCoro::Task<QVariant> openRoute(QWidget *context, QString route, QVariant argument)
{
    QPointer<Navigator> navigator(SafeNavigation::navigatorOf(context));
    const auto open = [route, argument](Navigator &nav, Navigator::ResultHandler onClosed) {
        return nav.pushNamed(route, argument, std::move(onClosed));
    };
    const QVariant result = co_await intakeWaitForClose(navigator, open);
    co_return result;
}

QCoro::Task<QVariant> openPage(QWidget *context, QString name, std::function<QWidget *(QWidget *parent)> builder)
{
    QPointer<Navigator> navigator(SafeNavigation::navigatorOf(context));
    const auto open = [name, builder](Navigator &nav, Navigator::ResultHandler onClosed) {
        // pushPage gives no success value to pass on, so the push counts as opened.
        nav.pushPage(name, builder, std::move(onClosed));
        return true;
    };
    const QVariant result = co_await intakeWaitForClose(navigator, open);
    co_return result;
}

} // namespace IntakeNavigation

#include "intake_navigation.moc"
