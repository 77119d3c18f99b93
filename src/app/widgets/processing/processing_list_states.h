#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QWidget>

#include <exception>
#include <functional>

class PageStateStack;
class ProcessingSearchField;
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

// A frameless scroll area (named `objectName`) that scrolls only up and down, its content
// resized with it, on a transparent ground.
QScrollArea *verticalScroll(const QString &objectName, QWidget *parent);

// Such a scroll area, set as the content of `pages`.
QScrollArea *addContentScroll(PageStateStack *pages, const QString &objectName);

// The 22 px refresh tool button of the list headers and app bars.
QToolButton *refreshButton(const QString &objectName, const QString &toolTip, QWidget *parent);

// The white, rounded header card over a list, named `objectName`; its column (18/14/18/16
// px margins, 12 px apart) comes back through `column`.
QWidget *headerCard(const QString &objectName, QWidget *parent, QVBoxLayout **column);

// The white header card of a list's wide layout (named `objectName`): the page's icon
// badge, the title over the subtitle, and the refresh button at the right. The card's column
// (20/16/20/18 px margins, 14 px apart) comes back through `column`, for what the page
// puts under the title row (figures, a search field), and the refresh button through
// `refresh`.
struct TitledHeader {
    QString objectName;
    QWidget *badge = nullptr;
    QString title;
    QString titleName;
    QString subtitle;
    QString subtitleName;
    QString refreshName;
    QString refreshTip;
};
QFrame *titledHeader(const TitledHeader &header, QWidget *parent, QVBoxLayout **column, QToolButton **refresh);

// A figure tile of such a header (named `objectName`): the label in capitals, the value and
// the caption, named `prefix` + "TileLabel", "TileValue" and "TileCaption". The value and
// caption labels come back through `value` and `caption` when asked for.
QFrame *figureTile(const QString &objectName, const QString &prefix, const QString &label, const QString &value,
                   const QString &caption, QWidget *parent, QLabel **valueLabel = nullptr, QLabel **captionLabel = nullptr);

// The content of a list's scroll area: a page named `objectName` holding, centred, a column
// at most `maxWidth` px wide (returned through `column`).
QWidget *centredContent(const QString &objectName, int maxWidth, QWidget *parent, QWidget **column);

// Empties `row` and gives it `count` card columns of equal stretch, `spacing` px between
// their cards, for cards dealt round-robin; closeColumns ends each with a stretch.
QList<QVBoxLayout *> openColumns(QHBoxLayout *row, int count, int spacing);
void closeColumns(const QList<QVBoxLayout *> &columns);
// The widget (named `objectName`, kept in `grid`) whose row holds those columns, 16 px
// apart, added to `column`.
QHBoxLayout *addColumnRow(QVBoxLayout *column, const QString &objectName, QWidget *parent, QPointer<QWidget> &grid);

// Names a list's rebuilt search field `objectName`, shows the page's query in it, and
// keeps `query` to what is typed, running `changed` after each change (while `context`
// lives).
void followQuery(ProcessingSearchField *field, const QString &objectName, QString &query, QObject *context,
                 std::function<void()> changed);

// The empty state under a list's header, shown in place of its cards when none is shown
// (nothing loaded, or nothing matches the filter): an icon, a title, a line and the
// page's own button, centred. Its parts are named `prefix` + "Empty", "EmptyIcon",
// "EmptyTitle" and "EmptyText"; the button keeps the name the page gave it.
class ListEmptyState : public QWidget
{
public:
    struct Look {
        int titlePx = 17;
        // The icon's box, a disc the page tints; 0: the icon's own size.
        int iconBox = 0;
        int buttonMinWidth = 220;
    };
    ListEmptyState(const QString &prefix, const Look &look, QPushButton *button, QWidget *parent);

    struct Shown {
        QString icon;
        int iconPx = 52;
        QColor colour;
        // The style of the icon's disc (its background); empty: none.
        QString disc;
        QString title;
        QString text;
        // Empty: no button.
        QString button;
    };
    void showState(const Shown &shown);

    QLabel *title() const { return m_title; }
    QLabel *text() const { return m_text; }
    QPushButton *button() const { return m_button; }

private:
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_text;
    QPushButton *m_button;
};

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

// The search over a list of records, in the loaded order: a row stays when the matcher
// accepts its record (read from the record role) for the query typed.
class RecordQueryFilterModel : public QSortFilterProxyModel
{
public:
    using Matcher = bool (*)(const QVariantMap &record, const QString &query);
    RecordQueryFilterModel(int recordRole, Matcher matches, QObject *parent = nullptr);
    void setQuery(const QString &query);
    const QString &query() const { return m_query; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int m_recordRole;
    Matcher m_matches;
    QString m_query;
};
