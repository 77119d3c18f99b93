/*
 * Waits on the finished() signal, checking the flag first because an earlier emission is not
 * replayed.
 */
#include "services/auth/shared_completion.h"

#include <qcoro/qcorosignal.h>

QCoro::Task<> SharedCompletion::wait()
{
    if (m_finished)
        co_return;
    co_await qCoro(this, &SharedCompletion::finished);
}
