#pragma once

#include "domain/receive_produce_mode.h"
#include "services/printing/receipt_printer_config.h"
#include "widgets/widget_forwards.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class QVariantAnimation;
class ReceptionHarvestIntakeScreen;
class WedgeEntryField;
namespace Kit {
class BusyButton;
}

// The reception floor's entry ("/aggregator/receive-produce", the dry-mill operator's
// first tab and the workstation's receive-produce views): a sealed batch's id, typed or
// sent by a keyboard-wedge scanner, is looked up and handed to the cooperative intake; a
// walk-in delivery goes through the reception wizard; at a dry mill the reference names a
// parchment dispatch. The screen also shows the day's reception figures, the recent
// deliveries and this device's receipt printer. Embedded, or 900 px and wider, it is the
// desktop workstation; narrower it is a phone layout.
class ReceiveProduceScreen : public QWidget
{
    Q_OBJECT
public:
    ReceiveProduceScreen(AppState &state, bool embedded, ReceiveProduceMode mode, QWidget *parent = nullptr);
    ~ReceiveProduceScreen() override;

    ReceiveProduceMode selectedMode() const { return m_mode; }
    // The opener gives another mode (the desktop view changed).
    void setMode(ReceiveProduceMode mode);
    bool showsDesktopWorkstation() const;
    const ReceiptPrinterConfig &shownPrinterConfig() const { return m_printerConfig; }

    QCoro::Task<> refreshReceptionSummary();
    // Reads the day's figures and the recent deliveries again, together (the deliveries card's
    // refresh button).
    QCoro::Task<> reloadDeliveries();
    QCoro::Task<> loadReceiptPrinterConfig();
    // The phone card's manual entry opening or closing, and the mode options' change of
    // fill (both run only where the desktop animates).
    QVariantAnimation *manualExpansion() const { return m_expand; }
    QVariantAnimation *modeChange() const { return m_modeChange; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // ---- Layouts (receive_produce_screen.cpp) ----
    void buildPhoneLayout(QWidget *page);
    void buildDesktopLayout(QWidget *page);
    QWidget *buildDesktopHeader(QWidget *parent);
    QWidget *buildScanContent(QWidget *parent);
    QWidget *buildManualBatchCard(QWidget *parent);
    QWidget *buildChecklistCard(QWidget *parent);
    QWidget *buildActionCard(QWidget *parent, const QString &objectName, const QString &icon, const QString &title,
                             const QString &subtitle);
    void relayout();
    void rebuildForFacility();
    void render();
    void renderPhone();
    void renderDesktop();
    void setReference(const QString &text);

    // ---- Actions ----
    bool gated();
    void selectMode(ReceiveProduceMode mode);
    void toggleManualEntry();
    QCoro::Task<> navigateToScanQr();
    QCoro::Task<> navigateToCreateHarvest();
    QCoro::Task<> proceedWithBatchId();
    QCoro::Task<> proceedWithWaybillReference(QString reference);
    QCoro::Task<> openReceiptPrinterSettings();

    // ---- Summary and telemetry (receive_produce_telemetry.cpp) ----
    QWidget *buildIntakeSummaryCard(QWidget *parent);
    QWidget *buildPersistentTelemetryRightPane(QWidget *parent);
    QWidget *buildTelemetryMetricCard(QWidget *parent, const QString &objectName, const QString &caption, QLabel **value,
                                      QLabel **captionLabel = nullptr);
    QWidget *buildSensorStatusRow(QWidget *parent, const QString &name, const QString &subtitle, const QString &chip,
                                  QRgb colour);
    void renderSummaryAndTelemetry();
    void renderRecentDeliveries();
    void paintModeOptions();

    AppState &m_state;
    bool m_embedded;
    ReceiveProduceMode m_mode;
    bool m_dryMill = false;
    bool m_busy = false;
    bool m_manualExpanded = false;
    QString m_reference;
    ReceiptPrinterConfig m_printerConfig;

    QStackedWidget *m_layouts = nullptr;
    QFrame *m_appBar = nullptr;
    QLabel *m_appBarTitle = nullptr;
    // Phone
    QWidget *m_phonePage = nullptr;
    // Desktop
    QWidget *m_desktopPage = nullptr;
    QWidget *m_body = nullptr;
    QBoxLayout *m_bodyLayout = nullptr;
    QStackedWidget *m_leftArea = nullptr;
    QWidget *m_scanContent = nullptr;
    ReceptionHarvestIntakeScreen *m_walkin = nullptr;
    QFrame *m_bodyDivider = nullptr;
    QWidget *m_rightPane = nullptr;
    QPushButton *m_walkinOption = nullptr;
    QPushButton *m_scanOption = nullptr;

    // Shared by both layouts (one of each per layout; the reference text is shared).
    QList<WedgeEntryField *> m_referenceFields;
    QList<Kit::BusyButton *> m_submitButtons;
    QWidget *m_manualBody = nullptr;
    QLabel *m_manualArrow = nullptr;
    QWidget *m_quickChips = nullptr;
    QScrollArea *m_quickChipsArea = nullptr;
    QBoxLayout *m_quickChipRow = nullptr;
    QPushButton *m_clearReference = nullptr;
    // The manual card's body opening (forward) or closing (backward), 260 ms.
    QVariantAnimation *m_expand = nullptr;
    // The mode options' change of fill, 180 ms; `m_modeFill` is how filled the walk-in option
    // is (the scan option the rest).
    QVariantAnimation *m_modeChange = nullptr;
    qreal m_modeFill = 0;

    // Figures
    QList<QLabel *> m_summaryDeliveryValues;
    QList<QLabel *> m_summaryDeliveryCaptions;
    QList<QLabel *> m_summaryWeightValues;
    QList<QLabel *> m_summaryBagValues;
    QList<QLabel *> m_summaryBagCaptions;
    QLabel *m_paneWeight = nullptr;
    QLabel *m_paneDeliveries = nullptr;
    QLabel *m_paneDeliveriesCaption = nullptr;
    QLabel *m_paneBags = nullptr;
    QLabel *m_paneMoisture = nullptr;
    QPushButton *m_printerRow = nullptr;
    QLabel *m_printerChip = nullptr;
    QLabel *m_printerSubtitle = nullptr;
    QLabel *m_recentBadge = nullptr;
    QVBoxLayout *m_recentRows = nullptr;
};
