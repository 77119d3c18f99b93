/*
 * Checks how reception failures are turned into one sentence for the user and into tagged lines
 * for the log. Errors enter as a RawError, made from an exception or from text, or as an exception
 * pointer, and the result is compared with the exact sentence. IntakeErrors is checked separately,
 * because it replaces a database's own words with the classified message. The log tests route the
 * logging sink into a list, so that the number, order and wording of the lines are all fixed.
 */
#include "l10n/user_error_text.h"
#include "platform/backend/backend_errors.h"
#include "platform/logging.h"
#include "services/intake/intake_errors.h"
#include "utils/classifiable_error.h"
#include "utils/raw_error.h"
#include "utils/reception_api_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Carries its fields through ClassifiableError while what() returns only the fixed words "query
// error". An expected text such as "Lot closed" can therefore come only from the fields. The
// std::runtime_error base lets it be thrown and caught like an ordinary exception.
class QueryError : public std::runtime_error, public ClassifiableError
{
public:
    QueryError(QString message, QString code, QString details, QString hint)
        : std::runtime_error("query error")
        , m_message(std::move(message))
        , m_code(std::move(code))
        , m_details(std::move(details))
        , m_hint(std::move(hint))
    {
    }
    ErrorKind errorKind() const override { return ErrorKind::query; }
    QString errorMessage() const override { return m_message; }
    QString errorCode() const override { return m_code; }
    QString errorDetails() const override { return m_details; }
    QString errorHint() const override { return m_hint; }

private:
    QString m_message, m_code, m_details, m_hint;
};

struct SentenceCase {
    const char *name;
    RawError error;
    QString expected;
};

TEST(ReceptionApiErrorMessage, ShortensEveryShapeToOneSentence)
{
    // Two spaces count as an empty message once trimmed. The object has a name because the case
    // below needs it twice, as the input and for the expected text form.
    const QueryError emptyMessage(QStringLiteral("  "), QStringLiteral("23505"), {}, {});
    // Texts that wrap a query error are cut at the comma that begins the code field. "Scale,
    // weight mismatch, code: 22000" thus keeps its first comma and loses the rest, while a text
    // without a code field is read to its end and keeps the closing bracket, as in "boom)". The
    // escapes are undone too: a\\b in the wrapped text becomes a\b.
    const SentenceCase cases[] = {
        {"query error message, trimmed",
         RawError::fromException(QueryError(QStringLiteral("  Batch already received  "), QStringLiteral("P0001"),
                                            QStringLiteral("d"), QStringLiteral("h"))),
         QStringLiteral("Batch already received")},
        {"empty query message falls back to the text form", RawError::fromException(emptyMessage),
         emptyMessage.textForm()},
        {"wrapped query error with an escaped quote stops before the code",
         RawError::fromException(std::runtime_error(
             R"(Intake failed: PostgrestException(message: Lot \"A-12\" is closed, code: P0001, details: none, hint: none))")),
         QStringLiteral("Lot \"A-12\" is closed")},
        {"escaped backslash", RawError::fromText(QStringLiteral(R"(PostgrestException(message: a\\b, code: 1))")),
         QStringLiteral(R"(a\b)")},
        {"a comma that does not begin the code is kept",
         RawError::fromText(QStringLiteral("PostgrestException(message: Scale, weight mismatch, code: 22000)")),
         QStringLiteral("Scale, weight mismatch")},
        {"no code field: read to the end",
         RawError::fromText(QStringLiteral("PostgrestException(message: boom)")), QStringLiteral("boom)")},
        {"empty wrapped message falls through",
         RawError::fromText(QStringLiteral("PostgrestException(message: , code: 1)")),
         QStringLiteral("PostgrestException(message: , code: 1)")},
        {"ordinary exception loses its prefix", RawError::fromException(std::runtime_error("Scale not connected")),
         QStringLiteral("Scale not connected")},
        {"bad state and exception prefixes removed once each",
         RawError::fromText(QStringLiteral("Bad state: Exception: Lot locked (Exception: inner)")),
         QStringLiteral("Lot locked (Exception: inner)")},
        {"plain text unchanged", RawError::fromText(QStringLiteral("Dispatch has no lots")),
         QStringLiteral("Dispatch has no lots")},
        {"no error", RawError(), QStringLiteral("null")},
    };
    for (const SentenceCase &c : cases)
        EXPECT_EQ(ReceptionApiError::userMessage(c.error), c.expected) << c.name;
}

TEST(ReceptionApiErrorMessage, AcceptsExceptionPointers)
{
    std::exception_ptr error;
    try {
        throw QueryError(QStringLiteral("Waybill not found"), QStringLiteral("P0002"), {}, {});
    } catch (...) {
        // The pointer keeps the thrown object alive after the handler ends, so its fields can
        // still be read below.
        error = std::current_exception();
    }
    EXPECT_EQ(ReceptionApiError::userMessage(error), QStringLiteral("Waybill not found"));
}

// The reception screens quote a function's refusal and never a database's own words.
TEST(ReceptionScreenMessage, QuotesAFunctionsRefusalAndClassifiesTheRest)
{
    const auto raised = [](const PostgrestException &error) { return std::make_exception_ptr(error); };
    const std::exception_ptr function = raised(PostgrestException(QStringLiteral("P0001"), QStringLiteral("Batch already received"), {}, {}, 400));
    EXPECT_EQ(IntakeErrors::userMessage(function), QStringLiteral("Batch already received"));
    const std::exception_ptr internal =
        raised(PostgrestException(QStringLiteral("XX000"), QStringLiteral("service unavailable"), QStringLiteral("pool exhausted"), {}, 503));
    // The quoted message still holds the server's words. The user's message for the same failure
    // must equal the classified text for "Reception" and hold none of them.
    EXPECT_EQ(IntakeErrors::quotedMessage(internal), QStringLiteral("service unavailable"));
    EXPECT_EQ(IntakeErrors::userMessage(internal), UserErrorText::actionMessage(internal, QStringLiteral("Reception")));
    EXPECT_FALSE(IntakeErrors::userMessage(internal).contains(QLatin1String("unavailable")));
}

// Collects the log lines of one test in the order they are written. The sink captures this
// fixture, so TearDown must clear it before the fixture is destroyed; a later log call would
// otherwise write to a dead list.
class ReceptionLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Logging::installMessageHandler();
        Logging::setSink([this](const QString &line) { lines.append(line); });
    }
    void TearDown() override { Logging::setSink({}); }
    QStringList lines;
};

TEST_F(ReceptionLogTest, QueryErrorsLogTheirFieldsUnderTheTag)
{
    const QueryError error(QStringLiteral("Lot closed"), QStringLiteral("P0001"), QStringLiteral("lot 7"),
                           QStringLiteral("reopen it"));
    ReceptionApiError::log(QStringLiteral("RECEPTION HARVEST INTAKE"), RawError::fromException(error),
                           QStringLiteral("#0 intake()\n#1 main()"));
    // The order matters, since the whole list is compared: the text form, the four fields, then
    // the stack. The stack is a single entry that starts on a new line after its tag and keeps its
    // own line break.
    const QStringList expected = {
        QStringLiteral("[RECEPTION HARVEST INTAKE] ") + error.textForm(),
        QStringLiteral("[RECEPTION HARVEST INTAKE] PostgrestException message: Lot closed"),
        QStringLiteral("[RECEPTION HARVEST INTAKE] PostgrestException code: P0001"),
        QStringLiteral("[RECEPTION HARVEST INTAKE] PostgrestException details: lot 7"),
        QStringLiteral("[RECEPTION HARVEST INTAKE] PostgrestException hint: reopen it"),
        QStringLiteral("[RECEPTION HARVEST INTAKE]\n#0 intake()\n#1 main()"),
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(ReceptionLogTest, OtherErrorsLogOneLine)
{
    // No stack is passed and the error has no query fields, so one line remains. The log keeps the
    // "Exception: " prefix, which the user's sentence drops.
    ReceptionApiError::log(QStringLiteral("DRY MILL WAYBILL LOOKUP"),
                           RawError::fromException(std::runtime_error("Waybill missing")));
    EXPECT_EQ(lines, QStringList{QStringLiteral("[DRY MILL WAYBILL LOOKUP] Exception: Waybill missing")});
}

} // namespace
