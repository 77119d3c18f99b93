#pragma once

#include <QtCore/QList>

// Cards laid out in columns that follow the width of the page: how many columns a width
// holds, and which cards each column shows when they are dealt round the columns in turn.
namespace CardColumns {

// Three columns from `threeFrom` pixels wide, two from `twoFrom`, else one.
inline int forWidth(int width, int threeFrom, int twoFrom)
{
    if (width >= threeFrom)
        return 3;
    if (width >= twoFrom)
        return 2;
    return 1;
}

// The indexes (of `count` cards) that column `column` of `columns` shows: column, column +
// columns, ... None when the column is not one of them.
inline QList<int> dealt(int count, int columns, int column)
{
    QList<int> out;
    if (columns < 1 || column < 0 || column >= columns)
        return out;
    for (int i = column; i < count; i += columns)
        out.append(i);
    return out;
}

} // namespace CardColumns
