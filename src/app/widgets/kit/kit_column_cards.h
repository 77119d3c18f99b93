#pragma once

#include <QtCore/QMargins>
#include <QtCore/QString>

class QFrame;
class QVBoxLayout;
class QWidget;

// Cards of the widget kit that carry a name of their own: a card in any look, a card that
// holds a column, and a section card with a title and an explanatory line over the
// caller's content.
namespace Kit {

struct CardLook;

// A card in `look` found by its style sheet through the boolean property `key` (as
// card() with CardScope::property) and named `name`.
QFrame *namedCard(QWidget *parent, const QString &key, const CardLook &look, const QString &name);

// A white card with a slate border and corners of 16 that paints its own background,
// named `name` and found by its style sheet through the boolean property `name` (a card
// renamed by its caller keeps its look, frames inside it do not take it on). Its layout is
// a column with `margins` and `spacing`.
QFrame *columnCard(QWidget *parent, const QString &name, int spacing = 10,
                   QMargins margins = QMargins(16, 16, 16, 16));
// The column of a card that has one (columnCard, cardColumn).
QVBoxLayout *columnOf(QWidget *card);
// A column card with 18 px margins and 8 between its items: a bold 16 px title
// ("sectionCardTitle"), then the subtitle when given (13 px slate, "sectionCardSubtitle").
QFrame *sectionCard(const QString &title, const QString &subtitle, QWidget *parent, const QString &name);

} // namespace Kit
