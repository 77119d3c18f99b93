#pragma once

#include <string>
#include <string_view>
#include <vector>

// UTF-16 to UTF-8 as the launcher hands arguments to the application: an absent text
// gives the empty text, at most 32767 code units are converted, and a text that cannot be
// converted (an unpaired surrogate) gives the empty text.
std::string utf16ToUtf8(const char16_t *text);

// The arguments after the program path, each converted with utf16ToUtf8; an argument that
// fails conversion becomes an empty text so the positions of the others do not shift.
std::vector<std::string> collectEntryArguments(const std::vector<std::u16string> &commandLine);

// The same for a byte command line (POSIX argv): an argument that is not valid UTF-8
// becomes the empty text.
std::vector<std::string> collectEntryArguments(int argc, const char *const *argv);
