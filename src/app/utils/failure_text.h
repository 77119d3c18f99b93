#pragma once

#include <QtCore/QString>

#include <exception>
#include <optional>

// The text a caught failure carries for the log and for error lines.
namespace FailureText {

// An exception's what() (for a state error or a backend failure, its message); none for no
// failure or for a thrown value that is no exception.
inline std::optional<QString> of(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return QString::fromUtf8(caught.what());
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace FailureText
