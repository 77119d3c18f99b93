#pragma once

#include "l10n/user_error_text.h"

#include <QtCore/QString>

#include <exception>

namespace DryMillErrorText {

// A failed load or decision as the dry-mill and warehouse screens show it: the refusal's
// sentence, or the classification's message (never a database's own wording).
inline QString shown(const std::exception_ptr &error)
{
    return UserErrorText::actionMessage(error, QStringLiteral("Dry mill"));
}

} // namespace DryMillErrorText
