#pragma once

#include "services/dispatch/coop_dispatch_rules.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class CoopBatchListModel;
class CoopCargoDelegate;
class CoopLotListModel;
class DispatchDestinationSearchField;
class DispatchLotSkeleton;

// The collection hub's truck dispatch: the operator loads one truck with any mix of the
// hub's received harvest batches and its dispatchable aggregate lots (step 1), enters the
// destination, transport details and the quantities actually loaded (step 2) and issues
// one waybill, which then shows as a ticket. Selected lots can instead be handed over to
// the facility's own Processing. Reached by "/coop_dispatch" (with an app bar) and
// embedded in the farmer workstation's cooperative dispatch view. Only the aggregator role
// may use it; any other role sees a notice.
class CoopDispatchScreen : public QWidget
{
    Q_OBJECT
public:
    // Opens the hand-over of `lots` to Processing as a modal over `context` and gives true
    // when lots went. The dialog belongs to the lot desk; the page registration installs it.
    using HandoverOpener = std::function<QCoro::Task<bool>(QWidget *context, QList<QVariantMap> lots)>;
    static void setProcessingHandoverOpener(HandoverOpener opener);
    static bool hasProcessingHandoverOpener();

    static constexpr int kMaxContentWidth = 1040;

    CoopDispatchScreen(AppState &state, bool embedded, QWidget *parent = nullptr);
    ~CoopDispatchScreen() override;

    bool embedded() const { return m_embedded; }
    bool isLoading() const { return m_loading; }
    const QSet<QString> &selectedBatchIds() const { return m_selectedBatchIds; }
    const QSet<QString> &selectedLotIds() const { return m_selectedLotIds; }
    bool isTransportStep() const { return m_transportStep; }
    bool isTicketShown() const { return m_ticketShown; }
    bool isIssuing() const { return m_issuing; }
    int selectedTab() const { return m_selectedTab; }
    const std::optional<QString> &destinationFacilityId() const { return m_destinationId; }
    const QString &destinationFacilityName() const { return m_destinationName; }
    const std::optional<QString> &originFacilityName() const { return m_originName; }
    const QList<QVariantMap> &dispatchableLots() const { return m_lots; }
    const CoopDispatch::IssuedTicket &issuedTicket() const { return m_ticket; }
    const QList<QVariantMap> &manifestLines() const { return m_manifest; }
    CoopBatchListModel *batchModel() const { return m_batchModel; }
    CoopLotListModel *lotModel() const { return m_lotModel; }
    DispatchDestinationSearchField *destinationField() const { return m_destination; }

    // The per-batch loaded quantities, created on first use from the batch's own figures.
    QString loadedWeight(const BatchItem &batch);
    QString loadedBags(const BatchItem &batch);
    bool hasLoadedTexts(const QString &batchId) const;
    void setLoadedWeight(const QString &batchId, const QString &text);
    void setLoadedBags(const QString &batchId, const QString &text);

    void selectTab(int tab);
    void toggleBatchSelection(const QString &batchId);
    void toggleLotSelection(const QString &lotId);
    // Selects every visible batch, or deselects them all when all are selected.
    void toggleSelectAll(const QList<BatchItem> &visible);
    void toggleSelectAllLots();
    void openTransportStep();
    void backToCargoSelection();
    QCoro::Task<> submitDispatch();
    QCoro::Task<> openSendToProcessingDialog(QList<QVariantMap> lots);
    QCoro::Task<> shareWaybillPdf();
    void createAnotherTruckDispatch();
    // The lot card's options menu for the visible lot at `row`.
    void openLotMenu(int row, const QPoint &globalPos);

    static QString commodityIconName(const QString &commodity);

public Q_SLOTS:
    // Loads the lots and the origin facility facts again; the old list stays until then.
    void reload();

Q_SIGNALS:
    void loadFinished();
    void submissionFinished();
    void pdfFinished();

private:
    QCoro::Task<> loadInitialData(quint64 serial);
    void buildShell();
    QWidget *buildCargoStep();
    QWidget *buildTransportStep();
    QWidget *buildTicketPage();
    QFrame *buildBottomBar();
    void refreshBatches();
    void render();
    void renderCargo();
    void renderTransport();
    void rebuildTransportCards();
    void renderBar();
    void renderShortLoad();
    void showTicket();
    void notice(const QString &text, int tone);
    bool validateForm();
    QList<CoopDispatch::LoadedBatch> selectedLoadedBatches();
    QList<QVariantMap> selectedLots() const;
    CoopDispatch::TransportTexts transportTexts() const;
    void dropLoadedTexts(const QString &batchId);

    AppState &m_state;
    bool m_embedded;
    quint64 m_loadSerial = 0;

    // State.
    bool m_loading = true;
    std::optional<QString> m_loadError;
    QList<QVariantMap> m_lots;
    QList<BatchItem> m_received;
    std::optional<QString> m_originName;
    std::optional<QString> m_ownFacilityId;
    std::optional<QString> m_destinationId;
    QString m_destinationName;
    QSet<QString> m_selectedBatchIds;
    QSet<QString> m_selectedLotIds;
    QHash<QString, QString> m_weightTexts;
    QHash<QString, QString> m_bagsTexts;
    bool m_transportStep = false;
    bool m_ticketShown = false;
    bool m_issuing = false;
    int m_selectedTab = 0;
    QString m_commodityFilter = QStringLiteral("All");
    CoopDispatch::IssuedTicket m_ticket;
    QList<QVariantMap> m_manifest;

    // Views.
    CoopBatchListModel *m_batchModel;
    CoopLotListModel *m_lotModel;
    CoopCargoDelegate *m_delegate;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_accessPage = nullptr;
    QWidget *m_formHeader = nullptr;
    QLabel *m_stepTwoNode = nullptr;
    QFrame *m_stepConnector = nullptr;
    QLabel *m_stepTwoLabel = nullptr;
    QStackedWidget *m_steps = nullptr;
    // Step 1.
    QPushButton *m_lotTab = nullptr;
    QPushButton *m_batchTab = nullptr;
    QStackedWidget *m_tabPages = nullptr;
    QLineEdit *m_lotSearch = nullptr;
    QPushButton *m_lotInternal = nullptr;
    QPushButton *m_lotSelectAll = nullptr;
    QStackedWidget *m_lotBody = nullptr;
    DispatchLotSkeleton *m_skeleton = nullptr;
    QLabel *m_lotEmptyTitle = nullptr;
    QLabel *m_lotEmptyLine = nullptr;
    QFrame *m_lotError = nullptr;
    QLabel *m_lotErrorText = nullptr;
    QListView *m_lotList = nullptr;
    QLineEdit *m_batchSearch = nullptr;
    QScrollArea *m_chipScroll = nullptr;
    QWidget *m_chipRow = nullptr;
    QPushButton *m_batchSelectAll = nullptr;
    QStackedWidget *m_batchBody = nullptr;
    QLabel *m_batchEmptyTitle = nullptr;
    QLabel *m_batchEmptyLine = nullptr;
    QListView *m_batchList = nullptr;
    // Step 2.
    QScrollArea *m_transportScroll = nullptr;
    DispatchDestinationSearchField *m_destination = nullptr;
    QLineEdit *m_truck = nullptr;
    QLineEdit *m_driverName = nullptr;
    QLineEdit *m_driverPhone = nullptr;
    QLineEdit *m_seal = nullptr;
    QList<QPair<QLineEdit *, QLabel *>> m_requiredFields;
    QFrame *m_lotsCard = nullptr;
    QVBoxLayout *m_lotsColumn = nullptr;
    QFrame *m_quantitiesCard = nullptr;
    QVBoxLayout *m_quantitiesColumn = nullptr;
    QFrame *m_shortLoadCard = nullptr;
    QPlainTextEdit *m_variance = nullptr;
    QLabel *m_varianceError = nullptr;
    // Ticket.
    QScrollArea *m_ticketScroll = nullptr;
    QVBoxLayout *m_ticketColumn = nullptr;
    QPushButton *m_pdfButton = nullptr;
    // Bottom bar.
    QFrame *m_bar = nullptr;
    QLabel *m_barLoad = nullptr;
    QLabel *m_barCounts = nullptr;
    QPushButton *m_barInternal = nullptr;
    QPushButton *m_barMain = nullptr;
};
