/*
 * Checks the two link builders of SupabaseConfig against strings encoded without Qt's own encoder.
 * A value is escaped by hand for the exact link and then read back through QUrl and QUrlQuery, so
 * both a wrong escape and a lost character show. Further cases vary the form of the base address,
 * or leave the argument out and supply the base through environment variables.
 */
#include "utils/supabase_config.h"

#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <gtest/gtest.h>

namespace {

// Percent-encoding written out independently: every UTF-8 byte outside A-Z a-z 0-9 - . _ ~
// becomes %XX with upper-case hex digits.
QString encodeByHand(const QString &value)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (const char ch : value.toUtf8()) {
        // Plain char may be signed, and the lead byte of an accented letter would then be negative
        // and index before the start of hex.
        const auto b = static_cast<unsigned char>(ch);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-'
                                || b == '.' || b == '_' || b == '~';
        if (unreserved) {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            // The high half comes first: '&' is 0x26, so hex[2] and hex[6] give %26.
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 0xF]);
        }
    }
    return out;
}

// Left bare, characters such as & and # would split or end the query. The empty value must still
// leave the parameter's name and equals sign in the link.
const QString kValues[] = {
    QStringLiteral("tk_123"),
    QStringLiteral("a&b=c"),
    QStringLiteral("x?y#z"),
    QStringLiteral("a/b+c"),
    QStringLiteral("two words here"),
    QStringLiteral("100%"),
    QStringLiteral("kahawa \u00e9 \u2615"),
    QStringLiteral(""),
};

QString readBack(const QString &link, const QString &name)
{
    // StrictMode rejects a malformed link instead of repairing it, so a bare percent sign cannot
    // read back as if it had been escaped.
    return QUrlQuery(QUrl(link, QUrl::StrictMode)).queryItemValue(name, QUrl::FullyDecoded);
}

TEST(LinkBuilders, EncodeReservedCharactersSoTheParameterReadsBackWhole)
{
    for (const QString &value : kValues) {
        const QString inspection =
            SupabaseConfig::documentInspectionViewerUrl(value, QStringLiteral("https://docs.example.org/inspect-doc/"));
        EXPECT_EQ(inspection, QStringLiteral("https://docs.example.org/inspect-doc/?ticket=") + encodeByHand(value));
        EXPECT_EQ(readBack(inspection, QStringLiteral("ticket")), value);

        const QString passport =
            SupabaseConfig::publicConsignmentPassportUrl(value, QStringLiteral("https://passport.example.org"));
        EXPECT_EQ(passport, QStringLiteral("https://passport.example.org/?token=") + encodeByHand(value));
        EXPECT_EQ(readBack(passport, QStringLiteral("token")), value);
    }
    EXPECT_EQ(encodeByHand(QStringLiteral("a b&")), QStringLiteral("a%20b%26")); // the helper itself
}

TEST(LinkBuilders, ViewerAddressGetsOneInspectDocPathAndSlash)
{
    const char *bases[] = {"https://inspect.example.org", "https://inspect.example.org/",
                           "https://inspect.example.org/inspect-doc", "https://inspect.example.org/inspect-doc/"};
    for (const char *base : bases) {
        EXPECT_EQ(SupabaseConfig::documentInspectionViewerUrl(QStringLiteral("t 1"), QString::fromLatin1(base)),
                  QStringLiteral("https://inspect.example.org/inspect-doc/?ticket=t%201"))
            << base;
    }
    EXPECT_EQ(SupabaseConfig::publicConsignmentPassportUrl(QStringLiteral("p"), QStringLiteral("https://pp.example.org/")),
              QStringLiteral("https://pp.example.org/?token=p"));
}

TEST(LinkBuilders, BaseAddressesComeFromTheBuildSettings)
{
    qputenv("KAVENDU_INSPECTION_BASE_URL", "https://viewer.test");
    qputenv("KAVENDU_PASSPORT_BASE_URL", "https://passport.test");
    const QString inspection = SupabaseConfig::documentInspectionViewerUrl(QStringLiteral("a=b"));
    const QString passport = SupabaseConfig::publicConsignmentPassportUrl(QStringLiteral("c&d"));
    // The environment is shared by the whole process, so the variables are removed as soon as both
    // links are built, before anything is checked.
    qunsetenv("KAVENDU_INSPECTION_BASE_URL");
    qunsetenv("KAVENDU_PASSPORT_BASE_URL");
    EXPECT_EQ(inspection, QStringLiteral("https://viewer.test/inspect-doc/?ticket=a%3Db"));
    EXPECT_EQ(passport, QStringLiteral("https://passport.test/?token=c%26d"));
}

} // namespace
