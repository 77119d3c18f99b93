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
    EXPECT_TRUE(lines[1].contains(QString::fromUtf8("\"phone\":\"+2547\u2022\u2022\u2022\u2022\u2022000\"")))
        << "the phone field stays readable in its masked form: " << lines[1].toStdString();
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

TEST(Redaction, CredentialFieldsAreFoundInAnyLetterCase)
{
    // Field names match without regard to case, and case-insensitive matching also takes
    // the Kelvin sign for a "k" and the long s for an "s".
    const RedactCase cases[] = {
        {"PASSWORD=hunter22&next=1", "hunter22"},
        {R"({"Access_Token":"abc.def.ghi"})", "abc.def.ghi"},
        {"Authorization: BEARER opaque-bearer-value", "opaque-bearer-value"},
        {"to\u212Aen=kelvin-secret", "kelvin-secret"},
        {"pa\u017Fsword: long-s-secret", "long-s-secret"},
    };
    for (const RedactCase &c : cases) {
        const QString out = Logging::redact(QString::fromUtf8(c.input));
        EXPECT_FALSE(out.contains(QString::fromUtf8(c.mustVanish))) << c.input << " -> " << out.toStdString();
    }
    // A field name inside a longer word is no field.
    for (const char *line : {"mytoken=visible", "tokens: 3 left", "pinned: yes"}) {
        const QString text = QString::fromUtf8(line);
        EXPECT_EQ(Logging::redact(text), text) << line;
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
    const QString masked = QString::fromUtf8("+2547\u2022\u2022\u2022\u2022\u2022678");
    EXPECT_EQ(Logging::redact(QStringLiteral("[Auth] code sent to +254712345678")), QStringLiteral("[Auth] code sent to ") + masked)
        << "the phone number holds the code's digits but is not the code: it is masked as a phone";
    EXPECT_EQ(Logging::redact(QStringLiteral("[Auth] verifying 123456 for +254712345678")),
              QStringLiteral("[Auth] verifying [redacted] for ") + masked);
    EXPECT_EQ(Logging::redact(QStringLiteral("code=123456;")), QStringLiteral("code=[redacted];"));
    Logging::forgetSecrets();
}

TEST(Redaction, PhoneNumbersAreMaskedInEveryLine)
{
    const QString dots = QString(5, QChar(0x2022));
    const struct {
        const char *line;
        QString masked;
    } cases[] = {
        {"[Restore] Restoring data for +254712345678", QStringLiteral("[Restore] Restoring data for +2547") + dots + QStringLiteral("678")},
        {"joined realtime:farmer-sync-254712345678", QStringLiteral("joined realtime:farmer-sync-2547") + dots + QStringLiteral("678")},
        {"OTP sent to 0712345678.", QStringLiteral("OTP sent to 07") + dots + QStringLiteral("678.")},
        {"GET /rest/v1/profiles?phone=eq.%2B254712345678&select=*",
         QStringLiteral("GET /rest/v1/profiles?phone=eq.%2B2547") + dots + QStringLiteral("678&select=*")},
        {R"({"farmer_phone":"+256772000111","credit":1})",
         QStringLiteral(R"({"farmer_phone":"+2567)") + dots + QStringLiteral(R"(111","credit":1})")},
        {"[Kyc] approved for user_254110000999", QStringLiteral("[Kyc] approved for user_2541") + dots + QStringLiteral("999")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Logging::redact(QString::fromUtf8(c.line)), c.masked) << c.line;
}

TEST(Redaction, NumbersThatAreNoPhoneStayAsTheyAre)
{
    // Times in milliseconds, ids, amounts and short codes read as they were.
    for (const char *line : {"[Outbox] event #1767225600000 queued", "BATCH-1767225600000-A1B2 sealed",
                             "total 1254712345678 KES", "Sync Run [2/3/2026 08:00]: 12 events", "lot LOT254712345678",
                             "weight 712345678.5 kg", "ref 0812345678"}) {
        const QString text = QString::fromUtf8(line);
        EXPECT_EQ(Logging::redact(text), text) << line;
    }
}
