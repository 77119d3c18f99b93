/*
 * Takes a consignment through contract, shipping, documents and confirmation steps and submits it
 * for review, saving drafts along the way. The state object holds the typed texts, the files and
 * the current step, and the screen rebuilds its widgets from it whenever changed() is emitted.
 * Text edits arm a timer that saves the draft; a picked file is first pending, then uploaded, then
 * registered and linked by a further save. Network calls are coroutines that can resume after the
 * screen has closed, so the state's methods test a QPointer before they touch members again. When
 * the state is destroyed, a detached coroutine working on copies can make one last save.
 */
#include "screens/consignments/readiness_screen.h"

#include "l10n/user_error_text.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "platform/files/file_picker.h"
#include "screens/consignments/consignment_widgets.h"
#include "screens/exporter/exporter_page_opening.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "services/app_state.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_values.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "utils/awaited.h"
#include "widgets/exporter/exporter_notice.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/toast_widget.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace {

const QString kReadinessTag = QStringLiteral("ExporterConsignmentReadinessScreen");

using ReadinessRegistered = QMap<ExportDocumentType, QVariantMap>;
using ReadinessRefs = std::array<QString, 4>;

// A type outside the four required ones gives the size of the array, 4, because std::find then
// returns cend(). Callers that may meet such a type have to compare the result with that size
// before they index with it.
std::size_t readinessIndexOf(ExportDocumentType type)
{
    const auto &order = ExportDocumentTypes::kReadinessRequired;
    return std::size_t(std::find(order.cbegin(), order.cend(), type) - order.cbegin());
}

// The draft entries for the four required types in their fixed order: a stored file
// with its reference (or, when none is typed, the one it was saved with), else a typed
// reference alone, else nothing.
QList<ReadinessDocumentEntry> readinessDraftEntries(const ReadinessRefs &refs, const ReadinessRegistered &registered)
{
    // A reference typed now wins over the saved one. With "INV-7" saved and "INV-8" typed the
    // entry carries "INV-8"; with the field emptied it carries "INV-7" again. A type with neither
    // file nor reference gets no entry, so the list can hold fewer than four.
    QList<ReadinessDocumentEntry> entries;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const ExportDocumentType type = ExportDocumentTypes::kReadinessRequired.at(i);
        const QString &reference = refs.at(i);
        const auto stored = registered.constFind(type);
        if (stored != registered.cend()) {
            const QVariant savedReference = stored->value(QStringLiteral("document_reference"));
            ReadinessDocumentEntry entry{{QStringLiteral("document_type"), ExportDocumentTypes::text(type)},
                                         {QStringLiteral("document_reference"),
                                          reference.isEmpty() ? (savedReference.isValid() ? savedReference : QVariant())
                                                              : QVariant(reference)}};
            // The file's details are copied from the stored map key by key; one that is missing
            // there goes in as an invalid QVariant, so the key is present in the entry either way.
            for (const char *key : {"storage_path", "original_filename", "mime_type", "file_size_bytes", "sha256"})
                entry.insert(QString::fromLatin1(key), stored->value(QString::fromLatin1(key)));
            entries.append(entry);
        } else if (!reference.isEmpty()) {
            entries.append(readinessDocumentEntry(type, reference, std::nullopt));
        }
    }
    return entries;
}

// Builds a map with the same keys as a document loaded from the review bundle, so
// m_files.registered can hold both kinds and its readers need not tell them apart. The attachment
// goes in last, and its values replace earlier ones under the same key.
QVariantMap readinessRegisteredEntry(ExportDocumentType type, const QString &reference,
                                     const ExportDocumentAttachment &attachment)
{
    QVariantMap entry{{QStringLiteral("document_type"), ExportDocumentTypes::text(type)},
                      {QStringLiteral("document_reference"), reference}};
    entry.insert(attachment.toMap());
    return entry;
}

// Number of closing saves still running, counted over all instances of the screen and not per
// consignment.
int gReadinessDisposalSaves = 0;

void readinessLogDraftFailure(const std::exception_ptr &failure)
{
    qCWarning(lcExporter).noquote() << QLatin1Char('[') + kReadinessTag + QStringLiteral("] Draft save failed: ")
            + ExporterErrors::fullText(failure);
}

// The save a closing screen starts and nobody waits for: the pending files are stored
// and linked, then the draft goes with the last texts. Failures go to the log only.
QCoro::Task<> readinessDisposalSave(AppState *state, QString consignmentId, ReadinessShipping shipping, ReadinessRefs refs,
                                    ReadinessRegistered registered, QList<QPair<ExportDocumentType, QString>> pending)
{
    // The arguments are taken by value because the state they come from is being destroyed while
    // this runs; the AppState is held by pointer and has to outlive the save. Both awaits are
    // inside try blocks that catch everything, so the counter is lowered again on failure too.
    ++gReadinessDisposalSaves;
    // Uploads run one after another, and a failed one does not stop the rest or the draft. Its
    // type then has no new stored file, but a reference typed for it still goes into the draft.
    for (const auto &[type, file] : pending) {
        try {
            const ExportDocumentAttachment stored = co_await state->uploadExporterConsignmentDocument(consignmentId, type, file);
            registered.insert(type, readinessRegisteredEntry(type, refs.at(readinessIndexOf(type)), stored));
        } catch (...) {
            readinessLogDraftFailure(std::current_exception());
        }
    }
    try {
        co_await state->saveExporterConsignmentReadinessDraft(consignmentId, shipping, readinessDraftEntries(refs, registered));
    } catch (...) {
        readinessLogDraftFailure(std::current_exception());
    }
    --gReadinessDisposalSaves;
}

} // namespace

// ---- State ----

ExporterConsignmentReadinessScreenState::ExporterConsignmentReadinessScreenState(
    AppState &state, QString consignmentId, std::optional<ConsignmentRecord> consignment, QWidget *screen)
    : QObject(screen), m_state(state), m_consignmentId(std::move(consignmentId)), m_screen(screen),
      m_consignment(std::move(consignment)), m_uploads(std::make_shared<ExportDocumentUploads>()),
      m_autosave(TimerFactory::current().createTimer())
{
    // The text objects are children of the state, so they live as long as it does and can be
    // handed to step widgets that are rebuilt on each redraw.
    for (ReadinessText *&text : m_texts)
        text = new ReadinessText(this);
    // Single shot: the timer fires once after the last restart and stays quiet until another edit
    // arms it.
    m_autosave->setSingleShot(true);
    QPointer<ExporterConsignmentReadinessScreenState> self(this);
    connect(m_autosave.get(), &Timer::timeout, this, [self] {
        if (self)
            self->persistReadinessDraft();
    });
}

ExporterConsignmentReadinessScreenState::~ExporterConsignmentReadinessScreenState()
{
    // The save has to be started from here, while the texts and file maps still exist; the base
    // destructor deletes the text children afterwards.
    dispose();
}

int ExporterConsignmentReadinessScreenState::runningDisposalSaves()
{
    return gReadinessDisposalSaves;
}

void ExporterConsignmentReadinessScreenState::initState()
{
    // The fields are filled before the listeners are bound, so showing the record that was passed
    // in does not count as an edit and arms no autosave. Without a record the list is loaded
    // first, which then leads on to the saved progress.
    if (m_consignment)
        applyConsignmentFields(*m_consignment);
    bindAutosaveListeners();
    loadReadinessData(!m_consignment.has_value());
}

QString ExporterConsignmentReadinessScreenState::status() const
{
    return m_consignment ? ExporterValues::plainText(m_consignment->value(QStringLiteral("status"))) : QString();
}

bool ExporterConsignmentReadinessScreenState::canPrepare() const
{
    // Drafts can be edited and saved in these two statuses alone. Without a record the status is
    // empty and the answer is false, so nothing is saved before the consignment is known.
    const QString s = status();
    return m_consignment
           && (s == QLatin1String(ConsignmentStatus::draft) || s == QLatin1String(ConsignmentStatus::reviewReturned));
}

bool ExporterConsignmentReadinessScreenState::isAwaitingReview() const
{
    return m_consignment && status() == QLatin1String(ConsignmentStatus::readyForApproval);
}

bool ExporterConsignmentReadinessScreenState::isApproved() const
{
    return m_consignment && status() == QLatin1String(ConsignmentStatus::approvedForDispatch);
}

QCoro::Task<> ExporterConsignmentReadinessScreenState::loadReadinessData(bool loadRecord)
{
    QPointer<ExporterConsignmentReadinessScreenState> self(this);
    // loadConsignment() ends by loading the saved progress itself, so the two branches must not
    // both run or the review would be fetched twice.
    if (loadRecord) {
        co_await loadConsignment();
        co_return;
    }
    co_await self->loadSavedReadinessProgress();
}

QCoro::Task<> ExporterConsignmentReadinessScreenState::loadConsignment()
{
    QPointer<ExporterConsignmentReadinessScreenState> self(this);
    AppState *state = &m_state;
    QList<ConsignmentRecord> records;
    try {
        records = co_await state->loadExporterConsignments();
    } catch (...) {
        co_return; // the screen keeps what it has
    }
    // The state may have been destroyed during the await, so members are reached through self from
    // here on.
    if (!self)
        co_return;
    std::optional<ConsignmentRecord> found;
    for (const ConsignmentRecord &record : records) {
        if (ExporterValues::plainText(record.value(QStringLiteral("exporter_consignment_id"))) == self->m_consignmentId) {
            found = record;
            break;
        }
    }
    // When the id is not in the list the record is cleared too. canPrepare() then turns false, the
    // progress load below returns at once and no draft can be saved.
    self->m_consignment = found;
    if (found)
        self->applyConsignmentFields(*found);
    Q_EMIT self->changed();
    co_await self->loadSavedReadinessProgress();
}

QCoro::Task<> ExporterConsignmentReadinessScreenState::loadSavedReadinessProgress()
{
    // Saved progress matters just while the consignment can be edited; in other statuses the
    // screen shows a banner in place of the form.
    if (!canPrepare())
        co_return;
    QPointer<ExporterConsignmentReadinessScreenState> self(this);
    AppState *state = &m_state;
    const QString id = m_consignmentId;
    std::optional<ConsignmentReviewBundle> bundle;
    try {
        bundle = co_await state->loadExporterConsignmentReview(id);
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    if (!bundle->consignment.isEmpty()) {
        // The bundle's values replace those under the same keys, and keys that only the listed
        // record has are kept. Replacing the whole record could lose, for example, the consignment
        // number shown in the app bar.
        ConsignmentRecord merged = self->m_consignment.value_or(ConsignmentRecord());
        merged.insert(bundle->consignment);
        self->m_consignment = merged;
        self->applyConsignmentFields(bundle->consignment);
    }
    QVariantList documents;
    for (const QVariantMap &document : bundle->documents)
        documents.append(document);
    self->applyDocumentFields(documents);
    Q_EMIT self->changed();
}

void ExporterConsignmentReadinessScreenState::applyConsignmentFields(const ConsignmentRecord &record)
{
    // A key's position is its index into m_texts, so this order has to match the Field values from
    // container to customs. A key moved here would put its text into another field, and shipping()
    // would send it under the wrong name.
    const char *keys[] = {"container_number", "seal_number", "carrier_name", "destination_port", "customs_clearance_reference"};
    for (int i = 0; i < 5; ++i)
        m_texts.at(std::size_t(i))->setText(ExporterValues::plainText(record.value(QString::fromLatin1(keys[i]))));
}

void ExporterConsignmentReadinessScreenState::applyDocumentFields(const QVariantList &documents)
{
    for (const QVariant &element : documents) {
        const QVariantMap document = element.toMap();
        const QVariant typeValue = document.value(QStringLiteral("document_type"));
        // Documents without a type, with an unknown type or with a type that is not among the four
        // required ones are passed over, so extra documents on the consignment do no harm here.
        if (!typeValue.isValid() || typeValue.isNull())
            continue;
        const std::optional<ExportDocumentType> type = ExportDocumentTypes::fromText(ExporterValues::plainText(typeValue));
        if (!type)
            continue;
        const std::size_t index = readinessIndexOf(*type);
        if (index >= ExportDocumentTypes::kReadinessRequired.size())
            continue;
        // The four reference fields follow each other in the order of the required types, so a
        // type at index 2 belongs to field invoiceReference + 2. If a type occurs twice, the later
        // document overwrites the earlier one.
        m_texts.at(invoiceReference + index)->setText(ExporterValues::plainText(document.value(QStringLiteral("document_reference"))));
        // A document whose map yields no attachment has a reference but no file. It fills the
        // field without being registered, and step 2 goes on asking for the file.
        if (ExportDocumentAttachment::fromMap(document))
            m_files.registered.insert(*type, document);
    }
}

void ExporterConsignmentReadinessScreenState::bindAutosaveListeners()
{
    // The flag keeps a second call from connecting each text twice.
    if (m_listenersBound)
        return;
    m_listenersBound = true;
    for (ReadinessText *text : m_texts)
        connect(text, &ReadinessText::changed, this, &ExporterConsignmentReadinessScreenState::scheduleAutosave);
}

void ExporterConsignmentReadinessScreenState::unbindAutosaveListeners()
{
    if (!m_listenersBound)
        return;
    m_listenersBound = false;
    for (ReadinessText *text : m_texts)
        disconnect(text, &ReadinessText::changed, this, &ExporterConsignmentReadinessScreenState::scheduleAutosave);
}

bool ExporterConsignmentReadinessScreenState::draftSaveAllowed() const
{
    // Checked by the autosave, by explicit saves, on leaving and on destruction. A submit does not
    // change the status in m_consignment, so the status alone would not rule out a draft after it;
    // the uploads object that save() hands to the submit call is therefore asked as well.
    return canPrepare() && !m_submitting && m_uploads->draftSaveAllowed();
}

void ExporterConsignmentReadinessScreenState::scheduleAutosave()
{
    if (!draftSaveAllowed())
        return;
    // Each change starts the wait afresh, so a burst of typing leads to one save, kAutosaveDelay
    // after the last change.
    m_autosave->stop();
    m_autosave->start(kAutosaveDelay);
}

ReadinessShipping ExporterConsignmentReadinessScreenState::shipping() const
{
    // The order is positional and must match the members of ReadinessShipping. The texts go out as
    // typed here, while document references are trimmed.
    return {m_texts.at(container)->text(), m_texts.at(seal)->text(), m_texts.at(carrier)->text(), m_texts.at(port)->text(),
            m_texts.at(customs)->text()};
}

QString ExporterConsignmentReadinessScreenState::documentReferenceForType(ExportDocumentType type) const
{
    const std::size_t index = readinessIndexOf(type);
    if (index >= ExportDocumentTypes::kReadinessRequired.size())
        return {};
    return m_texts.at(invoiceReference + index)->text().trimmed();
}

QList<ReadinessDocumentEntry> ExporterConsignmentReadinessScreenState::documentDraftPayload() const
{
    ReadinessRefs refs;
    for (std::size_t i = 0; i < refs.size(); ++i)
        refs.at(i) = documentReferenceForType(ExportDocumentTypes::kReadinessRequired.at(i));
    return readinessDraftEntries(refs, m_files.registered);
}

QCoro::Task<> ExporterConsignmentReadinessScreenState::persistReadinessDraft(bool flushPendingUploads)
{
    // One save at a time: a call that comes while another is running returns at once and is not
    // queued.
    if (!draftSaveAllowed() || m_draftSaveInFlight)
        co_return;
    QPointer<ExporterConsignmentReadinessScreenState> self(this);
    AppState *state = &m_state;
    const QString id = m_consignmentId;
    // Set before the uploads and not just before the save. Each upload ends by calling this method
    // again, and the flag makes those inner calls return, so flushing three files gives one draft
    // save in place of four.
    m_draftSaveInFlight = true;
    if (flushPendingUploads) {
        // A copy is walked because every successful upload can remove its type from
        // m_pendingOrder.
        const QList<ExportDocumentType> order = m_pendingOrder;
        for (const ExportDocumentType type : order) {
            co_await self->uploadAndRegisterDocument(type);
            if (!self)
                co_return;
        }
    }
    // Texts and entries are read after the uploads, so the draft includes files registered just
    // now and anything typed while they were on their way.
    const ReadinessShipping shipping = self->shipping();
    const QList<ReadinessDocumentEntry> entries = self->documentDraftPayload();
    std::exception_ptr failure = co_await Awaited::failureOf(
        state->saveExporterConsignmentReadinessDraft(id, shipping, entries));
    // Logged before the check on self, so a failure is recorded even when the screen has closed in
    // the meantime.
    if (failure)
        readinessLogDraftFailure(failure);
    if (!self)
        co_return;
    self->m_draftSaveInFlight = false;
    if (failure) {
        // The count lets requestLeave() tell whether the save it waited for failed, as the task
        // itself returns nothing. Failed uploads are not counted; they show their own notice and
        // leave the file pending.
        ++self->m_draftSaveFailures;
        self->m_draftSaveError = ExporterErrors::shortText(failure);
        Q_EMIT self->draftSaveFailed(self->m_draftSaveError);
    } else {
        self->m_draftSaveError.clear();
        // A successful save withdraws the permission to leave unsaved, so a later failure warns
        // the exporter again before the screen closes.
        self->m_leaveUnsaved = false;
        Q_EMIT self->draftSaved();
    }
}

void ExporterConsignmentReadinessScreenState::setPending(ExportDocumentType type, const QString &file)
{
    // m_pendingOrder lists the keys of the pending map in the order they were first picked. A type
    // picked again keeps its place and gets the new file. The two must change together, or a flush
    // would miss a file.
    if (!m_files.pending.contains(type))
        m_pendingOrder.append(type);
    m_files.pending.insert(type, file);
}

void ExporterConsignmentReadinessScreenState::dropPending(ExportDocumentType type)
{
    m_files.pending.remove(type);
    m_pendingOrder.removeAll(type);
}

QCoro::Task<> ExporterConsignmentReadinessScreenState::uploadAndRegisterDocument(ExportDocumentType type)
{
    if (!m_files.pending.contains(type))
        co_return;
    QPointer<ExporterConsignmentReadinessScreenState> self(this);
    AppState *state = &m_state;
    const QString id = m_consignmentId;
    // Reference and file are copied before the await, since both can change while the upload runs.
    // A reference edited meanwhile is not lost: the draft prefers the text in the field to the one
    // registered here.
    const QString reference = documentReferenceForType(type);
    const QString file = m_files.pending.value(type);
    std::optional<ExportDocumentAttachment> stored;
    std::exception_ptr failure = co_await Awaited::failureOf(
        state->uploadExporterConsignmentDocument(id, type, file), stored);
    if (!self)
        co_return;
    if (failure) {
        // The file stays pending: the next flushing save or the submit stores it.
        if (self->m_screen)
            exporterNotice(self->m_screen,
                           QStringLiteral("Could not upload ") + ExportDocumentTypes::label(type).toLower() +
                               QStringLiteral(": ") +
                               UserErrorText::actionMessage(failure, QStringLiteral("Readiness document upload")),
                           Kit::Tone::neutral);
        co_return;
    }
    // A file picked again while this one was uploading stays pending.
    if (self->m_files.pending.value(type) == file)
        self->dropPending(type);
    self->m_files.registered.insert(type, readinessRegisteredEntry(type, reference, *stored));
    Q_EMIT self->changed();
    // Uploading alone does not put the file into the draft, so a save follows at once. During a
    // flush this call does nothing, because the outer save is still marked as running and will
    // include the file.
    co_await self->persistReadinessDraft();
}

QCoro::Task<> ExporterConsignmentReadinessScreenState::pickDocument(ExportDocumentType type)
{
    QPointer<ExporterConsignmentReadinessScreenState> self(this);
    std::optional<QString> picked;
    try {
        QCoro::Task<std::optional<QString>> picking = FilePicker::current().pickFile(
            QStringLiteral("Attach export document"),
            QStringList{QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")});
        picked = co_await std::move(picking);
    } catch (const std::exception &error) {
        if (self && self->m_screen)
            exporterNotice(self->m_screen, QString::fromUtf8(error.what()), Kit::Tone::error);
        co_return;
    }
    // No choice or an empty path changes nothing, so a file attached earlier stays.
    if (!self || !picked || picked->isEmpty())
        co_return;
    // The new file takes the type's place at once; the one stored before is let go.
    self->setPending(type, *picked);
    // The pending entry is set before the registered one is removed, and changed() comes after
    // both, so the redraw finds the type attached and shows the new file before its upload has
    // finished.
    self->m_files.registered.remove(type);
    Q_EMIT self->changed();
    co_await self->uploadAndRegisterDocument(type);
}

bool ExporterConsignmentReadinessScreenState::hasDocumentAttachment(ExportDocumentType type) const
{
    // A file counts from the moment it is picked. A failed upload therefore does not block the
    // step, as the submit receives the pending file as well.
    return m_files.pending.contains(type) || m_files.registered.contains(type);
}

std::optional<QString> ExporterConsignmentReadinessScreenState::validateStep(int step) const
{
    // The fields a step needs, in the order they are checked: the shortest text each takes
    // and what is said when it is shorter.
    struct Required {
        int step;
        Field field;
        int minimum;
        const char *message;
    };
    static constexpr Required kRequired[] = {
        {1, container, 5, "Enter the container number."},
        {1, seal, 3, "Enter the seal number."},
        {1, carrier, 3, "Enter the carrier name."},
        {1, port, 3, "Enter the destination port."},
        {1, customs, 3, "Enter the customs clearance reference."},
        {2, invoiceReference, 3, "Enter the commercial invoice reference."},
        {2, packingReference, 3, "Enter the packing list reference."},
        {2, originReference, 3, "Enter the certificate of origin reference."},
        {2, clearanceReference, 3, "Enter the customs clearance document reference."},
    };
    // The first field that falls short decides the message. Blanks at the ends do not count: "
    // AB12 " trims to 4 characters, fewer than the 5 a container number needs, so step 1 answers
    // "Enter the container number." A step with no rows here, such as 0, passes.
    for (const Required &required : kRequired)
        if (required.step == step && m_texts.at(required.field)->text().trimmed().size() < required.minimum)
            return QString::fromUtf8(required.message);
    if (step == 2) {
        for (const ExportDocumentType type : ExportDocumentTypes::kReadinessRequired)
            if (!hasDocumentAttachment(type))
                return QStringLiteral("Attach all four required export documents.");
    }
    return std::nullopt;
}

QCoro::Task<> ExporterConsignmentReadinessScreenState::nextStep()
{
    if (m_submitting)
        co_return;
    // The last step has no check of its own. m_step is raised only further down, after
    // validateStep() has passed, so steps 1 and 2 were checked on the way here, and again after
    // going back.
    if (m_step >= kLastStep) {
        co_await save();
        co_return;
    }
    if (const std::optional<QString> message = validateStep(m_step)) {
        if (m_screen)
            exporterNotice(m_screen, *message, Kit::Tone::neutral);
        co_return;
    }
    // A QCoro task starts when it is called and goes on after the returned object is dropped. The
    // step changes without waiting for the uploads, whose failures appear later as notices.
    persistReadinessDraft(true); // runs on while the exporter works on the next step
    ++m_step;
    Q_EMIT changed();
}

void ExporterConsignmentReadinessScreenState::previousStep()
{
    if (m_submitting || m_step == 0)
        return;
    --m_step;
    Q_EMIT changed();
}

void ExporterConsignmentReadinessScreenState::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    // A timer armed by the last edit must not fire into the submission. New ones are refused by
    // draftSaveAllowed() while the flag is set.
    if (submitting)
        m_autosave->stop();
    Q_EMIT changed();
}

QCoro::Task<> ExporterConsignmentReadinessScreenState::save()
{
    if (m_submitting)
        co_return;
    QPointer<ExporterConsignmentReadinessScreenState> self(this);
    AppState *state = &m_state;
    const QString id = m_consignmentId;
    // The submit call works on the uploads object by reference. This shared pointer keeps it alive
    // in the coroutine even if the state is destroyed before the call ends.
    const std::shared_ptr<ExportDocumentUploads> uploads = m_uploads;
    setSubmitting(true);
    QList<ReadinessSubmitDocument> documents;
    // Takes a snapshot with one entry per required type in fixed order. pendingFile is empty when
    // nothing waits for upload, and registered is unset when no file is stored; both are passed on
    // so the submit can tell what is left to upload.
    for (const ExportDocumentType type : ExportDocumentTypes::kReadinessRequired) {
        ReadinessSubmitDocument document;
        document.type = type;
        document.reference = documentReferenceForType(type);
        document.pendingFile = m_files.pending.value(type);
        if (const auto stored = m_files.registered.constFind(type); stored != m_files.registered.cend())
            document.registered = ExportDocumentAttachment::fromMap(*stored);
        documents.append(document);
    }
    const ReadinessShipping shipping = this->shipping();
    std::exception_ptr failure = co_await Awaited::failureOf(
        state->submitExporterConsignmentReadiness(id, shipping, documents, *uploads));
    // Logging and the workflow refresh come before the check on self: the consignment has been
    // submitted whether or not this screen still exists, and other views need to hear of it.
    if (failure)
        ExporterErrors::logFailure(kReadinessTag, QStringLiteral("Submit readiness failed"), failure, kReadinessTag);
    else
        ExporterWorkflowRefresh::instance().refresh();
    if (!self)
        co_return;
    if (failure) {
        if (self->m_screen)
            exporterNotice(self->m_screen, ExporterErrors::shortText(failure), Kit::Tone::error);
        // Unlocks the form with texts and files untouched, so the exporter can submit again.
        self->setSubmitting(false);
        co_return;
    }
    if (self->m_screen)
        exporterNotice(self->m_screen,
                       QStringLiteral("Ready for manager review. Buyer approval is still required before shipping."),
                       Kit::Tone::success);
    self->setSubmitting(false);
    self->close({});
}

QCoro::Task<> ExporterConsignmentReadinessScreenState::editContract()
{
    if (!m_screen)
        co_return;
    QPointer<ExporterConsignmentReadinessScreenState> self(this);
    QCoro::Task<QVariant> opened = ExporterPageOpening::pushClassForResult(
        m_screen, QStringLiteral("ExporterDraftConsignmentScreen"),
        {{QStringLiteral("consignmentId"), m_consignmentId}, {QStringLiteral("consignment_id"), m_consignmentId}});
    const QVariant result = co_await opened;
    // The type is tested as well as the value, because QVariant would also turn a non-empty string
    // such as "done" into true. Any other result means the contract was not changed and the form
    // stays as it is.
    if (!self || result.typeId() != QMetaType::Bool || !result.toBool())
        co_return;
    // After a contract change the flow starts over: local files, their order and the four
    // references are dropped, and the reload then fills in what the server holds. Pending files
    // that were never uploaded have to be picked again.
    self->m_step = 0;
    self->m_files = {};
    self->m_pendingOrder.clear();
    for (int field = invoiceReference; field <= clearanceReference; ++field)
        self->m_texts.at(std::size_t(field))->setText(QString());
    Q_EMIT self->changed();
    co_await self->loadConsignment();
}

QCoro::Task<> ExporterConsignmentReadinessScreenState::requestLeave(QVariant result)
{
    if (m_submitting)
        co_return;
    QPointer<ExporterConsignmentReadinessScreenState> self(this);
    // A second request after a failed save leaves without saving again.
    if (draftSaveAllowed() && !m_draftSaveInFlight && !m_leaveUnsaved) {
        // Compares counts before and after: 2 then 3 means this save failed and the screen stays
        // open; 2 then 2 means it may close.
        const int failuresBefore = m_draftSaveFailures;
        co_await persistReadinessDraft(true);
        if (!self)
            co_return;
        if (self->m_draftSaveFailures != failuresBefore) {
            self->m_leaveUnsaved = true;
            if (self->m_screen)
                exporterNotice(self->m_screen,
                               QStringLiteral("The readiness draft could not be saved. Go back "
                                              "again to leave without saving."),
                               Kit::Tone::error);
            co_return;
        }
    }
    self->close(result);
}

void ExporterConsignmentReadinessScreenState::close(const QVariant &result)
{
    m_autosave->stop();
    if (m_screen)
        SafeNavigation::popOrReplace(m_screen, QStringLiteral("/dashboard"), result);
}

void ExporterConsignmentReadinessScreenState::dispose()
{
    m_autosave->stop();
    // With a save already running none is added. Otherwise everything is copied out now, with the
    // pending files in pick order, because the detached save must not refer back to this object.
    if (draftSaveAllowed() && !m_draftSaveInFlight) {
        QList<QPair<ExportDocumentType, QString>> pending;
        for (const ExportDocumentType type : m_pendingOrder)
            pending.append({type, m_files.pending.value(type)});
        ReadinessRefs refs;
        for (std::size_t i = 0; i < refs.size(); ++i)
            refs.at(i) = documentReferenceForType(ExportDocumentTypes::kReadinessRequired.at(i));
        readinessDisposalSave(&m_state, m_consignmentId, shipping(), refs, m_files.registered, pending);
    }
    unbindAutosaveListeners();
}

// ---- Screen ----

ExporterConsignmentReadinessScreen::ExporterConsignmentReadinessScreen(AppState &state, QString consignmentId,
                                                                       std::optional<ConsignmentRecord> consignment,
                                                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("exporterConsignmentReadinessScreen"));
    setFocusPolicy(Qt::StrongFocus);
    // The state is a child of the screen and is deleted with it, which is what triggers the
    // closing save.
    m_screenState = new ExporterConsignmentReadinessScreenState(state, std::move(consignmentId), std::move(consignment), this);
    m_layout = Kit::column(this, {0, 0, 0, 0}, 0);
    m_list = ExporterResponsiveLayout::constrainedListView(this, {});
    m_layout->addWidget(m_list, 1);

    m_actionBar = ExporterResponsiveLayout::footerBar(QStringLiteral("readinessActionBar"), this);
    auto *barRow = Kit::row(m_actionBar, {20, 10, 20, 12});
    // The bar's content is as wide as the form above it.
    m_actionContent = new QWidget(m_actionBar);
    // The stretches 1, 1000 and 1 give the content nearly the whole row until it reaches its
    // maximum width; the rest is then split evenly and centres it. With 1002 px to share and a
    // maximum of 600, the sides get 201 px each, leaving spacing aside.
    barRow->addStretch(1);
    barRow->addWidget(m_actionContent, 1000);
    barRow->addStretch(1);
    auto *barColumn = Kit::column(m_actionContent, {0, 0, 0, 0}, 8);
    m_draftError =
        Kit::text(QString(), {12, 400, QColor::fromRgba(AppTheme::Palette::red700)}, m_actionBar, Kit::TextLook::body);
    m_draftError->setObjectName(QStringLiteral("draftSaveError"));
    m_draftError->hide();
    barColumn->addWidget(m_draftError);
    auto *buttons = Kit::row(nullptr, 12);
    m_back = Kit::secondaryButton(QStringLiteral("Back"), m_actionBar);
    m_back->setObjectName(QStringLiteral("readinessBackButton"));
    m_next = Kit::primaryButton(QStringLiteral("Continue"), m_actionBar);
    m_next->setObjectName(QStringLiteral("readinessNextButton"));
    m_next->setLayoutDirection(Qt::RightToLeft); // the arrow after the caption
    auto *inside = Kit::row(m_next, {14, 0, 14, 0});
    m_nextSpinner =
        new Kit::Spinner(QStringLiteral("exporterSpinner"), 16, m_next, QColor::fromRgba(AppTheme::Palette::slate600));
    m_nextSpinner->setObjectName(QStringLiteral("readinessSubmitSpinner"));
    m_nextSpinner->hide();
    inside->addWidget(m_nextSpinner, 0, Qt::AlignVCenter | Qt::AlignLeft);
    inside->addStretch(1);
    buttons->addWidget(m_back, 1);
    buttons->addWidget(m_next, 2);
    barColumn->addLayout(buttons);
    m_layout->addWidget(m_actionBar);
    ToastWidget::keepClear(m_actionBar);

    // The connections are made before initState(), because loading can emit changed() and that
    // runs render(), which needs the list and the action bar to exist. The render() at the end
    // draws the form even if no signal came.
    ExporterConsignmentReadinessScreenState *s = m_screenState;
    connect(m_back, &QPushButton::clicked, s, &ExporterConsignmentReadinessScreenState::previousStep);
    connect(m_next, &QPushButton::clicked, s, [s] { s->nextStep(); });
    connect(s, &ExporterConsignmentReadinessScreenState::changed, this, &ExporterConsignmentReadinessScreen::render);
    // The message is put together here and nowhere else; renderActionBar() just shows or hides the
    // label according to draftSaveError().
    connect(s, &ExporterConsignmentReadinessScreenState::draftSaveFailed, this, [this](const QString &message) {
        m_draftError->setText(QStringLiteral("The draft could not be saved: ") + message
                              + QStringLiteral(" Your entries stay here and are sent again with the next save."));
        m_draftError->show();
    });
    connect(s, &ExporterConsignmentReadinessScreenState::draftSaved, m_draftError, &QWidget::hide);
    s->initState();
    render();
}

void ExporterConsignmentReadinessScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape) {
        m_screenState->requestLeave();
        // Accepting the key ends its way here, so no parent widget handles the same press a second
        // time while the leave request may still be saving.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ExporterConsignmentReadinessScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The limit depends on the width of the screen, so it is worked out anew on each resize to
    // keep the buttons in line with the form.
    m_actionContent->setMaximumWidth(ExporterResponsiveLayout::formMaxWidth(this));
}

void ExporterConsignmentReadinessScreen::render()
{
    const ExporterConsignmentReadinessScreenState &s = *m_screenState;
    // A redraw can come from the bar's own back arrow, so the old bar goes later.
    if (m_appBar) {
        m_layout->removeWidget(m_appBar);
        m_appBar->hide();
        m_appBar->deleteLater();
        m_appBar = nullptr;
    }
    // The field being typed into keeps the focus and the cursor across the redraw.
    QString focusedField;
    int cursor = -1;
    if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()); edit && m_list->isAncestorOf(edit)) {
        focusedField = edit->objectName();
        cursor = edit->cursorPosition();
    }
    const QString number = s.consignment() ? ExporterValues::plainText(s.consignment()->value(QStringLiteral("consignment_number")))
                                           : QString();
    if (ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(
            this, QStringLiteral("Consignment readiness"), {}, number.isEmpty() ? QStringLiteral("Consignment") : number)) {
        ExporterConsignmentReadinessScreenState *state = m_screenState;
        bar->setBackHandler([state] { state->requestLeave(); });
        m_appBar = bar;
        m_layout->insertWidget(0, bar);
    }

    // Without a record the steps are shown as well, so the form is visible while the consignment
    // is still loading; the banners need a known status.
    const bool stepFlow = s.canPrepare() || !s.consignment();
    auto *column = new QWidget;
    auto *layout = Kit::column(column, {0, 0, 0, 0}, 16);
    if (stepFlow) {
        if (s.status() == QLatin1String(ConsignmentStatus::reviewReturned))
            layout->addWidget(new ReturnedBanner(
                ExporterValues::plainText(s.consignment()->value(QStringLiteral("manager_review_reason"))), column));
        // The indicator gets both the current step and the one drawn last time, so m_shownStep may
        // be updated only after it has been built.
        layout->addWidget(new ReadinessStepIndicator(s.currentStep(), m_shownStep, column));
        m_shownStep = s.currentStep();
        layout->addWidget(buildStepCard());
        if (s.currentStep() == 2)
            layout->addWidget(new DocumentStepQcToolbar(s.appState(), s.consignmentId(), s.isSubmitting(), column));
    } else if (s.isApproved()) {
        layout->addWidget(new ApprovedBanner(column));
    } else {
        layout->addWidget(new CompletedBanner(column));
    }
    // Focus and cursor were read above because this call swaps the old fields for the new column.
    // The field is then found again by its object name, which must stay the same between redraws.
    // If the step has changed there is no match and the focus is left alone.
    m_list->setChildren({ExporterResponsiveLayout::wrapFormBody(this, column)});
    if (!focusedField.isEmpty()) {
        if (auto *edit = column->findChild<QLineEdit *>(focusedField)) {
            edit->setFocus();
            edit->setCursorPosition(cursor);
        }
    }
    renderActionBar(stepFlow);
}

void ExporterConsignmentReadinessScreen::renderActionBar(bool stepFlow)
{
    const ExporterConsignmentReadinessScreenState &s = *m_screenState;
    m_actionBar->setVisible(stepFlow);
    m_actionContent->setMaximumWidth(ExporterResponsiveLayout::formMaxWidth(this));
    m_back->setVisible(s.currentStep() > 0);
    m_back->setEnabled(!s.isSubmitting());
    m_next->setEnabled(!s.isSubmitting());
    m_nextSpinner->setVisible(s.isSubmitting());
    // While submitting, the layout direction is left as the previous redraw set it, and the icon
    // is taken out to make room for the spinner.
    if (s.isSubmitting()) {
        m_next->setText(QStringLiteral("Saving readiness..."));
        m_next->setIcon(QIcon());
    } else if (s.currentStep() == ExporterConsignmentReadinessScreenState::kLastStep) {
        // A check leads its caption, as on every confirming button; the forward arrow follows.
        m_next->setLayoutDirection(Qt::LeftToRight);
        m_next->setText(QStringLiteral("Submit readiness"));
        m_next->setIcon(ShellIcon::icon(QStringLiteral("check_circle"), 18, Qt::white));
    } else {
        m_next->setLayoutDirection(Qt::RightToLeft);
        m_next->setText(QStringLiteral("Continue"));
        m_next->setIcon(ShellIcon::icon(QStringLiteral("arrow_forward"), 18, Qt::white));
    }
    m_draftError->setVisible(!s.draftSaveError().isEmpty());
}

QWidget *ExporterConsignmentReadinessScreen::buildStepCard()
{
    ExporterConsignmentReadinessScreenState *s = m_screenState;
    // The callbacks given to the step widgets hold this guarded pointer, so a click that arrives
    // after the state is gone does nothing.
    QPointer<ExporterConsignmentReadinessScreenState> state(s);
    const int step = s->currentStep();
    const ReadinessStepMeta &meta = ReadinessStepMeta::of(step);
    using State = ExporterConsignmentReadinessScreenState;
    switch (step) {
    case 0: {
        // The contract can be edited in draft status alone. For a returned consignment or a
        // missing record the card gets an empty function, which it has to test before calling.
        std::function<void()> edit;
        if (s->status() == QLatin1String(ConsignmentStatus::draft))
            edit = [state] {
                if (state)
                    state->editContract();
            };
        return ContractStep::card(s->consignment(), std::move(edit));
    }
    case 1:
        return new ReadinessSectionCard(meta.title, meta.subtitle,
                                        new ShippingStep({s->text(State::container), s->text(State::seal),
                                                          s->text(State::carrier), s->text(State::port),
                                                          s->text(State::customs)}));
    case 2:
        return new ReadinessSectionCard(
            meta.title, meta.subtitle,
            new DocumentsStep({s->text(State::invoiceReference), s->text(State::packingReference),
                               s->text(State::originReference), s->text(State::clearanceReference)},
                              s->files(), [state](ExportDocumentType type) {
                                  if (state)
                                      state->pickDocument(type);
                              }));
    default:
        return new ReadinessSectionCard(meta.title, meta.subtitle, new ReadinessConfirmStep(s->consignment(), s->texts()));
    }
}
