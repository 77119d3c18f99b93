#pragma once

#include "services/readiness/readiness_rules.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class AppState;
class AutoLottingPanel;
class BagTypesPanel;
class BusySpinner;
class CoffeeFormsPanel;
class LegacyCoffeeReviewPanel;
class OperatingCurrencyPanel;
class PrinterPanel;
class QLabel;
class QStackedLayout;
class QToolButton;
class QualityPolicyPanel;
class ReadinessHeroCard;
class ScalePanel;
class StorageLocationsPanel;

// The reception set-up of a collection hub, wet mill or dry mill ("/aggregator/readiness"):
// the readiness score of six checks and the panels that configure the scale, printing,
// currency, intake policies, coffee forms, legacy batch correction, lotting, bag types and
// storage. Operators who are neither verified nor facility staff see a locked card (never at
// a dry mill). Every confirmed change reloads the set-up from the backend; a reload started
// later supersedes an earlier one, whose results are dropped.
class FacilityReadinessScreen : public QWidget
{
    Q_OBJECT
public:
    explicit FacilityReadinessScreen(QWidget *parent = nullptr);
    FacilityReadinessScreen(AppState &state, QWidget *parent);
    ~FacilityReadinessScreen() override;

    // ---- Handlers ----
    void loadAllConfig();
    void saveReadiness();
    void pickExpiryDate();
    void saveOperatingCurrency();
    void editQualityPolicy();
    void editAutoLotting();
    void setCoffeeFormEnabled(const QString &productForm, bool enabled);
    void activateCoffeeDefaultIntakePolicy(const QString &productForm);
    void activateCoffeeBuyerApprovedProfile(const QString &productForm);
    void correctLegacyCoffeeBatch(const QVariantMap &batch);
    void addBagType();
    void editBagTypeWeight(const QVariantMap &bagType);
    void setBagTypeActive(const QVariantMap &bagType, bool active);
    void addLocation();
    void configureStorageLocation(const QVariantMap &location);
    // The printer switches: each sets its flag and saves; a refused or failed save puts the
    // switch back to the value the facility holds.
    void setQrLabelPrinterReady(bool ready);
    void setIntakeReceiptAutoPrint(bool autoPrint);
    void chooseCurrency(const QString &code);

    // ---- What the screen shows ----
    static QString dateText(const QDate &date) { return ReadinessRules::dateText(date); }
    ReadinessRules::ReadinessChecks checks() const;
    double readinessScore() const { return checks().score(); }
    bool isLocked() const;
    bool isEntitled() const;
    bool isDryMill() const;
    bool isLoading() const { return m_loading; }
    bool isCurrencySaving() const { return m_currencySaving; }
    QString operatingCurrency() const { return m_operatingCurrency; }
    bool qrLabelPrinterReady() const { return m_qrLabelPrinterReady; }
    bool intakeReceiptAutoPrint() const { return m_intakeReceiptAutoPrint; }
    const std::optional<QVariantMap> &qualityPolicy() const { return m_qualityPolicy; }
    const std::optional<QVariantMap> &lottingRule() const { return m_lottingRule; }
    const QList<QVariantMap> &coffeeForms() const { return m_coffeeForms; }
    const QList<QVariantMap> &legacyBatches() const { return m_legacyBatches; }
    const QList<QVariantMap> &storageLocations() const { return m_storageLocations; }
    const QList<QVariantMap> &bagTypes() const { return m_bagTypes; }
    const std::optional<QString> &bagTypeError() const { return m_bagTypeError; }
    QString title() const;

    ScalePanel *scalePanel() const { return m_scalePanel; }
    PrinterPanel *printerPanel() const { return m_printerPanel; }
    OperatingCurrencyPanel *currencyPanel() const { return m_currencyPanel; }
    ReadinessHeroCard *heroCard() const { return m_hero; }

    // A snack bar: green with `success`, red otherwise.
    void message(const QString &text, bool success = false);

private:
    // Runs a backend change; a failure is said and the page drawn again (unless
    // `redrawOnFailure` is false). True when the change went through and the page is still
    // there.
    QCoro::Task<bool> changeOrShowFailure(std::function<QCoro::Task<>()> change, bool redrawOnFailure = true);
    // After a backend change: the failure's short text, or `done` and a fresh load.
    void showChangeOutcome(const std::exception_ptr &failure, const QString &done);
    void buildLockedView();
    void buildConfiguringView();
    void render();
    QDate today() const;
    void togglePanel(bool &flag);
    QCoro::Task<> reloadAll();
    QCoro::Task<bool> runSaveReadiness();
    QCoro::Task<> runPrinterSwitch();
    QCoro::Task<> runPickExpiryDate();
    QCoro::Task<> runSaveOperatingCurrency();
    QCoro::Task<> runEditQualityPolicy();
    QCoro::Task<> runEditAutoLotting();
    QCoro::Task<> runSetCoffeeFormEnabled(QString productForm, bool enabled);
    QCoro::Task<> runActivateDefault(QString productForm);
    QCoro::Task<> runActivateBuyerProfile(QString productForm);
    QCoro::Task<> runCorrectLegacy(QVariantMap batch);
    QCoro::Task<> runAddBagType();
    QCoro::Task<> runEditBagTypeWeight(QVariantMap bagType);
    QCoro::Task<> runSetBagTypeActive(QVariantMap bagType, bool active);
    QCoro::Task<> runAddLocation();
    QCoro::Task<> runConfigureStorageLocation(QVariantMap location);

    AppState &m_state;
    quint64 m_listener = 0;

    bool m_qrLabelPrinterReady = true;
    bool m_intakeReceiptAutoPrint = false;
    // The flags as the facility holds them (last read or saved); a refused switch returns here.
    bool m_storedQrLabelPrinterReady = true;
    bool m_storedIntakeReceiptAutoPrint = false;
    std::optional<QVariantMap> m_qualityPolicy;
    QList<QVariantMap> m_coffeeForms;
    QList<QVariantMap> m_legacyBatches;
    std::optional<QVariantMap> m_lottingRule;
    QList<QVariantMap> m_storageLocations;
    QList<QVariantMap> m_bagTypes;
    std::optional<QString> m_bagTypeError;
    bool m_loading = false;
    int m_reloadGeneration = 0;
    bool m_scaleExpanded = false;
    bool m_printerExpanded = false;
    bool m_bagTypesExpanded = false;
    bool m_currencyExpanded = false;
    QString m_operatingCurrency = QStringLiteral("KES");
    // The code the facility has stored: what amounts display as, whatever is chosen.
    QString m_storedCurrency = QStringLiteral("KES");
    bool m_currencySaving = false;

    QStackedLayout *m_views = nullptr;
    QWidget *m_lockedView = nullptr;
    QWidget *m_configuringView = nullptr;
    QLabel *m_title = nullptr;
    BusySpinner *m_spinner = nullptr;
    QToolButton *m_refresh = nullptr;
    ReadinessHeroCard *m_hero = nullptr;
    ScalePanel *m_scalePanel = nullptr;
    PrinterPanel *m_printerPanel = nullptr;
    QWidget *m_financeSection = nullptr;
    OperatingCurrencyPanel *m_currencyPanel = nullptr;
    QualityPolicyPanel *m_qualityPanel = nullptr;
    CoffeeFormsPanel *m_coffeePanel = nullptr;
    LegacyCoffeeReviewPanel *m_legacyPanel = nullptr;
    AutoLottingPanel *m_lottingPanel = nullptr;
    BagTypesPanel *m_bagTypesPanel = nullptr;
    StorageLocationsPanel *m_storagePanel = nullptr;
};
