#pragma once

#include <QtCore/QLoggingCategory>

// Receipt printing and the printer settings.
Q_DECLARE_LOGGING_CATEGORY(lcPrinting)
