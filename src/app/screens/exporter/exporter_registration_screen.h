#pragma once

#include "services/exporter/exporter_registration_rules.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class ExporterAppBar;
class ExporterListView;
class RegistrationStepIndicator;
namespace Kit {
class Spinner;
} // namespace Kit

// The four-step exporter registration (organisation, depot, documents, audit) on a
// backend draft: the draft is created from the organisation and depot fields when the
// depot step is left, documents are staged against it, and "Submit for Approval"
// finalises it; the tracking screen then replaces the form. Route "/exporter/register";
// it closes with true after a submission.
//
// Beyond the plain steps the wizard keeps what it sent: a draft whose organisation or
// depot fields were edited after it was saved is sent again when the depot step is left
// and before the submission, so the application carries what the audit step shows; a
// snapshot that loads late leaves the fields the user has typed in alone; the audit's
// "Pre-check Passed" shows only while the fields are complete and every required
// document scanned clean, and the submission is refused otherwise; the declaration starts
// unticked.
class ExporterRegistrationScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ExporterRegistrationScreen(AppState &state, QWidget *parent = nullptr);
    ~ExporterRegistrationScreen() override;

    using Step = ExporterRegistrationRules::Step;
    Step step() const { return m_step; }
    bool isBusy() const { return m_busy; }
    bool isLoading() const { return m_loading; }
    bool isSubmitted() const { return m_submitted; }
    bool existingProfile() const { return m_existingProfile; }
    bool declarationConfirmed() const;
    std::optional<QString> draftId() const { return m_draftId; }
    const QMap<QString, QVariantMap> &stagedDocuments() const { return m_staged; }
    ExporterRegistrationFields fields() const;

    QCoro::Task<> loadSavedRegistration();
    void applyRegistrationSnapshot(const QVariantMap &snapshot);
    bool hasCompleteOrganisationAndWarehouseFields() const;
    QCoro::Task<bool> ensureDraftFromCurrentFields(bool silent = false);
    QCoro::Task<bool> saveDraft();
    bool validateStep();
    QCoro::Task<> primaryAction();
    QCoro::Task<> submit();
    QCoro::Task<> refreshDocuments();
    QCoro::Task<> pickDocument(QString typeCode);
    void goToStep(Step step);
    void back();

Q_SIGNALS:
    // The initial load ended (for tests).
    void savedRegistrationLoaded();

private:
    void buildForm();
    QWidget *buildOrganisationStep();
    QWidget *buildDepotStep();
    void rebuildDocumentsStep();
    void rebuildAuditStep();
    QLineEdit *lineField(const QString &objectName, const QString &label, const QString &hint, const QString &icon,
                         bool numeric = false);
    QPlainTextEdit *addressField(const QString &objectName, const QString &label, const QString &hint, const QString &icon);
    QWidget *labelled(const QString &label, const QString &icon, QWidget *field);
    void setField(QWidget *field, const QString &value);
    void refresh();
    void setBusy(bool busy);
    void showTracking();
    void leave(const QVariant &result);

    AppState &m_state;
    Step m_step = Step::organisation;
    bool m_busy = false;
    bool m_submitted = false;
    bool m_existingProfileUpdated = false;
    bool m_loading = true;
    bool m_existingProfile = false;
    bool m_applyingSnapshot = false;
    std::optional<QString> m_draftId;
    // What the backend holds for the draft (sent or loaded with its id).
    std::optional<ExporterRegistrationFields> m_draftFields;
    QMap<QString, QVariantMap> m_staged;
    QSet<QWidget *> m_edited;

    ExporterAppBar *m_appBar = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_tracking = nullptr;
    QLabel *m_notice = nullptr;
    QWidget *m_loadingBar = nullptr;
    RegistrationStepIndicator *m_indicator = nullptr;
    QWidget *m_steps = nullptr;
    QWidget *m_documentsPage = nullptr;
    QWidget *m_auditPage = nullptr;
    QPushButton *m_backButton = nullptr;
    QPushButton *m_primary = nullptr;
    Kit::Spinner *m_primarySpinner = nullptr;
    QCheckBox *m_declaration = nullptr;
    bool m_declarationTicked = false;

    QLineEdit *m_countryCode = nullptr;
    QLineEdit *m_jurisdiction = nullptr;
    QLineEdit *m_legalName = nullptr;
    QLineEdit *m_registrationNumber = nullptr;
    QPlainTextEdit *m_registeredAddress = nullptr;
    QLineEdit *m_depotName = nullptr;
    QLineEdit *m_depotCode = nullptr;
    QPlainTextEdit *m_depotAddress = nullptr;
    QLineEdit *m_capacity = nullptr;
};
