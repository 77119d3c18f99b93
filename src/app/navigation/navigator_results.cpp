#include "navigation/navigator_results.h"

#include <QtCore/QPointer>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace {

// Receives one page's outcome and hands it on through a queued call, so the waiting
// coroutine never resumes inside the navigator's own pop.
class PageResultMailbox : public QObject
{
    Q_OBJECT
public:
    void deliver(const QVariant &result)
    {
        if (m_delivered)
            return;
        m_delivered = true;
        QPointer<PageResultMailbox> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, result] {
                if (self)
                    Q_EMIT self->arrived(result);
            },
            Qt::QueuedConnection);
    }
    // A page that is deleted without having been closed (the stack was cleared) ends the
    // wait without a result.
    void watch(Navigator *navigator, QWidget *page)
    {
        QPointer<PageResultMailbox> self(this);
        if (page)
            connect(page, &QObject::destroyed, this, [self] {
                if (self)
                    self->deliver(QVariant());
            });
        connect(navigator, &QObject::destroyed, this, [self] {
            if (self)
                self->deliver(QVariant());
        });
    }

Q_SIGNALS:
    void arrived(const QVariant &result);

private:
    bool m_delivered = false;
};

} // namespace

namespace NavigatorResults {

QCoro::Task<QVariant> pushForResult(Navigator *navigator, QString name, Navigator::PageBuilder builder)
{
    if (!navigator)
        co_return QVariant();
    auto mailbox = std::make_unique<PageResultMailbox>();
    QPointer<PageResultMailbox> box(mailbox.get());
    navigator->pushPage(name, std::move(builder), [box](const QVariant &result) {
        if (box)
            box->deliver(result);
    });
    mailbox->watch(navigator, navigator->currentWidget());
    const QVariant result = co_await qCoro(mailbox.get(), &PageResultMailbox::arrived);
    co_return result;
}

QCoro::Task<QVariant> pushNamedForResult(Navigator *navigator, QString route, QVariant argument)
{
    if (!navigator || !navigator->pushNamed(route, argument))
        co_return QVariant();
    auto mailbox = std::make_unique<PageResultMailbox>();
    QPointer<PageResultMailbox> box(mailbox.get());
    QPointer<QWidget> page(navigator->currentWidget());
    QPointer<Navigator> owner(navigator);
    // A route has no result handler of its own: its page's pop announces the result.
    QObject::connect(navigator, &Navigator::popped, mailbox.get(), [box, page, owner](const QString &, const QVariant &result) {
        if (box && owner && page && owner->indexOf(page) < 0)
            box->deliver(result);
    });
    mailbox->watch(navigator, page);
    const QVariant result = co_await qCoro(mailbox.get(), &PageResultMailbox::arrived);
    co_return result;
}

} // namespace NavigatorResults

#include "navigator_results.moc"
