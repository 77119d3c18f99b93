#pragma once

#include "services/printing/receipt_printer_config.h"
#include "services/printing/receipt_printer_config_save_queue.h"
#include "services/printing/receipt_printer_service.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppState;
class ButtonBusyIndicator;
class MoreSwitch;

namespace ReceiptPrinterIcon {
enum class Kind;
}

// Sets up this device's intake receipt printer for the operator's current facility:
// whether it prints, whether it prints by itself after an intake, the transport (a paired
// Bluetooth printer or a network printer), the paper width, and a test print. There is no
// save button: every change is written at once, one write after another.
class ReceiptPrinterSettingsScreen : public QWidget
{
    Q_OBJECT
public:
    using FacilityIdSource = ReceiptPrinterConfigSaveQueue::FacilityIdSource;

    // `embedded` is the workstation's option (it passes false); it changes nothing shown.
    // Without a facility id source the screen asks AppState::loadCurrentPrimaryFacilityId.
    ReceiptPrinterSettingsScreen(AppState &state, bool embedded = false, QWidget *parent = nullptr,
                                 FacilityIdSource facilityId = {});
    ~ReceiptPrinterSettingsScreen() override;

    enum class StatusTone { success, error };

    // Loads the configuration of the current facility (runs when the screen starts).
    QCoro::Task<> load();
    // Makes a change on the configuration as last changed and queues its write.
    void save(const ReceiptPrinterConfigChanges &changes);
    QCoro::Task<> testPrint();
    QCoro::Task<> scanBluetooth();
    // The heading of a card: the icon in a tinted square, the title in bold and the
    // subtitle below it.
    QWidget *buildSectionHeader(ReceiptPrinterIcon::Kind icon, const QString &title, const QString &subtitle,
                                QWidget *parent);

    bool embedded() const { return m_embedded; }
    bool isLoading() const { return m_loading; }
    bool isScanning() const { return m_scanning; }
    bool isPrinting() const { return m_printing; }
    const ReceiptPrinterConfig &shownConfig() const { return m_shown; }
    const QList<ReceiptPrinterDiscoveryDevice> &discoveredDevices() const { return m_devices; }
    const std::optional<QString> &statusMessage() const { return m_status; }
    StatusTone statusTone() const { return m_statusTone; }
    ReceiptPrinterConfigSaveQueue &saveQueue() { return *m_queue; }

Q_SIGNALS:
    void loadFinished();
    void testPrintFinished();
    void scanFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildContent();
    QFrame *buildPreferencesCard(QWidget *parent);
    QFrame *buildConnectionCard(QWidget *parent);
    QWidget *buildBluetoothPanel(QWidget *parent);
    QWidget *buildNetworkPanel(QWidget *parent);
    void render();
    void renderDevices();
    void renderStatus();
    void updateResponsiveLayout();
    void leave();

    bool m_embedded;
    std::shared_ptr<ReceiptPrinterService> m_service;
    std::shared_ptr<ReceiptPrinterConfigSaveQueue> m_queue;
    ReceiptPrinterConfig m_shown;
    QList<ReceiptPrinterDiscoveryDevice> m_devices;
    bool m_loading = true;
    bool m_scanning = false;
    bool m_printing = false;
    std::optional<QString> m_status;
    StatusTone m_statusTone = StatusTone::success;

    QStackedWidget *m_pages = nullptr;
    QPushButton *m_appBarBack = nullptr;
    QPushButton *m_backToWorkstation = nullptr;
    QWidget *m_contentColumn = nullptr;
    QBoxLayout *m_contentMargins = nullptr;
    MoreSwitch *m_enabledSwitch = nullptr;
    MoreSwitch *m_autoPrintSwitch = nullptr;
    QPushButton *m_bluetoothSegment = nullptr;
    QPushButton *m_networkSegment = nullptr;
    QWidget *m_bluetoothPanel = nullptr;
    QWidget *m_networkPanel = nullptr;
    QLabel *m_bluetoothIcon = nullptr;
    QLabel *m_deviceName = nullptr;
    QLabel *m_deviceMac = nullptr;
    QPushButton *m_scanButton = nullptr;
    ButtonBusyIndicator *m_scanBusy = nullptr;
    QWidget *m_deviceList = nullptr;
    QVBoxLayout *m_deviceRows = nullptr;
    QLineEdit *m_hostField = nullptr;
    QLineEdit *m_portField = nullptr;
    QBoxLayout *m_addressRow = nullptr;
    QWidget *m_addressRowHost = nullptr;
    QComboBox *m_paperWidth = nullptr;
    QFrame *m_lastVerifiedBadge = nullptr;
    QLabel *m_lastVerified = nullptr;
    QBoxLayout *m_paperRow = nullptr;
    QWidget *m_paperRowHost = nullptr;
    QPushButton *m_testButton = nullptr;
    ButtonBusyIndicator *m_testBusy = nullptr;
    QLabel *m_testHint = nullptr;
    QFrame *m_statusBox = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusText = nullptr;
};
