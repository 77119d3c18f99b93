#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QBoxLayout>

#include <exception>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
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

// The first two pages of a list screen's page stack: a centred busy indicator named
// `prefix` + "Loading" (index 0) and an empty page named `prefix` + "Error" (index 1) with
// `errorMargin` px around its column. Returns the error page; its column comes back
// through `errorColumn`.
QWidget *addLoadPages(QStackedWidget *pages, const QString &prefix, int errorMargin, QVBoxLayout **errorColumn);

// A frameless, vertically scrolling content page on a transparent ground, added to `pages`.
QScrollArea *addContentScroll(QStackedWidget *pages, const QString &objectName);

// Fills the error page with a failed load's card (`heading`, the error's text and a
// `retryCaption` button that calls `onRetry`) and shows it.
void showLoadError(QStackedWidget *pages, QWidget *errorPage, QVBoxLayout *errorColumn, const QString &heading,
                   const std::exception_ptr &error, const QString &retryCaption, std::function<void()> onRetry);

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
