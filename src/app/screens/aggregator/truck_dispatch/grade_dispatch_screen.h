#pragma once

#include "services/app_state.h"
#include "services/dispatch/grade_dispatch_rules.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class GradeStockFilterModel;
class GradeStockModel;
class ManifestStat;
class StepBadge;
class ReleasedGradeOutputCardDelegate;

// Released green-coffee grades leave the facility that holds them on one waybill per
// truck, optionally several trucks under one master manifest (MST): step 0 selects the
// lots with their loaded amounts, step 1 takes the destination, the shipment and the
// transport, and "Generate Waybill" creates the truck and shows its waybill.
//
// In the marketing-warehouse flow (the export variant, a marketing warehouse or a
// collection hub) only exporter warehouses are destinations. In the mill flow one custody
// group goes at a time: to its declared return warehouse or an exporter warehouse
// freely, to another marketing warehouse with an override reason.
//
// Loads, destination re-queries and shipment loads are numbered: only the newest one
// applies its result. The screen reloads whenever the processing hub's dispatchable
// grade stock counter changes.
class GradeDispatchScreen : public QWidget
{
    Q_OBJECT
public:
    struct Options {
        bool embedded = false;
        QString dispatchingFacilityId;
        QString dispatchingFacilityName;
        bool exportVariant = false;
        QStringList initialLotIds;
    };

    GradeDispatchScreen(AppState &state, Options options, QWidget *parent = nullptr);
    ~GradeDispatchScreen() override;

    // ---- State the steps share ----
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    int step() const { return m_step; }
    bool isSubmitting() const { return m_submitting; }
    bool isMarketingWarehouseDispatchFlow() const;
    std::optional<QString> effectiveDispatchingFacilityId() const;
    std::optional<QString> declaredReturnFacilityId() const;
    bool needsCustodyOverride() const;
    const std::optional<QString> &destination() const { return m_destination; }
    bool autoDestination() const { return m_autoDestination; }
    const QList<DispatchDestinationRecord> &destinations() const { return m_destinations; }
    const QList<OpenGradeShipmentRecord> &openShipments() const { return m_openShipments; }
    const std::optional<QString> &chosenShipment() const { return m_shipmentId; }
    const QString &selectedWarehouseId() const { return m_warehouseId; }
    GradeStockModel *stockModel() const { return m_stock; }
    GradeStockFilterModel *shownStock() const { return m_shown; }
    QListView *stockView() const { return m_list; }

    // ---- What the user does (the widgets call these too) ----
    QCoro::Task<> reload();
    void validateAndProceedToStep2();
    void backToLots();
    void chooseDestination(const QString &facilityId);
    void setMultiTruck(bool on);
    void setNewMasterManifest(bool newMst);
    void chooseShipment(const QString &shipmentId);
    void chooseWarehouse(const QString &facilityId);
    void toggleSelectAll();
    QCoro::Task<> dispatch();
    QCoro::Task<> loadOpenShipments();
    QCoro::Task<> syncDestinationsAfterSelectionChange();

Q_SIGNALS:
    // The newest load ended (rows shown or the error and empty state).
    void loadFinished();
    // A truck was created (the result view follows).
    void truckIssued(const QString &waybillNumber);
    // A shown refusal or failure (the red snack bar's text).
    void refused(const QString &message);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> loadData(quint64 generation);
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    void message(const QString &text);
    void buildFrame();
    QWidget *buildStepHeader();
    QWidget *buildStep1LotSelection();
    QWidget *buildStep2TransportReview();
    QWidget *buildShipmentSummaryCard();
    QWidget *buildTransportLogisticsCard();
    QWidget *buildStickyBottomBar();
    QWidget *buildEmptyState();
    void render();
    void renderStep0();
    void renderStep1();
    void renderTransport();
    void renderSummary();
    void renderEmptyState();
    void layoutColumns();
    void openEditorsOfSelection();
    void onSelectionChanged(const QString &lotId, bool selected);
    bool isWide() const;
    void clearTransportFields();
    void setDestination(const std::optional<QString> &facilityId);
    GradeDispatch::TransportEntries transportEntries() const;
    void resetAfterDispatch();
    void leave(const std::optional<QVariant> &result);

    AppState &m_state;
    Options m_options;
    AppState::ListenerId m_listener = 0;
    int m_seenGradeStock = 0;

    quint64 m_generation = 0;
    quint64 m_destinationQuery = 0;
    quint64 m_shipmentQuery = 0;
    bool m_loading = true;
    std::optional<QString> m_loadError;
    QList<DispatchDestinationRecord> m_destinations;
    std::optional<QString> m_destination;
    bool m_autoDestination = true;
    std::optional<QString> m_dispatchingFacilityName;
    int m_step = 0;
    bool m_submitting = false;
    QList<QVariantMap> m_warehouses;
    QString m_warehouseId;
    QString m_warehouseName;
    bool m_multiTruck = false;
    bool m_newMasterManifest = true;
    std::optional<QString> m_shipmentId;
    QList<OpenGradeShipmentRecord> m_openShipments;
    bool m_shipmentsLoading = false;

    GradeStockModel *m_stock;
    GradeStockFilterModel *m_shown;
    ReleasedGradeOutputCardDelegate *m_delegate;

    // Frame.
    QLabel *m_title = nullptr;
    QPushButton *m_back = nullptr;
    QStackedWidget *m_body = nullptr;
    StepBadge *m_stepOneBadge = nullptr;
    StepBadge *m_stepTwoBadge = nullptr;
    QWidget *m_warehouseRow = nullptr;
    QComboBox *m_warehousePicker = nullptr;
    QStackedWidget *m_steps = nullptr;
    QStackedWidget *m_bars = nullptr;
    // Step 0.
    QWidget *m_wideHeader = nullptr;
    QLabel *m_stockPill = nullptr;
    QLabel *m_selectionPill = nullptr;
    QWidget *m_narrowBanner = nullptr;
    QGridLayout *m_controls = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_gradeFilter = nullptr;
    QPushButton *m_selectAll = nullptr;
    QStackedWidget *m_listOrEmpty = nullptr;
    class QHBoxLayout *m_listRow = nullptr;
    QListView *m_list = nullptr;
    QVBoxLayout *m_emptyColumn = nullptr;
    QLabel *m_barCount = nullptr;
    QLabel *m_barTotals = nullptr;
    QPushButton *m_continue = nullptr;
    // Step 1.
    QBoxLayout *m_reviewLayout = nullptr;
    QVBoxLayout *m_summaryLines = nullptr;
    ManifestStat *m_statLots = nullptr;
    ManifestStat *m_statWeight = nullptr;
    ManifestStat *m_statBags = nullptr;
    QComboBox *m_destinationPicker = nullptr;
    QCheckBox *m_multiTruckSwitch = nullptr;
    QWidget *m_mstChoice = nullptr;
    QPushButton *m_newMstButton = nullptr;
    QPushButton *m_addTruckButton = nullptr;
    QProgressBar *m_shipmentProgress = nullptr;
    QLabel *m_noShipments = nullptr;
    QWidget *m_shipmentRow = nullptr;
    QComboBox *m_shipmentPicker = nullptr;
    QLabel *m_defaultNote = nullptr;
    QWidget *m_overrideRow = nullptr;
    QPlainTextEdit *m_overrideReason = nullptr;
    QLabel *m_exporterNote = nullptr;
    QLineEdit *m_truck = nullptr;
    QLineEdit *m_driverName = nullptr;
    QLineEdit *m_driverPhone = nullptr;
    QLineEdit *m_seal = nullptr;
    QPushButton *m_generate = nullptr;
};
