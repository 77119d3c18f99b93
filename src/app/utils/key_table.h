#pragma once

#include <QtCore/QLatin1String>
#include <QtCore/QStringView>

#include <cstddef>

// Fixed tables of rows (a constexpr array of structs) looked up by a text key held in each
// row's `key` member, so that what a key shows is written once, beside the key.
namespace KeyTable {

// The row whose key is, letter for letter, `key`; null when no row has it.
template <typename Row, std::size_t N>
const Row *find(const Row (&rows)[N], QStringView key)
{
    for (const Row &row : rows) {
        if (key == QLatin1String(row.key))
            return &row;
    }
    return nullptr;
}

} // namespace KeyTable
