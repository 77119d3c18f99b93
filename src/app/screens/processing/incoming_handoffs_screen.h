#pragma once

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>

class AppState;
class HandoffTransferCard;
class ProcessingSearchField;
class QGridLayout;
class PageStateStack;
class QLabel;
class QScrollArea;
namespace ProcessingListStates {
class ListEmptyState;
}
template <typename T>
class PageLoad;

// The processing floor's inbox ("/aggregator/incoming-handoffs", and the workstation's
// incoming pane, embedded): the reception-to-processing transfers waiting for acceptance,
// as cards to accept into processing or reject back to reception. Accepting the last one
// offers to go on to the processing runs, or to mill dispatch where the facility does not
// hull dry parchment. A list that could not be loaded shows its error with Retry.
//
// The layout follows the width given to the screen: from 800 the wide page (header card
// with three figures, a search field and a grid of cards), below it the narrow column.
class IncomingHandoffsScreen : public QWidget
{
    Q_OBJECT
public:
    IncomingHandoffsScreen(AppState &state, bool embeddedInWorkstation, QWidget *parent = nullptr);
    ~IncomingHandoffsScreen() override;

    bool embedded() const { return m_embedded; }
    bool isWideLayout() const { return m_wide; }
    // A new load; the progress indicator shows until it completes. The query stays.
    void reload();
    // Accepts (true) or rejects (false) one transfer.
    QCoro::Task<> decide(QVariantMap transfer, bool accept);
    const QSet<QString> &deciding() const { return m_deciding; }
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    // The cards shown now, in order.
    QList<HandoffTransferCard *> shownCards() const;
    HandoffTransferCard *card(const QString &transferId) const;
    int gridColumns() const { return m_columns; }

    // The error text of a failed decision: a query error's message (with its hint in
    // brackets), else the error's text.
    static QString decisionErrorText(const std::exception_ptr &error);

Q_SIGNALS:
    void loadFinished();
    void decisionFinished(const QString &transferId);
    void proceedDialogOpened(bool millRelease);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildContent();
    void applyFilter();
    void updateFigures();
    void goOn(bool millRelease, bool fromDialog);
    QCoro::Task<> showProceedToProcessingModal(bool millRelease);
    ProcessingListStates::ListEmptyState *buildEmptyState(QWidget *parent);

    AppState &m_state;
    bool m_embedded;
    bool m_wide = false;
    PageLoad<QList<QVariantMap>> *m_transfers;
    QSet<QString> m_deciding;
    QString m_query;
    int m_columns = 1;

    PageStateStack *m_pages = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_content;
    QPointer<ProcessingSearchField> m_search;
    QPointer<QLabel> m_lotsValue;
    QPointer<QLabel> m_lotsCaption;
    QPointer<QLabel> m_weightValue;
    QPointer<QLabel> m_commoditiesValue;
    QPointer<QWidget> m_cardsBox;
    QGridLayout *m_grid = nullptr;
    QPointer<ProcessingListStates::ListEmptyState> m_empty;
    QList<HandoffTransferCard *> m_cards;
};
