#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

// The pending load a page builds from: started, replaced by a reload, and
// finished with rows or with an error. Only the latest load counts: one that a reload
// replaced ends unseen. A screen shows a progress indicator while status() is running.
class PageLoadBase : public QObject
{
    Q_OBJECT
public:
    enum class Status { unset, running, succeeded, failed };

    explicit PageLoadBase(QObject *parent = nullptr) : QObject(parent) {}

    Status status() const { return m_status; }
    bool isRunning() const { return m_status == Status::running; }
    std::exception_ptr error() const { return m_error; }
    // How many loads were started.
    quint64 starts() const { return m_serial; }

Q_SIGNALS:
    // A load was started (the previous one, if running, no longer counts).
    void started();
    // The latest load ended (status() says how).
    void finished();

protected:
    quint64 beginLoad();
    bool isCurrent(quint64 serial) const { return serial == m_serial; }
    void markSucceeded();
    void markFailed(std::exception_ptr error);

private:
    Status m_status = Status::unset;
    std::exception_ptr m_error;
    quint64 m_serial = 0;
};

template <typename T>
class PageLoad : public PageLoadBase
{
public:
    using Loader = std::function<QCoro::Task<T>()>;
    using PageLoadBase::PageLoadBase;

    // Replaces the pending load by a new one. The task ends when this load has ended
    // (also when a later one replaced it); a caller that need not wait drops it.
    QCoro::Task<> start(Loader loader)
    {
        const quint64 serial = beginLoad();
        return run(serial, std::move(loader));
    }
    // Puts a finished value in place at once (a list reloaded after an action is shown
    // without a progress indicator).
    void complete(T value)
    {
        beginLoad();
        m_value = std::move(value);
        markSucceeded();
    }
    // The value of the last successful load (empty before one).
    const T &value() const { return m_value; }

private:
    QCoro::Task<> run(quint64 serial, Loader loader)
    {
        QPointer<PageLoadBase> self(this);
        std::exception_ptr failure;
        T value = T();
        try {
            value = co_await loader();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !isCurrent(serial))
            co_return;
        if (failure) {
            markFailed(failure);
            co_return;
        }
        m_value = std::move(value);
        markSucceeded();
    }

    T m_value{};
};
