// The export warehouse operations of AppState against the fake backend: what each one
// sends, what it reads back, how the guards refuse, and the registration draft with its
// compliance documents.
#include "exporter/exporter_fixture.h"
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "services/exporter/exporter_errors.h"
#include "support/log_capture.h"
#include "utils/state_error.h"

#include <QtCore/QFile>

namespace {

using Call = std::function<QCoro::Task<>(AppState &)>;

// These wrappers discard the differing results, so that each operation fits the one Call type and
// can sit in a table.
QCoro::Task<> pending(AppState &s) { co_await s.loadExporterPendingDispatches(); }
QCoro::Task<> receive(AppState &s)
{
    // The named list lives in the coroutine frame, so it stays valid until the awaited call has
    // finished.
    const QList<ExporterReceivedLine> none;
    co_await s.receiveExporterDispatch(QStringLiteral("op"), QStringLiteral("d"), QString(), none, true);
}
QCoro::Task<> inventory(AppState &s) { co_await s.loadExporterInventory(); }
QCoro::Task<> split(AppState &s) { co_await s.splitExporterInventoryLot(QStringLiteral("i"), 1, 1); }
QCoro::Task<> staging(AppState &s) { co_await s.loadExporterStagingLots(); }
QCoro::Task<> blendCall(AppState &s)
{
    const QStringList none;
    co_await s.blendExporterInventoryLots(QStringLiteral("r"), none, QStringLiteral("s"));
}
QCoro::Task<> quarantined(AppState &s) { co_await s.loadExporterQuarantinedReceipts(); }
QCoro::Task<> resolve(AppState &s) { co_await s.resolveExporterQuarantine(QStringLiteral("r"), true, QString()); }
QCoro::Task<> recordQc(AppState &s) { co_await s.recordExporterQualityEvent(std::nullopt, QStringLiteral("rebag"), QStringLiteral("i"), std::nullopt, std::nullopt); }
QCoro::Task<> qcHistory(AppState &s) { co_await s.loadExporterQualityEvents(std::nullopt, QStringLiteral("i"), std::nullopt); }
QCoro::Task<> capabilities(AppState &s) { co_await s.loadExporterWarehouseCapabilities(); }
QCoro::Task<> consignments(AppState &s) { co_await s.loadExporterConsignments(); }

// One guarded operation: name labels the failure trace, call runs it, and operation is the wording
// that opens its refusal sentence.
struct GuardCase
{
    const char *name;
    Call call;
    const char *operation;
};

// Reading and writing can share a label: pending and receive both refuse as "Warehouse receipt",
// quarantined and resolve both as "Quarantine review". A new guarded operation needs a row here to
// be covered.
const GuardCase kGuardCases[] = {
    {"pending", pending, "Warehouse receipt"},       {"receive", receive, "Warehouse receipt"},
    {"inventory", inventory, "Exporter inventory"},  {"split", split, "Split inventory"},
    {"staging", staging, "Staging lots"},            {"blend", blendCall, "Blend inventory"},
    {"quarantined", quarantined, "Quarantine review"}, {"resolve", resolve, "Quarantine review"},
    {"recordQc", recordQc, "Quality event"},         {"qcHistory", qcHistory, "QC history"},
    {"capabilities", capabilities, "Export warehouse capabilities"},
    {"consignments", consignments, "Exporter consignments"},
};

class ExporterOperationsTest : public ExporterFixture
{
protected:
    // Turns the outcome into text so that one comparison covers it all. A different exception type
    // gets the prefix "other: " and a normal return gives "no refusal", so neither can match an
    // expected guard sentence.
    QString refusalOf(const Call &call)
    {
        try {
            runTask(call(*state));
        } catch (const StateError &) {
            // fullText supplies the "Bad state: " prefix that the expected sentences carry; the
            // tests that compare error.message() expect the sentence without it.
            return ExporterErrors::fullText(std::current_exception());
        } catch (const std::exception &error) {
            return QStringLiteral("other: ") + QString::fromUtf8(error.what());
        }
        return QStringLiteral("no refusal");
    }
};

TEST_F(ExporterOperationsTest, GuardRefusesEveryCaseWithTheSameSentenceAndSendsNothing)
{
    // Each arrangement breaks one guard condition while the others still hold, so a guard that
    // forgets a condition fails under that condition's name.
    struct Refusal
    {
        const char *name;
        std::function<void()> arrange;
    };
    const Refusal refusals[] = {
        {"underReview", [this] { setExporterStatus("under_review"); }},
        {"offline", [this] { state->isOnline = false; }},
        {"backendInactive", [] { Backend::shutdown(); }},
        {"notExporter", [this] { state->currentRole = UserRole::aggregator; }},
    };
    for (const Refusal &refusal : refusals) {
        refusal.arrange();
        // Four refusals over twelve operations make 48 checks. For underReview and split the
        // expected text is "Bad state: Split inventory requires an approved exporter warehouse and
        // an online connection."
        for (const GuardCase &c : kGuardCases) {
            // Without this trace a failure inside the shared loop would not tell which pair broke;
            // it reads, for example, "offline/blend".
            SCOPED_TRACE(std::string(refusal.name) + "/" + c.name);
            EXPECT_EQ(refusalOf(c.call),
                      QStringLiteral("Bad state: ") + QString::fromLatin1(c.operation) + kGuardTail);
        }
        // Back to a verified, online exporter with a backend for the next refusal.
        setExporterStatus("approved");
        state->isOnline = true;
        state->currentRole = UserRole::exporter;
        // Needed after backendInactive, which shut the backend down. Without it the offline and
        // role conditions would no longer be tested by themselves, as notExporter would also run
        // with no backend.
        if (!Backend::isInitialized())
            Backend::initialize(m_backend.url(), m_backend.anonKey());
    }
    // Checked once after both loops, so a single procedure request from any of the combinations
    // fails the test.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc")).isEmpty());
}

TEST_F(ExporterOperationsTest, ReceiptSendsTheMeasuredLinesAndInvalidatesAlerts)
{
    // The reply is a list holding one record, and the operation is expected to hand back that
    // record as a map.
    answer(QStringLiteral("receive_exporter_dispatch"), QJsonArray{QJsonObject{{"status", "quarantined"}, {"receipt", "WR-1"}}});
    // One fractional and one whole weight, so both number forms pass through the conversion.
    QList<ExporterReceivedLine> lines{{QStringLiteral("pil-1"), 19.5, 3}, {QStringLiteral("pil-2"), 400, 8}};
    const QVariantMap reply = runTask(state->receiveExporterDispatch(QStringLiteral("exporter-rcv-1-2"), QStringLiteral("disp-9"),
                                                                     QStringLiteral("  wet bags  "), lines, false));
    EXPECT_EQ(reply.value(QStringLiteral("status")).toString(), QStringLiteral("quarantined"));
    ASSERT_EQ(calls.value(QStringLiteral("receive_exporter_dispatch")).size(), 1);
    const QJsonObject sent = calls.value(QStringLiteral("receive_exporter_dispatch")).first();
    EXPECT_EQ(sent.value("p_dispatch_id").toString(), QStringLiteral("disp-9"));
    EXPECT_EQ(sent.value("p_seal_intact"), QJsonValue(false));
    // The notes were passed with two spaces on either side, so this also proves that they are
    // trimmed before sending.
    EXPECT_EQ(sent.value("p_notes").toString(), QStringLiteral("wet bags"));
    EXPECT_EQ(sent.value("p_client_operation_id").toString(), QStringLiteral("exporter-rcv-1-2"));
    const QJsonArray received = sent.value("p_received_lines").toArray();
    ASSERT_EQ(received.size(), 2);
    // Comparing the whole object catches a renamed or additional key, not just a wrong value.
    EXPECT_EQ(received.at(0).toObject(), (QJsonObject{{"processed_inventory_lot_id", "pil-1"}, {"received_weight_kg", 19.5},
                                                      {"received_bag_count", 3}}));
    // isDouble is true for any JSON number, so this rejects a bag count sent as text.
    EXPECT_TRUE(received.at(1).toObject().value("received_bag_count").isDouble());
    // One successful receipt means exactly one invalidation; a rejected reply must leave the count
    // untouched, as the next test checks.
    EXPECT_EQ(alertInvalidations(), 1);
}

TEST_F(ExporterOperationsTest, ReplyShapesAreChecked)
{
    // The request succeeds with status 200, so the failure has to come from the check on the
    // reply's shape and not from the transport.
    answer(QStringLiteral("receive_exporter_dispatch"), QJsonValue(QStringLiteral("ok")));
    try {
        runTask(state->receiveExporterDispatch(QStringLiteral("op"), QStringLiteral("d"), QString(), {}, true));
        ADD_FAILURE() << "a text reply is no receipt";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The warehouse receipt service returned invalid data."));
    }
    // The malformed reply must be detected before alerts are invalidated, otherwise this count
    // would already be 1.
    EXPECT_EQ(alertInvalidations(), 0);
    // Empty notes go out as an empty text, never left out.
    answer(QStringLiteral("receive_exporter_dispatch"), QJsonObject{{"status", "accepted"}});
    runTask(state->receiveExporterDispatch(QStringLiteral("op"), QStringLiteral("d"), QStringLiteral("   "), {}, true));
    // The log already holds the call from the text reply above, so the second call is read with
    // last().
    const QJsonObject sent = calls.value(QStringLiteral("receive_exporter_dispatch")).last();
    // toString gives an empty string for a missing key as well, so presence has to be asserted
    // separately.
    ASSERT_TRUE(sent.contains("p_notes"));
    EXPECT_EQ(sent.value("p_notes").toString(), QString());
    EXPECT_EQ(sent.value("p_received_lines").toArray().size(), 0);

    // A list with an element that is not a record fails the whole read; no list is empty.
    answer(QStringLiteral("list_exporter_pending_dispatches"), QJsonArray{QJsonObject{{"dispatch_id", 1}}, 7});
    EXPECT_THROW(runTask(state->loadExporterPendingDispatches()), StateError);
    // A bare record is not taken as a list of one here, unlike the consignments read below, which
    // accepts that shape.
    answer(QStringLiteral("list_exporter_pending_dispatches"), QJsonObject{{"dispatch_id", 1}});
    EXPECT_TRUE(runTask(state->loadExporterPendingDispatches()).isEmpty());
    answer(QStringLiteral("list_exporter_inventory"), QJsonArray{QJsonObject{{"exporter_inventory_lot_id", "a"}},
                                                                  QJsonObject{{"exporter_inventory_lot_id", "b"}}});
    const QList<QVariantMap> lines = runTask(state->loadExporterInventory());
    ASSERT_EQ(lines.size(), 2);
    // Looking at the second element shows that the rows keep the order of the reply.
    EXPECT_EQ(lines.at(1).value(QStringLiteral("exporter_inventory_lot_id")).toString(), QStringLiteral("b"));

    // Consignments: one record reply is a list of one; null is empty.
    answer(QStringLiteral("list_exporter_consignments"), QJsonObject{{"exporter_consignment_id", "c1"}});
    EXPECT_EQ(runTask(state->loadExporterConsignments()).size(), 1);
    answer(QStringLiteral("list_exporter_consignments"), QJsonValue());
    EXPECT_TRUE(runTask(state->loadExporterConsignments()).isEmpty());
}

TEST_F(ExporterOperationsTest, SplitSendsItsFiguresAndLogsARefusal)
{
    answer(QStringLiteral("split_exporter_inventory_lot_fifo"), QJsonObject{{"child_lot", "c-1"}});
    // The operation returns text rather than a map, so the test only looks for the child lot's
    // code within it.
    const QString text = runTask(state->splitExporterInventoryLot(QStringLiteral("inv-7"), 19.5, 3));
    EXPECT_TRUE(text.contains(QStringLiteral("c-1")));
    const QJsonObject sent = calls.value(QStringLiteral("split_exporter_inventory_lot_fifo")).first();
    EXPECT_EQ(sent, (QJsonObject{{"p_inventory_lot", "inv-7"}, {"p_split_weight_kg", 19.5}, {"p_split_bags", 3}}));

    refuse(QStringLiteral("split_exporter_inventory_lot_fifo"), QStringLiteral("Split exceeds the line"));
    // Capturing starts after the successful split, so the text examined below comes from the
    // refused one.
    LogCapture log;
    // A refusal by the procedure keeps its PostgrestException type; it is not turned into the
    // StateError used for guards and malformed replies.
    EXPECT_THROW(runTask(state->splitExporterInventoryLot(QStringLiteral("inv-7"), 20, 4)), PostgrestException);
    // The weight is logged as a decimal even when whole, so 20 becomes "20.0", while the bag count
    // stays a plain 4.
    EXPECT_TRUE(log.text().contains(QStringLiteral("[splitExporterInventoryLot] RPC split_exporter_inventory_lot_fifo failed "
                                                   "(inventoryLotId=inv-7, splitWeightKg=20.0, splitBags=4): ")))
        << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(QStringLiteral("[splitExporterInventoryLot] code: P0001")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("   [splitExporterInventoryLot STACK]")));
}

TEST_F(ExporterOperationsTest, BlendSendsTheSelectionInOrderAndReadsTheFirstRow)
{
    answer(QStringLiteral("blend_exporter_inventory_lots"), QJsonArray{QJsonObject{{"staging_code", "STG-9"}}});
    // The ids are passed as b then a, out of alphabetical order, so that sorting them on the way
    // would show up below.
    const QVariantMap created = runTask(state->blendExporterInventoryLots(QStringLiteral("  same grade  "),
                                                                          {QStringLiteral("b"), QStringLiteral("a")},
                                                                          QStringLiteral(" Bay 4 ")));
    EXPECT_EQ(created.value(QStringLiteral("staging_code")).toString(), QStringLiteral("STG-9"));
    const QJsonObject sent = calls.value(QStringLiteral("blend_exporter_inventory_lots")).first();
    EXPECT_EQ(sent.value("p_source_inventory_ids").toArray(), (QJsonArray{"b", "a"}));
    // " Bay 4 " loses its outer spaces but keeps the inner one; the reason is trimmed in the same
    // way.
    EXPECT_EQ(sent.value("p_storage").toString(), QStringLiteral("Bay 4"));
    EXPECT_EQ(sent.value("p_reason").toString(), QStringLiteral("same grade"));
    EXPECT_EQ(sent.value("p_evidence").toArray(), QJsonArray());

    // An empty list is a valid reply with no first row to read, so it has to raise an error
    // instead of returning an empty map.
    answer(QStringLiteral("blend_exporter_inventory_lots"), QJsonArray());
    LogCapture log;
    try {
        runTask(state->blendExporterInventoryLots(QStringLiteral("r"), {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("Bay")));
        ADD_FAILURE() << "an empty list creates nothing";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The blend service returned an invalid response."));
    }
    // The invalid reply is logged like a refused call. The log gives the number of source lots,
    // here 2, and not their ids.
    EXPECT_TRUE(log.text().contains(QStringLiteral("[blendExporterInventoryLots] RPC blend_exporter_inventory_lots failed "
                                                   "(sourceCount=2, storage=Bay): ")));
}

TEST_F(ExporterOperationsTest, QuarantineDecisionAndQualityEvents)
{
    answer(QStringLiteral("resolve_exporter_quarantine"), QJsonObject{{"ok", true}});
    runTask(state->resolveExporterQuarantine(QStringLiteral("wr-1"), false, QStringLiteral("  returned to mill  ")));
    // The decision flag travels as a word: false becomes "return". The resolution text is trimmed.
    EXPECT_EQ(calls.value(QStringLiteral("resolve_exporter_quarantine")).first(),
              (QJsonObject{{"p_receipt", "wr-1"}, {"p_decision", "return"}, {"p_resolution", "returned to mill"}}));
    // Resolving a quarantine invalidates the alerts once, which is the baseline for the unchanged
    // count further down.
    EXPECT_EQ(alertInvalidations(), 1);

    answer(QStringLiteral("record_exporter_quality_event"), QJsonObject{{"event_id", 1}});
    runTask(state->recordExporterQualityEvent(std::nullopt, QStringLiteral("psi_pass"), std::nullopt, QStringLiteral(" ok "),
                                              QStringLiteral("stg-1")));
    const QJsonObject sent = calls.value(QStringLiteral("record_exporter_quality_event")).first();
    // Ids that were not given are sent as explicit nulls, not left out, and the object comparison
    // would fail on a missing key. " ok " arrives as "ok".
    EXPECT_EQ(sent, (QJsonObject{{"p_event_type", "psi_pass"}, {"p_inventory_lot", QJsonValue()}, {"p_staging_lot", "stg-1"},
                                 {"p_consignment", QJsonValue()}, {"p_notes", "ok"}, {"p_attachment_sha256", QJsonValue()}}));
    // Recording an event does not touch the role alerts.
    EXPECT_EQ(alertInvalidations(), 1);

    answer(QStringLiteral("list_exporter_quality_events"), QJsonArray{QJsonObject{{"event_type", "rebag"}}});
    EXPECT_EQ(runTask(state->loadExporterQualityEvents(QStringLiteral("c-1"), std::nullopt, std::nullopt)).size(), 1);
    // The first argument is the consignment, although it comes last in this object. Swapped
    // arguments would put "c-1" under another key.
    EXPECT_EQ(calls.value(QStringLiteral("list_exporter_quality_events")).first(),
              (QJsonObject{{"p_inventory_lot", QJsonValue()}, {"p_staging_lot", QJsonValue()}, {"p_consignment", "c-1"}}));
}

TEST_F(ExporterOperationsTest, OrganisationManagerNeedsAnExportWarehouseWithTheRole)
{
    // Neither record may qualify: the first has the role but at a dry mill, the second is an
    // export warehouse whose member_roles is a plain text instead of a list.
    answer(QStringLiteral("list_my_facilities"),
           QJsonArray{QJsonObject{{"facility_type", "dry_mill"}, {"member_roles", QJsonArray{"exporter_organization_manager"}}},
                      QJsonObject{{"facility_type", "export_warehouse"}, {"member_roles", "exporter_organization_manager"}}});
    EXPECT_FALSE(runTask(state->isExporterOrganizationManager()));
    // Type and role now meet in one record. The role stands second in the list, so looking at the
    // first entry alone would not find it.
    answer(QStringLiteral("list_my_facilities"),
           QJsonArray{QJsonObject{{"facility_type", "export_warehouse"},
                                  {"member_roles", QJsonArray{"dispatcher", "exporter_organization_manager"}}}});
    EXPECT_TRUE(runTask(state->isExporterOrganizationManager()));
    // A failing read must answer false rather than throw, so a caller gets no manager rights when
    // the service is down.
    refuse(QStringLiteral("list_my_facilities"), QStringLiteral("boom"), 500);
    EXPECT_FALSE(runTask(state->isExporterOrganizationManager()));
}

// ---- Registration ----

TEST_F(ExporterOperationsTest, RegistrationWorksBeforeApprovalButNotOffline)
{
    // With this status the warehouse operations would refuse; the draft call below has to go
    // through all the same.
    setExporterStatus("draft");
    answer(QStringLiteral("create_or_update_exporter_application_draft"), QJsonObject{{"draft_id", "d-1"}});
    const QVariantMap draft = runTask(state->createOrUpdateExporterApplicationDraft(
        QStringLiteral(" ke "), QStringLiteral(" AFA "), QStringLiteral(" Highland Ltd "), QStringLiteral(" Nairobi "),
        QStringLiteral("   "), 150000, QStringLiteral(" Plot 7 "), QStringLiteral(" NBO-01 "), QStringLiteral(" Depot ")));
    EXPECT_EQ(draft.value(QStringLiteral("draft_id")).toString(), QStringLiteral("d-1"));
    // The argument order differs from the parameter names, so each value is distinct and a swap
    // shows. " ke " becomes "KE" after trimming and upper-casing, and the blank registration
    // number is sent as an empty text.
    EXPECT_EQ(calls.value(QStringLiteral("create_or_update_exporter_application_draft")).first(),
              (QJsonObject{{"p_country_code", "KE"}, {"p_jurisdiction", "AFA"}, {"p_legal_name", "Highland Ltd"},
                           {"p_registration_number", ""}, {"p_registered_address", "Nairobi"}, {"p_warehouse_name", "Depot"},
                           {"p_warehouse_code", "NBO-01"}, {"p_warehouse_address", "Plot 7"}, {"p_capacity", 150000}}));

    // The status is still "draft", so the refusals below must name the connection alone and say
    // nothing of approval.
    state->isOnline = false;
    struct Labelled
    {
        Call call;
        const char *label;
    };
    // Covers the five registration operations that refuse offline. Their labels are separate from
    // those in kGuardCases, and their sentence ends differently from kGuardTail.
    const Labelled offline[] = {
        {[](AppState &s) -> QCoro::Task<> { co_await s.createOrUpdateExporterApplicationDraft(QString(), QString(), QString(), QString(), QString(), 1, QString(), QString(), QString()); },
         "Exporter registration draft"},
        {[](AppState &s) -> QCoro::Task<> { co_await s.loadCurrentExporterRegistrationDraft(); }, "Exporter registration recovery"},
        {[](AppState &s) -> QCoro::Task<> { co_await s.finalizeExporterApplicationDraft(QStringLiteral("d")); },
         "Exporter registration submission"},
        {[](AppState &s) -> QCoro::Task<> { co_await s.loadExporterRegistrationDraftDocuments(QStringLiteral("d")); },
         "Compliance document status"},
        {[](AppState &s) -> QCoro::Task<> {
             // No file is created for this path, so the connection check has to come before the
             // file is looked at.
             co_await s.stageExporterComplianceDocument(QStringLiteral("cr12"), QStringLiteral("d"), QStringLiteral("/x.pdf"));
         },
         "Compliance document upload"},
    };
    // The successful draft call above was logged too; without clearing it the emptiness check
    // after the loop would fail.
    m_backend.clearRequests();
    for (const Labelled &c : offline)
        EXPECT_EQ(refusalOf(c.call), QStringLiteral("Bad state: ") + QString::fromLatin1(c.label)
                                         + QStringLiteral(" requires an online connection."));
    EXPECT_TRUE(m_backend.requests().isEmpty());
    // The applications read answers empty instead of refusing.
    EXPECT_TRUE(runTask(state->loadExporterApplications()).isEmpty());
}

TEST_F(ExporterOperationsTest, DraftRecoveryAndApplicationsShapes)
{
    // A null reply means that there is no draft to recover, which is an empty result and not an
    // error.
    answer(QStringLiteral("get_current_exporter_registration_draft"), QJsonValue());
    EXPECT_FALSE(runTask(state->loadCurrentExporterRegistrationDraft()));
    // The list contains a proper draft record, yet it is refused: this read does not unwrap the
    // first row as the receipt does.
    answer(QStringLiteral("get_current_exporter_registration_draft"), QJsonArray{QJsonObject{{"draft_id", "d"}}});
    try {
        runTask(state->loadCurrentExporterRegistrationDraft());
        ADD_FAILURE() << "a list is no draft";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The exporter draft recovery service returned an invalid response."));
    }
    // A single record counts as a list of one, while the number further down gives an empty list.
    // Neither shape raises an error.
    answer(QStringLiteral("list_current_exporter_applications"), QJsonObject{{"legal_name", "One"}});
    EXPECT_EQ(runTask(state->loadExporterApplications()).size(), 1);
    answer(QStringLiteral("list_current_exporter_applications"), QJsonValue(3));
    EXPECT_TRUE(runTask(state->loadExporterApplications()).isEmpty());
}

TEST_F(ExporterOperationsTest, FinalisingReloadsTheRoleAndLogsAFailure)
{
    m_backend.table(QStringLiteral("user_role_enrollments"));
    answer(QStringLiteral("finalize_exporter_application_draft"), QJsonObject{{"existing_profile_updated", true}});
    const QVariantMap result = runTask(state->finalizeExporterApplicationDraft(QStringLiteral("d-7")));
    EXPECT_EQ(result.value(QStringLiteral("existing_profile_updated")), QVariant(true));
    EXPECT_EQ(calls.value(QStringLiteral("finalize_exporter_application_draft")).first(), (QJsonObject{{"p_draft_id", "d-7"}}));
    // The successful submission invalidates the alerts once.
    EXPECT_EQ(alertInvalidations(), 1);

    refuse(QStringLiteral("finalize_exporter_application_draft"), QStringLiteral("Documents missing"));
    // Created after the successful submission, so the lines checked below belong to the refused
    // one.
    LogCapture log;
    EXPECT_THROW(runTask(state->finalizeExporterApplicationDraft(QStringLiteral("d-7"))), PostgrestException);
    // The expected text stops inside the exception's description, so it fixes the draft id and the
    // message but leaves the remaining details open.
    EXPECT_TRUE(log.text().contains(QStringLiteral("[finalizeExporterApplicationDraft] RPC finalize_exporter_application_draft "
                                                   "failed (draftId=d-7): PostgrestException(message: Documents missing")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("   [finalizeExporterApplicationDraft STACK]")));
}

// Adds real files on disk to the operations tests, since staging a document takes a path.
class ComplianceUploadTest : public ExporterOperationsTest
{
protected:
    // The content is a run of one letter, never a real document, so the accepted uploads show that
    // the type is taken from the file name. Zero bytes gives an empty file.
    QString makeFile(const QString &name, qint64 bytes)
    {
        const QString path = tempPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile closes and flushes when it goes out of scope, so the full size is on disk
        // before the path is used.
        file.write(QByteArray(bytes, 'k'));
        return path;
    }
    // An empty result means success. A StateError gives its bare message, without the "Bad state:
    // " that refusalOf would show, and any other exception is marked with "other: ".
    QString stagingError(const QString &path)
    {
        try {
            runTask(state->stageExporterComplianceDocument(QStringLiteral("kra_tax_compliance"), QStringLiteral("d-1"), path));
        } catch (const StateError &error) {
            return error.message();
        } catch (const std::exception &error) {
            return QStringLiteral("other: ") + QString::fromUtf8(error.what());
        }
        return {};
    }
};

TEST_F(ComplianceUploadTest, UploadsThenStagesUnderTheSafeName)
{
    answer(QStringLiteral("stage_exporter_compliance_document"), QJsonObject{{"document_id", "doc-1"}});
    // The space and both brackets each become an underscore, so "Tax cert (2024).pdf" turns into
    // "Tax_cert__2024_.pdf", with two in a row where the space meets the bracket.
    const QString path = makeFile(QStringLiteral("Tax cert (2024).pdf"), 2048);
    EXPECT_EQ(stagingError(path), QString());
    ASSERT_EQ(m_backend.objects().size(), 1);
    const QString key = m_backend.objects().firstKey();
    // The key carries microseconds made from a millisecond clock, so 5 ms would read 5000. The
    // comparison holds only while the test clock still shows the time at which the upload was
    // named.
    const QString micros = QString::number(clock().msecsSinceEpoch() * 1000);
    EXPECT_EQ(key, QStringLiteral("exporter-compliance-documents/d-1/kra_tax_compliance-") + micros
                       + QStringLiteral("-Tax_cert__2024_.pdf"));
    const QList<FakeRequest> uploads = m_backend.requestsTo(QStringLiteral("/storage/v1/object/exporter-compliance-documents"));
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads.first().header("content-type"), QByteArray("application/pdf"));
    EXPECT_EQ(uploads.first().header("cache-control"), QByteArray("max-age=3600"));
    // Passes when the header is absent or has another value; what matters is that the upload does
    // not ask to replace an existing object.
    EXPECT_NE(uploads.first().header("x-upsert"), QByteArray("true"));
    const QJsonObject sent = calls.value(QStringLiteral("stage_exporter_compliance_document")).first();
    // The procedure receives the path within the bucket, so the bucket name and its slash are cut
    // from the stored key.
    EXPECT_EQ(sent.value("p_path").toString(), key.mid(QStringLiteral("exporter-compliance-documents/").size()));
    EXPECT_EQ(sent.value("p_file_name").toString(), QStringLiteral("Tax_cert__2024_.pdf"));
    EXPECT_EQ(sent.value("p_mime_type").toString(), QStringLiteral("application/pdf"));
    EXPECT_EQ(sent.value("p_file_size_bytes").toInteger(), 2048);
    EXPECT_EQ(sent.value("p_document_type").toString(), QStringLiteral("kra_tax_compliance"));
}

TEST_F(ComplianceUploadTest, FailedStagingRemovesTheUploadedObject)
{
    refuse(QStringLiteral("stage_exporter_compliance_document"), QStringLiteral("Draft is closed"));
    // Upload comes first and staging second, so a refusal leaves an object to remove. The caller
    // must still get the original refusal, not an outcome of the clean-up.
    EXPECT_TRUE(stagingError(makeFile(QStringLiteral("cr12.png"), 10)).startsWith(QStringLiteral("other: Draft is closed")));
    EXPECT_TRUE(m_backend.objects().isEmpty());
    // A malformed staging reply is a failure too.
    answer(QStringLiteral("stage_exporter_compliance_document"), QJsonValue(true));
    // The request itself succeeds here; the reply "true" is not a record, so the same removal must
    // also run on the shape check.
    EXPECT_EQ(stagingError(makeFile(QStringLiteral("cr12.jpg"), 10)),
              QStringLiteral("The compliance upload service returned an invalid response."));
    EXPECT_TRUE(m_backend.objects().isEmpty());
}

TEST_F(ComplianceUploadTest, SizeIsCheckedBeforeTypeAndNothingIsUploaded)
{
    answer(QStringLiteral("stage_exporter_compliance_document"), QJsonObject{{"ok", true}});
    // This file breaks both rules, being empty and of an unsupported type. Getting the size
    // message proves which check runs first.
    EXPECT_EQ(stagingError(makeFile(QStringLiteral("empty.docx"), 0)), QStringLiteral("Documents must be between 1 byte and 10 MB."));
    // The limit is 10 × 1024 × 1024 = 10485760 bytes, so this file is one byte over.
    EXPECT_EQ(stagingError(makeFile(QStringLiteral("big.pdf"), 10485761)), QStringLiteral("Documents must be between 1 byte and 10 MB."));
    // Five bytes pass the size check, so the missing extension is what gets refused.
    EXPECT_EQ(stagingError(makeFile(QStringLiteral("README"), 5)), QStringLiteral("Choose a PDF, PNG, or JPEG document."));
    // Has to stand before the last case, which does upload.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/storage")).isEmpty());
    // Exactly 10485760 bytes is still accepted, and the upper-case extension shows that its case
    // does not matter.
    EXPECT_EQ(stagingError(makeFile(QStringLiteral("limit.PDF"), 10485760)), QString());
}

} // namespace
