#include "navigation/navigator_results.h"

#include <QtCore/QPointer>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace {

// Waits for one page to leave its navigator; reports once, through a queued call, so
// the waiting coroutine never resumes inside the navigator's own pop.
class PageResultWaiter : public QObject
{
    Q_OBJECT
public:
    PageResultWaiter(Navigator *navigator, QWidget *page) : m_page(page)
    {
        connect(navigator, &Navigator::pageLeft, this, [this](QWidget *left, const QVariant &result) {
            if (left == m_page)
                report(result);
        });
        connect(navigator, &QObject::destroyed, this, [this] { report({}); });
    }

Q_SIGNALS:
    void finished(const QVariant &result);

private:
    void report(const QVariant &result)
    {
        if (m_reported)
            return;
        m_reported = true;
        QMetaObject::invokeMethod(this, [this, result] { Q_EMIT finished(result); }, Qt::QueuedConnection);
    }

    QWidget *m_page;
    bool m_reported = false;
};

} // namespace

namespace NavigatorResults {

QCoro::Task<QVariant> pushForResult(Navigator *navigator, QString name, Navigator::PageFactory factory)
{
    if (!navigator)
        co_return QVariant();
    QWidget *page = navigator->pushPage(name, std::move(factory));
    auto waiter = std::make_unique<PageResultWaiter>(navigator, page);
    const QVariant result = co_await qCoro(waiter.get(), &PageResultWaiter::finished);
    co_return result;
}

QCoro::Task<QVariant> pushNamedForResult(Navigator *navigator, QString route, QVariant argument)
{
    if (!navigator || !navigator->pushNamed(route, argument))
        co_return QVariant();
    auto waiter = std::make_unique<PageResultWaiter>(navigator, navigator->currentWidget());
    const QVariant result = co_await qCoro(waiter.get(), &PageResultWaiter::finished);
    co_return result;
}

} // namespace NavigatorResults

#include "navigator_results.moc"
