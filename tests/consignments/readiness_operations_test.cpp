// Shipping readiness against the fake backend: the draft save and the submit with their
// parameters (texts as typed, then trimmed), the export document upload into the bucket
// (path, digest, no overwrite), the four uploads of a submit and what a retry reuses.
#include "exporter/exporter_fixture.h"
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "services/consignments/consignment_readiness.h"
#include "services/exporter/exporter_compliance_documents.h"
#include "services/exporter/exporter_errors.h"
#include "support/log_capture.h"
#include "utils/state_error.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

namespace {

// Stops at the bucket and leaves out the object path, because the path below it contains a
// timestamp the tests cannot know beforehand. It serves both to look requests up and to aim
// failNext() at uploads.
const QString kReadinessBucketPath = QStringLiteral("/storage/v1/object/exporter-consignment-documents");

// Adds the pieces an upload or submit needs to the exporter fixture: real files on disk, padded
// input and a way to turn a failure into text. The requests themselves are recorded by the
// fixture's m_backend, and the calls under test run through its state.
class ConsignReadinessOpsTest : public ExporterFixture
{
protected:
    // Writes a real file, since the upload reads its bytes from disk by path. An empty byte array
    // still creates the file, which the zero-byte case depends on. The open is checked with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    QString readinessFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = tempPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The QFile goes out of scope here, which closes it and flushes the bytes, so the caller
        // can read the complete file through the returned path.
        return path;
    }
    // Counts attempts, not stored objects: an upload the backend refused is in the list as well.
    // PUT is accepted next to POST so that an upload sent as an overwrite would show up in the
    // counts too.
    QList<FakeRequest> readinessUploads() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : m_backend.requestsTo(kReadinessBucketPath))
            if (r.method == "POST" || r.method == "PUT")
                out.append(r);
        return out;
    }
    // The values go in by position: container, seal, carrier, port, customs reference. Between
    // them they have blanks in front, behind and on both sides, and one tab, so a trim that
    // handles one end or plain spaces alone would be noticed.
    static ReadinessShipping paddedShipping()
    {
        return {QStringLiteral(" MSKU1234567 "), QStringLiteral("\tSL-88 "), QStringLiteral(" Maersk"),
                QStringLiteral("Hamburg  "), QStringLiteral(" KRA-CUS-9 ")};
    }
    // Four pending files, one per required type, handed over in shuffled order.
    QList<ReadinessSubmitDocument> pendingDocuments()
    {
        QList<ReadinessSubmitDocument> out;
        // Differs from the order in kReadinessRequired, which starts with the commercial invoice.
        // A submit that passed its input order through would therefore fail the check on the order
        // of the sent entries.
        const ExportDocumentType order[] = {ExportDocumentType::customsClearance, ExportDocumentType::commercialInvoice,
                                            ExportDocumentType::certificateOfOrigin, ExportDocumentType::packingList};
        for (const ExportDocumentType type : order) {
            const QString text = ExportDocumentTypes::text(type);
            ReadinessSubmitDocument doc;
            doc.type = type;
            // The blanks on both sides must be gone after a submit: "  REF-packing_list " is
            // expected to arrive as "REF-packing_list".
            doc.reference = QStringLiteral("  REF-") + text + QLatin1Char(' ');
            // The file's content is the type's own text, so a stored object can be traced to its
            // document type. For the packing list that is packing_list.pdf with the 12 bytes
            // "packing_list".
            doc.pendingFile = readinessFile(text + QStringLiteral(".pdf"), text.toUtf8());
            out.append(doc);
        }
        return out;
    }
    // Turns whatever the call throws into the short text, so that a test can compare the message
    // without knowing the exception type.
    static QString failureText(const std::function<void()> &run)
    {
        try {
            run();
        } catch (...) {
            // std::current_exception() has to be taken inside the handler; after it the exception
            // is no longer current and the pointer would be null.
            return ExporterErrors::shortText(std::current_exception());
        }
        // Reached when nothing was thrown. The text matches none of the expected messages, so a
        // call that wrongly succeeds shows up as an ordinary comparison failure.
        return QStringLiteral("no failure");
    }
};

} // namespace

// Chains the two steps a picked file's name goes through: the path is reduced to a safe name, and
// the MIME type is then read from that safe name. Replacing characters must therefore leave the
// extension usable.
TEST(ConsignReadinessNames, MimeTypeAndSafeNameFollowTheFileName)
{
    struct Case
    {
        QString picked;
        QString safe;
        QString mime;
    };
    // The rows fix the edge cases. The extension is compared without regard to case, and what
    // follows the last dot decides, so archive.pdf.zip is no PDF. A bare "pdf" without a dot still
    // counts as one. Replacement works per UTF-16 unit: the accented letter and the blank give two
    // underscores, and the single box emoji, a surrogate pair, gives two as well.
    const Case cases[] = {
        {QStringLiteral("Invoice March.PDF"), QStringLiteral("Invoice_March.PDF"), QStringLiteral("application/pdf")},
        {QStringLiteral("scan"), QStringLiteral("scan"), QStringLiteral("application/octet-stream")},
        {QStringLiteral("photo.final.JPEG"), QStringLiteral("photo.final.JPEG"), QStringLiteral("image/jpeg")},
        {QStringLiteral("seal.jpg"), QStringLiteral("seal.jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("stamp.Png"), QStringLiteral("stamp.Png"), QStringLiteral("image/png")},
        {QStringLiteral("pdf"), QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("archive.pdf.zip"), QStringLiteral("archive.pdf.zip"), QStringLiteral("application/octet-stream")},
        {QStringLiteral("trailing."), QStringLiteral("trailing."), QStringLiteral("application/octet-stream")},
        {QString::fromUtf8("Caf\u00e9 list.pdf"), QStringLiteral("Caf__list.pdf"), QStringLiteral("application/pdf")},
        {QString::fromUtf8("bag\U0001F4E6.png"), QStringLiteral("bag__.png"), QStringLiteral("image/png")},
    };
    for (const Case &c : cases) {
        // A directory is put in front to show that just the last path component survives:
        // /tmp/picked/Invoice March.PDF becomes Invoice_March.PDF.
        const QString safe = ExporterComplianceDocuments::safeFileName(QStringLiteral("/tmp/picked/") + c.picked);
        EXPECT_EQ(safe, c.safe) << c.picked.toStdString();
        EXPECT_EQ(AppState::mimeTypeForFileName(safe), c.mime) << c.picked.toStdString();
    }
}

// Fixes the wire texts of the document types and the conditions under which a saved entry counts
// as an attached file, then takes one attachment through an entry and back.
TEST(ConsignReadinessNames, DocumentTypesAndSavedEntries)
{
    QStringList texts;
    // The sequence matters as much as the texts: a submit sends its entries in the order of
    // kReadinessRequired, and the comparison below is on an ordered list.
    for (const ExportDocumentType type : ExportDocumentTypes::kReadinessRequired)
        texts.append(ExportDocumentTypes::text(type));
    EXPECT_EQ(texts, (QStringList{"commercial_invoice", "packing_list", "certificate_of_origin", "customs_clearance"}));
    // Proof of delivery is a known type although a readiness submit does not require it. The
    // lookup is case sensitive, so "Packing_List" finds nothing.
    EXPECT_EQ(ExportDocumentTypes::fromText(QStringLiteral("proof_of_delivery")), ExportDocumentType::proofOfDelivery);
    EXPECT_FALSE(ExportDocumentTypes::fromText(QStringLiteral("Packing_List")));

    // A saved entry names a stored file only with a path and a full digest.
    const QString digest(64, QLatin1Char('a'));
    // The first row has neither a file name nor a MIME type and still counts, so those two are
    // optional. A digest of 63 characters, one short of the 64 hex digits of SHA-256, is rejected,
    // as are an empty path, a missing path and a null digest.
    const std::pair<QVariantMap, bool> saved[] = {
        {{{"storage_path", "c/p.pdf"}, {"sha256", digest}, {"file_size_bytes", 12}}, true},
        {{{"storage_path", "c/p.pdf"}, {"sha256", digest.left(63)}}, false},
        {{{"storage_path", ""}, {"sha256", digest}}, false},
        {{{"sha256", digest}}, false},
        {{{"storage_path", "c/p.pdf"}, {"sha256", QVariant::fromValue(nullptr)}}, false},
    };
    for (const auto &[map, attached] : saved)
        EXPECT_EQ(ExportDocumentAttachment::fromMap(map).has_value(), attached) << map.value("sha256").toString().size();
    const ExportDocumentAttachment back = *ExportDocumentAttachment::fromMap(saved[0].first);
    EXPECT_EQ(back.fileSizeBytes, 12);
    // The null reference is passed on purpose: the entry keeps the document_reference key with a
    // null value, so it still has seven keys, two for the document and five for the stored file.
    const ReadinessDocumentEntry entry =
        readinessDocumentEntry(ExportDocumentType::packingList, QVariant(), back);
    EXPECT_EQ(entry.size(), 7);
    EXPECT_TRUE(entry.value(QStringLiteral("document_reference")).isNull());
    // Reading the entry back gives an equal attachment, so a draft that was saved and loaded again
    // names the same file with nothing lost.
    EXPECT_EQ(ExportDocumentAttachment::fromMap(entry), back);
}

// Uploads one file twice and compares the two attachments: path and object differ, while digest
// and size agree. It then looks at the headers of the request and at a file without content.
TEST_F(ConsignReadinessOpsTest, UploadStoresTheBytesOnceUnderATimedPathWithTheirDigest)
{
    const QByteArray bytes("%PDF-1.7 packing list");
    const QString path = readinessFile(QStringLiteral("PL March.pdf"), bytes);
    const ExportDocumentAttachment first =
        runTask(state->uploadExporterConsignmentDocument(QStringLiteral("c-1"), ExportDocumentType::packingList, path));
    const ExportDocumentAttachment second =
        runTask(state->uploadExporterConsignmentDocument(QStringLiteral("c-1"), ExportDocumentType::packingList, path));

    // The path is built as consignment id, slash, type text, time, safe file name. The digits are
    // captured so they can be compared with the fixture's clock, and the anchors rule out anything
    // before or after.
    static const QRegularExpression shape(QStringLiteral("^c-1/packing_list-(\\d+)-PL_March\\.pdf$"));
    const auto match = shape.match(first.storagePath);
    ASSERT_TRUE(match.hasMatch()) << first.storagePath.toStdString();
    EXPECT_GE(match.captured(1).toLongLong(), clock().msecsSinceEpoch() * 1000); // microseconds
    // Distinct paths are needed because uploads are sent with x-upsert false, which makes the
    // storage refuse a path that is already taken.
    EXPECT_NE(first.storagePath, second.storagePath); // the same file twice: two objects
    EXPECT_EQ(first.originalFilename, QStringLiteral("PL_March.pdf"));
    EXPECT_EQ(first.mimeType, QStringLiteral("application/pdf"));
    EXPECT_EQ(first.fileSizeBytes, bytes.size());
    EXPECT_EQ(first.sha256, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(second.sha256, first.sha256);
    EXPECT_EQ(second.fileSizeBytes, first.fileSizeBytes);
    // The fake backend keys its objects by bucket and path, while storagePath leaves the bucket
    // out, so it is put in front for the lookup.
    EXPECT_EQ(m_backend.objects().value(QStringLiteral("exporter-consignment-documents/") + first.storagePath), bytes);

    const QList<FakeRequest> uploads = readinessUploads();
    // An ASSERT, because the lines below call first() on the list, which must not be empty.
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads.first().method, QByteArray("POST"));
    EXPECT_EQ(uploads.first().header("x-upsert"), QByteArray("false"));
    EXPECT_EQ(uploads.first().header("cache-control"), QByteArray("max-age=3600"));

    // An empty file is stored too, with the digest of no bytes.
    const ExportDocumentAttachment empty = runTask(state->uploadExporterConsignmentDocument(
        QStringLiteral("c-1"), ExportDocumentType::customsClearance, readinessFile(QStringLiteral("scan"), {})));
    // A size of zero is a valid result, not a failure: the attachment still gets a digest and a
    // type.
    EXPECT_EQ(empty.fileSizeBytes, 0);
    EXPECT_EQ(empty.sha256, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // The name "scan" has no dot and is not itself a known extension, so the type falls back to
    // the generic one.
    EXPECT_EQ(empty.mimeType, QStringLiteral("application/octet-stream"));
}

// Goes through three failures at different points: refused by the storage, unreadable on disk, and
// stopped by the offline guard. They differ in what is sent and in what is logged.
TEST_F(ConsignReadinessOpsTest, UploadFailuresAreLoggedWithTheFileAndPassedOn)
{
    const QString path = readinessFile(QStringLiteral("CO draft.pdf"), "origin");
    LogCapture log;
    // Arms one refusal for the next request to the bucket. The reply has HTTP status 400 and
    // carries 409 in its body, and it has to surface as a StorageException.
    m_backend.failNext(FakeReply::json(400, QJsonObject{{"statusCode", "409"}, {"error", "Duplicate"},
                                                        {"message", "The resource already exists"}}),
                       kReadinessBucketPath);
    EXPECT_THROW(runTask(state->uploadExporterConsignmentDocument(QStringLiteral("c-2"),
                                                                  ExportDocumentType::certificateOfOrigin, path)),
                 StorageException);
    // The log names the file as it was picked, "CO draft.pdf" with its blank, and not by the safe
    // name used in the storage path.
    EXPECT_TRUE(log.text().contains(QStringLiteral("[uploadExporterConsignmentDocument] Upload failed (consignmentId=c-2, "
                                                   "documentType=certificate_of_origin, file=CO draft.pdf): ")))
        << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(QStringLiteral("   [uploadExporterConsignmentDocument STACK]")));

    // A file that cannot be read sends nothing and says which file it was.
    m_backend.clearRequests();
    const QString missing = failureText([&] {
        runTask(state->uploadExporterConsignmentDocument(QStringLiteral("c-2"), ExportDocumentType::packingList,
                                                         tempPath(QStringLiteral("gone.pdf"))));
    });
    // Just the beginning is compared, because the reason after the colon comes from the file
    // system and may differ between platforms.
    EXPECT_TRUE(missing.startsWith(QStringLiteral("The file gone.pdf could not be read: "))) << missing.toStdString();
    EXPECT_TRUE(readinessUploads().isEmpty());

    // Offline: the guard answers before the file is even looked at, and nothing is logged.
    state->isOnline = false;
    // Taken after the two failures above have written to the log, so the later comparison covers
    // the offline call alone.
    const int lines = log.lines().size();
    EXPECT_EQ(failureText([&] {
                  runTask(state->uploadExporterConsignmentDocument(QStringLiteral("c-2"),
                                                                   ExportDocumentType::packingList,
                                                                   tempPath(QStringLiteral("gone.pdf"))));
              }),
              QStringLiteral("Export document upload") + kGuardTail);
    EXPECT_EQ(log.lines().size(), lines);
    // The request list was last cleared before the unreadable file, so this covers both calls:
    // neither the missing file nor the offline attempt reached the backend.
    EXPECT_TRUE(m_backend.requests().isEmpty());
}

// Sends the same padded shipping data and the same entries through both calls, so the difference
// between the recorded parameters is exactly what the submit trims.
TEST_F(ConsignReadinessOpsTest, DraftSaveSendsTextsAsTypedAndSubmitSendsThemTrimmed)
{
    answer(QStringLiteral("save_exporter_consignment_readiness_draft"), QJsonObject{{"saved", true}});
    // The reply is an array holding one object. Other tests answer this RPC with a plain object,
    // so both shapes have to be accepted.
    answer(QStringLiteral("prepare_exporter_consignment"), QJsonArray{QJsonObject{{"status", "ready_for_approval"}}});
    const QList<ReadinessDocumentEntry> entries{
        readinessDocumentEntry(ExportDocumentType::packingList, QStringLiteral(" PL-1 "), std::nullopt)};

    const QVariantMap saved =
        runTask(state->saveExporterConsignmentReadinessDraft(QStringLiteral("c-3"), paddedShipping(), entries));
    EXPECT_TRUE(saved.value(QStringLiteral("saved")).toBool());
    // Saving a draft leaves the alerts alone; the accepted submit below raises the count to 1.
    EXPECT_EQ(alertInvalidations(), 0);
    runTask(state->prepareExporterConsignment(QStringLiteral("c-3"), paddedShipping(), entries));
    EXPECT_EQ(alertInvalidations(), 1);

    // Without an attachment an entry has two keys. Its reference keeps the blanks in both calls,
    // since prepareExporterConsignment trims the shipping texts but passes the entries on as
    // given. Trimming a reference belongs to submitExporterConsignmentReadiness.
    const QJsonArray documents{QJsonObject{{"document_type", "packing_list"}, {"document_reference", " PL-1 "}}};
    // The whole object is compared, so a parameter that is added, dropped or renamed fails here,
    // not just one with a changed value.
    EXPECT_EQ(calls.value(QStringLiteral("save_exporter_consignment_readiness_draft")).first(),
              (QJsonObject{{"p_consignment", "c-3"}, {"p_container", " MSKU1234567 "}, {"p_seal", "\tSL-88 "},
                           {"p_carrier", " Maersk"}, {"p_port", "Hamburg  "}, {"p_customs", " KRA-CUS-9 "},
                           {"p_notes", ""}, {"p_documents", documents}}));
    EXPECT_EQ(calls.value(QStringLiteral("prepare_exporter_consignment")).first(),
              (QJsonObject{{"p_consignment", "c-3"}, {"p_container", "MSKU1234567"}, {"p_seal", "SL-88"},
                           {"p_carrier", "Maersk"}, {"p_port", "Hamburg"}, {"p_customs", "KRA-CUS-9"},
                           {"p_notes", ""}, {"p_documents", documents}}));
}

// Separates three kinds of failure: a reply that cannot be used, a refusal by the backend, and the
// offline guard. The first and last are checked by message, the refusal by exception type and log
// lines.
TEST_F(ConsignReadinessOpsTest, UnusableRepliesAndRefusalsFailWithTheirOwnMessages)
{
    // None of these holds an object to read: an empty array, null, a string, and an array whose
    // first element is a number.
    const QJsonValue unusable[] = {QJsonArray(), QJsonValue(), QJsonValue(QStringLiteral("ok")), QJsonArray{1}};
    for (const QJsonValue &reply : unusable) {
        answer(QStringLiteral("save_exporter_consignment_readiness_draft"), reply);
        answer(QStringLiteral("prepare_exporter_consignment"), reply);
        // Empty shipping data and no documents still reach the service, since these two calls do
        // not check completeness themselves. The message therefore comes from the reply.
        EXPECT_EQ(failureText([&] {
                      runTask(state->saveExporterConsignmentReadinessDraft(QStringLiteral("c-4"), {}, {}));
                  }),
                  QStringLiteral("The readiness draft save service returned invalid data."));
        EXPECT_EQ(failureText([&] { runTask(state->prepareExporterConsignment(QStringLiteral("c-4"), {}, {})); }),
                  QStringLiteral("The consignment readiness service returned invalid data."));
    }
    EXPECT_EQ(alertInvalidations(), 0); // nothing was accepted

    LogCapture log;
    refuse(QStringLiteral("prepare_exporter_consignment"), QStringLiteral("Pre-shipment inspection required"));
    const QList<ReadinessDocumentEntry> entries{
        readinessDocumentEntry(ExportDocumentType::commercialInvoice, QStringLiteral("INV-1"), std::nullopt)};
    EXPECT_THROW(runTask(state->prepareExporterConsignment(QStringLiteral("c-4"), paddedShipping(), entries)),
                 PostgrestException);
    // The logged values are the trimmed ones, matching what was sent: " MSKU1234567 " appears as
    // MSKU1234567.
    EXPECT_TRUE(log.text().contains(QStringLiteral("[prepareExporterConsignment] RPC prepare_exporter_consignment failed "
                                                   "(consignmentId=c-4, container=MSKU1234567, seal=SL-88, "
                                                   "carrier=Maersk): ")))
        << log.text().toStdString();
    // QJsonObject keeps its keys sorted, so document_reference comes before document_type and the
    // beginning of the payload is predictable.
    EXPECT_TRUE(log.text().contains(QStringLiteral("   RPC documents payload: [{\"document_reference\":\"INV-1\"")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("   [prepareExporterConsignment STACK]")));
    refuse(QStringLiteral("save_exporter_consignment_readiness_draft"), QStringLiteral("Not editable"));
    EXPECT_THROW(runTask(state->saveExporterConsignmentReadinessDraft(QStringLiteral("c-4"), {}, {})),
                 PostgrestException);
    EXPECT_TRUE(log.text().contains(
        QStringLiteral("[saveExporterConsignmentReadinessDraft] RPC failed (consignmentId=c-4): ")));

    state->isOnline = false;
    m_backend.clearRequests();
    // Each guard message begins with the label of its own operation, followed by the tail shared
    // by the fixture's tests.
    EXPECT_EQ(failureText([&] { runTask(state->saveExporterConsignmentReadinessDraft(QStringLiteral("c-4"), {}, {})); }),
              QStringLiteral("Consignment readiness draft") + kGuardTail);
    EXPECT_EQ(failureText([&] { runTask(state->prepareExporterConsignment(QStringLiteral("c-4"), {}, {})); }),
              QStringLiteral("Consignment readiness") + kGuardTail);
    EXPECT_TRUE(m_backend.requests().isEmpty());
}

// Submits the same four pending files twice, first refused and then accepted, and compares the
// entries sent by both tries.
TEST_F(ConsignReadinessOpsTest, SubmitUploadsFourFilesOnEveryTry)
{
    refuse(QStringLiteral("prepare_exporter_consignment"), QStringLiteral("Buyer approval missing"));
    // Passed to both submits by reference, because it carries state across tries: draft saves stay
    // allowed after a refusal and are blocked once a submit was accepted.
    ExportDocumentUploads uploads;
    const QList<ReadinessSubmitDocument> documents = pendingDocuments();
    EXPECT_THROW(runTask(state->submitExporterConsignmentReadiness(QStringLiteral("c-5"), paddedShipping(), documents,
                                                                   uploads)),
                 PostgrestException);
    EXPECT_EQ(readinessUploads().size(), 4);
    EXPECT_TRUE(uploads.draftSaveAllowed());
    // Kept before the retry, so that the paths and digests of the two tries can be compared entry
    // by entry.
    const QJsonArray firstTry =
        calls.value(QStringLiteral("prepare_exporter_consignment")).first().value("p_documents").toArray();

    // The retry stores the four files again, under new paths; the first objects stay.
    answer(QStringLiteral("prepare_exporter_consignment"), QJsonObject{{"status", "ready_for_approval"}});
    // The documents still carry their pendingFile, which is what makes the retry upload them
    // again.
    runTask(state->submitExporterConsignmentReadiness(QStringLiteral("c-5"), paddedShipping(), documents, uploads));
    EXPECT_EQ(readinessUploads().size(), 8);
    EXPECT_FALSE(uploads.draftSaveAllowed());
    EXPECT_EQ(alertInvalidations(), 1);

    const QJsonObject sent = calls.value(QStringLiteral("prepare_exporter_consignment")).last();
    EXPECT_EQ(sent.value("p_container").toString(), QStringLiteral("MSKU1234567"));
    const QJsonArray entries = sent.value("p_documents").toArray();
    ASSERT_EQ(entries.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        // A new path with an unchanged digest shows that the same bytes were stored a second time,
        // and that the entry names the new object, not the one from the refused try.
        EXPECT_NE(entry.value("storage_path"), firstTry.at(i).toObject().value("storage_path"));
        EXPECT_EQ(entry.value("sha256"), firstTry.at(i).toObject().value("sha256"));
        const QString type = ExportDocumentTypes::text(ExportDocumentTypes::kReadinessRequired.at(std::size_t(i)));
        EXPECT_EQ(entry.value("document_type").toString(), type); // the fixed order
        EXPECT_EQ(entry.value("document_reference").toString(), QStringLiteral("REF-") + type);
        EXPECT_EQ(entry.keys().size(), 7);
        const QString key = QStringLiteral("exporter-consignment-documents/") + entry.value("storage_path").toString();
        // Since each file holds its type's text, finding that text under the entry's path proves
        // that no file ended up under another type.
        EXPECT_EQ(m_backend.objects().value(key), type.toUtf8());
        EXPECT_EQ(entry.value("original_filename").toString(), type + QStringLiteral(".pdf"));
        // The type texts are ASCII, so characters and bytes agree: certificate_of_origin gives 21.
        EXPECT_EQ(entry.value("file_size_bytes").toInt(), type.size());
    }
}

// Three submits with one upload state: a type is missing, an upload fails, and then it goes
// through with three pending files and one already stored.
TEST_F(ConsignReadinessOpsTest, SubmitNeedsEveryTypeAndFailsWhenOneUploadFails)
{
    answer(QStringLiteral("prepare_exporter_consignment"), QJsonObject{{"ok", true}});
    ExportDocumentUploads uploads;
    QList<ReadinessSubmitDocument> documents = pendingDocuments();
    documents.removeIf([](const ReadinessSubmitDocument &d) { return d.type == ExportDocumentType::certificateOfOrigin; });
    EXPECT_EQ(failureText([&] {
                  runTask(state->submitExporterConsignmentReadiness(QStringLiteral("c-6"), {}, documents, uploads));
              }),
              QStringLiteral("Missing attachment for certificate_of_origin"));
    // A missing type is reported after the given files were uploaded but before the RPC, so the
    // backend gets no incomplete submit.
    EXPECT_EQ(rpcCount(QStringLiteral("prepare_exporter_consignment")), 0);
    EXPECT_EQ(readinessUploads().size(), 3); // the three files given were stored and are kept

    // The certificate comes as an attachment saved with the draft; one upload now fails.
    ReadinessSubmitDocument origin;
    origin.type = ExportDocumentType::certificateOfOrigin;
    origin.reference = QStringLiteral("CO-1");
    // An attachment without a pending file is used as it stands: nothing is uploaded for it and
    // its stored path goes into the entry. It is appended last, yet must be sent in third place.
    origin.registered = ExportDocumentAttachment{QStringLiteral("c-6/certificate_of_origin-1-co.pdf"),
                                                 QStringLiteral("co.pdf"), QStringLiteral("application/pdf"), 9,
                                                 QString(64, QLatin1Char('b'))};
    documents.append(origin);
    const QString replaced = readinessFile(QStringLiteral("packing v2.pdf"), "packing list, second issue");
    for (ReadinessSubmitDocument &d : documents)
        if (d.type == ExportDocumentType::packingList)
            d.pendingFile = replaced;
    // Hits the next upload that arrives, whichever type it belongs to. The checks below therefore
    // count attempts and do not ask which file was refused.
    m_backend.failNext(FakeReply::json(400, QJsonObject{{"statusCode", "500"}, {"error", "internal"},
                                                        {"message", "storage down"}}),
                       kReadinessBucketPath);
    const int beforeFailure = readinessUploads().size();
    EXPECT_THROW(runTask(state->submitExporterConsignmentReadiness(QStringLiteral("c-6"), {}, documents, uploads)),
                 StorageException);
    // One failed upload is enough to hold the submit back, even though the other two files were
    // stored.
    EXPECT_EQ(rpcCount(QStringLiteral("prepare_exporter_consignment")), 0);
    EXPECT_EQ(readinessUploads().size(), beforeFailure + 3); // every pending file was tried, one refused

    const int before = readinessUploads().size();
    runTask(state->submitExporterConsignmentReadiness(QStringLiteral("c-6"), {}, documents, uploads));
    EXPECT_EQ(readinessUploads().size(), before + 3); // every pending file, the registered one not
    const QJsonArray entries =
        calls.value(QStringLiteral("prepare_exporter_consignment")).last().value("p_documents").toArray();
    ASSERT_EQ(entries.size(), 4);
    // Position 1 is the packing list, now with the replacement's safe name; position 2 is the
    // certificate with its registered path. Both follow the required order, not the order of the
    // input.
    EXPECT_EQ(entries.at(1).toObject().value("original_filename").toString(), QStringLiteral("packing_v2.pdf"));
    EXPECT_EQ(entries.at(2).toObject().value("storage_path").toString(),
              QStringLiteral("c-6/certificate_of_origin-1-co.pdf"));
}

