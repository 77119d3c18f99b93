// The automatic intake receipt: when it prints, which QR text it carries, and what it
// leaves behind.
#include "printing_fixture.h"

#include "services/app_state.h"
#include "services/printing/intake_receipt_print_coordinator.h"
#include "services/printing/receipt_printer_service.h"
#include "support/backend_fixture.h"
#include "support/log_capture.h"

namespace {

// Follows the automatic receipt from a finished intake to the bytes handed to a fake Bluetooth
// link. Each run gives a new coordinator the app state, a document and the intake result; whether
// it prints depends on the facility's setting, the stored device configuration and the result's
// replay flag. The outcome is then read from the returned result, the jobs the link recorded and
// the configuration left in the store. QR lookups go to a fake backend holding one batch. The
// facility id below has to be the same for saving, loading and printing, as the configuration is
// stored under it.
const QString coordinatorFacility = QStringLiteral("FAC-9");

class IntakeReceiptCoordinatorTest : public BackendFixture
{
protected:
    // The base set-up has to come first, because the clock, the platform registry and the backend
    // table are used right after it.
    void SetUp() override
    {
        BackendFixture::SetUp();
        // A fixed clock lets the time stamped after a successful print be compared exactly.
        clock().setNow(PrintingTest::receiptTime());
        auto fake = std::make_unique<FakeBluetoothPrinterLink>();
        // The registry takes ownership of the fake in the next step, so this plain pointer is the
        // test's way to reach it and must not be deleted.
        link = fake.get();
        PlatformRegistry::install<BluetoothPrinterLink>(std::move(fake));
        state = AppState::createDetached();
        state->isOnline = true;
        state->intakeReceiptAutoPrint = true;
        storeConfig(PrintingTest::bluetoothPrinter());
        m_backend.table(QStringLiteral("harvest_batches"))
            .insert({{QStringLiteral("batch_id"), QStringLiteral("HB-1")}, {QStringLiteral("qr_code_data"), QStringLiteral("KV1:H:from-batch")}});
    }
    void TearDown() override
    {
        // The state is released before the base fixture is taken down, the reverse of the order in
        // SetUp.
        state.reset();
        BackendFixture::TearDown();
    }
    void storeConfig(const ReceiptPrinterConfig &config)
    {
        // Saving and loading each open a store of their own, so a test does not depend on a store
        // object kept from an earlier step.
        ReceiptPrinterConfigStore store = runTask(ReceiptPrinterConfigStore::open());
        runTask(store.save(config, coordinatorFacility));
    }
    ReceiptPrinterConfig storedConfig()
    {
        ReceiptPrinterConfigStore store = runTask(ReceiptPrinterConfigStore::open());
        return store.load(coordinatorFacility);
    }
    IntakeReceiptPrintResult run(const IntakeReceiptDocument &document, const QVariantMap &result)
    {
        IntakeReceiptPrintCoordinator coordinator;
        return runTask(coordinator.maybePrintAfterIntake(*state, document, coordinatorFacility, result));
    }
    // The QR text stored in the printed stream ("" when the receipt has no symbol).
    QByteArray printedQr() const
    {
        // value(0) is an empty array when no job was written, so the search below fails and the
        // result is empty instead of an out-of-range access.
        const QByteArray bytes = link->written.value(0);
        const qsizetype at = bytes.indexOf(QByteArray("\x1d(k", 3));
        // The symbol takes several GS ( k commands; the bytes 31 50 30 mark the one that stores
        // the data.
        const qsizetype store = at < 0 ? -1 : bytes.indexOf(QByteArray("\x31\x50\x30", 3), at);
        if (at < 0 || store < 0)
            return {};
        // The two bytes before the marker hold the length, low byte first, and count the three
        // marker bytes as well, hence the - 3. For "KV1:H:from-batch" they are 19 and 0, which
        // gives 16 characters. The casts keep bytes above 127 from turning negative where char is
        // signed.
        const int length = quint8(bytes.at(store - 2)) + 256 * quint8(bytes.at(store - 1)) - 3;
        return bytes.mid(store + 3, length);
    }

    FakeBluetoothPrinterLink *link = nullptr;
    std::unique_ptr<AppState> state;
};

TEST_F(IntakeReceiptCoordinatorTest, DecidesWhetherToPrint)
{
    using Result = IntakeReceiptPrintResult;
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QVariantMap result;
        Result expected;
    };
    ReceiptPrinterConfigChanges disabled;
    disabled.enabled = false;
    ReceiptPrinterConfigChanges manual;
    manual.autoPrintOnIntake = false;
    ReceiptPrinterConfigChanges noMac;
    // Two groups do not make a full address, so this device counts as not configured although it
    // is enabled.
    noMac.bluetoothMacAddress = QStringLiteral("00:11");
    // The flag has to be a real boolean: the same key holding the text "true" does not stop the
    // print.
    const QVariantMap replayed{{QStringLiteral("replayed"), true}, {QStringLiteral("batch_id"), QStringLiteral("HB-1")}};
    const QVariantMap fresh{{QStringLiteral("batch_id"), QStringLiteral("HB-1")}};
    const Case cases[] = {
        {"prints", [] {}, fresh, Result::printed()},
        {"replayed intake", [] {}, replayed, Result::notAttempted()},
        {"replayed given as text is not a replay", [] {},
         QVariantMap{{QStringLiteral("replayed"), QStringLiteral("true")}}, Result::printed()},
        {"facility does not allow it", [this] { state->intakeReceiptAutoPrint = false; }, fresh, Result::notAttempted()},
        {"device disabled", [this, disabled] { storeConfig(PrintingTest::bluetoothPrinter().copyWith(disabled)); }, fresh,
         Result::notAttempted()},
        {"device prints by hand only", [this, manual] { storeConfig(PrintingTest::bluetoothPrinter().copyWith(manual)); }, fresh,
         Result::notAttempted()},
        {"device not configured", [this, noMac] { storeConfig(PrintingTest::bluetoothPrinter().copyWith(noMac)); }, fresh,
         Result::notAttempted()},
        {"printer refuses the job", [this] { link->writeReply = FakeBluetoothPrinterLink::Reply::refuse; }, fresh,
         Result::failed(QStringLiteral("The printer did not accept the print job."))},
        {"Bluetooth off", [this] { link->bluetoothOn = false; }, fresh, Result::failed(QStringLiteral("Bluetooth is turned off."))},
    };
    for (const Case &c : cases) {
        // The cases share one fixture, so everything a case may change is put back before its
        // arrange step; otherwise one disabled setting would decide the cases after it.
        state->intakeReceiptAutoPrint = true;
        storeConfig(PrintingTest::bluetoothPrinter());
        link->written.clear();
        link->writeReply = FakeBluetoothPrinterLink::Reply::accept;
        link->bluetoothOn = true;
        c.arrange();
        // Read after arrange, so that the comparison below shows what the run changed and not what
        // the case set up.
        const ReceiptPrinterConfig before = storedConfig();
        const Result result = run(PrintingTest::bareDocument(), c.result);
        EXPECT_EQ(result, c.expected) << c.what;
        // A refused job is not recorded as written, so failures and skipped prints both expect an
        // empty list.
        EXPECT_EQ(link->written.size(), c.expected == Result::printed() ? 1 : 0) << c.what;
        if (c.expected == Result::printed()) {
            // Only the time of the last successful print moves.
            ReceiptPrinterConfigChanges stamp;
            stamp.lastSuccessfulTestAt = PrintingTest::receiptTime();
            EXPECT_EQ(storedConfig(), before.copyWith(stamp)) << c.what;
        } else {
            // A failed attempt must not move the time of the last success either.
            EXPECT_EQ(storedConfig(), before) << c.what;
        }
    }
}

// The looked-up text is the weakest source: a QR already on the document or a non-blank one in the
// result takes its place. Both the batch id and the result's QR are trimmed.
TEST_F(IntakeReceiptCoordinatorTest, CompletesTheQrText)
{
    struct Case { const char *what; QString documentQr; QVariantMap result; QByteArray printed; };
    const Case cases[] = {
        {"looked up by batch id", QString(), {{QStringLiteral("batch_id"), QStringLiteral(" HB-1 ")}}, "KV1:H:from-batch"},
        {"the result's QR wins", QString(),
         {{QStringLiteral("batch_id"), QStringLiteral("HB-1")}, {QStringLiteral("qr_code_data"), QStringLiteral(" KV1:H:from-result ")}},
         "KV1:H:from-result"},
        {"a blank result QR leaves the looked-up one", QString(),
         {{QStringLiteral("batch_id"), QStringLiteral("HB-1")}, {QStringLiteral("qr_code_data"), QStringLiteral("  ")}},
         "KV1:H:from-batch"},
        {"the document's own QR is kept", QStringLiteral("KV1:H:on-document"),
         {{QStringLiteral("batch_id"), QStringLiteral("HB-1")}}, "KV1:H:on-document"},
        {"no batch id, no QR: no symbol", QString(), {}, ""},
        {"unknown batch: no symbol", QString(), {{QStringLiteral("batch_id"), QStringLiteral("HB-404")}}, ""},
    };
    for (const Case &c : cases) {
        // printedQr reads the first recorded job, so without clearing, each case would look at the
        // first case's receipt.
        link->written.clear();
        IntakeReceiptDocument d = PrintingTest::bareDocument();
        d.qrText = c.documentQr;
        // The receipt is expected to print in each case; without a QR text it merely lacks the
        // symbol.
        EXPECT_EQ(run(d, c.result), IntakeReceiptPrintResult::printed()) << c.what;
        EXPECT_EQ(printedQr(), c.printed) << c.what;
    }
}

// A server error during the lookup costs the receipt its symbol, not the print: the result is
// still a success and the failure shows up in the log.
TEST_F(IntakeReceiptCoordinatorTest, FailedQrLookupIsSilent)
{
    LogCapture logs;
    m_backend.failNext(FakeReply::json(500, QJsonObject{{QStringLiteral("message"), QStringLiteral("boom")}}),
                       QStringLiteral("/rest/v1/harvest_batches"));
    EXPECT_EQ(run(PrintingTest::bareDocument(), {{QStringLiteral("batch_id"), QStringLiteral("HB-1")}}),
              IntakeReceiptPrintResult::printed());
    EXPECT_TRUE(printedQr().isEmpty());
    EXPECT_TRUE(logs.text().contains(QStringLiteral("fetchHarvestBatchQrCodeData failed: ")));
}

TEST_F(IntakeReceiptCoordinatorTest, QrLookupNeedsAnOnlineBackend)
{
    state->isOnline = false;
    // Being offline and having no text are both answered with nullopt, so the caller needs no
    // error handling here.
    EXPECT_EQ(runTask(state->fetchHarvestBatchQrCodeData(QStringLiteral("HB-1"))), std::nullopt);
    state->isOnline = true;
    EXPECT_EQ(runTask(state->fetchHarvestBatchQrCodeData(QStringLiteral("   "))), std::nullopt);
    EXPECT_EQ(runTask(state->fetchHarvestBatchQrCodeData(QStringLiteral(" HB-1 "))), QStringLiteral("KV1:H:from-batch"));
    const QList<FakeRequest> reads = m_backend.requestsTo(QStringLiteral("/rest/v1/harvest_batches"));
    // Of the three calls so far, the offline one and the blank id must not reach the backend.
    // ASSERT is needed because first() below requires a non-empty list.
    ASSERT_EQ(reads.size(), 1);
    // The id is trimmed before it goes into the filter.
    EXPECT_TRUE(reads.first().params().contains(qMakePair(QStringLiteral("batch_id"), QStringLiteral("eq.HB-1"))));
    Backend::shutdown();
    // The state still says online and the id is one that worked a moment ago, so it is the
    // shut-down backend that gives nullopt.
    EXPECT_EQ(runTask(state->fetchHarvestBatchQrCodeData(QStringLiteral("HB-1"))), std::nullopt);
}

} // namespace
