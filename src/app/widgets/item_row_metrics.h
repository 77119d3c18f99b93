#pragma once

#include "theme/app_theme.h"

#include <QtGui/QFont>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QStyleOptionViewItem>

// Measures shared by the delegates that paint a whole card into each row of a list.
namespace ItemRowMetrics {

// The width a row's card fills: the list's visible width, else the item's own.
inline int rowWidth(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

// The application's font family at `pixelSize` px in `weight`.
inline QFont font(int pixelSize, QFont::Weight weight)
{
    QFont font(AppTheme::fontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace ItemRowMetrics
