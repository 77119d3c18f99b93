// The harvest receipt, the batch QR label and the final grade label sheet as a reader sees
// them: their text through pdftotext against golden texts written from the layout, the
// file names the share sheet gets, the page sizes and the QR codes decoded back.
#include "device_fixture.h"
#include "services/app_state.h"
#include "services/dispatch/waybill_pdf_service.h"
#include "support/fake_clock.h"
#include "support/recording_document_sink.h"

namespace {

// A page's text as a reader takes it line by line: blank lines dropped, each line's runs
// of blanks folded to one, so a golden text names what is printed and in what order
// without pinning column widths.
std::string harvestDocText(const QString &pageText);
QStringList harvestDocLines(const QString &pageText)
{
    QStringList lines;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (QString line : pageText.split(QLatin1Char('\n'))) {
        line = line.replace(blanks, QStringLiteral(" ")).trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

std::string harvestDocText(const QString &pageText)
{
    return harvestDocLines(pageText).join(QLatin1Char('\n')).toStdString();
}

std::string harvestDocGolden(const char *text)
{
    return QString::fromUtf8(text).trimmed().toStdString();
}

QString harvestDocPageSize(const QString &pdfPath)
{
    const QString info = QString::fromUtf8(deviceRunTool(QStringLiteral("pdfinfo"), {pdfPath}));
    for (const QString &line : info.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Page size:")))
            return line.mid(10).trimmed();
    }
    return {};
}

// The first page as a PNG under the snapshot folder when KAVENDU_SNAPSHOTS=1, to look at.
void harvestDocSnapshot(const QString &pdfPath, const QString &name)
{
    if (qEnvironmentVariable("KAVENDU_SNAPSHOTS") != QLatin1String("1"))
        return;
    QString dir = qEnvironmentVariable("KAVENDU_SNAPSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::currentPath() + QStringLiteral("/snapshots");
    QDir().mkpath(dir);
    deviceRenderPage(pdfPath, 1, 100).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A coffee batch of two full 60 kg bags as the harvest ledger hands it over.
HarvestReceiptInputs harvestDocCoffeeReceipt()
{
    HarvestReceiptInputs in;
    in.bagStandard = QStringLiteral("Standard sisal bag (60 KG)");
    in.totalBags = 2;
    in.batchId = QStringLiteral("BATCH-1772600700000-K3Q9");
    in.commodity = QStringLiteral("Coffee");
    in.fullBags = 2;
    in.measurementValue = QStringLiteral("11.5%");
    in.measurementLabel = QStringLiteral("Farmer-declared moisture");
    in.netWeightKg = 120;
    in.partialBagWeightKg = 0;
    in.plotName = QStringLiteral("Upper field");
    in.coffeeFormLabel = QStringLiteral("  Dry parchment ");
    in.qrText = kDeviceHarvestLabel;
    in.variety = QStringLiteral("SL28");
    in.warehouseLocation = QStringLiteral("Warehouse A");
    in.plotVerified = true;
    return in;
}

QVariantMap harvestDocOutput(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantMap map;
    for (const auto &[key, value] : values)
        map.insert(QLatin1String(key), value);
    return map;
}

class HarvestDocumentsTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        // The receipt is made two weeks after the harvest it records.
        clock().setNow(QDateTime(QDate(2026, 3, 18), QTime(16, 40)));
        m_sink = &RecordingDocumentSink::installed();
        m_sink->writeInto(tempPath(QStringLiteral("shared")));
    }

    RecordingDocumentSink *m_sink = nullptr;
};

TEST_F(HarvestDocumentsTest, TheReceiptOfAVerifiedCoffeeBatch)
{
    runTask(WaybillPdfService::shareOrPrintReceiptPdf(harvestDocCoffeeReceipt()));
    ASSERT_EQ(m_sink->shared().size(), 1);
    const RecordingDocumentSink::Shared &shared = m_sink->shared().first();
    EXPECT_EQ(shared.fileName, QStringLiteral("Kavendu_Receipt_BATCH-1772600700000-K3Q9.pdf"));
    EXPECT_EQ(shared.mimeType, QStringLiteral("application/pdf"));
    ASSERT_FALSE(shared.writtenPath.isEmpty());
    EXPECT_EQ(devicePageCount(shared.writtenPath), 1);
    EXPECT_EQ(harvestDocPageSize(shared.writtenPath), QStringLiteral("595.28 x 841.89 pts (A4)"));

    // Two columns side by side read as one line each: origin tiles beside the code (which
    // has no text but its caption), quality tiles beside the weight tiles.
    const std::string golden = harvestDocGolden(R"(
KAVENDU TRACEABILITY Date: 2026-03-18
HARVEST RECEIPT Batch ID: BATCH-1772600700000-K3Q9
PRODUCER & ORIGIN
Registered Plot
Upper field
Commodity
Coffee
Coffee form
Dry parchment Scan for Compliance
Variety
SL28
Warehouse Location
Warehouse A
QUALITY SPECIFICATIONS WEIGHT & PACKAGING
Farmer-declared moisture Net Weight
11.5% 120.0 KG
ESG Status Bag Standard
EUDR Deforestation-Free Standard sisal bag (60 KG)
Full Bags / Partial
2 Full / 0.0 KG
Total Bags Count
2 Bags
Kavendu Supply Chain System Blockchain & Trust Registry Secured
)");
    EXPECT_EQ(harvestDocText(devicePageText(shared.writtenPath, 1)), golden);
    harvestDocSnapshot(shared.writtenPath, QStringLiteral("harvest_receipt"));
    EXPECT_EQ(deviceDecodedTexts(deviceRenderPage(shared.writtenPath, 1, 150)), QStringList{kDeviceHarvestLabel});

    // The receipt is English in a Swahili session too: its bag count reads "2 Bags".
    AppState::instance().language = QStringLiteral("Kiswahili");
    const QString swahiliPath = deviceWritePdf(m_tempDir.path(), runTask(WaybillPdfService::generateReceiptPdf(harvestDocCoffeeReceipt())),
                                               QStringLiteral("receipt_sw.pdf"));
    AppState::instance().language = QStringLiteral("English");
    EXPECT_EQ(harvestDocText(devicePageText(swahiliPath, 1)), golden);
}

TEST_F(HarvestDocumentsTest, OptionalTilesFollowTheirInputs)
{
    struct Case
    {
        const char *name;
        std::optional<QString> grade;
        std::optional<QString> form;
        bool plotVerified;
        bool showsGrade;
        bool showsForm;
    };
    const Case cases[] = {
        {"no grade, no form, plot not stated verified", std::nullopt, std::nullopt, false, false, false},
        {"a form of blanks is no form", QStringLiteral("   "), QStringLiteral("  "), false, false, false},
        {"grade and form trimmed, verified plot", QStringLiteral("  AA "), QStringLiteral(" Cherry "), true, true, true},
    };
    for (const Case &c : cases) {
        HarvestReceiptInputs in = harvestDocCoffeeReceipt();
        in.grade = c.grade;
        in.coffeeFormLabel = c.form;
        in.plotVerified = c.plotVerified;
        const QString path = deviceWritePdf(m_tempDir.path(), runTask(WaybillPdfService::generateReceiptPdf(in)),
                                            QStringLiteral("receipt.pdf"));
        const QStringList lines = harvestDocLines(devicePageText(path, 1));
        const QString text = lines.join(QLatin1Char('\n'));
        EXPECT_EQ(text.contains(QStringLiteral("Coffee Grade")), c.showsGrade) << c.name;
        EXPECT_EQ(lines.contains(QStringLiteral("AA 120.0 KG")), c.showsGrade) << c.name << "\n" << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Coffee form")), c.showsForm) << c.name;
        EXPECT_EQ(text.contains(QStringLiteral("Cherry")), c.showsForm) << c.name;
        // The deforestation claim only rests on a plot the caller checked.
        EXPECT_EQ(text.contains(QStringLiteral("ESG Status")), c.plotVerified) << c.name;
        EXPECT_EQ(text.contains(QStringLiteral("EUDR Deforestation-Free")), c.plotVerified) << c.name;
        // What every receipt carries.
        EXPECT_TRUE(text.contains(QStringLiteral("Date: 2026-03-18"))) << c.name;
        EXPECT_TRUE(text.contains(QStringLiteral("2 Full / 0.0 KG"))) << c.name;
        EXPECT_TRUE(text.contains(QStringLiteral("Kavendu Supply Chain System Blockchain & Trust Registry Secured")))
            << c.name;
    }
}

TEST_F(HarvestDocumentsTest, TheReceiptClaimIsWithheldUnlessStated)
{
    // A caller that says nothing about the plot gets no claim.
    HarvestReceiptInputs in;
    in.batchId = QStringLiteral("B-1");
    EXPECT_FALSE(in.plotVerified);
    const QString path = deviceWritePdf(m_tempDir.path(), runTask(WaybillPdfService::generateReceiptPdf(in)));
    const QString text = devicePageText(path, 1);
    EXPECT_FALSE(text.contains(QStringLiteral("ESG Status")));
    EXPECT_FALSE(text.contains(QStringLiteral("Deforestation")));
    EXPECT_TRUE(text.contains(QStringLiteral("QUALITY SPECIFICATIONS")));
}

TEST_F(HarvestDocumentsTest, TheQrLabelOfABatch)
{
    runTask(WaybillPdfService::shareOrPrintQrCodePdf(QStringLiteral("BATCH-42"), kDeviceHarvestLabel));
    ASSERT_EQ(m_sink->shared().size(), 1);
    const RecordingDocumentSink::Shared &shared = m_sink->shared().first();
    EXPECT_EQ(shared.fileName, QStringLiteral("Kavendu_QR_BATCH-42.pdf"));
    EXPECT_EQ(shared.mimeType, QStringLiteral("application/pdf"));
    EXPECT_EQ(devicePageCount(shared.writtenPath), 1);
    EXPECT_EQ(harvestDocPageSize(shared.writtenPath), QStringLiteral("150 x 150 pts"));
    EXPECT_EQ(harvestDocText(devicePageText(shared.writtenPath, 1)), harvestDocGolden(R"(
KAVENDU TRACEABILITY
BATCH-42
)"));
    harvestDocSnapshot(shared.writtenPath, QStringLiteral("batch_qr_label"));
    // Title, code and id stacked in one centred column.
    const QList<DeviceWord> words = devicePageWords(shared.writtenPath, 1);
    const auto title = deviceFindWord(words, QStringLiteral("TRACEABILITY"));
    const auto id = deviceFindWord(words, QStringLiteral("BATCH-42"));
    ASSERT_TRUE(title && id);
    EXPECT_GT(id->box.top() - title->box.bottom(), 90);
    EXPECT_NEAR(id->box.center().x(), 75, 1.5);
    EXPECT_EQ(deviceDecodedTexts(deviceRenderPage(shared.writtenPath, 1, 300)), QStringList{kDeviceHarvestLabel});
}

TEST_F(HarvestDocumentsTest, TheGradeLabelSheetOfThreeOutputs)
{
    const QList<QVariantMap> outputs{
        harvestDocOutput({{"output_lot_code", QStringLiteral("LOT-7-AA")},
                          {"grade", QStringLiteral("AA")},
                          {"weight_kg", QStringLiteral("12.5")},
                          {"bag_count", 0},
                          {"storage_location", QStringLiteral("Bay 3")}}),
        harvestDocOutput({{"output_lot_code", QStringLiteral("LOT-7-AB")},
                          {"grade", QStringLiteral("AB")},
                          {"weight_kg", 480.256},
                          {"bag_count", 8},
                          {"storage_location", QString()}}),
        // No lot code, an unreadable weight: an empty code and line, the missing mark as weight.
        harvestDocOutput({{"grade", QStringLiteral("PB")}, {"weight_kg", QStringLiteral("heavy")}}),
    };
    runTask(WaybillPdfService::shareOrPrintProcessedGradeLabelsPdf(outputs, QStringLiteral("LOT-7"), 10.5));
    ASSERT_EQ(m_sink->shared().size(), 1);
    const RecordingDocumentSink::Shared &shared = m_sink->shared().first();
    EXPECT_EQ(shared.fileName, QStringLiteral("Kavendu_Grade_Labels_LOT-7.pdf"));
    EXPECT_EQ(devicePageCount(shared.writtenPath), 1);

    // Cards one and two side by side, card three alone on the next line.
    EXPECT_EQ(harvestDocText(devicePageText(shared.writtenPath, 1)), harvestDocGolden(R"(
KAVENDU COFFEE - FINAL GRADE LABELS
Source lot: LOT-7 | Final moisture: 10.50%
GRADE AA GRADE AB
LOT-7-AA LOT-7-AB
Net weight: 12.50 kg Net weight: 480.26 kg
Bags/packages: 0 Bags/packages: 8
Storage: Bay 3 Moisture: 10.50%
Moisture: 10.50% Scan to verify traceability
Scan to verify traceability
GRADE PB
Net weight: —
Moisture: 10.50%
Scan to verify traceability
)"));

    harvestDocSnapshot(shared.writtenPath, QStringLiteral("grade_labels"));
    QList<DeviceWord> grades;
    for (const DeviceWord &w : devicePageWords(shared.writtenPath, 1)) {
        if (w.text == QLatin1String("GRADE"))
            grades.append(w);
    }
    // The sheet's title is the first "GRADE"; the cards' titles follow.
    ASSERT_EQ(grades.size(), 4);
    grades.removeFirst();
    EXPECT_NEAR(grades[0].box.top(), grades[1].box.top(), 0.5);
    EXPECT_GT(grades[1].box.left() - grades[0].box.left(), 255);
    EXPECT_GT(grades[2].box.top(), grades[0].box.top() + 86);
    EXPECT_NEAR(grades[2].box.left(), grades[0].box.left(), 0.5);

    // The first two cards carry their lot codes; the third an empty code.
    const QStringList codes = deviceDecodedTexts(deviceRenderPage(shared.writtenPath, 1, 200));
    EXPECT_TRUE(codes.contains(QStringLiteral("LOT-7-AA"))) << codes.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(codes.contains(QStringLiteral("LOT-7-AB"))) << codes.join(QLatin1Char(',')).toStdString();
}

TEST_F(HarvestDocumentsTest, ASheetFailureReachesTheCallerOfEachDocument)
{
    m_sink->failWith(QStringLiteral("no space"));
    EXPECT_THROW(runTask(WaybillPdfService::shareOrPrintReceiptPdf(harvestDocCoffeeReceipt())), std::runtime_error);
    EXPECT_THROW(runTask(WaybillPdfService::shareOrPrintQrCodePdf(QStringLiteral("B-1"), kDeviceHarvestLabel)),
                 std::runtime_error);
    EXPECT_THROW(runTask(WaybillPdfService::shareOrPrintProcessedGradeLabelsPdf({}, QStringLiteral("LOT"), 0)),
                 std::runtime_error);
}

} // namespace
