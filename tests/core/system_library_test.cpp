// The C libraries loaded on first use: a present one gives its functions, an absent one or
// an absent function says what is missing instead of handing out a null function.
#include "platform/system_library.h"

#include <qrencode.h>

#include <gtest/gtest.h>

namespace {

// The members carry the C names because KAVENDU_RESOLVE is given one name for both the library and
// the table.
struct QrFunctionsForTest {
    KAVENDU_SYSTEM_FUNCTION(QRcode_encodeString);
    KAVENDU_SYSTEM_FUNCTION(QRcode_free);
};

TEST(SystemLibrary, LoadsTheLibraryAndItsFunctionsOnRequest)
{
    SystemLibrary library(SystemLibraryNames::qrencode);
    QrFunctionsForTest f;
    KAVENDU_RESOLVE(library, f, QRcode_encodeString);
    KAVENDU_RESOLVE(library, f, QRcode_free);
    // Stops the test here, because calling a function that was not found would crash instead of
    // failing.
    ASSERT_TRUE(library.complete()) << library.failure().toStdString();
    EXPECT_TRUE(library.failure().isEmpty());
    QRcode *code = f.QRcode_encodeString("KV1:H:1", 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    ASSERT_NE(code, nullptr);
    EXPECT_GT(code->width, 0);
    // The code was allocated inside the library, so the library's own free function has to release
    // it.
    f.QRcode_free(code);
}

TEST(SystemLibrary, NamesWhatIsMissing)
{
    struct Case {
        const char *library;
        const char *function;
        const char *expected;
    };
    const Case cases[] = {
        {"libkavendu-absent.so.9", "anything", "the system library libkavendu-absent.so.9 could not be loaded"},
        {SystemLibraryNames::qrencode, "QRcode_noSuchFunction", "lacks QRcode_noSuchFunction"},
    };
    for (const Case &c : cases) {
        SystemLibrary library(c.library);
        // The lookup has to come before complete() is asked: the library of the second row does
        // load, and it is the missing function that makes the answer false. The void() signature
        // is just a placeholder, as nothing is called.
        EXPECT_EQ(library.function<void()>(c.function), nullptr) << c.function;
        EXPECT_FALSE(library.complete()) << c.library;
        EXPECT_TRUE(library.failure().contains(QLatin1String(c.expected))) << library.failure().toStdString();
    }
}

TEST(SystemLibrary, LoadTableGivesTheTableOrWarnsAndGivesNone)
{
    const struct {
        const char *library;
        bool loaded;
    } cases[] = {{SystemLibraryNames::qrencode, true}, {"libkavendu-absent.so.9", false}};
    for (const auto &c : cases) {
        QString warned;
        const std::optional<QrFunctionsForTest> table = SystemLibrary::loadTable<QrFunctionsForTest>(
            c.library,
            [](SystemLibrary &library, QrFunctionsForTest &f) {
                KAVENDU_RESOLVE(library, f, QRcode_encodeString);
                KAVENDU_RESOLVE(library, f, QRcode_free);
            },
            [&warned](const QString &failure) { warned = failure; });
        EXPECT_EQ(table.has_value(), c.loaded) << c.library;
        // The warning and the table exclude each other: a loaded library leaves the text empty, an
        // absent one fills it and gives nullopt.
        EXPECT_EQ(warned.isEmpty(), c.loaded) << warned.toStdString();
        if (table)
            EXPECT_NE(table->QRcode_free, nullptr);
    }
}

} // namespace
