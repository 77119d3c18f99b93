/*
 * Builds the base exception; m_what is converted from m_message, which is declared before it,
 * since message has already been moved from.
 */
#include "platform/backend/backend_errors.h"

BackendException::BackendException(QString message, int status)
    : m_message(std::move(message)), m_status(status), m_what(m_message.toUtf8())
{
}
