#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppState;
class Timer;

// The farmer's identity verification wizard: six steps (personal, farm, documents, map,
// declarations, review) and, for a verified farmer, the read-only profile view with its
// edit prompt. Every answer lives in the session's profile fields of AppState; the step
// shown is AppState::kycStep.
class KycOnboardingScreen : public QWidget
{
    Q_OBJECT
public:
    KycOnboardingScreen(AppState &state, bool embeddedInWorkstation, QWidget *parent = nullptr);
    ~KycOnboardingScreen() override;

    bool isEditing() const { return m_isEditing; }
    bool embeddedInWorkstation() const { return m_embedded; }

    // Fixed choice lists.
    static const QStringList &soilTypes();
    static const QStringList &waterSources();
    static const QStringList &primaryCommodities();
    // The details a verified profile rests on that this device does not hold (labels as
    // the profile view shows them): the identity fields left empty and each EUDR
    // declaration not given.
    static QStringList missingVerifiedDetails(const AppState &state);
    // The water-quality options of a source ("Untreated" for a source not listed).
    static QStringList waterQualityOptions(const QString &source);
    // The display text of a cooperative row.
    static QString cooperativeLabel(const QVariantMap &row);
    // A chosen birth date as the field shows it: dd/MM/yyyy.
    static QString formatBirthDate(const QDate &date);

    // Wizard actions (the footer buttons run these).
    void nextStep();
    void previousStep();
    QCoro::Task<> submitKycAndExit();
    void exitKycOnboarding();
    void promptEditProfile();
    void pickDocument(bool isIdDocument, bool isFront = true);
    QCoro::Task<> loadCooperatives(QString county);
    void onCountyChanged(const QString &text);

    // The screen's selections (tests and the review read them).
    std::optional<QString> selectedOrganizationId() const { return m_selectedOrganizationId; }
    QString selectedWaterQuality() const { return m_selectedWaterQuality; }

Q_SIGNALS:
    void cooperativesLoaded();

private:
    // Takes away a warning notice whose condition has been met meanwhile (gender chosen,
    // documents attached, a plot mapped, both declarations made).
    void dismissSettledWarnings();
    void buildFrame();
    void render();
    void renderStepBar();
    void renderFooter();
    void renderReadOnlyView();
    void flushControllersToState();
    void syncControllersFromState();
    void setSelectionsFromState();
    bool validatePersonalForm();
    bool validateFarmForm();

    // Step bodies (kyc_step_forms.cpp and kyc_document_steps.cpp).
    QWidget *buildPersonalStep();
    QWidget *buildFarmStep();
    QWidget *buildEudrStep();
    QWidget *buildDocumentsStep();
    QWidget *buildMapStep();
    QWidget *buildReviewStep();
    void refreshPersonalStep();
    void refreshFarmStep();
    void refreshCooperativeField();
    void refreshEudrStep();
    void refreshDocumentsStep();
    void refreshMapStep();
    void refreshReviewStep();
    void openDatePicker();
    void chooseCooperative(int index);
    void chooseWaterSource(const QString &source);
    void pickExistingFile(bool isIdDocument, bool isFront);
    void captureDocumentSource(bool isIdDocument, bool isFront);
    void storeDocument(bool isIdDocument, bool isFront, const QString &path, const QString &successSuffix);
    void openPlotMapper();
    void editFromReview(int step, bool resync);
    QList<QWidget *> plotRows(QWidget *parent) const;
    QWidget *fieldWithError(QLineEdit *field, QLabel *error, const QString &label, QWidget *parent);

    AppState &m_state;
    bool m_embedded;
    bool m_isEditing = false;
    AppState *m_stateGuard = nullptr;
    quint64 m_listener = 0;

    // Text controllers.
    QLineEdit *m_fullName = nullptr;
    QLineEdit *m_nationalId = nullptr;
    QLineEdit *m_dob = nullptr;
    QLineEdit *m_county = nullptr;
    QLineEdit *m_coopName = nullptr;
    QLineEdit *m_coopMemberNo = nullptr;
    QLabel *m_fullNameError = nullptr;
    QLabel *m_nationalIdError = nullptr;
    QLabel *m_dobError = nullptr;
    QLabel *m_countyError = nullptr;
    QLabel *m_cooperativeError = nullptr;
    QLabel *m_coopMemberNoError = nullptr;
    QLabel *m_soilError = nullptr;
    QLabel *m_waterSourceError = nullptr;
    QLabel *m_waterQualityError = nullptr;

    // Cooperative search.
    QList<QVariantMap> m_cooperatives;
    std::optional<QString> m_selectedOrganizationId;
    std::optional<QString> m_selectedPrimaryFacilityId;
    bool m_isLoadingCooperatives = false;
    std::optional<QString> m_cooperativesError;
    std::unique_ptr<Timer> m_countyDebounce;
    QString m_pendingCounty;
    int m_cooperativeSearches = 0;

    QString m_selectedSoilType;
    QString m_selectedWaterSource;
    QString m_selectedWaterQuality;

    // Frame widgets.
    QLabel *m_title = nullptr;
    QPushButton *m_editAction = nullptr;
    QWidget *m_wizard = nullptr;
    QWidget *m_stepBar = nullptr;
    QStringList m_stepMarkerStates; // the markers as last drawn: "done", "current" or "later"
    QList<qint64> m_stepMarkerChangedAt; // when each marker last changed (ms since the epoch)
    QStackedWidget *m_steps = nullptr;
    QPushButton *m_backButton = nullptr;
    QPushButton *m_mainButton = nullptr;
    QScrollArea *m_readOnlyScroll = nullptr;
    QWidget *m_readOnly = nullptr;

    // Step widgets refreshed from AppState.
    QList<QPushButton *> m_genderChips;
    QProgressBar *m_cooperativeProgress = nullptr;
    QLabel *m_cooperativeErrorText = nullptr;
    QComboBox *m_cooperativeCombo = nullptr;
    QLabel *m_noCooperativesNote = nullptr;
    QComboBox *m_soilCombo = nullptr;
    QComboBox *m_waterSourceCombo = nullptr;
    QComboBox *m_waterQualityCombo = nullptr;
    QCheckBox *m_deforestationCheck = nullptr;
    QCheckBox *m_legalityCheck = nullptr;
    QList<QPushButton *> m_commodityChips;
    QVBoxLayout *m_documentsBody = nullptr;
    QVBoxLayout *m_mapBody = nullptr;
    // The map step, built once: the plots on a model, the banner, the empty-state panel.
    class KycPlotListModel *m_plotModel = nullptr;
    QFrame *m_plotBanner = nullptr;
    QLabel *m_plotBannerText = nullptr;
    QLabel *m_plotHeading = nullptr;
    QWidget *m_plotList = nullptr;
    QFrame *m_noPlotsPanel = nullptr;
    QPointer<QPushButton> m_mapButton;
    int m_mapButtonForPlots = -1; // whether the button was made for a list with plots (1) or none (0)
    QVBoxLayout *m_reviewBody = nullptr;
    bool m_updating = false;
    // The step last drawn: a notice of one step does not follow the person to the next.
    std::optional<int> m_renderedStep;
};
