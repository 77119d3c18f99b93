/*
 * Turns a command line into UTF-8 arguments without the program path. The wide overload converts
 * each argument through utf16ToUtf8 and appendUtf8, while the byte overload only checks with
 * isValidUtf8 and copies. An argument that fails in either becomes an empty string and keeps its
 * place.
 */
#include "entry_arguments.h"

namespace {

// Bounds the search for the terminator; a longer text is cut here.
constexpr std::size_t kMaxUnits = 32767;

// U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC. Surrogates are not checked here, so the caller
// must have paired or refused them.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            // A continuation byte cannot start a character, nor can F8 and above.
            return false;
        }
        // The sequence must fit in the text: a lone C3 at the end needs one more byte and fails.
        if (i + extra >= s.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            // Each byte adds six bits: C3 A9 starts with 3 and becomes 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)
            || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

std::string utf16ToUtf8(const char16_t *text)
{
    if (!text)
        return {};
    std::size_t length = 0;
    while (length < kMaxUnits && text[length] != 0)
        ++length;

    std::string out;
    // Three bytes per unit is the most needed, as a surrogate pair takes four bytes for two units.
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A pair split by the length limit also ends here, and the whole text becomes empty.
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return {};
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const char32_t cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            appendUtf8(out, cp);
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return {};
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::vector<std::string> collectEntryArguments(const std::vector<std::u16string> &commandLine)
{
    std::vector<std::string> arguments;
    // Starting at 1 skips the program path, and an empty command line gives an empty list. c_str
    // ends an argument at its first zero unit.
    for (std::size_t i = 1; i < commandLine.size(); ++i)
        arguments.push_back(utf16ToUtf8(commandLine[i].c_str()));
    return arguments;
}

std::vector<std::string> collectEntryArguments(int argc, const char *const *argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as empty text, since a string_view cannot be built from a null
        // pointer.
        const std::string_view arg = argv[i] ? std::string_view(argv[i]) : std::string_view();
        arguments.emplace_back(isValidUtf8(arg) ? std::string(arg) : std::string());
    }
    return arguments;
}
