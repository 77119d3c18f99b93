#pragma once

#include <QtGui/QColor>
#include "theme/palette.h"
#include <QtWidgets/QWidget>

class HeaderPill;
class PageStateStack;
class ProcessingSearchField;
class QAbstractItemDelegate;
class QAbstractItemModel;
class QBoxLayout;
class QLabel;
class QStackedWidget;
class RoundRobinCardList;

// The frame the searchable card lists of the processing floor share (held grade outputs,
// the loss report): a top bar with Back, the page-state stack (busy, error with Retry,
// content), and a content page with a white header card (on wide windows an icon badge,
// the title, the page's pills and a refresh button; on narrow ones a one-line banner), a
// search field and a list area that shows the cards, the empty state or the no-match
// state. The pages keep their loads, models, pills and texts.
class ProcessingCardListPage : public QWidget
{
    Q_OBJECT
public:
    // The page's words and looks. Object names are `prefix` + "Pages", "Loaded", "Header",
    // "WideHeader", "Title", "Refresh", "Banner", "Search", "ListArea", "Cards", "Empty",
    // "NoResults" and "Back".
    struct Spec {
        QString objectName;
        QString prefix;
        QString barTitle;
        QString badgeIcon;
        QColor badgeColour;
        QColor badgeFill;
        QString title;
        QString refreshTip;
        QString banner;
        const char *bannerColour = AppTheme::Css::teal700;
        QString searchHint;
        QString emptyIcon;
        QString emptyTitle;
        QString emptyLine;
        QString noResultsLine;
    };

    RoundRobinCardList *cards() const { return m_cards; }
    bool isWideLayout() const { return m_wide; }

protected:
    // A query typed in the search reaches setQuery; the page sets its cards' model with
    // setCardModel once its models exist.
    ProcessingCardListPage(const Spec &spec, QWidget *parent);

    // The cards: `filtered` drawn by `delegate`, dealt round-robin into columns.
    void setCardModel(QAbstractItemModel *filtered, QAbstractItemDelegate *delegate);

    virtual void reload() = 0;
    virtual void setQuery(const QString &query) = 0;

    // A pill of the wide header, after the title and the pills added before.
    void addHeaderPill(HeaderPill *pill);
    // The cards when `shownRows` is above 0, else the empty state when there are no rows
    // at all, else the no-match state under `noMatchTitle`.
    void showList(int shownRows, int allRows, const QString &noMatchTitle);

    PageStateStack *pages() const { return m_pages; }
    ProcessingSearchField *searchField() const { return m_search; }

    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidth();

    QString m_prefix;
    bool m_wide = false;
    PageStateStack *m_pages = nullptr;
    QWidget *m_wideHeader = nullptr;
    QBoxLayout *m_wideRow = nullptr;
    int m_pillsAdded = 0;
    QWidget *m_narrowHeader = nullptr;
    ProcessingSearchField *m_search = nullptr;
    QStackedWidget *m_listArea = nullptr;
    QWidget *m_emptyPage = nullptr;
    QWidget *m_noResultsPage = nullptr;
    RoundRobinCardList *m_cards = nullptr;
    QLabel *m_noResultsTitle = nullptr;
};
