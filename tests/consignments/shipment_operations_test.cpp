// Shipment and delivery recording against the fake backend: the parameters (trimmed
// references, nulls for what is absent), the invalid replies, the failure report, and a
// retried recording that links the document already stored.
#include "exporter/exporter_fixture.h"

#include "platform/backend/backend_errors.h"
#include "services/consignments/consignment_readiness.h"
#include "services/exporter/exporter_errors.h"
#include "support/log_capture.h"

#include <QtCore/QFile>

namespace {

// Fixture for the recording tests: a ready-made attachment and a way to turn a thrown error into
// the short text a user would see. ExporterFixture is the base, and the state, the scripted
// replies and the captured calls used below are not declared here.
class ConsignShipmentOpsTest : public ExporterFixture
{
protected:
    // The tests below spell these values out again in their expected parameters and log text, so a
    // change here must be repeated there. The hash is 64 characters long, the length of a SHA-256
    // digest in hex.
    static ExportDocumentAttachment shipmentDocument()
    {
        return {QStringLiteral("c-9/bill_of_lading-1750000000000000-BL.pdf"), QStringLiteral("BL.pdf"),
                QStringLiteral("application/pdf"), 2048, QString(64, QLatin1Char('c'))};
    }
    // Runs the call and returns the short text of whatever it throws. The text must be built
    // inside the handler, because std::current_exception() is null once the handler is left. A
    // call that does not throw yields "no failure", so the comparison in the test fails instead of
    // passing silently.
    static QString shipmentFailure(const std::function<void()> &run)
    {
        try {
            run();
        } catch (...) {
            return ExporterErrors::shortText(std::current_exception());
        }
        return QStringLiteral("no failure");
    }
};

} // namespace

TEST_F(ConsignShipmentOpsTest, ShipmentSendsTheTrimmedReferenceAndTheStoredDocument)
{
    // Here the reply is a bare object; the delivery test below wraps the same kind of row in an
    // array. Both shapes have to be accepted.
    answer(QStringLiteral("record_exporter_consignment_shipment"), QJsonObject{{"status", "shipped"}});
    runTask(state->recordExporterConsignmentShipment(QStringLiteral("c-9"), QStringLiteral("  MAEU-778 \n"),
                                                     shipmentDocument()));
    // Whole objects are compared, so an extra or missing parameter fails the test as well as a
    // wrong value. The padding of two spaces in front and a space and newline behind must be gone,
    // leaving MAEU-778.
    EXPECT_EQ(calls.value(QStringLiteral("record_exporter_consignment_shipment")).first(),
              (QJsonObject{{"p_consignment", "c-9"}, {"p_bill_of_lading_reference", "MAEU-778"},
                           {"p_storage_path", "c-9/bill_of_lading-1750000000000000-BL.pdf"},
                           {"p_original_filename", "BL.pdf"}, {"p_mime_type", "application/pdf"},
                           {"p_file_size_bytes", 2048}, {"p_sha256", QString(64, QLatin1Char('c'))}}));
}

TEST_F(ConsignShipmentOpsTest, DeliverySendsNullsForWhatIsNotGiven)
{
    // One scripted answer serves both deliveries that follow.
    answer(QStringLiteral("record_exporter_consignment_delivery"), QJsonArray{QJsonObject{{"status", "delivered"}}});
    runTask(state->recordExporterConsignmentDelivery(QStringLiteral("c-9"), true, std::nullopt, std::nullopt));
    // Only the path and the MIME type change. The name, size and hash stay those of the shipment
    // document, which is why BL.pdf is expected next to image/png below.
    ExportDocumentAttachment proof = shipmentDocument();
    proof.storagePath = QStringLiteral("c-9/proof_of_delivery-2-pod.png");
    proof.mimeType = QStringLiteral("image/png");
    runTask(state->recordExporterConsignmentDelivery(QStringLiteral("c-9"), false, QStringLiteral(" POD-12 "), proof));

    const QList<QJsonObject> sent = calls.value(QStringLiteral("record_exporter_consignment_delivery"));
    // This must stop the test on a wrong count, since at(1) below would otherwise index past the
    // end of the list.
    ASSERT_EQ(sent.size(), 2);
    // A key holding null differs from an absent key when QJsonObjects are compared. All eight
    // parameters must therefore be sent, even when the caller gave no reference and no document.
    const QJsonValue null(QJsonValue::Null);
    EXPECT_EQ(sent.at(0), (QJsonObject{{"p_consignment", "c-9"}, {"p_method", "buyer_confirmed"},
                                       {"p_proof_reference", null}, {"p_storage_path", null},
                                       {"p_original_filename", null}, {"p_mime_type", null},
                                       {"p_file_size_bytes", null}, {"p_sha256", null}}));
    // The flag picks the method: true gave buyer_confirmed above, false gives signed_proof here.
    EXPECT_EQ(sent.at(1), (QJsonObject{{"p_consignment", "c-9"}, {"p_method", "signed_proof"},
                                       {"p_proof_reference", "POD-12"},
                                       {"p_storage_path", "c-9/proof_of_delivery-2-pod.png"},
                                       {"p_original_filename", "BL.pdf"}, {"p_mime_type", "image/png"},
                                       {"p_file_size_bytes", 2048}, {"p_sha256", QString(64, QLatin1Char('c'))}}));
}

TEST_F(ConsignShipmentOpsTest, UnusableRepliesRefusalsAndTheGuard)
{
    // None of these holds a row object: an empty array, null, a plain number, and an array whose
    // only element is a string.
    const QJsonValue unusable[] = {QJsonArray(), QJsonValue(), QJsonValue(7), QJsonArray{QStringLiteral("x")}};
    for (const QJsonValue &reply : unusable) {
        answer(QStringLiteral("record_exporter_consignment_shipment"), reply);
        answer(QStringLiteral("record_exporter_consignment_delivery"), reply);
        // Each operation names its own service in the message, so the two texts must not be merged
        // into one.
        EXPECT_EQ(shipmentFailure([&] {
                      runTask(state->recordExporterConsignmentShipment(QStringLiteral("c-9"), QStringLiteral("BL"),
                                                                       shipmentDocument()));
                  }),
                  QStringLiteral("The shipment dispatch service returned invalid data."));
        EXPECT_EQ(shipmentFailure([&] {
                      runTask(state->recordExporterConsignmentDelivery(QStringLiteral("c-9"), true, std::nullopt,
                                                                       std::nullopt));
                  }),
                  QStringLiteral("The delivery confirmation service returned invalid data."));
    }

    // Declared after the loop, so the log checked below is about the refused calls and not the
    // unusable replies.
    LogCapture log;
    refuse(QStringLiteral("record_exporter_consignment_shipment"), QStringLiteral("Snapshot not approved"));
    refuse(QStringLiteral("record_exporter_consignment_delivery"), QStringLiteral("Not shipped"));
    // A refusal by the backend reaches the caller as an exception and also leaves the log entries
    // checked next. The padded references show that the log receives the trimmed form.
    EXPECT_THROW(runTask(state->recordExporterConsignmentShipment(QStringLiteral("c-9"), QStringLiteral(" BL-1 "),
                                                                  shipmentDocument())),
                 PostgrestException);
    EXPECT_THROW(runTask(state->recordExporterConsignmentDelivery(QStringLiteral("c-9"), true, QStringLiteral(" R-2 "),
                                                                  std::nullopt)),
                 PostgrestException);
    const QString text = log.text();
    // The match stops at the colon, so the error text behind it is left open. The context in
    // brackets is fixed: names, order and the trimmed BL-1.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "[recordExporterConsignmentShipment] RPC record_exporter_consignment_shipment failed (consignmentId=c-9, "
        "billOfLadingReference=BL-1, storagePath=c-9/bill_of_lading-1750000000000000-BL.pdf): ")))
        << text.toStdString();
    // A missing document is logged as the word null, and the flag as true rather than as the
    // method name sent to the backend.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "[recordExporterConsignmentDelivery] RPC record_exporter_consignment_delivery failed (consignmentId=c-9, "
        "buyerConfirmed=true, proofReference=R-2, storagePath=null): ")));
    // The stack goes under its own tag, indented by three spaces.
    EXPECT_TRUE(text.contains(QStringLiteral("   [recordExporterConsignmentShipment STACK]")));
    EXPECT_TRUE(text.contains(QStringLiteral("   [recordExporterConsignmentDelivery STACK]")));

    // From here on the calls must be stopped before they reach the backend. Clearing the recorded
    // requests and noting the log length first means the last two checks measure only the guarded
    // calls.
    state->isOnline = false;
    m_backend.clearRequests();
    const int lines = log.lines().size();
    EXPECT_EQ(shipmentFailure([&] {
                  runTask(state->recordExporterConsignmentShipment(QStringLiteral("c-9"), QStringLiteral("BL"),
                                                                   shipmentDocument()));
              }),
              QStringLiteral("Shipment dispatch") + kGuardTail);
    EXPECT_EQ(shipmentFailure([&] {
                  runTask(state->recordExporterConsignmentDelivery(QStringLiteral("c-9"), true, std::nullopt,
                                                                   std::nullopt));
              }),
              QStringLiteral("Delivery confirmation") + kGuardTail);
    EXPECT_TRUE(m_backend.requests().isEmpty());
    // A call stopped by the guard is not logged as an RPC failure: the log keeps the length it had
    // before.
    EXPECT_EQ(log.lines().size(), lines);
}

TEST_F(ConsignShipmentOpsTest, ARetryAfterAFailedRecordingStoresTheFileAgain)
{
    // The spaces in the name matter: the last check expects them as underscores in the storage
    // path.
    const QString path = tempPath(QStringLiteral("bill of lading.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bill of lading");
    // Closing flushes the buffered bytes to disk before the upload opens the file by its path.
    file.close();
    // Only the recording call is refused. The upload still succeeds, so its object is already
    // stored when the recording fails.
    refuse(QStringLiteral("record_exporter_consignment_shipment"), QStringLiteral("temporarily unavailable"));

    const ExportDocumentAttachment first = runTask(state->uploadExporterConsignmentDocument(
        QStringLiteral("c-9"), ExportDocumentType::billOfLading, path));
    // EXPECT_THROW also accepts a type derived from the one it names.
    EXPECT_THROW(runTask(state->recordExporterConsignmentShipment(QStringLiteral("c-9"), QStringLiteral("BL"), first)),
                 BackendException);

    // Replaces the refusal for the same RPC, so the second attempt goes through.
    answer(QStringLiteral("record_exporter_consignment_shipment"), QJsonObject{{"status", "shipped"}});
    const ExportDocumentAttachment again = runTask(state->uploadExporterConsignmentDocument(
        QStringLiteral("c-9"), ExportDocumentType::billOfLading, path));
    runTask(state->recordExporterConsignmentShipment(QStringLiteral("c-9"), QStringLiteral("BL"), again));

    // The first object stays in the bucket; the retry names its own.
    EXPECT_NE(again.storagePath, first.storagePath);
    // Both uploads read the same unchanged file, so the digests agree although the paths differ.
    EXPECT_EQ(again.sha256, first.sha256);
    EXPECT_EQ(m_backend.objects().size(), 2);
    // The last call is the retry, and it must carry the path of the second upload, not the one
    // from the refused attempt.
    EXPECT_EQ(calls.value(QStringLiteral("record_exporter_consignment_shipment")).last().value("p_storage_path").toString(),
              again.storagePath);
    EXPECT_TRUE(first.storagePath.endsWith(QStringLiteral("-bill_of_lading.pdf")));
}
