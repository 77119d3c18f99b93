#pragma once

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class HeaderPill;
class ProcessingSearchField;
class QLabel;
class QScrollArea;
class QuarantinedCoffeeLoad;
class QVBoxLayout;
class PageStateStack;

// "/aggregator/quarantined-coffee": the facility's rejected coffee held in quarantine, as
// cards to search and to record the physical disposal of. From a window of 800 the full
// header (count and weight of every loaded row, the disposal protocol pill, refresh); below
// it a banner. The cards are dealt to 3 columns from a content width of 1350, 2 from 750.
// A list that could not be loaded shows its error with Retry, never an empty quarantine.
class QuarantinedCoffeeScreen : public QWidget
{
    Q_OBJECT
public:
    explicit QuarantinedCoffeeScreen(AppState &state, QWidget *parent = nullptr);
    ~QuarantinedCoffeeScreen() override;

    void reload();
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    bool isWideLayout() const { return m_wide; }
    int gridColumns() const { return m_columns; }
    // The shown cards' rejected lot ids, column by column as laid out.
    QList<QStringList> columnsOfCards() const;
    // Asks for the reason and records the disposal of one row.
    QCoro::Task<> disposeLot(QVariantMap row);

Q_SIGNALS:
    void loadFinished();
    void disposalFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildBody();
    void buildGrid();
    void updateLayoutMetrics();
    QWidget *buildCard(const QVariantMap &row, QWidget *parent);

    AppState &m_state;
    QuarantinedCoffeeLoad *m_load;
    PageStateStack *m_pages;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_gridHost;
    QPointer<ProcessingSearchField> m_search;
    QString m_query;
    bool m_wide = false;
    int m_columns = 1;
    QList<QVariantMap> m_shown;
    // The last refusal of a disposal reason; it goes once the next dialog's reason passes.
    QPointer<QWidget> m_reasonRefusal;
};
