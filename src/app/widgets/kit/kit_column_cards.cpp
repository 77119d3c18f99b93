/*
 * Layers named cards on top of card(): namedCard adds an object name, columnCard a column layout,
 * and sectionCard the heading lines. Callers add their own content through columnOf, below
 * whatever is already there.
 */
#include "widgets/kit/kit_column_cards.h"

#include "theme/palette.h"
#include "widgets/kit/kit_cards.h"
#include "widgets/kit/kit_text.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace Kit {

QFrame *namedCard(QWidget *parent, const QString &key, const CardLook &look, const QString &name)
{
    QFrame *frame = card(parent, key, look);
    // The look hangs on the property `key`, so naming the frame afterwards does not disturb it.
    frame->setObjectName(name);
    return frame;
}

QFrame *columnCard(QWidget *parent, const QString &name, int spacing, QMargins margins)
{
    CardLook look = CardLooks::standard();
    look.styledBackground = true;
    QFrame *frame = namedCard(parent, name, look, name);
    cardColumn(frame, margins, spacing);
    return frame;
}

QVBoxLayout *columnOf(QWidget *card)
{
    // Gives null when the card has no layout or one of another kind; the card itself must not be
    // null.
    return qobject_cast<QVBoxLayout *>(card->layout());
}

QFrame *sectionCard(const QString &title, const QString &subtitle, QWidget *parent, const QString &name)
{
    QFrame *frame = columnCard(parent, name, 8, QMargins(18, 18, 18, 18));
    QLabel *heading = text(title, {16, 700}, frame, TextLook::body);
    heading->setObjectName(QStringLiteral("sectionCardTitle"));
    // Needs no null check, because columnCard has just given the frame its column.
    columnOf(frame)->addWidget(heading);
    if (!subtitle.isEmpty()) {
        QLabel *line = text(subtitle, {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, frame, TextLook::body);
        line->setObjectName(QStringLiteral("sectionCardSubtitle"));
        columnOf(frame)->addWidget(line);
    }
    return frame;
}

} // namespace Kit
