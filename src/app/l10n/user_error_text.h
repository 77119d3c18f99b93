#pragma once

#include "l10n/user_facing_error.h"

#include <QString>
#include <exception>
#include <optional>

// What a person reads about a failure: never an exception's type, a database code, a
// table name or a stack, only the classification's texts or a sentence that this
// application or its backend functions wrote for people.
namespace UserErrorText {

// True for a sentence written for a person: it starts with a capital letter, names no
// identifier (no "_" inside a word, no "::") and carries none of the markers of a
// technical text (an exception's type, "error:", "code:", "details:", a database's
// wording such as "permission denied for", "violates", "duplicate key").
bool isReadableSentence(const QString &text);

// The failure's own sentence when it has one a person may read: the message of a state
// error (the application's own guards), a thrown text, or the message of a refusal raised
// by the backend's functions (a database function's raise, an edge function's reply), or
// the sentence another exception carries, without a leading "Bad state: " or "Exception: ".
// None for a transport failure, an authentication failure, a refusal of the database
// itself or any text that is not a readable sentence.
std::optional<QString> readableSentence(const std::exception_ptr &error);

// How a failed read is shown: the classification of `error` (logged under `devContext`,
// the backend client's exception types as kind hints), with the failure's readable
// sentence as the message where it has one, and the read's own message and guidance where
// the classification's texts speak of a change or a sign-in (a read changed nothing and
// asked for no PIN). A guard's refusal for want of a backend or of a verified account reads
// the cause's message, not the guard's sentence (which names an online device as well).
// Its action is a retry, except for a refusal that reading again cannot mend (no backend,
// an account not verified for the work, the backend refusing the account access): dismiss.
UserFacingError classifyLoad(const std::exception_ptr &error, const QString &devContext);

// One line for a failed read, for a page that shows it after its own words: the message
// of classifyLoad.
QString loadMessage(const std::exception_ptr &error, const QString &devContext);

// One line for a failed action (a save, a release, a decision): the failure's readable
// sentence, or the classification's message for the kind of failure.
QString actionMessage(const std::exception_ptr &error, const QString &devContext);

// What a screen that quotes the backend's refusal shows of `error`: `quoted` (the words the
// screen took from it, trimmed) when a person may read them: a readable sentence, or the
// words of a database function's own raise (class P0), written for people even where they
// do not begin with a capital; otherwise actionMessage. A database's own refusal, a
// transport failure or any internal text never reaches the screen in its own words.
QString quotedOrClassified(const std::exception_ptr &error, const QString &quoted, const QString &devContext);
// The same, quoting the failure's own message (a state error's, a backend refusal's).
QString ownWordsOrClassified(const std::exception_ptr &error, const QString &devContext);

} // namespace UserErrorText
