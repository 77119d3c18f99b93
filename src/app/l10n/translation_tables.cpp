/*
 * Builds the English and Swahili lookup maps from compiled-in rows, each on its first call, and
 * hands out references to them.
 */
#include "l10n/translation_tables.h"

namespace {

QHash<QString, QString> buildTable(std::span<const TranslationEntry> rows)
{
    QHash<QString, QString> table;
    table.reserve(qsizetype(rows.size()));
    // A key that occurs twice keeps the text of its later row.
    for (const TranslationEntry &row : rows)
        table.insert(QString::fromUtf8(row.key), QString::fromUtf8(row.text));
    return table;
}

} // namespace

namespace TranslationTables {

const QHash<QString, QString> &english()
{
    static const QHash<QString, QString> table = buildTable(englishEntries());
    return table;
}

const QHash<QString, QString> &swahili()
{
    static const QHash<QString, QString> table = buildTable(swahiliEntries());
    return table;
}

} // namespace TranslationTables
