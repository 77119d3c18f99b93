#pragma once

#include "screens/consignments/readiness_views.h"
#include "services/consignments/consignment_readiness.h"
#include "services/consignments/consignment_records.h"
#include "services/consignments/consignment_review.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

class AppState;
class ExporterListView;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Timer;

// The state and every action of the shipping readiness screen of one consignment: the
// nine texts, the picked and the stored files per document type, the step, the draft
// autosave and the submit. It lives as long as its screen; each continuation after a
// backend call or a picker first checks that it still does.
class ExporterConsignmentReadinessScreenState : public QObject
{
    Q_OBJECT
public:
    // The nine texts: five shipping fields, then the four document references in the
    // fixed type order.
    enum Field { container, seal, carrier, port, customs, invoiceReference, packingReference, originReference,
                 clearanceReference, fieldCount };
    static constexpr int kLastStep = 3;
    static constexpr std::chrono::milliseconds kAutosaveDelay{900};

    // `screen` is where messages show and what closes.
    ExporterConsignmentReadinessScreenState(AppState &state, QString consignmentId,
                                            std::optional<ConsignmentRecord> consignment, QWidget *screen);
    ~ExporterConsignmentReadinessScreenState() override;

    // Fills the shipping texts from the record given, binds the autosave and starts the
    // loads.
    void initState();
    QCoro::Task<> loadReadinessData(bool loadRecord);
    QCoro::Task<> loadConsignment();
    QCoro::Task<> loadSavedReadinessProgress();
    void applyConsignmentFields(const ConsignmentRecord &record);
    void applyDocumentFields(const QVariantList &documents);

    void scheduleAutosave();
    // One draft save at a time; a request while one runs, while submitting, for a
    // consignment that is not editable or after a successful submit is dropped.
    QCoro::Task<> persistReadinessDraft(bool flushPendingUploads = false);
    QList<ReadinessDocumentEntry> documentDraftPayload() const;
    QString documentReferenceForType(ExportDocumentType type) const;
    QCoro::Task<> uploadAndRegisterDocument(ExportDocumentType type);
    QCoro::Task<> pickDocument(ExportDocumentType type);
    bool hasDocumentAttachment(ExportDocumentType type) const;

    // The main button: validates and moves on, or submits on the last step.
    QCoro::Task<> nextStep();
    void previousStep();
    // The message of the first failing check of `step`, none when it passes.
    std::optional<QString> validateStep(int step) const;
    QCoro::Task<> save();
    QCoro::Task<> editContract();
    // A close request (back arrow, system back): ignored while submitting, else saves an
    // editable draft first.
    QCoro::Task<> requestLeave(QVariant result = {});

    bool canPrepare() const;
    bool isAwaitingReview() const;
    bool isApproved() const;
    QString status() const;

    const QString &consignmentId() const { return m_consignmentId; }
    const std::optional<ConsignmentRecord> &consignment() const { return m_consignment; }
    ReadinessText *text(Field field) const { return m_texts.at(std::size_t(field)); }
    std::array<ReadinessText *, 9> texts() const { return m_texts; }
    const ReadinessDocumentFiles &files() const { return m_files; }
    int currentStep() const { return m_step; }
    bool isSubmitting() const { return m_submitting; }
    bool isDraftSaveInFlight() const { return m_draftSaveInFlight; }
    // The text of the last draft save that failed; empty once one succeeds.
    const QString &draftSaveError() const { return m_draftSaveError; }
    AppState &appState() const { return m_state; }
    // Saves started by closing screens that have not ended yet.
    static int runningDisposalSaves();

Q_SIGNALS:
    // Something the views show changed (not the texts: their fields follow them).
    void changed();
    void draftSaved();
    void draftSaveFailed(const QString &message);

private:
    bool draftSaveAllowed() const;
    void setSubmitting(bool submitting);
    void setPending(ExportDocumentType type, const QString &file);
    void dropPending(ExportDocumentType type);
    ReadinessShipping shipping() const;
    void bindAutosaveListeners();
    void unbindAutosaveListeners();
    void dispose();
    void close(const QVariant &result);

    AppState &m_state;
    QString m_consignmentId;
    QPointer<QWidget> m_screen;
    std::optional<ConsignmentRecord> m_consignment;
    std::array<ReadinessText *, 9> m_texts{};
    ReadinessDocumentFiles m_files;
    QList<ExportDocumentType> m_pendingOrder; // the order in which types got their pending files
    // The files this screen stored; shared with the operations still running after the
    // screen is gone.
    std::shared_ptr<ExportDocumentUploads> m_uploads;
    std::unique_ptr<Timer> m_autosave;
    int m_step = 0;
    bool m_submitting = false;
    bool m_draftSaveInFlight = false;
    bool m_listenersBound = false;
    bool m_leaveUnsaved = false; // the exporter was told a leave's save failed
    int m_draftSaveFailures = 0;
    QString m_draftSaveError;
};

// The exporter's four steps to record a consignment's shipping readiness: review the
// contract, the shipping logistics, the four export documents, confirm and submit for
// manager review. Consignments past that point show one banner instead.
class ExporterConsignmentReadinessScreen : public QWidget
{
    Q_OBJECT
public:
    ExporterConsignmentReadinessScreen(AppState &state, QString consignmentId,
                                       std::optional<ConsignmentRecord> consignment = std::nullopt,
                                       QWidget *parent = nullptr);

    ExporterConsignmentReadinessScreenState &screenState() const { return *m_screenState; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void renderActionBar(bool stepFlow);
    QWidget *buildStepCard();

    ExporterConsignmentReadinessScreenState *m_screenState = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_appBar = nullptr;
    ExporterListView *m_list = nullptr;
    QWidget *m_actionBar = nullptr;
    QWidget *m_actionContent = nullptr;
    QLabel *m_draftError = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QWidget *m_nextSpinner = nullptr;
    std::optional<int> m_shownStep; // the step the indicator showed last
};
