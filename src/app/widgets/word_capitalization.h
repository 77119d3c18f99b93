#pragma once

class QLineEdit;

// Typing into a name field starts each word with a capital letter, as a phone keyboard
// does for such a field: a lower-case letter typed at the start of the text or after a
// blank goes in as its upper-case form (a typed key, so the field reports it as edited).
// Letters inside a word, pasted text and keys with Ctrl or Alt stay as they are, and an
// upper-case letter can always be corrected afterwards.
namespace WordCapitalization {

void install(QLineEdit *edit);

} // namespace WordCapitalization
