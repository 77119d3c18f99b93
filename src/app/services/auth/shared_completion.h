#pragma once

#include <QtCore/QObject>

#include <qcoro/qcorotask.h>

// A one-shot completion several coroutines can wait for: the first finish() wakes them
// all; waiting after that returns at once.
class SharedCompletion : public QObject
{
    Q_OBJECT
public:
    bool isFinished() const { return m_finished; }
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        Q_EMIT finished();
    }
    QCoro::Task<> wait();

Q_SIGNALS:
    void finished();

private:
    bool m_finished = false;
};
