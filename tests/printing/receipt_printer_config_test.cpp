// The device's receipt printer configuration: validity, copies, the stored text and its
// reading, the per-facility key, and the facility's own permission for automatic receipts.
#include "printing_fixture.h"

#include "services/app_state.h"

#include <QtCore/QJsonDocument>

namespace {

// Covers the life of a receipt printer configuration: when it counts as usable, how a changed copy
// is made, the text it is stored as, and how that text is read back. The storage tests put text
// into the preferences under the key that scopedKey gives and load it through a
// ReceiptPrinterConfigStore, or save through the store and then look at the preferences directly.
// The last test leaves the store aside and feeds facility records to an AppState, counting what
// its listener hears.
class ReceiptPrinterConfigTest : public PrintingFixture
{
protected:
    // Writes the text past save(), so that text toJsonText() would not produce can be loaded too.
    // The text goes in before the store is opened, so the result does not depend on whether the
    // store reads at open() or at load().
    ReceiptPrinterConfig loadStored(const QString &text, const std::optional<QString> &facility = std::nullopt)
    {
        prefs().setValue(ReceiptPrinterConfigStore::scopedKey(facility), text);
        ReceiptPrinterConfigStore store = runTask(ReceiptPrinterConfigStore::open());
        return store.load(facility);
    }
};

TEST_F(ReceiptPrinterConfigTest, IsConfiguredNeedsWhatTheTransportNeeds)
{
    struct Case { const char *what; ReceiptPrinterConfig config; bool configured; };
    const ReceiptPrinterConfig bt = PrintingTest::bluetoothPrinter();
    ReceiptPrinterConfigChanges off;
    off.enabled = false;
    ReceiptPrinterConfigChanges mac7;
    // Nine characters with the blanks but seven without them, so the expected refusal shows that
    // blanks do not count towards the needed eight.
    mac7.bluetoothMacAddress = QStringLiteral(" 0011223 ");
    ReceiptPrinterConfigChanges mac8;
    // Eight characters with no separators are expected to pass: the check is on length, not on the
    // form of an address.
    mac8.bluetoothMacAddress = QStringLiteral("00112233");
    // Rows next to each other sit on either side of a limit: 7 and 8 characters for the MAC, 65535
    // and 65536 for the port. Port 0 and a host of blanks fail although both fields are filled in,
    // and switching the printer off overrides a complete transport of either kind.
    const Case cases[] = {
        {"bluetooth", bt, true},
        {"disabled", bt.copyWith(off), false},
        {"mac of 7 characters", bt.copyWith(mac7), false},
        {"mac of 8 characters", bt.copyWith(mac8), true},
        {"network", PrintingTest::networkPrinter(QStringLiteral("printer.local"), 9100), true},
        {"port 0", PrintingTest::networkPrinter(QStringLiteral("printer.local"), 0), false},
        {"port 65535", PrintingTest::networkPrinter(QStringLiteral("printer.local"), 65535), true},
        {"port 65536", PrintingTest::networkPrinter(QStringLiteral("printer.local"), 65536), false},
        {"blank host", PrintingTest::networkPrinter(QStringLiteral("   "), 9100), false},
        {"network disabled", PrintingTest::networkPrinter(QStringLiteral("printer.local"), 9100).copyWith(off), false},
        {"default", ReceiptPrinterConfig(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.config.isConfigured(), c.configured) << c.what;
}

TEST_F(ReceiptPrinterConfigTest, CopyKeepsWhatIsNotGiven)
{
    ReceiptPrinterConfigChanges stamp;
    stamp.lastSuccessfulTestAt = PrintingTest::receiptTime();
    // The test time is set in a first copy, so that the second copy, which changes only the width,
    // has something it could lose.
    const ReceiptPrinterConfig tested = PrintingTest::bluetoothPrinter().copyWith(stamp);
    ReceiptPrinterConfigChanges width;
    width.paperWidthMm = 58;
    const ReceiptPrinterConfig narrow = tested.copyWith(width);
    EXPECT_EQ(narrow.paperWidthMm(), 58);
    EXPECT_EQ(narrow.bluetoothMacAddress(), PrintingTest::printerMac);
    EXPECT_EQ(narrow.lastSuccessfulTestAt(), PrintingTest::receiptTime()); // giving no time keeps it
    EXPECT_TRUE(narrow.enabled());
}

TEST_F(ReceiptPrinterConfigTest, SerialisedTextHasTheFixedKeyOrder)
{
    ReceiptPrinterConfigChanges stamp;
    stamp.lastSuccessfulTestAt = QDateTime(QDate(2025, 3, 4), QTime(6, 5, 41, 120), Qt::UTC);
    const QByteArray text = PrintingTest::networkPrinter(QStringLiteral("10.0.0.5"), 9101, 58).copyWith(stamp).toJsonText();
    // The bytes are compared as a whole because a parsed QJsonObject sorts its keys and would hide
    // a changed order. The Bluetooth keys are written, empty, for a network printer as well, and
    // the time keeps its three millisecond digits: 120 ms becomes .120Z.
    EXPECT_EQ(text, QByteArray("{\"enabled\":true,\"autoPrintOnIntake\":true,\"connectionKind\":\"network\","
                               "\"bluetoothMacAddress\":\"\",\"bluetoothDeviceName\":\"\",\"networkHost\":\"10.0.0.5\","
                               "\"networkPort\":9101,\"paperWidthMm\":58,\"lastSuccessfulTestAt\":\"2025-03-04T06:05:41.120Z\"}"));
    // Without a successful test the key is still written, last and with null.
    EXPECT_TRUE(ReceiptPrinterConfig().toJsonText().endsWith("\"lastSuccessfulTestAt\":null}"));
}

TEST_F(ReceiptPrinterConfigTest, LoadingReadsEachKeyByItsOwnRule)
{
    struct Case {
        const char *stored;
        // Looks only at what the row is about; the other fields are not checked.
        std::function<bool(const ReceiptPrinterConfig &)> holds;
    };
    // Text that is no JSON object gives the default configuration. Inside an object a bad value
    // costs only its own field: enabled must be a real boolean, so "true" and 1 read as off, while
    // a null autoPrintOnIntake reads as on. An unknown connection kind becomes bluetooth. A port
    // may be text, "9101" giving 9101, and "ninety" falls back to 9100. The width 58.0 gives 80
    // although 58 gives 58, and 72 is kept as it is. The host keeps its blanks.
    const Case cases[] = {
        {"[1,2]", [](const ReceiptPrinterConfig &c) { return c == ReceiptPrinterConfig(); }},
        {"42", [](const ReceiptPrinterConfig &c) { return c == ReceiptPrinterConfig(); }},
        {"not json {", [](const ReceiptPrinterConfig &c) { return c == ReceiptPrinterConfig(); }},
        {"", [](const ReceiptPrinterConfig &c) { return c == ReceiptPrinterConfig(); }},
        {"{\"enabled\":\"true\"}", [](const ReceiptPrinterConfig &c) { return !c.enabled(); }},
        {"{\"enabled\":1}", [](const ReceiptPrinterConfig &c) { return !c.enabled(); }},
        {"{\"enabled\":true}", [](const ReceiptPrinterConfig &c) { return c.enabled(); }},
        {"{\"autoPrintOnIntake\":null}", [](const ReceiptPrinterConfig &c) { return c.autoPrintOnIntake(); }},
        {"{\"autoPrintOnIntake\":false}", [](const ReceiptPrinterConfig &c) { return !c.autoPrintOnIntake(); }},
        {"{\"connectionKind\":\"usb\"}",
         [](const ReceiptPrinterConfig &c) { return c.connectionKind() == ReceiptPrinterConnectionKind::bluetooth; }},
        {"{\"connectionKind\":\"network\"}",
         [](const ReceiptPrinterConfig &c) { return c.connectionKind() == ReceiptPrinterConnectionKind::network; }},
        {"{\"networkPort\":\"9101\"}", [](const ReceiptPrinterConfig &c) { return c.networkPort() == 9101; }},
        {"{\"networkPort\":\"ninety\"}", [](const ReceiptPrinterConfig &c) { return c.networkPort() == 9100; }},
        {"{\"paperWidthMm\":58.0}", [](const ReceiptPrinterConfig &c) { return c.paperWidthMm() == 80; }},
        {"{\"paperWidthMm\":72}", [](const ReceiptPrinterConfig &c) { return c.paperWidthMm() == 72; }},
        {"{\"paperWidthMm\":58}", [](const ReceiptPrinterConfig &c) { return c.paperWidthMm() == 58; }},
        {"{\"networkHost\":\" lan-printer \"}",
         [](const ReceiptPrinterConfig &c) { return c.networkHost() == QLatin1String(" lan-printer "); }},
        {"{\"bluetoothMacAddress\":null}", [](const ReceiptPrinterConfig &c) { return c.bluetoothMacAddress().isEmpty(); }},
        {"{\"lastSuccessfulTestAt\":\"yesterday\"}", [](const ReceiptPrinterConfig &c) { return !c.lastSuccessfulTestAt(); }},
        {"{\"lastSuccessfulTestAt\":\"2025-03-04T06:05:41.123456Z\"}",
         [](const ReceiptPrinterConfig &c) {
             // The fraction .123456 is cut to 123 ms. QDateTime's == compares moments and ignores
             // the time specification, so the conversion to local time needs a check of its own.
             return c.lastSuccessfulTestAt()
                 && *c.lastSuccessfulTestAt() == QDateTime(QDate(2025, 3, 4), QTime(6, 5, 41, 123), Qt::UTC)
                 && c.lastSuccessfulTestAt()->timeSpec() == Qt::LocalTime;
         }},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(c.holds(loadStored(QString::fromUtf8(c.stored)))) << c.stored;
}

TEST_F(ReceiptPrinterConfigTest, KeyPerFacility)
{
    EXPECT_EQ(ReceiptPrinterConfigStore::scopedKey(std::nullopt), QStringLiteral("receipt_printer_config_v1"));
    // A facility of nothing but blanks shares the key used when there is no facility; otherwise it
    // would get a key ending in blanks.
    EXPECT_EQ(ReceiptPrinterConfigStore::scopedKey(QStringLiteral("   ")), QStringLiteral("receipt_printer_config_v1"));
    EXPECT_EQ(ReceiptPrinterConfigStore::scopedKey(QStringLiteral(" FAC-7 ")), QStringLiteral("receipt_printer_config_v1_FAC-7"));
}

TEST_F(ReceiptPrinterConfigTest, RoundTripKeepsEveryFieldAndFacilitiesApart)
{
    ReceiptPrinterConfigChanges c;
    // Differs from the default, which is on, so a field lost on the way would show.
    c.autoPrintOnIntake = false;
    // The text holds UTC, so this local time has to survive the conversion both ways. West of UTC
    // it is already the next year in the stored text, and the 7 ms must come back as 7.
    c.lastSuccessfulTestAt = QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58, 7));
    const ReceiptPrinterConfig saved = PrintingTest::bluetoothPrinter().copyWith(c);
    ReceiptPrinterConfigStore store = runTask(ReceiptPrinterConfigStore::open());
    runTask(store.save(saved, QStringLiteral("FAC-1")));

    const ReceiptPrinterConfig loaded = store.load(QStringLiteral("FAC-1"));
    EXPECT_EQ(loaded, saved);
    EXPECT_EQ(loaded.lastSuccessfulTestAt()->timeSpec(), Qt::LocalTime);
    // Neither another facility nor the bare key sees what was saved for FAC-1.
    EXPECT_EQ(store.load(QStringLiteral("FAC-2")), ReceiptPrinterConfig());
    EXPECT_EQ(store.load(std::nullopt), ReceiptPrinterConfig());

    // Reads the preferences under the literal key, which shows that save() reached them and did
    // not merely keep the value in the store.
    const QJsonDocument stored =
        QJsonDocument::fromJson(prefs().value(QStringLiteral("receipt_printer_config_v1_FAC-1")).toString().toUtf8());
    // The fallback is true, so a missing key fails here instead of passing as false.
    EXPECT_EQ(stored.object().value(QStringLiteral("autoPrintOnIntake")).toBool(true), false);
}

TEST_F(ReceiptPrinterConfigTest, FacilityRecordSetsTheAutoPrintPermission)
{
    std::unique_ptr<AppState> state = AppState::createDetached();
    int notified = 0;
    state->addListener([&] { ++notified; });
    // The notifications field is the running total after the step, not the number the step adds.
    struct Step { QVariant value; bool flag; int notifications; };
    // The steps build on each other and must keep their order. The last one is the counterpart of
    // the first: 1 is no boolean either, but the flag is on by then, so it falls back to off and
    // that change is the second notification.
    const Step steps[] = {
        {QStringLiteral("true"), false, 0}, // text, not a boolean: stays off, nothing changed
        {QVariant(), false, 0},
        {true, true, 1},
        {true, true, 1}, // the same record again notifies nobody
        {1, false, 2},
    };
    for (const Step &step : steps) {
        QVariantMap record{{QStringLiteral("facility_id"), QStringLiteral("FAC-1")}};
        // An invalid QVariant stands for a record without the key, which is different from a key
        // with an empty value.
        if (step.value.isValid())
            record.insert(QStringLiteral("intake_receipt_auto_print"), step.value);
        state->applyIntakeReceiptAutoPrintFromFacilityRecord(record);
        EXPECT_EQ(state->intakeReceiptAutoPrint, step.flag) << step.value.toString().toStdString();
        EXPECT_EQ(notified, step.notifications) << step.value.toString().toStdString();
    }
}

} // namespace
