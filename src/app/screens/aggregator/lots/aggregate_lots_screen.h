#pragma once

#include "services/lots/lot_desk_rules.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>

class AppState;
class LotCardDelegate;
class LotCardModel;
class LotStageFilterModel;
class QLabel;
class QPushButton;
class QStackedWidget;
class RoundRobinCardList;

// The facility's lot desk: every aggregate lot the operator may see, filtered by stage, as
// expandable cards with their allocated batches and a menu of what each lot's state allows
// (allocate, override, hand over, blend, dispatch, re-share the waybill, export EUDR
// GeoJSON). Reached by "/aggregator/aggregate-lots" and "/aggregator/lots" and embedded in
// the aggregator workstation.
class AggregateLotsScreen : public QWidget
{
    Q_OBJECT
public:
    AggregateLotsScreen(AppState &state, bool embedded, QWidget *parent = nullptr);
    ~AggregateLotsScreen() override;

    bool embedded() const { return m_embedded; }
    bool isWide() const;
    const QString &stage() const;
    LotCardModel *lotModel() const { return m_model; }
    LotStageFilterModel *stageModel() const { return m_filtered; }
    RoundRobinCardList *cardList() const { return m_cards; }
    LotCardDelegate *cardDelegate() const { return m_delegate; }

    // A new load of the lots; the stage stays.
    void reload();
    void setStage(const QString &key);
    // Starts the action after the current event, if the screen is still there.
    void handleLotAction(LotDesk::LotAction action, const QVariantMap &lot);

    // The flows started from the header and the cards.
    QCoro::Task<> createLot();
    QCoro::Task<> blendLots(QVariantMap lot);
    QCoro::Task<> dispatchLot(QVariantMap lot);
    QCoro::Task<> showIssuedWaybill(QVariantMap lot, QVariantMap dispatch);
    QCoro::Task<> shareDispatchedLotWaybill(QVariantMap lot);
    QCoro::Task<> shareLotWaybill(QVariantMap lot, QVariantMap dispatch);
    QCoro::Task<> exportEudrGeoJson(QVariantMap lot);
    QCoro::Task<> allocate(QVariantMap lot);
    QCoro::Task<> overrideAllocate(QVariantMap lot);
    QCoro::Task<> sendToProcessing(QVariantMap lot);
    // The retired processing record of a lot ("Process <lot code>"); no menu offers it.
    QCoro::Task<> recordProcessing(QVariantMap lot);

Q_SIGNALS:
    // The last started load ended (cards, empty page or error shown).
    void loadFinished();
    // An action's flow ended (whatever its outcome).
    void actionFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> runLoad(quint64 serial);
    void showLots(const QList<QVariantMap> &lots);
    void showFailure(const std::exception_ptr &error);
    void render();
    void applyLayout();
    void showMenu(const QModelIndex &index, const QPoint &globalPos);
    void watchColumns();

    AppState &m_state;
    bool m_embedded;
    quint64 m_loadSerial = 0;
    quint64 m_stateListener = 0;
    LotCardModel *m_model;
    LotStageFilterModel *m_filtered;
    LotCardDelegate *m_delegate;
    QWidget *m_topBar = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_header = nullptr;
    QPushButton *m_back = nullptr;
    QList<QLabel *> m_statValues;
    QList<QPushButton *> m_chips;
    QStackedWidget *m_cardArea = nullptr;
    RoundRobinCardList *m_cards = nullptr;
    QLabel *m_stageEmpty = nullptr;
    QPushButton *m_fab = nullptr;
};
