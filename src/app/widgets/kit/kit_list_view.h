#pragma once

#include <QtWidgets/QListView>

namespace Kit {

// A list of cards its delegate paints over the parent's background: `model` drawn by
// `delegate`, no frame, scrolled by the pixel, nothing to select.
inline void setUpCardList(QListView *view, QAbstractItemModel *model, QAbstractItemDelegate *delegate)
{
    view->setModel(model);
    view->setItemDelegate(delegate);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

} // namespace Kit
