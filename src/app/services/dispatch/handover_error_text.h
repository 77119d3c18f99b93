#pragma once

#include <QtCore/QString>

#include <exception>

// The failure of a hand-over from Reception to Processing as the hand-over dialogs show
// it: the backend's message for a REST error, else the error's text without a first
// "Bad state: ", then mapped to the explanation a user can act on.
namespace HandoverErrorText {

// Logs `failure` under `logPrefix` (with the REST message, code, details and hint, one
// line each) and gives the text to show; empty when the failure carried none.
QString shown(const std::exception_ptr &failure, const QString &logPrefix);
// The mapping alone: manager coverage and "not available in reception" get their
// explanations, anything else stays as it is.
QString mapped(const QString &message);

} // namespace HandoverErrorText
