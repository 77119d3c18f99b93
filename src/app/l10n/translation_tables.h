#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

#include <span>

// One row of a compiled-in translation table: both strings are UTF-8 literals.
struct TranslationEntry
{
    const char *key;
    const char *text;
};

// The two built-in translation tables. The rows are constant arrays; the hash maps are
// built from them once, on first use, and never change afterwards.
namespace TranslationTables {

std::span<const TranslationEntry> englishEntries();
std::span<const TranslationEntry> swahiliEntries();

const QHash<QString, QString> &english();
const QHash<QString, QString> &swahili();

} // namespace TranslationTables
