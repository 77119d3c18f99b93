/*
 * Checks how the program's arguments become UTF-8 strings, whether they arrive as UTF-16 strings
 * or as a byte argv. Both forms drop the program path and keep the rest in order. An argument that
 * cannot be converted becomes an empty string in its own place, so those after it do not shift.
 */
#include "entry_arguments.h"

#include <gtest/gtest.h>

namespace {

TEST(EntryArguments, ProgramPathIsSkippedAndOrderKept)
{
    EXPECT_TRUE(collectEntryArguments(std::vector<std::u16string>{u"C:\\kavendu.exe"}).empty());
    EXPECT_TRUE(collectEntryArguments(std::vector<std::u16string>{}).empty());

    const std::vector<std::string> args =
        collectEntryArguments(std::vector<std::u16string>{u"prog", u"--lang", u"Kiswahili", u"caf\u00e9 \u2615"});
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "--lang");
    EXPECT_EQ(args[1], "Kiswahili");
    EXPECT_EQ(args[2], "caf\xc3\xa9 \xe2\x98\x95");
}

TEST(EntryArguments, UnconvertibleArgumentBecomesEmptyInPlace)
{
    std::u16string broken = u"a";
    broken.push_back(char16_t(0xD800)); // unpaired high surrogate
    broken += u"b";
    const std::vector<std::string> args =
        collectEntryArguments(std::vector<std::u16string>{u"prog", u"first", broken, u"third"});
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "first");
    EXPECT_EQ(args[1], "");
    EXPECT_EQ(args[2], "third");
}

TEST(EntryArguments, Utf16Conversion)
{
    EXPECT_EQ(utf16ToUtf8(nullptr), "");
    EXPECT_EQ(utf16ToUtf8(u""), "");
    EXPECT_EQ(utf16ToUtf8(u"\U0001F600"), "\xf0\x9f\x98\x80"); // surrogate pair
    // A low surrogate with no high one before it empties the whole result.
    const char16_t lone[] = {char16_t(0xDC00), 0};
    EXPECT_EQ(utf16ToUtf8(lone), "");

    // At most 32767 code units are converted.
    const std::u16string longText(40000, u'x');
    // Each x is one code unit and one UTF-8 byte, so the byte count equals the units converted.
    EXPECT_EQ(utf16ToUtf8(longText.c_str()).size(), 32767u);
}

TEST(EntryArguments, ByteCommandLineRejectsInvalidUtf8)
{
    const char *argv[] = {"prog", "ok", "\xff\xfe", "\xc3\xa9", "\xed\xa0\x80" /* encoded surrogate */, "\xc0\xaf" /* overlong */};
    const std::vector<std::string> args = collectEntryArguments(6, argv);
    // Six entries less the program path leave five, three of them empty.
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[0], "ok");
    EXPECT_EQ(args[1], "");
    EXPECT_EQ(args[2], "\xc3\xa9");
    EXPECT_EQ(args[3], "");
    EXPECT_EQ(args[4], "");
}

} // namespace
