#pragma once

#include "utils/core_export.h"

#include <QtCore/QString>

// What kind of failure an error is, as far as the error classifier cares. The backend
// client's exceptions and the platform layers report theirs through ClassifiableError;
// a caller holding an untyped failure may pass one as a hint.
enum class ErrorKind {
    other,
    socket,                  // a socket-level failure (connect, DNS, reset)
    network,                 // the HTTP client's transport failure
    timeout,                 // an asynchronous operation timed out
    tlsHandshake,            // the TLS handshake failed
    auth,                    // the backend's authentication error
    query,                   // the backend's table/procedure (PostgREST) error
    storage,                 // the backend's file storage error
    functions,               // the backend's edge-function error
    locationServiceDisabled, // the device's location services are switched off
};

// The type name an error of `kind` carries in its text form ("PostgrestException", ...).
// The classifier looks for these names (lower-cased) inside error texts, so a failure that
// was wrapped into another error's message is still recognised.
QString errorTypeName(ErrorKind kind);

// Implemented by exceptions that want to be classified by type rather than by text only.
// A class typically derives from std::exception (or std::runtime_error) and from this;
// the names carry an "error" prefix so they do not collide with the exception's own
// accessors and fields.
class KAVENDU_CORE_EXPORT ClassifiableError
{
public:
    virtual ~ClassifiableError() = default;

    virtual ErrorKind errorKind() const = 0;
    virtual QString errorMessage() const = 0;
    // Filled by the backend's query error; empty elsewhere.
    virtual QString errorCode() const { return {}; }
    virtual QString errorDetails() const { return {}; }
    virtual QString errorHint() const { return {}; }

    // The error's text form as logs show it and the classifier tests it. The default is
    // "<TypeName>(message: m, code: c, details: d, hint: h)" for a query error and
    // "<TypeName>: m" for every other kind.
    virtual QString textForm() const;
};
