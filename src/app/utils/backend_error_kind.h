#pragma once

#include "utils/classifiable_error.h"

#include <exception>

// The classifier's kind of a failure thrown by the backend client: network for a
// transport failure, auth, query, storage or functions for a refusal of that service,
// other for anything else. Callers pass it to RawError::fromExceptionPtr as the hint,
// since the client's exceptions carry their type only in C++.
ErrorKind backendErrorKind(const std::exception_ptr &error);
