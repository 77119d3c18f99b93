#pragma once

#include "platform/backend/backend_errors.h"
#include "widgets/processing/processing_error_card.h"

#include <QtCore/QString>

#include <exception>

namespace DryMillErrorText {

// A failed load or decision as the dry-mill and warehouse screens show it: the backend's
// message, or the sentence of a refusal.
inline QString shown(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PostgrestException &e) {
        return e.message();
    } catch (...) {
    }
    return ProcessingErrorCard::errorText(error);
}

} // namespace DryMillErrorText
