#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QBoxLayout>

#include <exception>
#include <functional>

class PageStateStack;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;

namespace ProcessingListStates {

// A plain-text, word-wrapped label of the processing lists: `px` pixels, `weight`, CSS
// colour `colour`, on a transparent ground.
QLabel *label(const QString &text, const QString &objectName, int px, int weight, const char *colour,
              QWidget *parent);

// The same label on one line (no word wrap).
QLabel *lineLabel(const QString &text, const QString &objectName, int px, int weight, const char *colour,
                  QWidget *parent);

// A centred message page of a list area: a grey icon, a heading, a line and, when `button`
// is given, a button under them. The object names are the page's own; its heading, line
// and button are named `prefix` + "StateTitle", "StateLine" and "ClearSearch".
struct StatePage {
    QString objectName;
    QString prefix;
    QString icon;
    QString title;
    QString line;
    QString buttonText;
};
QWidget *statePage(const StatePage &page, QLabel **title, QPushButton **button, QWidget *parent);

// The page-state stack of a processing list (named `objectName`, its pages named after
// `prefix`, the error card `errorMargin` px in from the page's edges), added to `parent`'s
// layout by the caller.
PageStateStack *loadPages(const QString &objectName, const QString &prefix, int errorMargin, QWidget *parent);

// A frameless, vertically scrolling content page on a transparent ground, set as the
// content of `pages`.
QScrollArea *addContentScroll(PageStateStack *pages, const QString &objectName);

// The 22 px refresh tool button of the list headers and app bars.
QToolButton *refreshButton(const QString &objectName, const QString &toolTip, QWidget *parent);

// The white, rounded header card over a list, named `objectName`; its column (18/14/18/16
// px margins, 12 px apart) comes back through `column`.
QWidget *headerCard(const QString &objectName, QWidget *parent, QVBoxLayout **column);

// The widgets of type `Card` stacked in column `column` of a card grid built as one
// vertical layout a column, top to bottom; none for a column out of range.
template<typename Card>
QList<Card *> cardsInColumn(const QList<QVBoxLayout *> &columns, int column)
{
    QList<Card *> out;
    if (column < 0 || column >= columns.size())
        return out;
    QVBoxLayout *stack = columns.at(column);
    for (int i = 0; i < stack->count(); ++i)
        if (auto *card = qobject_cast<Card *>(stack->itemAt(i)->widget()))
            out.append(card);
    return out;
}

} // namespace ProcessingListStates
