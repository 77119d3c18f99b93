/*
 * Keeps one ReceptionIntakeForm as the record of the officer's entries, with widgets that mirror
 * it. The handlers made by wizardField and wizardLines write to the form and call refresh, which
 * redraws the widgets from it. The build methods must run before the first refresh, since the
 * refresh methods shown use the widget pointers unchecked. Continue validates the current step and
 * moves on, and on the last step it starts submit. While submit waits, m_submitting blocks
 * navigation.
 */
#pragma once

#include "services/intake/reception_intake_form.h"
#include "widgets/kit/kit.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QHash>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;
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
    // Refers to the live form, not a snapshot: its content changes with typing and is reset after
    // an embedded intake.
    const ReceptionIntakeForm &form() const { return m_form; }
    bool isSubmitting() const { return m_submitting; }

private:
    // ---- Frame (reception_harvest_intake_screen.cpp) ----
    void buildFrame();
    QWidget *buildDryMillPage(QWidget *parent);
    QWidget *buildBottomNavigation(QWidget *parent);
    void showGateOrWizard();
    void showStep(int step);
    // Returns false after showing the problems, so the caller only has to stay on the step.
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
    // The id is taken by value because a coroutine copies such parameters into its frame, while a
    // reference could dangle after the first wait.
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
    void addErrorTarget(const QString &name, const Kit::EntryField &field);
    void addErrorTarget(const QString &name, const Kit::EntryChoice &choice);
    void addErrorTarget(const QString &name, const Kit::EntryLines &field);
    // A field of two lines bound to `target` of the form, its checks under `formName`.
    Kit::EntryLines wizardLines(QWidget *parent, const QString &formName, const QString &objectName,
                                const QString &label, QString ReceptionIntakeForm::*target, const QString &icon);
    Kit::EntryField wizardField(QWidget *parent, const QString &formName, const QString &objectName,
                                const QString &label, QString ReceptionIntakeForm::*target, const QString &icon = {},
                                bool numeric = false);

    // Held by reference, so the AppState must outlive the screen.
    AppState &m_state;
    bool m_embedded;
    // May be empty. It runs after the receipt attempt and before the wizard resets or closes.
    std::function<void()> m_onCompleted;
    ReceptionIntakeForm m_form;
    // Zero-based. The same number is the page index, the indicator position and the step passed to
    // fieldProblems, and it runs up to ReceptionIntakeForm::reviewStep.
    int m_step = 0;
    // True from the moment the submission checks pass until the calls end. Back, Continue and
    // submit itself refuse to act meanwhile.
    bool m_submitting = false;
    bool m_lookingUp = false;
    bool m_approvingPlot = false;
    // True only while refresh runs, so that signals raised by its own widget updates do not start
    // it again.
    bool m_refreshing = false;
    // Maps a form field name to the function that shows its error. The step builders fill it
    // through addErrorTarget; validateCurrentStep and submit then call each entry, with empty text
    // for fields that have no problem.
    QHash<QString, std::function<void(const QString &)>> m_errorTargets;

    QStackedWidget *m_frame = nullptr;
    Kit::StepPages *m_pages = nullptr;
    Kit::StepIndicator *m_indicator = nullptr;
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
    // Two banners exist, so the index given to buildPlotApprovalBanner and refreshApprovalBanner
    // must be 0 or 1.
    ApprovalBanner m_banners[2];
    // Origin
    QLabel *m_noVerifiedPlots = nullptr;
    Kit::EntryChoice m_plotChoice;
    Kit::EntryChoice m_commodityChoice;
    Kit::EntryChoice m_productFormChoice;
    Kit::EntryChoice m_varietyChoice;
    Kit::EntryField m_otherVarietyField;
    // Delivery
    QCheckBox *m_representativeCheck = nullptr;
    QWidget *m_representativeBox = nullptr;
    Kit::EntryField m_repNameField;
    Kit::EntryField m_repPhoneField;
    Kit::EntryField m_repIdField;
    QPushButton *m_harvestDateButton = nullptr;
    Kit::EntryField m_netWeightField;
    Kit::EntryChoice m_bagTypeChoice;
    QCheckBox *m_overrideCheck = nullptr;
    Kit::EntryField m_bagCountField;
    QWidget *m_overrideBox = nullptr;
    Kit::EntryLines m_overrideReasonField;
    QWidget *m_overrideChips = nullptr;
    // Quality
    QWidget *m_readingsBox = nullptr;
    Kit::EntryField m_moistureField;
    Kit::EntryField m_foreignField;
    // The whole row around m_mouldCheck. Hiding the row also hides its texts, which hiding the
    // check box alone might leave behind.
    QWidget *m_mouldRow = nullptr;
    QCheckBox *m_mouldCheck = nullptr;
    QWidget *m_dryParchmentBox = nullptr;
    Kit::EntryField m_insectField;
    Kit::EntryField m_defectsField;
    QWidget *m_greenBox = nullptr;
    Kit::EntryField m_defectCountField;
    Kit::EntryField m_screenField;
    QWidget *m_colourBox = nullptr;
    Kit::EntryChoice m_colourChoice;
    Kit::EntryField m_waterActivityField;
    QWidget *m_ripenessBox = nullptr;
    Kit::EntryField m_ripeField;
    Kit::EntryField m_underRipeField;
    Kit::EntryField m_overRipeField;
    QWidget *m_observationBox = nullptr;
    Kit::EntryChoice m_processChoice;
    Kit::EntryChoice m_fermentationChoice;
    Kit::EntryChoice m_cleanlinessChoice;
    Kit::EntryChoice m_odourChoice;
    Kit::EntryChoice m_handlingChoice;
    QCheckBox *m_contaminationCheck = nullptr;
    Kit::EntryChoice m_gradeChoice;
    Kit::EntryChoice m_storageChoice;
    // Review
    QLabel *m_attestation = nullptr;
    // Layout inside the summary card. It stays empty until the review step is refreshed, and is
    // then cleared and refilled on each refresh there.
    QVBoxLayout *m_summaryRows = nullptr;
    // Visible only while the form's duplicateReasonRequested is set, which submit does when the
    // backend's refusal calls for a reason.
    QFrame *m_duplicateCard = nullptr;
    Kit::EntryLines m_duplicateField;
    QWidget *m_duplicateChips = nullptr;
};
