/*
 * Records the outcome of a load before the signal goes out, so a slot on started or finished
 * already reads the new status and error.
 */
#include "widgets/page_load.h"

quint64 PageLoadBase::beginLoad()
{
    ++m_serial;
    m_status = Status::running;
    m_error = nullptr;
    Q_EMIT started();
    return m_serial;
}

void PageLoadBase::markSucceeded()
{
    m_status = Status::succeeded;
    m_error = nullptr;
    Q_EMIT finished();
}

void PageLoadBase::markFailed(std::exception_ptr error)
{
    m_status = Status::failed;
    m_error = std::move(error);
    Q_EMIT finished();
}
