#pragma once

#include "services/farmer/batch_item.h"
#include "services/intake/bag_calculation.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// Where a farmer records a harvest and seals it as a batch: the harvest form and, once a
// batch is sealed, its traceability certificate with the QR label and the documents.
// `embedded` inside the farmer workstation (no app bar; buttons move the workstation),
// else on its own route.
class HarvestLedgerScreen : public QWidget
{
    Q_OBJECT
public:
    HarvestLedgerScreen(AppState &state, bool embedded, QWidget *parent = nullptr);
    ~HarvestLedgerScreen() override;

    // Fields side by side and the seal button 360 wide from this width.
    static constexpr int kPairedWidth = 640;

    bool embedded() const { return m_embedded; }
    bool showingCertificate() const { return m_showingCertificate; }
    bool sealing() const { return m_sealing; }
    bool paired() const { return m_paired; }

    QString commodity() const { return m_commodity; }
    QString productForm() const { return m_productForm; }
    QString varietyChoice() const { return m_variety; }
    bool isCoffee() const;
    bool coffeeFormAllowsMoisture() const;
    std::optional<QString> declaredMoisturePercent() const;
    QString resolvedVariety() const;
    BagCalculation bagCalculation() const;
    std::optional<BagTypeOption> chosenBagType() const { return m_bagType; }
    QList<BagTypeOption> bagTypes() const { return m_bagTypes; }
    bool bagTypesLoading() const { return m_bagTypesLoading; }

    void changeCommodity(const QString &commodity);
    void changeProductForm(const QString &form);
    // Runs the field rules, the warnings, the confirmation and the seal.
    QCoro::Task<> submitHarvestForm();
    // Back to the form; the choices stay, the typed texts go.
    void resetForm();
    void showFullScreenQr();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildForm();
    QWidget *buildPlotSection(QWidget *parent);
    QWidget *buildWeightSection(QWidget *parent);
    QWidget *buildBagSection(QWidget *parent);
    QWidget *buildNoPlots();
    QWidget *buildCertificate(const BatchItem &batch);
    void render();
    void renderPlots();
    void renderCoffeeFields();
    void renderBagTypes();
    void renderBagLine();
    void renderVarieties();
    void applyWidth();
    void showPage(QWidget *page);
    void startBagTypes();
    bool runFieldRules();
    QString sealWarning();
    void setSealing(bool sealing);
    void leaveTo(int desktopView, const QString &route);
    QCoro::Task<bool> confirmSeal();
    QCoro::Task<> saveQr();
    QCoro::Task<> printReceipt();

    AppState &m_state;
    bool m_embedded;
    quint64 m_listener = 0;
    bool m_showingCertificate = false;
    bool m_sealing = false;
    bool m_submitting = false; // from the press until the submission ends
    bool m_paired = false;

    QString m_plotId;
    QString m_commodity;
    QString m_productForm;
    QString m_variety;
    QString m_warehouse;
    std::optional<BagTypeOption> m_bagType;
    QList<BagTypeOption> m_bagTypes;
    bool m_bagTypesLoading = false;
    int m_bagTypesRequest = 0;

    // The sealed batch's summary.
    QString m_sealedBatchId;
    QString m_sealedLabel;
    QString m_sealedPlotName;
    bool m_sealedPlotVerified = false;
    double m_sealedWeight = 0;
    int m_sealedBags = 0;
    QString m_sealedBagTypeName;
    double m_sealedBagStandardWeight = 0;
    int m_sealedFullBags = 0;
    double m_sealedPartialKg = 0;
    // Shown on the certificate and the receipt as they were at the seal.
    QString m_sealedCommodity;
    QString m_sealedForm;
    QString m_sealedVariety;
    QString m_sealedMoistureText;
    QString m_sealedWarehouse;

    QStackedWidget *m_pages = nullptr;
    QWidget *m_noPlots = nullptr;
    QScrollArea *m_formScroll = nullptr;
    QScrollArea *m_certificateScroll = nullptr;
    QList<QBoxLayout *> m_pairs;
    QComboBox *m_plotCombo = nullptr;
    QComboBox *m_commodityCombo = nullptr;
    QWidget *m_formBlock = nullptr;
    QComboBox *m_formCombo = nullptr;
    QComboBox *m_varietyCombo = nullptr;
    QComboBox *m_warehouseCombo = nullptr;
    QWidget *m_customVarietyBlock = nullptr;
    QLabel *m_customVarietyCaption = nullptr;
    QLineEdit *m_customVariety = nullptr;
    QLabel *m_customVarietyError = nullptr;
    QLineEdit *m_weight = nullptr;
    QLabel *m_weightError = nullptr;
    QWidget *m_moistureBlock = nullptr;
    QLabel *m_moistureCaption = nullptr;
    QLineEdit *m_moisture = nullptr;
    QLabel *m_moistureError = nullptr;
    QFrame *m_cherryInfo = nullptr;
    QComboBox *m_bagCombo = nullptr;
    QLabel *m_bagLine = nullptr;
    QCheckBox *m_override = nullptr;
    QWidget *m_overrideFields = nullptr;
    QLineEdit *m_count = nullptr;
    QLabel *m_countError = nullptr;
    QLineEdit *m_reason = nullptr;
    QLabel *m_reasonError = nullptr;
    QPushButton *m_seal = nullptr;
    QBoxLayout *m_certificateRow = nullptr;
    QLabel *m_title = nullptr;
};
