/*
 * Turns an ErrorKind into an exception type name and builds an error's default text from that name
 * and the error's own accessors. The name comes first in the text, so a search for it also works
 * once the text is quoted elsewhere.
 */
#include "utils/classifiable_error.h"

QString errorTypeName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::socket: return QStringLiteral("SocketException");
    case ErrorKind::network: return QStringLiteral("NetworkException");
    case ErrorKind::timeout: return QStringLiteral("TimeoutException");
    case ErrorKind::tlsHandshake: return QStringLiteral("HandshakeException");
    case ErrorKind::auth: return QStringLiteral("AuthException");
    case ErrorKind::query: return QStringLiteral("PostgrestException");
    case ErrorKind::storage: return QStringLiteral("StorageException");
    case ErrorKind::functions: return QStringLiteral("FunctionsException");
    case ErrorKind::locationServiceDisabled: return QStringLiteral("LocationServiceDisabledException");
    // Leaves the switch for the general name below, as does a value outside the enumerators.
    case ErrorKind::other: break;
    }
    return QStringLiteral("Exception");
}

QString ClassifiableError::textForm() const
{
    const QString name = errorTypeName(errorKind());
    // The labels are written even when their fields are empty.
    if (errorKind() == ErrorKind::query) {
        return name + QStringLiteral("(message: ") + errorMessage() + QStringLiteral(", code: ") + errorCode()
               + QStringLiteral(", details: ") + errorDetails() + QStringLiteral(", hint: ") + errorHint()
               + QLatin1Char(')');
    }
    return name + QStringLiteral(": ") + errorMessage();
}
