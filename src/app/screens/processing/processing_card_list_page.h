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
class RecordQueryFilterModel;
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
        // The no-match title ahead of the quoted query ("No audit records match ").
        QString noMatchLead;
    };

    RoundRobinCardList *cards() const { return m_cards; }
    bool isWideLayout() const { return m_wide; }

protected:
    // The page sets its cards' model with setCardModel once its models exist.
    ProcessingCardListPage(const Spec &spec, QWidget *parent);

    // The cards: `filtered` drawn by `delegate`, dealt round-robin into columns. A query
    // typed in the search filters them.
    void setCardModel(RecordQueryFilterModel *filtered, QAbstractItemDelegate *delegate);

    virtual void reload() = 0;
    // Filters the cards by `query` and shows what is left.
    void setQuery(const QString &query);

    // A pill of the wide header named `name`, its label set later, after the title and the
    // pills added before.
    HeaderPill *addHeaderPill(const QColor &fill, const QColor &accent, const QString &icon, const QString &name);
    // The cards when the filter lets some through, else the empty state when there are no
    // rows at all, else the no-match state naming the query.
    void showList();

    PageStateStack *pages() const { return m_pages; }
    ProcessingSearchField *searchField() const { return m_search; }

    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidth();

    QString m_prefix;
    QString m_noMatchLead;
    RecordQueryFilterModel *m_filtered = nullptr;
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
