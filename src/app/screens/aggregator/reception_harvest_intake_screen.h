#pragma once

#include "screens/intake/intake_ui.h"
#include "services/intake/reception_intake_form.h"

#include <QtCore/QHash>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class WedgeEntryField;
namespace Kit {
class BusyButton;
}

// The reception desk's walk-in wizard ("/aggregator/reception-harvest", and embedded in
// the receive-produce workstation): a registered farmer, or someone delivering for the
// farmer, brings produce without a sealed label; five steps (farmer, origin, delivery,
// quality, review) end in one backend call that creates the harvest batch and the
// facility intake, and the intake receipt may print by itself. Embedded, the wizard
// starts over after each intake; on its own page it closes with the result.
class ReceptionHarvestIntakeScreen : public QWidget
{
    Q_OBJECT
public:
    ReceptionHarvestIntakeScreen(AppState &state, bool embedded = false, std::function<void()> onCompleted = {},
                                 QWidget *parent = nullptr);
    ~ReceptionHarvestIntakeScreen() override;

    int currentStep() const { return m_step; }
    const ReceptionIntakeForm &form() const { return m_form; }
    bool isSubmitting() const { return m_submitting; }

private:
    // ---- Frame (reception_harvest_intake_screen.cpp) ----
    void buildFrame();
    QWidget *buildDryMillPage(QWidget *parent);
    QWidget *buildBottomNavigation(QWidget *parent);
    void showGateOrWizard();
    void showStep(int step);
    bool validateCurrentStep();
    void continuePressed();
    void message(const QString &text, bool error = false, bool success = false);
    void refresh();
    QCoro::Task<> submit();

    // ---- Farmer and origin (reception_intake_steps.cpp) ----
    QWidget *buildStep1FarmerLookup(QWidget *parent);
    QWidget *buildStep2PlotSelection(QWidget *parent);
    QWidget *buildPlotApprovalBanner(QWidget *parent, int index);
    void refreshFarmerAndOrigin();
    void refreshApprovalBanner(int index);
    QCoro::Task<> lookup();
    QCoro::Task<> offerRegisterAtDesk();
    QCoro::Task<> registerAtDesk();
    QCoro::Task<> approvePendingPlotForIntake(QString plotId);
    QCoro::Task<> loadCommodityResources();
    QCoro::Task<> loadCoffeePolicy();

    // ---- Delivery, quality and review (reception_intake_quality.cpp) ----
    QWidget *buildStep3DeliveryDetails(QWidget *parent);
    QWidget *buildStep4QualityStorage(QWidget *parent);
    QWidget *buildReviewStep(QWidget *parent);
    void refreshDeliveryAndQuality();
    void refreshReview();
    QCoro::Task<> chooseDate();

    // Registers a field's error display under its form name (ReceptionIntakeForm::fieldProblems).
    void addErrorTarget(const QString &name, const IntakeUi::Field &field);
    void addErrorTarget(const QString &name, const IntakeUi::Choice &choice);
    void addErrorTarget(const QString &name, const IntakeUi::Lines &field);
    // A field of two lines bound to `target` of the form, its checks under `formName`.
    IntakeUi::Lines wizardLines(QWidget *parent, const QString &formName, const QString &objectName, const QString &label,
                                QString ReceptionIntakeForm::*target, const QString &icon);
    IntakeUi::Field wizardField(QWidget *parent, const QString &formName, const QString &objectName,
                                const QString &label, QString ReceptionIntakeForm::*target, const QString &icon = {},
                                bool numeric = false);

    AppState &m_state;
    bool m_embedded;
    std::function<void()> m_onCompleted;
    ReceptionIntakeForm m_form;
    int m_step = 0;
    bool m_submitting = false;
    bool m_lookingUp = false;
    bool m_approvingPlot = false;
    bool m_refreshing = false;
    QHash<QString, std::function<void(const QString &)>> m_errorTargets;

    QStackedWidget *m_frame = nullptr;
    IntakeUi::StepPages *m_pages = nullptr;
    IntakeUi::StepIndicator *m_indicator = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;

    // Farmer
    WedgeEntryField *m_nationalIdEdit = nullptr;
    Kit::BusyButton *m_searchButton = nullptr;
    QFrame *m_farmerPanel = nullptr;
    QLabel *m_farmerName = nullptr;
    QLabel *m_farmerIdLine = nullptr;
    QLabel *m_farmerMemberLine = nullptr;
    QWidget *m_blockedBox = nullptr;
    struct ApprovalBanner {
        QFrame *frame = nullptr;
        QLabel *title = nullptr;
        QLabel *text = nullptr;
        Kit::BusyButton *approve = nullptr;
        QPushButton *openPending = nullptr;
    };
    ApprovalBanner m_banners[2];
    // Origin
    QLabel *m_noVerifiedPlots = nullptr;
    IntakeUi::Choice m_plotChoice;
    IntakeUi::Choice m_commodityChoice;
    IntakeUi::Choice m_productFormChoice;
    IntakeUi::Choice m_varietyChoice;
    IntakeUi::Field m_otherVarietyField;
    // Delivery
    QCheckBox *m_representativeCheck = nullptr;
    QWidget *m_representativeBox = nullptr;
    IntakeUi::Field m_repNameField;
    IntakeUi::Field m_repPhoneField;
    IntakeUi::Field m_repIdField;
    QPushButton *m_harvestDateButton = nullptr;
    IntakeUi::Field m_netWeightField;
    IntakeUi::Choice m_bagTypeChoice;
    QCheckBox *m_overrideCheck = nullptr;
    IntakeUi::Field m_bagCountField;
    QWidget *m_overrideBox = nullptr;
    IntakeUi::Lines m_overrideReasonField;
    QWidget *m_overrideChips = nullptr;
    // Quality
    QWidget *m_readingsBox = nullptr;
    IntakeUi::Field m_moistureField;
    IntakeUi::Field m_foreignField;
    QWidget *m_mouldRow = nullptr;
    QCheckBox *m_mouldCheck = nullptr;
    QWidget *m_dryParchmentBox = nullptr;
    IntakeUi::Field m_insectField;
    IntakeUi::Field m_defectsField;
    QWidget *m_greenBox = nullptr;
    IntakeUi::Field m_defectCountField;
    IntakeUi::Field m_screenField;
    QWidget *m_colourBox = nullptr;
    IntakeUi::Choice m_colourChoice;
    IntakeUi::Field m_waterActivityField;
    QWidget *m_ripenessBox = nullptr;
    IntakeUi::Field m_ripeField;
    IntakeUi::Field m_underRipeField;
    IntakeUi::Field m_overRipeField;
    QWidget *m_observationBox = nullptr;
    IntakeUi::Choice m_processChoice;
    IntakeUi::Choice m_fermentationChoice;
    IntakeUi::Choice m_cleanlinessChoice;
    IntakeUi::Choice m_odourChoice;
    IntakeUi::Choice m_handlingChoice;
    QCheckBox *m_contaminationCheck = nullptr;
    IntakeUi::Choice m_gradeChoice;
    IntakeUi::Choice m_storageChoice;
    // Review
    QLabel *m_attestation = nullptr;
    QVBoxLayout *m_summaryRows = nullptr;
    QFrame *m_duplicateCard = nullptr;
    IntakeUi::Lines m_duplicateField;
    QWidget *m_duplicateChips = nullptr;
};
