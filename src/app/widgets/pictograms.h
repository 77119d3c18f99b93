#pragma once

#include <QtCore/QString>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

class QWidget;

// The emoji and symbols some texts carry (a flag, a role's mark, a check mark), drawn as
// pictures: the bundled type has no emoji, and a platform font would draw a flag as two
// letters. Each has its own colours and keeps them.
namespace Pictograms {

// The flag emoji of an ISO 3166 country code: the regional-indicator pair ("KE" gives
// U+1F1F0 U+1F1EA).
QString flagEmoji(const QString &isoCode);

// Whether `symbol` (one emoji or "✓") has a picture.
bool has(const QString &symbol);
// The picture of `symbol` `height` px high (flags are half as wide again as high); a null
// pixmap when there is none.
QPixmap pixmap(const QString &symbol, int height);
QIcon icon(const QString &symbol, int height);

// A row of the text's parts: each symbol that has a picture as that picture, the rest as
// label text (styled by `labelStyle`). The row's accessible name is the whole text.
QWidget *row(const QString &text, int pictureHeight, const QString &labelStyle, QWidget *parent = nullptr);
// `text` with every symbol that has a picture (and the blank after it) taken out.
QString withoutPictures(const QString &text);

} // namespace Pictograms
