#include "l10n/user_error_text.h"

#include "l10n/app_error_handler.h"
#include "l10n/l10n.h"
#include "platform/backend/backend_errors.h"
#include "utils/backend_error_kind.h"
#include "utils/raw_error.h"
#include "utils/state_error.h"

#include <QRegularExpression>

namespace {

// An exception's type ("PostgrestException", "Exception: …", "Unhandled exception"); the word
// alone is the trade's as well ("Batch exception resolution requires …").
bool namesAnException(const QString &text)
{
    static const QRegularExpression typeName(QStringLiteral(R"([A-Za-z]Exception\b)"));
    static const QRegularExpression prefix(QStringLiteral(R"(\bexception\s*[:(]|\bunhandled exception\b)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return typeName.match(text).hasMatch() || prefix.match(text).hasMatch();
}

bool carriesTechnicalMarker(const QString &lower)
{
    static const char *const markers[] = {"error:",   "stacktrace",  "stack trace",
                                          "bad state", "code:",    "details:",    "hint:",
                                          "permission denied for", "violates",    "duplicate key",
                                          "relation \"", "null value", "syntax error", "jwt",
                                          "pgrst",     "sqlstate"};
    for (const char *marker : markers) {
        if (lower.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

// A word with an underscore inside it or a scope operator is an identifier, not prose.
bool namesAnIdentifier(const QString &text)
{
    static const QRegularExpression identifier(QStringLiteral(R"(\w_\w|::|\w\(\))"));
    return identifier.match(text).hasMatch();
}

} // namespace

namespace UserErrorText {

bool isReadableSentence(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 400 || !trimmed.at(0).isUpper())
        return false;
    return !carriesTechnicalMarker(trimmed.toLower()) && !namesAnException(trimmed) && !namesAnIdentifier(trimmed);
}

std::optional<QString> readableSentence(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    QString sentence;
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &) {
        return std::nullopt;
    } catch (const AuthException &) {
        return std::nullopt;
    } catch (const PostgrestException &refusal) {
        // Only a database function's own raise (class P0) is written for people; the
        // database's refusals (access, constraints, internal failures) are not.
        if (!refusal.code.startsWith(QLatin1String("P0")))
            return std::nullopt;
        sentence = refusal.message();
    } catch (const FunctionsException &refusal) {
        sentence = refusal.message();
    } catch (const BackendException &) {
        return std::nullopt;
    } catch (const StateError &state) {
        sentence = state.message();
    } catch (const QString &text) {
        sentence = text;
    } catch (const std::exception &failure) {
        // The application's own layers throw sentences (a document that cannot be written);
        // a library's technical text does not pass the check below.
        sentence = QString::fromUtf8(failure.what());
    } catch (...) {
        return std::nullopt;
    }
    sentence = sentence.trimmed();
    for (const QLatin1String prefix : {QLatin1String("Bad state: "), QLatin1String("Exception: ")}) {
        if (sentence.startsWith(prefix))
            sentence = sentence.mid(prefix.size()).trimmed();
    }
    if (!isReadableSentence(sentence))
        return std::nullopt;
    return sentence;
}

UserFacingError classifyLoad(const std::exception_ptr &error, const QString &devContext)
{
    const UserFacingError classified =
        AppErrorHandler::parse(RawError::fromExceptionPtr(error, backendErrorKind(error)), devContext);
    QString messageKey = classified.messageKey();
    QString guidanceKey = classified.guidanceKey();
    if (classified.category() == ErrorCategory::dataSync) {
        messageKey = QStringLiteral("err_load_sync_msg");
        guidanceKey = QStringLiteral("err_load_sync_guidance");
    } else if (classified.category() == ErrorCategory::auth) {
        messageKey = QStringLiteral("err_load_auth_msg");
        guidanceKey = QStringLiteral("err_load_auth_guidance");
    }
    // A guard that refused for want of a backend or a verified account: its sentence names
    // every condition (an online device among them), so the cause's own message stands.
    const bool causeSpeaks =
        classified.category() == ErrorCategory::noBackend || classified.category() == ErrorCategory::notVerified;
    std::optional<QString> detail = causeSpeaks ? std::nullopt : readableSentence(error);
    if (!detail && classified.detail() && isReadableSentence(*classified.detail()))
        detail = classified.detail();
    // Reading again mends a failed read, but not a refusal of the account or the build.
    const bool refused = causeSpeaks || classified.messageKey() == UserFacingError::accessDenied().messageKey();
    return UserFacingError(classified.category(), classified.titleKey(), messageKey, guidanceKey, detail,
                           classified.icon(), refused ? ErrorAction::dismiss : ErrorAction::retry);
}

QString loadMessage(const std::exception_ptr &error, const QString &devContext)
{
    return classifyLoad(error, devContext).getMessage();
}

QString actionMessage(const std::exception_ptr &error, const QString &devContext)
{
    if (const std::optional<QString> sentence = readableSentence(error))
        return *sentence;
    const UserFacingError classified =
        AppErrorHandler::parse(RawError::fromExceptionPtr(error, backendErrorKind(error)), devContext);
    if (classified.detail() && isReadableSentence(*classified.detail()))
        return *classified.detail();
    return classified.getMessage(L10n::current());
}

QString quotedOrClassified(const std::exception_ptr &error, const QString &quoted, const QString &devContext)
{
    // Only the failures that carry words for people may be quoted (as readableSentence
    // judges them); a function's raise also when it begins in lower case.
    bool speaks = false;
    bool functionRaise = false;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const NetworkException &) {
        } catch (const AuthException &) {
        } catch (const PostgrestException &refusal) {
            functionRaise = refusal.code.startsWith(QLatin1String("P0"));
            speaks = functionRaise;
        } catch (const FunctionsException &) {
            speaks = true;
        } catch (const BackendException &) {
        } catch (const StateError &) {
            speaks = true;
        } catch (const QString &) {
            speaks = true;
        } catch (...) {
        }
    }
    const QString text = quoted.trimmed();
    QString probe = text;
    if (functionRaise && !probe.isEmpty())
        probe[0] = probe.at(0).toUpper();
    if (speaks && isReadableSentence(probe))
        return text;
    return actionMessage(error, devContext);
}

QString ownWordsOrClassified(const std::exception_ptr &error, const QString &devContext)
{
    QString quoted;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const StateError &state) {
            quoted = state.message();
        } catch (const BackendException &refusal) {
            quoted = refusal.message();
        } catch (...) {
        }
    }
    return quotedOrClassified(error, quoted, devContext);
}

} // namespace UserErrorText
