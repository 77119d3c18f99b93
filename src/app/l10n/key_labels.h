#pragma once

#include <QtCore/QString>

#include <initializer_list>
#include <optional>
#include <utility>

// Status, kind and field keys of records ("on_hold", "weight_variance", "mpesa_b2b") are
// never shown as they are stored. Each domain keeps a table of the labels its screens use;
// a key that the table does not hold is written in words.
namespace KeyLabels {

using Table = std::initializer_list<std::pair<const char *, const char *>>;

// A key in words: separators ("_", "-", blanks) become single blanks, the first word takes a
// capital and the rest stay lower case, except for the trade's abbreviations, which stay
// in capitals ("eudr_dds" gives "EUDR DDS", "mpesa_b2b" "M-Pesa B2B"). Empty for an
// empty key.
QString inWords(const QString &key);

// The label `table` holds for `key` (compared trimmed and in lower case); none when it
// holds none.
std::optional<QString> find(const Table &table, const QString &key);

// The label of `key` in `table` (the key compared trimmed and in lower case), else the key
// in words; "—" for an empty key. A text with blanks inside is words already (a typed
// reason, "Seal damaged") and comes back trimmed as it stands.
QString label(const Table &table, const QString &key);

} // namespace KeyLabels
