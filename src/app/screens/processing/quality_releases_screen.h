#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;
class HeaderPill;
class ProcessingFloorLotsLoad;
class ProcessingSearchField;
class PageStateStack;
namespace ProcessingListStates {
class ListEmptyState;
}

// A small rounded chip of an icon and a text on a quality lot card.
class TagChip : public QFrame
{
    Q_OBJECT
public:
    TagChip(const QString &text, const QString &icon, QWidget *parent = nullptr);
    QString text() const;
};

// A tappable tile of the narrow header: the icon above a one-line label, tinted.
class PathwayAction : public QFrame
{
    Q_OBJECT
public:
    PathwayAction(const QString &icon, const QString &label, const QColor &colour, std::function<void()> action,
                  QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_action;
};

// The quality inspector's queue ("/aggregator/quality-releases", the dry mill's "Quality"
// tab and the workstation's quality pane, embedded): the lots that finished drying or
// milling and wait for final quality, counted and weighed in the header, found by search;
// a card opens the final quality sheet with the lot's storage locations and progress. The
// header leads to the loss report, quarantined coffee, held grades and, at a dry mill,
// the outturn statements. A list that could not be loaded, or a sheet that could not be
// prepared, shows its error.
class QualityReleasesScreen : public QWidget
{
    Q_OBJECT
public:
    QualityReleasesScreen(AppState &state, bool embedded, QWidget *parent = nullptr);
    ~QualityReleasesScreen() override;

    bool embedded() const { return m_embedded; }
    bool isWideLayout() const { return m_wide; }
    void reload();
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    // The lot rows whose cards show now, in list order, and the grid's column count.
    QList<QVariantMap> shownRows() const { return m_shownRows; }
    int gridColumns() const { return m_columns; }
    QList<QFrame *> cardsInColumn(int column) const;
    // Loads what the sheet needs and opens it for one row; reloads after a release.
    QCoro::Task<> openFinalQuality(QVariantMap row);

Q_SIGNALS:
    void loadFinished();
    // openFinalQuality ended: true when the sheet recorded a release.
    void finalQualityFinished(bool released);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool isDryMill() const;
    void buildContent();
    void applyFilter();
    void push(const QString &route);
    void openOutturnStatements();
    QWidget *buildWideHeader(QWidget *parent);
    QWidget *buildNarrowHeader(QWidget *parent);
    QFrame *buildQualityLotCard(const QVariantMap &row, QWidget *parent);
    ProcessingListStates::ListEmptyState *buildEmptyState(QWidget *parent);

    AppState &m_state;
    bool m_embedded;
    bool m_wide = false;
    // The wide header's width classes: below 1000 narrowed, below 820 compact.
    int m_headerClass = 0;
    int m_columns = 1;
    ProcessingFloorLotsLoad *m_lots;
    QString m_query;
    bool m_builtDryMill = false;

    QWidget *m_appBar = nullptr;
    QWidget *m_back = nullptr;
    QLabel *m_appBarTitle = nullptr;
    PageStateStack *m_pages = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_content;
    QPointer<ProcessingSearchField> m_search;
    QPointer<QWidget> m_grid;
    QHBoxLayout *m_gridRow = nullptr;
    QList<QVBoxLayout *> m_gridColumns;
    QPointer<ProcessingListStates::ListEmptyState> m_empty;
    QList<QVariantMap> m_shownRows;
};
