#pragma once

#include "services/intake/coop_intake_form.h"
#include "widgets/kit/kit.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppState;
class WedgeEntryField;
namespace Kit {
class BusyButton;
}

// The cooperative intake wizard ("/aggregator/coop-intake"): a facility operator takes a
// sealed farmer batch into custody in four steps (batch, quality, scaling, custody) and
// records it with one confirmation. A coffee batch gets its inspection and its receipt
// with automatic lot allocation (which the result dialog can undo); any other batch is
// completed online or queued for the next sync when offline. The rules live in
// CoopIntakeForm; this screen loads, shows and submits.
class CoopIntakeScreen : public QWidget
{
    Q_OBJECT
public:
    // `argument`: the looked-up batch row, a map with only batch_id, a verified label, or none.
    CoopIntakeScreen(AppState &state, std::optional<QVariantMap> argument, QWidget *parent = nullptr);
    ~CoopIntakeScreen() override;

    int currentStep() const { return m_step; }
    const CoopIntakeForm &form() const { return m_form; }
    bool isSubmitting() const { return m_submitting; }

    enum class ListState { idle, loading, loaded, failed };

private:
    // ---- Frame ----
    void buildFrame();
    void showGateOrWizard();
    QWidget *buildBottomNavigation(QWidget *parent);
    void continuePressed();
    // Shows the field checks of `step`'s page at their fields; true when every field passes.
    bool checkStepFields(int step);
    void backPressed();
    void showStep(int step);
    QWidget *notice(const QString &text, bool red = false);
    void noticeGreen(const QString &text);
    void showReceptionError(const QString &context, const std::exception_ptr &error);

    // ---- Step pages (coop_intake_steps.cpp) ----
    QWidget *buildIntakeStep1(QWidget *parent);
    QWidget *buildIntakeStep2(QWidget *parent);
    QWidget *buildIntakeStep3(QWidget *parent);
    QWidget *buildIntakeStep4(QWidget *parent);
    // Brings every control in line with the form and the loads.
    void refresh();
    void refreshStep1();
    void refreshStep2();
    void refreshStep3();
    void refreshStep4();
    QCoro::Task<> uploadInspectionEvidence();

    // ---- Loading ----
    QCoro::Task<> loadBatchDetails();
    QCoro::Task<> loadBagTypes();
    QCoro::Task<> loadCoffeePolicy();
    QCoro::Task<> loadCurrentInspection();
    QCoro::Task<QStringList> loadReadinessIssues();
    QCoro::Task<> loadStorageLocations();

    // ---- Submission ----
    QCoro::Task<> submit();
    QCoro::Task<QString> showIntakeResultDialog(QVariantMap result, double netKg);

    AppState &m_state;
    std::optional<QVariantMap> m_argument;
    CoopIntakeForm m_form;
    int m_step = 0;
    bool m_submitting = false;
    bool m_lookingUp = false;
    bool m_checkingReadiness = false;
    bool m_refreshing = false;
    ListState m_storageState = ListState::idle;
    QList<QVariantMap> m_storageLocations;
    ListState m_bagTypeState = ListState::idle;
    QList<BagTypeOption> m_bagTypes;

    QStackedWidget *m_frame = nullptr;
    Kit::StepPages *m_pages = nullptr;
    Kit::StepIndicator *m_indicator = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;

    // Step 1
    Kit::EntryField m_batchField;
    WedgeEntryField *m_batchEdit = nullptr;
    Kit::BusyButton *m_lookupButton = nullptr;
    QLabel *m_commodityValue = nullptr;
    Kit::EntryField m_declaredField;
    QFrame *m_readinessBox = nullptr;
    QLabel *m_readinessText = nullptr;
    // Step 2
    QLabel *m_qualitySubtitle = nullptr;
    QFrame *m_existingCard = nullptr;
    QLabel *m_existingSummary = nullptr;
    QLabel *m_existingTimestamp = nullptr;
    QCheckBox *m_reuseCheck = nullptr;
    QLabel *m_coffeeFormLine = nullptr;
    QWidget *m_cherryBox = nullptr;
    Kit::EntryField m_ripeField;
    Kit::EntryField m_underRipeField;
    Kit::EntryField m_overRipeField;
    QWidget *m_readingsBox = nullptr;
    Kit::EntryField m_moistureField;
    Kit::EntryField m_foreignField;
    QCheckBox *m_mouldCheck = nullptr;
    QWidget *m_observationBox = nullptr;
    Kit::EntryChoice m_processChoice;
    Kit::EntryChoice m_fermentationChoice;
    Kit::EntryChoice m_gradeChoice;
    QPushButton *m_photoButton = nullptr;
    // Step 3
    Kit::EntryField m_grossField;
    Kit::EntryField m_tareField;
    QLabel *m_weightSummary = nullptr;
    QFrame *m_declarationBox = nullptr;
    QLabel *m_declarationLine = nullptr;
    QLabel *m_comparisonLine = nullptr;
    QLabel *m_scaleLine = nullptr;
    QLabel *m_bagHint = nullptr;
    QProgressBar *m_bagProgress = nullptr;
    QLabel *m_bagEmpty = nullptr;
    QWidget *m_bagSection = nullptr;
    Kit::EntryChoice m_bagTypeChoice;
    QLabel *m_bagCalculation = nullptr;
    QCheckBox *m_differsCheck = nullptr;
    Kit::EntryField m_countedField;
    Kit::EntryLines m_reasonField;
    QWidget *m_reasonChips = nullptr;
    // Step 4
    Kit::EntryChoice m_decisionChoice;
    QProgressBar *m_storageProgress = nullptr;
    QLabel *m_storageEmpty = nullptr;
    Kit::EntryChoice m_storageChoice;
};
