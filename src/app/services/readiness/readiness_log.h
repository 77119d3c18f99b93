#pragma once

#include <QtCore/QLoggingCategory>

// The facility readiness operations and screen.
Q_DECLARE_LOGGING_CATEGORY(lcReadiness)
