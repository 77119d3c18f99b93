#pragma once

#include <QtCore/QStringList>

class QAbstractItemView;
class QModelIndex;

// The texts an item delegate draws with QPainter, in the order drawn: what a person reads
// on a card a delegate paints, where no label holds it.
namespace PaintedTexts {

// The texts the delegate of `view` draws for `index` at its place in the view.
QStringList ofItem(QAbstractItemView *view, const QModelIndex &index);

} // namespace PaintedTexts
