#include "platform/logging.h"
#include "support/log_capture.h"

#include <QtCore/QDebug>
#include <gtest/gtest.h>

namespace {

class LoggingTest : public ::testing::Test
{
protected:
    LogCapture capture;
    const QStringList &lines = capture.lines();
};

TEST_F(LoggingTest, EveryQtMessageIsRedactedBeforeItIsWritten)
{
    Logging::registerSecret(QStringLiteral("4821"));
    qInfo().noquote() << "[Auth] PIN 4821 accepted";
    qWarning().noquote() << "[Sync] body {\"p_pin\":\"9999\",\"phone\":\"+254700000000\"}";
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("[Auth] PIN [redacted] accepted"));
    EXPECT_FALSE(lines[1].contains(QLatin1String("9999")));
    EXPECT_TRUE(lines[1].contains(QLatin1String("+254700000000"))) << "non-secret fields stay readable";
}

struct RedactCase {
    const char *input;
    const char *mustVanish;
};

TEST(Redaction, CredentialShapesAreMasked)
{
    const RedactCase cases[] = {
        {R"({"access_token":"abc.def.ghi","expires_in":3600})", "abc.def.ghi"},
        {R"({"refresh_token": "k3xrotating"})", "k3xrotating"},
        {"GET /rest/v1/x?apikey=supersecretkey&select=*", "supersecretkey"},
        {"Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig", "eyJhbGciOiJIUzI1NiJ9"},
        {"token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln in text", "eyJzdWIiOiIxIn0"},
        {R"({"token":"123456","type":"sms"})", "123456"},
        {"pickup_code: 771234 issued", "771234"},
        {"key sb_publishable_AbC123xyz used", "sb_publishable_AbC123xyz"},
        {R"({"pin_hash":"pbkdf2$abc","salt":"s4lt"})", "s4lt"},
    };
    for (const RedactCase &c : cases) {
        const QString out = Logging::redact(QString::fromUtf8(c.input));
        EXPECT_FALSE(out.contains(QString::fromUtf8(c.mustVanish))) << c.input << " -> " << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("[redacted]"))) << c.input;
    }
}

TEST(Redaction, OrdinaryLinesAreUnchanged)
{
    const QString line = QStringLiteral("Sync Run [2/3/2026 08:00]: Sync finished successfully. code P0001");
    EXPECT_EQ(Logging::redact(line), line);
}

TEST(Redaction, ShortSecretsMaskWholeWordsOnly)
{
    Logging::registerSecret(QStringLiteral("12"));
    EXPECT_EQ(Logging::redact(QStringLiteral("code 12 for batch 1234")), QStringLiteral("code [redacted] for batch 1234"));
    Logging::forgetSecrets();
}

} // namespace

TEST(Redaction, LoneSurrogateDoesNotSwitchTheRulesOff)
{
    Logging::registerSecret(QStringLiteral("session-token-7781"));
    const RedactCase cases[] = {
        {R"({"access_token":"abc.def.ghi"})", "abc.def.ghi"},
        {"GET /rest/v1/x?apikey=supersecretkey", "supersecretkey"},
        {"Authorization: Bearer opaque-bearer-value", "opaque-bearer-value"},
        {"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln seen", "eyJzdWIiOiIxIn0"},
        {"PIN: 1234 entered", "1234"},
        {"refresh with session-token-7781", "session-token-7781"},
    };
    // A high surrogate without its low half and a low one without its high half, before,
    // after and apart from the secret.
    for (const QChar surrogate : {QChar(0xD83D), QChar(0xDE00)}) {
        for (const RedactCase &c : cases) {
            const QString line = QString::fromUtf8(c.input);
            const QStringList lines{QString(surrogate) + line, line + surrogate,
                                    QStringLiteral("[Sync] ") + surrogate + QStringLiteral(" | ") + line};
            for (const QString &l : lines) {
                const QString out = Logging::redact(l);
                EXPECT_FALSE(out.contains(QString::fromUtf8(c.mustVanish))) << c.input << " -> " << out.toStdString();
            }
        }
    }
    // A well-formed pair (an emoji) is text like any other and stays as it is.
    const QString emoji = QString::fromUtf8("Sync ok \xF0\x9F\x98\x80 done");
    EXPECT_EQ(Logging::redact(emoji), emoji);
    Logging::forgetSecrets();
}

TEST(Redaction, RegisteredCodeIsNotMaskedInsideAnotherNumber)
{
    Logging::registerSecret(QStringLiteral("123456"));
    EXPECT_EQ(Logging::redact(QStringLiteral("[Auth] code sent to +254712345678")),
              QStringLiteral("[Auth] code sent to +254712345678"))
        << "the phone number holds the code's digits but is not the code";
    EXPECT_EQ(Logging::redact(QStringLiteral("[Auth] verifying 123456 for +254712345678")),
              QStringLiteral("[Auth] verifying [redacted] for +254712345678"));
    EXPECT_EQ(Logging::redact(QStringLiteral("code=123456;")), QStringLiteral("code=[redacted];"));
    Logging::forgetSecrets();
}
