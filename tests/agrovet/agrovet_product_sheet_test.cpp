// The operator's add / edit product sheet with its margin card, photo and preset icon,
// and the barcode scanner with camera, typed and wedge codes and the demonstration codes.
#include "agrovet_operator_screens_fixture.h"

#include "widgets/date_picker_dialog.h"
#include "platform/clock.h"
#include "l10n/shown_dates.h"
#include "screens/agrovet/add_product_sheet.h"
#include "screens/agrovet/widgets/barcode_scanner_dialog.h"
#include "services/agrovet/add_product_form.h"
#include "services/agrovet/agrovet_product_photo.h"
#include "support/scripted_code_scanner.h"
#include "support/scripted_file_picker.h"
#include "support/test_pictures.h"
#include "theme/app_theme.h"
#include "platform/images/remote_image_loader.h"
#include "widgets/picture_square.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/wedge_entry_field.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

namespace APF = AddProductForm;
using AgrovetTest::obj;

// Sets the test barcodes' build setting for one test: on, or off as a build may set it.
class SheetDemoBarcodes
{
public:
    // The setting is an environment variable of the whole process, and the destructor removes it
    // instead of putting an earlier value back. Two of these alive at once would leave the outer
    // one without its setting, so a test gives each its own block or declares it after the others
    // have gone.
    explicit SheetDemoBarcodes(const char *value = "ON") { qputenv("KAVENDU_AGROVET_DEMO_BARCODES", value); }
    ~SheetDemoBarcodes() { qunsetenv("KAVENDU_AGROVET_DEMO_BARCODES"); }
};

// ---- Rules ----

TEST(AgrovetProductFormRules, PricesKeepTheirDecimalsAndTypedValuesFallBack)
{
    // A price may arrive as a number or as text. The text 2.675 has three decimals, so a formatter
    // that rounded to two places would fail here.
    EXPECT_EQ(APF::priceFieldText(3450.75), QStringLiteral("3450.75"));
    EXPECT_EQ(APF::priceFieldText(QStringLiteral("2.675")), QStringLiteral("2.675"));
    EXPECT_EQ(APF::priceFieldText(6500), QStringLiteral("6500"));
    // Zero and a missing value both give empty text, so the field opens blank instead of showing a
    // price of 0. The edit test relies on this when it opens a product whose buying price is 0.
    EXPECT_EQ(APF::priceFieldText(0), QString());
    EXPECT_EQ(APF::priceFieldText(QVariant()), QString());
    // Blanks around the number are dropped before it is read. Text that is no number gives a
    // default Money, not an error, so the caller can't tell a bad entry from an empty amount by
    // this value alone.
    EXPECT_EQ(APF::typedPrice(QStringLiteral(" 3450.75 ")), *Money::parse(u"3450.75"));
    EXPECT_EQ(APF::typedPrice(QStringLiteral("abc")), Money());
    // The second argument is returned when the text is no whole number. It is the caller's choice:
    // the add test below ends with 0 for an unreadable stock and 5 for an unreadable threshold.
    EXPECT_EQ(APF::typedWhole(QStringLiteral("12"), 5), 12);
    EXPECT_EQ(APF::typedWhole(QStringLiteral("ten"), 5), 5);
    // The SKU takes the last eight digits of the number passed in: 1765843200123 ends in 43200123.
    EXPECT_EQ(APF::generatedSku(1765843200123), QStringLiteral("SKU-43200123"));

    struct Case {
        const char *buying;
        const char *selling;
        const char *text;
    };
    // The percentage is taken of the selling price, not of the buying price: 3500 - 2800 = 700,
    // and 700 / 3500 = 20.0%. The amount is rounded to whole shillings, so 3500.25 - 2800.50 =
    // 699.75 reads 700. The share is rounded to one decimal, so 999,500 of 1,000,000, which is
    // 99.95%, reads 100.0%.
    const Case cases[] = {
        {"2800", "3500", "Profit Margin: KES 700 / unit (20.0%)"},
        {"3500", "3500", ""},  // equal prices: no margin
        {"4000", "3500", ""},  // buying above selling
        {"", "3500", ""},
        {"abc", "3500", ""},
        {"2800.50", "3500.25", "Profit Margin: KES 700 / unit (20.0%)"},
        // Thousands are grouped, as every amount of the app is.
        {"1000", "2001", "Profit Margin: KES 1,001 / unit (50.0%)"},
        {"500", "1000000", "Profit Margin: KES 999,500 / unit (100.0%)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(APF::marginText(QString::fromLatin1(c.buying), QString::fromLatin1(c.selling)), QString::fromUtf8(c.text))
            << c.buying << " / " << c.selling;

    // value_or turns a missing category into empty text, so a lost mapping fails the comparison
    // instead of reading an empty optional. Blank and unknown names give no category at all;
    // choosing a default is left to the sheet, as the edit test shows.
    EXPECT_EQ(APF::categoryFromRaw(QStringLiteral("Pesticides")).value_or(QString()), QStringLiteral("Crop Protection"));
    EXPECT_EQ(APF::categoryFromRaw(QStringLiteral("Equipment")).value_or(QString()), QStringLiteral("Tools & Equipment"));
    EXPECT_FALSE(APF::categoryFromRaw(QStringLiteral("   ")));
    EXPECT_FALSE(APF::categoryFromRaw(QStringLiteral("Veterinary")));
}

TEST(AgrovetProductFormRules, DemonstrationBarcodesOnlyWhenTheBuildOffersThem)
{
    {
        // With the setting off the list is empty and the lookup finds nothing, even for a code
        // that has a record when the setting is on, as the end of this test shows.
        SheetDemoBarcodes off("OFF");
        EXPECT_FALSE(APF::demoBarcodesEnabled());
        EXPECT_TRUE(APF::testRecords().isEmpty());
        EXPECT_FALSE(APF::recordFor(QStringLiteral("600192837492")));
    }
    {
        // Only a setting that turns them off hides them.
        SheetDemoBarcodes blank("");
        EXPECT_TRUE(APF::demoBarcodesEnabled());
    }

    // This is declared after both blocks have closed, because their destructors remove the
    // variable and would otherwise switch this setting away.
    SheetDemoBarcodes demo;
    const QList<APF::TestRecord> records = APF::testRecords();
    ASSERT_EQ(records.size(), 5);
    QSet<QString> brands;
    for (const APF::TestRecord &r : records) {
        EXPECT_EQ(r.barcode.size(), 12);
        // mid(1) leaves out the first brand tag, so a record that carried that one would fail
        // here.
        EXPECT_TRUE(APF::brandTags().mid(1).contains(r.brandLogo)) << r.brandLogo.toStdString();
        brands.insert(r.brandLogo);
    }
    // The set drops duplicates, so five entries from five records mean that no two share a brand.
    EXPECT_EQ(brands.size(), 5) << "five different makers";
    const std::optional<APF::TestRecord> dap = APF::recordFor(QStringLiteral("600192837492"));
    // This has to be an assertion that ends the test, since the next lines dereference the
    // optional.
    ASSERT_TRUE(dap);
    EXPECT_EQ(dap->name, QStringLiteral("DAP Fertilizer 50kg"));
    // The label is the vendor followed by the last six digits of the code: 600192837492 gives
    // 837492.
    EXPECT_EQ(APF::chipLabel(*dap), dap->vendor + QStringLiteral(" (837492)"));
}

TEST(AgrovetProductFormRules, PhotoObjectNames)
{
    EXPECT_EQ(AgrovetProductPhoto::objectName(QStringLiteral("PROD-17"), 1765843200123).value_or(QString()),
              QStringLiteral("products/PROD-17-1765843200123.jpg"));
    // An id that is empty, is two dots or holds a slash gets no name at all; it is refused, not
    // rewritten. The id becomes part of a storage path, where such text could lead out of the
    // products folder.
    for (const char *bad : {"", "..", "../kyc-documents/x", "a/b"})
        EXPECT_FALSE(AgrovetProductPhoto::objectName(QString::fromLatin1(bad), 1)) << bad;
}

// ---- Sheet ----

class AgrovetProductSheetTest : public AgrovetOperatorScreenTest
{
protected:
    // The base SetUp has to be called by hand, as GoogleTest runs only the overriding one.
    void SetUp() override
    {
        AgrovetOperatorScreenTest::SetUp();
        // The store's one product. The sheet shows cost as the selling price, and buying_price is
        // 0.8 of it: 3450.75 x 0.8 = 2760.6. The category is in a raw spelling that the sheet has
        // to map, and the picture is already a web address, so an edit has nothing to upload.
        linkStoreWith({obj(R"({"id":"6f1c2c7e-8a53-4a8e-9a0e-2b8c1d7e0f11","product_id":"PROD-1","agrovet_id":"store_op","name":"Urea 50kg","category":"fertiliser","cost":3450.75,"buying_price":2760.6,"stock_quantity":12,"reorder_level":8,"unit":"50kg bag","brand_logo":"Kerio Seeds","sku":"UR-50","expiry_date":"2027-05-01","image_path":"https://cdn.example/urea.jpg","is_active":true})")});
    }
    // Without a product the sheet opens for adding, with one for editing. The result is a plain
    // pointer that can dangle once the sheet closes, so tests that save hold a QPointer beside it.
    AddProductSheet *openSheet(const std::optional<QVariantMap> &product = std::nullopt)
    {
        AddProductSheet *sheet = AddProductSheet::open(m_navigator->currentWidget(), state(), product);
        settle();
        return sheet;
    }
    // Only the current step's inputs are found; for the others this gives null, as the refused
    // save test checks. Move to the right step before reading or typing in a field.
    QLineEdit *field(const char *name) { return Ui::find<QLineEdit>(m_window, QString::fromLatin1(name)); }
    // Goes forward through nextStep, so each step's checks apply and the fields they need must be
    // filled first. The assertion keeps a refusing step from looping for ever, but it leaves only
    // this helper: the calling test goes on after the failure.
    void toStep(AddProductSheet *sheet, int step)
    {
        while (sheet->currentStep() < step) {
            const int before = sheet->currentStep();
            sheet->nextStep();
            settle();
            ASSERT_GT(sheet->currentStep(), before) << "a step refused to move on";
        }
    }
    // A closed sheet may be deleted or just hidden, and either counts. The QPointer turns null on
    // deletion, so it is tested before the sheet is asked whether it is visible.
    bool waitClosed(QPointer<AddProductSheet> sheet)
    {
        return QTest::qWaitFor([&] { return sheet.isNull() || !sheet->isVisible(); }, 3000);
    }
    QList<QJsonObject> inserted() { return AgrovetTest::insertedRows(m_backend, QStringLiteral("agrovet_products")); }
};

TEST_F(AgrovetProductSheetTest, EditKeepsPriceDecimalsAndDefaultsUnknownValues)
{
    // This map is used twice: first as stored, then with some values replaced to open a second
    // sheet.
    QVariantMap product = state().operatorProducts().first();
    AddProductSheet *sheet = openSheet(product);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(Ui::find<QLabel>(m_window, QStringLiteral("productSheetTitle"))->text(), QStringLiteral("Edit Catalog Product"));
    EXPECT_EQ(sheet->category(), QStringLiteral("Fertilizers")) << "from the raw category through its canonical label";
    EXPECT_EQ(sheet->unitPack(), QStringLiteral("50kg bag"));
    EXPECT_EQ(sheet->brandTag(), QStringLiteral("Kerio Seeds"));
    snapshot(QStringLiteral("agrovet_product_sheet_edit_1200"));
    toStep(sheet, 1);
    EXPECT_EQ(field("productSheetSelling")->text(), QStringLiteral("3450.75"));
    EXPECT_EQ(field("productSheetBuying")->text(), QStringLiteral("2760.6"));
    EXPECT_EQ(field("productSheetThreshold")->text(), QStringLiteral("8"));
    // 3450.75 - 2760.60 = 690.15, shown as 690, and 690.15 / 3450.75 gives 20.0%.
    EXPECT_EQ(Ui::find<QLabel>(m_window, QStringLiteral("productSheetMarginText"))->text(),
              QStringLiteral("Profit Margin: KES 690 / unit (20.0%)"));
    toStep(sheet, 2);
    // The stored expiry shows as it is stored and is saved so.
    EXPECT_EQ(field("productSheetExpiry")->text(), QStringLiteral("2027-05-01"));
    // The guard is taken before the click, because a successful save closes the sheet and the
    // plain pointer may then no longer be used.
    QPointer<AddProductSheet> guard(sheet);
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("productSheetMain")));
    ASSERT_TRUE(waitClosed(guard));
    EXPECT_EQ(notice(), QStringLiteral("Product updated successfully"));
    const QList<QJsonObject> sent = patches(QStringLiteral("agrovet_products"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value("expiry_date").toString(), QStringLiteral("2027-05-01"));
    EXPECT_EQ(sent.first().value("cost").toDouble(), 3450.75) << "an unchanged price is saved as it was";
    EXPECT_EQ(sent.first().value("buying_price").toDouble(), 2760.6);
    EXPECT_EQ(sent.first().value("image_path").toString(), QStringLiteral("https://cdn.example/urea.jpg"))
        << "a web address is not uploaded again";
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/storage/v1/object/agrovet_product_images/")).isEmpty());

    // Unknown category, unit and brand open with the defaults.
    product.insert(QStringLiteral("category"), QStringLiteral("Veterinary"));
    product.insert(QStringLiteral("unit"), QStringLiteral("crate"));
    product.insert(QStringLiteral("brand_logo"), QStringLiteral("Nobody"));
    // A buying price of 0 must open as a blank field, so it is not shown as a real price.
    product.insert(QStringLiteral("buying_price"), 0);
    AddProductSheet *other = openSheet(product);
    EXPECT_EQ(other->category(), QStringLiteral("Fertilizers"));
    EXPECT_EQ(other->unitPack(), QStringLiteral("unit"));
    EXPECT_EQ(other->brandTag(), QStringLiteral("Generic"));
    // goToStep moves straight to a step without the checks of nextStep. The scanner tests use it
    // to reach the last step with no name entered.
    other->goToStep(1);
    EXPECT_TRUE(field("productSheetBuying")->text().isEmpty());
}

TEST_F(AgrovetProductSheetTest, AddValidatesEachStepAndSavesWithItsFallbacks)
{
    // The two widths lie on either side of 800, where the sheet changes from a bottom sheet to a
    // dialog.
    for (int width : {700, 1200}) {
        m_window->resize(width, 860);
        AddProductSheet *sheet = openSheet();
        EXPECT_EQ(sheet->modal()->form(), width >= 800 ? ResponsiveModal::Form::dialog : ResponsiveModal::Form::sheet);
        // Every step's caption, the later ones too, reads at 4.5:1 on the sheet's white.
        for (int step = 0; step < 3; ++step) {
            auto *indicator = sheet->findChild<QToolButton *>(QStringLiteral("productSheetStep%1").arg(step));
            ASSERT_NE(indicator, nullptr) << step;
            // Qt polishes a widget late, often just before it is first shown. Without this call
            // the palette could still lack the colours of the style, and the contrast would be
            // measured on the wrong ones.
            indicator->ensurePolished();
            EXPECT_GE(AppTheme::contrastRatio(indicator->palette().color(QPalette::ButtonText), Qt::white), 4.5)
                << indicator->text().toStdString() << " in " << indicator->palette().color(QPalette::ButtonText).name().toStdString();
        }
        snapshot(QStringLiteral("agrovet_product_sheet_add_%1").arg(width));
        // The sheet is closed and settled before the next one opens, so that lookups by object
        // name from the window don't meet two sheets at once. The window keeps the last width,
        // 1200, for the rest of the test.
        sheet->modal()->closeWith(QVariant());
        settle();
    }
    AddProductSheet *sheet = openSheet();
    // With no name the sheet stays on step 0 and shows its message below the field. Steps are
    // counted from 0.
    sheet->nextStep();
    EXPECT_EQ(sheet->currentStep(), 0);
    EXPECT_EQ(Ui::find<QLabel>(m_window, QStringLiteral("productSheetNameError"))->text(), QStringLiteral("Enter product name"));
    field("productSheetName")->setText(QStringLiteral("CAN 25kg"));
    toStep(sheet, 1);
    // A new product opens with a stock of 50 and a threshold of 10. These are starting values in
    // the fields and differ from the fallbacks of 0 and 5 that are saved when the text can't be
    // read.
    EXPECT_EQ(field("productSheetStock")->text(), QStringLiteral("50"));
    EXPECT_EQ(field("productSheetThreshold")->text(), QStringLiteral("10"));
    // Three bad entries at once: only the empty selling price stops the step. The words in the
    // stock and threshold fields pass later and turn into their fallbacks when the product is
    // saved.
    field("productSheetSelling")->clear();
    field("productSheetStock")->setText(QStringLiteral("lots"));
    field("productSheetThreshold")->setText(QStringLiteral("some"));
    sheet->nextStep();
    EXPECT_EQ(sheet->currentStep(), 1);
    EXPECT_TRUE(Ui::find<QLabel>(m_window, QStringLiteral("productSheetSellingError")));
    field("productSheetSelling")->setText(QStringLiteral("1500.10"));
    // Buying above selling gives no margin text, so the card shows its hint instead of a loss.
    field("productSheetBuying")->setText(QStringLiteral("1600"));
    EXPECT_EQ(Ui::find<QLabel>(m_window, QStringLiteral("productSheetMarginText"))->text(),
              QStringLiteral("Enter Buying & Selling Price to calculate margin"));
    // Left empty on purpose, so that the save has to derive the buying price.
    field("productSheetBuying")->clear();
    snapshot(QStringLiteral("agrovet_product_sheet_prices_1200"));
    toStep(sheet, 2);
    // A picked expiry is written and saved as year-month-day.
    QTest::mouseClick(field("productSheetExpiry"), Qt::LeftButton);
    auto *picker = Ui::waitFor<DatePickerDialog>(m_window, QStringLiteral("datePickerDialog"));
    ASSERT_TRUE(picker);
    // The date is counted from the app's own clock, not written out, so it stays ahead of today
    // whenever the test runs.
    const QDate expiry = Clock::current().now().date().addDays(400);
    picker->calendar()->setSelectedDate(expiry);
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("datePickerOk")));
    settle();
    EXPECT_EQ(field("productSheetExpiry")->text(), expiry.toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(Ui::find<QPushButton>(m_window, QStringLiteral("productSheetMain"))->text(), QStringLiteral("Save Product"));
    QPointer<AddProductSheet> guard(sheet);
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("productSheetMain")));
    // Right after the click the save must still be running; otherwise the second press below would
    // prove nothing. The guard is read first, as the sheet may have gone if the save had already
    // ended.
    ASSERT_TRUE(guard && sheet->isSaving());
    EXPECT_FALSE(Ui::find<QPushButton>(m_window, QStringLiteral("productSheetMain"))->isEnabled());
    // Called directly because the button is disabled by now and a click on it would do nothing.
    // This checks that saveProduct itself turns the second call away.
    sheet->saveProduct(); // a second press while the first save runs
    ASSERT_TRUE(waitClosed(guard));
    EXPECT_EQ(notice(), QStringLiteral("Product added to catalog"));
    const QList<QJsonObject> rows = inserted();
    ASSERT_EQ(rows.size(), 1) << "a second press while saving adds nothing";
    EXPECT_EQ(rows.first().value("cost").toDouble(), 1500.1);
    // 1500.10 x 0.8 = 1200.08, to the cent.
    EXPECT_EQ(rows.first().value("buying_price").toDouble(), 1200.08) << "no buying price: 0.8 of the selling price";
    // The typed "lots" is saved as 0 and "some" as 5, not as the 50 and 10 that the fields first
    // held.
    EXPECT_EQ(rows.first().value("stock_quantity").toInt(), 0);
    EXPECT_EQ(rows.first().value("reorder_level").toInt(), 5);
    EXPECT_TRUE(rows.first().value("sku").toString().startsWith(QStringLiteral("SKU-")));
    EXPECT_EQ(rows.first().value("expiry_date").toString(), expiry.toString(Qt::ISODate));
}

TEST_F(AgrovetProductSheetTest, RefusedSaveKeepsTheSheetOnItsLastStep)
{
    AddProductSheet *sheet = openSheet();
    field("productSheetName")->setText(QStringLiteral("CAN 25kg"));
    toStep(sheet, 1);
    field("productSheetSelling")->setText(QStringLiteral("1500"));
    toStep(sheet, 2);
    // The connection is cut only now, with every step passed, so the save is the one thing that
    // can fail.
    state().isOnline = false;
    QPointer<AddProductSheet> guard(sheet);
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("productSheetMain")));
    // The guard is tested before the sheet is touched, since a sheet that closed by mistake would
    // leave the plain pointer dangling.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return guard && sheet->currentStep() == 2; }, 5000));
    ASSERT_TRUE(guard);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->currentStep(), 2);
    EXPECT_FALSE(field("productSheetName")) << "only the current step is shown";
    EXPECT_FALSE(sheet->isSaving());
    EXPECT_NE(notice(), QStringLiteral("Product added to catalog"));
    EXPECT_TRUE(inserted().isEmpty());
}

TEST_F(AgrovetProductSheetTest, PhotoFromTheGalleryIsUploadedAndPresetIconReplacesIt)
{
    // The folder and its picture are deleted when this object goes, so it has to live until the
    // save has read the file.
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("bag.png"));
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(photo));
    ScriptedFilePicker::installed().scriptImages({photo});

    AddProductSheet *sheet = openSheet();
    // The argument chooses the source: false is the gallery, true the camera. Picking only
    // remembers the local path and shows the picture; the upload waits for the save.
    runTask(sheet->pickImage(false));
    EXPECT_EQ(sheet->imageAddress(), photo);
    // The preview tells what it draws through this property: "image" for a photo, or "icon:" and
    // the name of the preset.
    EXPECT_EQ(Ui::find<QLabel>(m_window, QStringLiteral("productSheetPreview"))->property("pictureSource").toString(),
              QStringLiteral("image"));
    sheet->choosePresetIcon(QStringLiteral("pest_control"));
    EXPECT_TRUE(sheet->imageAddress().isEmpty()) << "a preset icon removes the photo";
    EXPECT_EQ(Ui::find<QLabel>(m_window, QStringLiteral("productSheetPreview"))->property("pictureSource").toString(),
              QStringLiteral("icon:pest_control"));

    // No camera: the failure is shown and the address stays.
    runTask(sheet->pickImage(true));
    // Only the start of the message is compared, as the error's own text follows it.
    EXPECT_TRUE(notice().startsWith(QStringLiteral("Could not access image: "))) << notice().toStdString();

    ScriptedFilePicker::installed().scriptImages({photo});
    runTask(sheet->pickImage(false));
    field("productSheetName")->setText(QStringLiteral("Photo product"));
    toStep(sheet, 1);
    field("productSheetSelling")->setText(QStringLiteral("900"));
    toStep(sheet, 2);
    QPointer<AddProductSheet> guard(sheet);
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("productSheetMain")));
    ASSERT_TRUE(waitClosed(guard));
    const QList<QJsonObject> rows = inserted();
    ASSERT_EQ(rows.size(), 1);
    // The saved row must hold the storage address and not the local path that was picked. PROD- is
    // the start of the new product's id.
    const QString address = rows.first().value("image_path").toString();
    EXPECT_TRUE(address.contains(QStringLiteral("/agrovet_product_images/products/PROD-"))) << address.toStdString();
    bool stored = false;
    // The address alone would not prove an upload, so the backend's stored objects are searched
    // for the photo as well.
    for (auto it = m_backend.objects().cbegin(); it != m_backend.objects().cend(); ++it)
        stored = stored || it.key().contains(QStringLiteral("products/PROD-"));
    EXPECT_TRUE(stored);
}

TEST_F(AgrovetProductSheetTest, ScannerDeliversOneCodeFromCameraTypedOrWedgeEntry)
{
    SheetDemoBarcodes demo;
    ScriptedCodeScanner &scanner = ScriptedCodeScanner::installed();
    // The camera has to be there before the dialog opens, because opening it starts the scanner,
    // as the running status below shows.
    scanner.setHasCamera(true);
    AddProductSheet *sheet = openSheet();
    sheet->goToStep(2);
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("productSheetScan")));
    auto *dialog = Ui::find<BarcodeScannerDialog>(m_window, QStringLiteral("barcodeScannerDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(scanner.status(), CodeScanner::Status::running);
    EXPECT_EQ(m_window->findChildren<QPushButton *>(QStringLiteral("scannerTestCode")).size(), 5);
    snapshot(QStringLiteral("agrovet_barcode_scanner_1200"));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("scannerTorch")));
    EXPECT_TRUE(scanner.torchOn());

    // Two detections in quick succession: one code, then the dialog is gone.
    scanner.detect({QStringLiteral("600192837492")});
    scanner.detect({QStringLiteral("761303584920")});
    // Waits until the dialog has gone and the camera has stopped; the two may not happen in the
    // same turn of the event loop. The lines after it check each again, so that a failure names
    // the one that was missing.
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return !Ui::find<QWidget>(m_window, QStringLiteral("barcodeScannerDialog")) && scanner.status() == CodeScanner::Status::stopped; }, 5000));
    EXPECT_FALSE(Ui::find<QWidget>(m_window, QStringLiteral("barcodeScannerDialog")));
    EXPECT_EQ(scanner.status(), CodeScanner::Status::stopped);
    EXPECT_FALSE(scanner.torchOn());
    // The first code wins. Had the second detection been delivered too, the SKU and the message
    // would show 761303584920.
    EXPECT_EQ(field("productSheetSku")->text(), QStringLiteral("600192837492"));
    EXPECT_EQ(notice(), QStringLiteral("Barcode 600192837492 scanned! Product details pre-filled."));
    EXPECT_EQ(sheet->unitPack(), QStringLiteral("50kg bag"));
    EXPECT_EQ(sheet->brandTag(), QStringLiteral("Baraka Fertilisers"));
    sheet->goToStep(0);
    EXPECT_EQ(field("productSheetName")->text(), QStringLiteral("DAP Fertilizer 50kg"));
    sheet->goToStep(1);
    EXPECT_EQ(field("productSheetSelling")->text(), QStringLiteral("6500"));
    EXPECT_EQ(field("productSheetBuying")->text(), QStringLiteral("5200"));

    // The "Bundle" record leaves the unit pack as it was.
    sheet->goToStep(2);
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("productSheetScan")));
    // findChildren also returns hidden buttons, so a chip is pressed only if it is visible and
    // carries the wanted code.
    for (QPushButton *chip : m_window->findChildren<QPushButton *>(QStringLiteral("scannerTestCode")))
        if (chip->property("barcode").toString() == QLatin1String("600582910472") && chip->isVisible())
            chip->click();
    settle();
    EXPECT_EQ(sheet->category(), QStringLiteral("Seeds & Hybrids"));
    EXPECT_EQ(sheet->unitPack(), QStringLiteral("50kg bag"));

    // A wedge scanner types the code and Enter; a code with no record is still the SKU.
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("productSheetScan")));
    // The leading blank must not reach the SKU: the field below holds the thirteen digits alone.
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("scannerManualEntry"), QStringLiteral(" 4006381333931")));
    QTest::keyClick(Ui::find<QLineEdit>(m_window, QStringLiteral("scannerManualEntry")), Qt::Key_Return);
    settle();
    EXPECT_EQ(field("productSheetSku")->text(), QStringLiteral("4006381333931"));
    // The message differs by outcome: "pre-filled" when a record was found, "set as SKU" when only
    // the code was taken over.
    EXPECT_EQ(notice(), QStringLiteral("Barcode 4006381333931 scanned and set as SKU."));
}

TEST_F(AgrovetProductSheetTest, ScannerWithoutCameraOrDemoCodesTakesTypedCodes)
{
    SheetDemoBarcodes off("OFF");
    AddProductSheet *sheet = openSheet();
    sheet->goToStep(2);
    m_window->resize(700, 860);
    settle();
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("productSheetScan")));
    auto *dialog = Ui::find<BarcodeScannerDialog>(m_window, QStringLiteral("barcodeScannerDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(m_window->findChildren<QPushButton *>(QStringLiteral("scannerTestCode")).isEmpty()) << "turned off";
    EXPECT_FALSE(Ui::find<QToolButton>(m_window, QStringLiteral("scannerTorch"))->isEnabled());
    // Called directly, since the disabled button can't be pressed; the dialog itself must also
    // refuse to light a torch without a camera.
    dialog->toggleTorch();
    EXPECT_FALSE(dialog->torchOn()) << "no camera, no torch";
    EXPECT_TRUE(Ui::find<QLabel>(m_window, QStringLiteral("scannerCameraNote"))->text().startsWith(CodeScanner::noCameraMessage()));
    snapshot(QStringLiteral("agrovet_barcode_scanner_700"));
    dialog->manualEntry()->setText(QStringLiteral("   "));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("scannerLookup")));
    EXPECT_TRUE(Ui::find<QWidget>(m_window, QStringLiteral("barcodeScannerDialog"))) << "blanks deliver nothing";
    // This code has a record when the setting is on, so the plain "set as SKU" message proves that
    // the lookup is off and not merely that the code is unknown.
    dialog->manualEntry()->setText(QStringLiteral("600192837492"));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("scannerLookup")));
    settle();
    EXPECT_EQ(field("productSheetSku")->text(), QStringLiteral("600192837492"));
    EXPECT_EQ(notice(), QStringLiteral("Barcode 600192837492 scanned and set as SKU.")) << "no record while the setting is off";
}

} // namespace

TEST_F(AgrovetProductSheetTest, AnUploadedPhotoAtItsWebAddressShowsInThePreview)
{
    // The public address is the storage prefix followed by the object's key, so it must match the
    // key inserted below.
    const QString photo =
        m_backend.url() + QStringLiteral("/storage/v1/object/public/agrovet_product_images/products/PROD-1-1765843200123.jpg");
    m_backend.objects().insert(QStringLiteral("agrovet_product_images/products/PROD-1-1765843200123.jpg"),
                               TestPictures::bytes({480, 360}, QColor(0x15803D), "JPG"));
    // A good reply, only late: the 400 ms leave time to see the preview while it is still waiting.
    // failNext serves here to put this reply in front of the stored object for the next matching
    // request.
    FakeReply slow = FakeReply::text(200, TestPictures::bytes({480, 360}, QColor(0x15803D), "JPG"), "image/jpeg");
    slow.delayMs = 400;
    m_backend.failNext(slow, QStringLiteral("/storage/v1/object/public/agrovet_product_images/products/PROD-1-"));
    // The loader is shared by the whole process. A picture still in its memory would show at once,
    // and the waiting state could not be seen.
    RemoteImageLoader::shared().clearMemory();
    QVariantMap product = state().operatorProducts().first();
    product.insert(QStringLiteral("image_path"), photo);
    product.insert(QStringLiteral("preset_icon"), QStringLiteral("grass"));
    for (int width : {700, 1200}) {
        SCOPED_TRACE(width);
        m_window->resize(width, 860);
        AddProductSheet *sheet = openSheet(product);
        auto *preview = Ui::find<PictureSquare>(m_window, QStringLiteral("productSheetPreview"));
        ASSERT_TRUE(preview);
        // The preset icon stands in while the photo loads; the sheet never waits for it.
        if (width == 700) {
            // Checked at the first width only: the delayed reply is used up by then, and the
            // loader may already hold the picture for the second sheet.
            EXPECT_TRUE(preview->isPending());
            EXPECT_EQ(preview->property("pictureSource").toString(), QStringLiteral("icon:grass"));
        }
        ASSERT_TRUE(QTest::qWaitFor([preview] { return !preview->isPending(); }, 5000));
        EXPECT_EQ(preview->property("pictureSource").toString(), QStringLiteral("image"));
        EXPECT_EQ(preview->property("pictureAddress").toString(), photo);
        snapshot(QStringLiteral("agrovet_product_sheet_photo_%1").arg(width));
        sheet->modal()->closeWith(QVariant());
        settle();
    }
}
