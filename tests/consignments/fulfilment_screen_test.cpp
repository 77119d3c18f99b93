// The fulfilment page against the fake backend: which face a status opens, the shipment
// and delivery forms (validation, the method tiles, the busy state, a retried save that
// links the file already stored, the result the page closes with) and the delivered view
// (fallbacks, formats, a failed load).
#include "exporter/exporter_fixture.h"
#include "services/app_state.h"

#include "navigation/page_catalogue.h"
#include "screens/consignments/fulfilment_parts.h"
#include "screens/consignments/fulfilment_screen.h"
#include "screens/consignments/passport_card.h"
#include "screens/exporter/exporter_page_opening.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "support/scripted_file_picker.h"
#include "support/visual_checks.h"
#include "widgets/elided_label.h"

#include <QtCore/QFile>
#include <QtCore/QTimeZone>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

// Drives the fulfilment page through its widgets and compares three things: what the page shows,
// what reaches the fake backend, and the result the page closes with. A test scripts the RPC
// replies, builds a record here and opens the page with it, which leaves the page's unfinished
// result task in `opened`; running that task after a successful save yields the result. Recorded
// requests gather in the fixture's `calls` and stored files in the backend's object list, which is
// how a test shows that a refused form sent nothing. The delivered face loads on opening, so its
// replies have to be scripted beforehand.
QVariantMap fulfilRecord(const char *status)
{
    QVariantMap record{{"exporter_consignment_id", "c-31"},
                       {"consignment_number", "CN-2026-031"},
                       {"buyer_organization_name", "Nordic Roasters AB"},
                       {"coffee_grade", "AA"},
                       {"contracted_quantity_kg", 19200},
                       {"container_number", "MSCU 123456-7"},
                       {"carrier_name", "Maersk"},
                       {"destination_port", "Hamburg"}};
    // A null status leaves the key out altogether, so the page meets a record without a status and
    // not one with an empty status.
    if (status)
        record.insert(QStringLiteral("status"), QString::fromLatin1(status));
    return record;
}

// Has to stay 64 characters long: the passport card keeps itself hidden for a token of 63 or 65,
// and the delivered test expects to see it.
const QString kFulfilPassportToken = QStringLiteral("9f3c2a71b8d04e56a1c7f2e98b3d6a40c5e1f7a2b9d84c36e0a5f1b7c2d9e4a8");

// Adds to the exporter fixture what this page needs: opening it as a pushed route, filling its
// form by object name and reading its rows back as maps. The ASSERT_ checks inside the void
// helpers leave just the helper when they fail; the calling test runs on.
class ConsignFulfilmentTest : public ExporterFixture
{
protected:
    void SetUp() override
    {
        ExporterFixture::SetUp();
        // The default answer, so that a delivered page loads without more scripting. A test that
        // wants the passport to fail puts a refusal over it.
        m_backend.onRpc(QStringLiteral("ensure_exporter_consignment_public_passport"), [this](const QJsonObject &params) {
            calls[QStringLiteral("ensure_exporter_consignment_public_passport")].append(params);
            return FakeReply::json(200, QJsonObject{{"token", kFulfilPassportToken}});
        });
    }

    // The page pushed over a root page, as the list pushes it; `opened` yields the result.
    ExporterConsignmentFulfilmentScreen *openFulfilment(const QVariantMap &record, int width = 1100, int height = 900)
    {
        auto *root = new QWidget;
        root->setObjectName(QStringLiteral("fulfilRoot"));
        hostInNavigator(root, width, height);
        AppState *s = state.get();
        ExporterConsignmentFulfilmentScreen *screen = nullptr;
        // `screen` is captured by reference, so the builder has to run during the push or the
        // settle() below, while this frame still exists. The record is captured by value.
        // emplace() destroys the task of an earlier page, which lets one test open several pages
        // in a row.
        opened.emplace(ExporterPageOpening::pushForResult(root, QStringLiteral("fulfilment"), [s, record, &screen](QWidget *parent) {
            screen = new ExporterConsignmentFulfilmentScreen(*s, record, parent);
            return screen;
        }));
        settle();
        return screen;
    }
    // The QFile closes as it goes out of scope, so the whole content is on disk by the time the
    // caller has the path.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = tempPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Picks `path` through the attach button.
    void attach(const QString &path)
    {
        // The answer is scripted before the click because the click is what opens the picker.
        ScriptedFilePicker::installed().scriptFile(path);
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("fulfilmentAttach")));
        settle();
    }
    // setText() replaces the whole text and emits textChanged but not textEdited, so a page has to
    // listen to the former to notice this change.
    void setReference(const QString &text)
    {
        auto *field = named<QLineEdit>(QStringLiteral("fulfilmentReference"));
        ASSERT_TRUE(field);
        field->setText(text);
    }
    // Looks the field up afresh on each call and gives null if there is none: the buyer-confirmed
    // method shows no reference field, the signed-proof method does.
    QLineEdit *referenceField() const
    {
        return host->findChild<QLineEdit *>(QStringLiteral("fulfilmentReference"));
    }
    // The values of the review rows under `section`, by label.
    QMap<QString, QString> rowsOf(const QString &section) const
    {
        // A QMap sorts by label, so comparisons of keys() expect alphabetical order and say
        // nothing of the order on screen. A missing section gives an empty map, and of two rows
        // with the same label the later one wins.
        QMap<QString, QString> rows;
        QWidget *card = named(section);
        for (QLabel *value : card ? card->findChildren<QLabel *>(QStringLiteral("reviewRowValue")) : QList<QLabel *>())
            rows.insert(value->property("rowLabel").toString(), value->text());
        return rows;
    }
    void fulfilTap(const QString &tile)
    {
        QWidget *card = named(tile);
        ASSERT_TRUE(card) << tile.toStdString();
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 10));
        settle();
    }
    // Counts requests to the storage path, whereas m_backend.objects() tells how many files are
    // held. Zero here means that no upload was even tried.
    int uploads() const { return int(m_backend.requestsTo(QStringLiteral("/storage/v1/object/")).size()); }
    // Scripts the review first, since the view asks for it on opening, then waits until loading
    // has ended so that rows can be read at once. It returns a value, which rules out ASSERT_
    // here; a missing view fails the EXPECT_ and comes back as null.
    DeliveredView *openDelivered(const QJsonObject &review, int width = 1100, int height = 1500)
    {
        answer(QStringLiteral("get_exporter_consignment_review"), review);
        openFulfilment(fulfilRecord("delivered"), width, height);
        auto *view = host->findChild<DeliveredView *>();
        EXPECT_TRUE(view && waitUntil([view] { return !view->isLoading(); }));
        settle();
        return view;
    }

    // The unfinished result of the pushed page. A test moves it out with std::move(*opened) and
    // runs it once per page, after the save that closes the page; a moved-from task has no result
    // left to give.
    std::optional<QCoro::Task<QVariant>> opened;
};

// A review that differs from fulfilRecord() on purpose, in buyer, grade and quantity, so a row
// shows which source it came from. It also holds awkward values: a shipped_at that is no time, a
// fractional quantity, a null delivery file name, and no carrier or port.
const QJsonObject kFulfilDeliveredReview{
    {"consignment", QJsonObject{{"consignment_number", "CN-2026-031"}, {"container_number", "MSCU 123456-7"},
                                {"seal_number", "SL-889"}, {"customs_clearance_reference", "KRA-55"},
                                {"manager_reviewed_at", "2026-03-05T11:07:00Z"}}},
    {"contract", QJsonObject{{"buyer_organization_name", "Hamburg Coffee GmbH"}, {"coffee_grade", "AB"},
                             {"contracted_quantity_kg", 9600.4}}},
    {"shipping", QJsonObject{{"bill_of_lading_reference", "MAEU-778"}, {"shipped_at", "not a time"},
                             {"original_filename", "BL.pdf"}}},
    {"delivery", QJsonObject{{"confirmation_method", "signed_proof"}, {"proof_reference", "POD-12"},
                             {"delivered_at", "2026-04-01T22:30:00Z"}, {"original_filename", QJsonValue::Null}}}};

} // namespace

TEST(FulfilmentFormatTest, TimestampsMethodsAndLogistics)
{
    // A missing value becomes a dash, unlike an empty text, which the loop below expects back as
    // an empty text.
    EXPECT_EQ(FulfilmentFormat::timestamp(QVariant()), QStringLiteral("\u2014"));
    // A text that is no time is shown as it was stored.
    for (const char *unreadable : {"yesterday", "not a time", "", "2026-13-45T99:00:00Z"})
        EXPECT_EQ(FulfilmentFormat::timestamp(QString::fromLatin1(unreadable)), QString::fromLatin1(unreadable)) << unreadable;
    const QDateTime utc(QDate(2026, 3, 5), QTime(14, 7), QTimeZone::utc());
    // The expected text is worked out from the machine's own zone, so the test holds wherever it
    // runs. At UTC+3, 14:07Z becomes 17:07 and the text is "05/03/2026 17:07"; day, month, hour
    // and minute are padded to two digits.
    const QDateTime local = utc.toLocalTime();
    EXPECT_EQ(FulfilmentFormat::timestamp(QStringLiteral("2026-03-05T14:07:00Z")),
              QStringLiteral("%1/%2/%3 %4:%5")
                  .arg(local.date().day(), 2, 10, QLatin1Char('0'))
                  .arg(local.date().month(), 2, 10, QLatin1Char('0'))
                  .arg(local.date().year())
                  .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
                  .arg(local.time().minute(), 2, 10, QLatin1Char('0')));

    // The first two methods have labels of their own. The third stands for a code the page does
    // not know: its underscores turn into spaces and it gains no capital letter.
    const QPair<QString, QString> methods[] = {{"buyer_confirmed", "Buyer confirmed"},
                                               {"signed_proof", "Signed proof uploaded"},
                                               {"courier_signed_receipt", "courier signed receipt"}};
    for (const auto &[method, label] : methods)
        EXPECT_EQ(FulfilmentFormat::deliveryMethodLabel(method), label);

    // The consignment number does not count as logistics, and neither does a logistics key whose
    // value is null. The empty seal number below does count: the test is for null, not for
    // emptiness.
    EXPECT_FALSE(FulfilmentFormat::hasLogistics({{"consignment_number", "CN"}, {"container_number", QVariant()}}));
    EXPECT_TRUE(FulfilmentFormat::hasLogistics({{"manager_reviewed_at", "2026-03-05"}}));
    EXPECT_TRUE(FulfilmentFormat::hasLogistics({{"seal_number", ""}}));
}

TEST_F(ConsignFulfilmentTest, TheStatusChoosesTheFace)
{
    // One status with the face it should open. A null `status` means a record without that key, a
    // null `button` a face without a save button.
    struct Case
    {
        const char *status;
        ExporterConsignmentFulfilmentScreen::Face face;
        const char *button;
    };
    // Two different statuses and a missing one all lead to the shipment form; of the cases here,
    // just "shipped" and "delivered" leave it.
    const Case cases[] = {{"approved_for_dispatch", ExporterConsignmentFulfilmentScreen::Face::shipment, "Record shipment"},
                          {"ready_for_approval", ExporterConsignmentFulfilmentScreen::Face::shipment, "Record shipment"},
                          {nullptr, ExporterConsignmentFulfilmentScreen::Face::shipment, "Record shipment"},
                          {"shipped", ExporterConsignmentFulfilmentScreen::Face::delivery, "Confirm delivery"},
                          {"delivered", ExporterConsignmentFulfilmentScreen::Face::delivered, nullptr}};
    // Needed by the last case alone, whose view loads the review as soon as it opens.
    answer(QStringLiteral("get_exporter_consignment_review"), kFulfilDeliveredReview);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status ? c.status : "no status");
        ExporterConsignmentFulfilmentScreen *screen = openFulfilment(fulfilRecord(c.status));
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->face(), c.face);
        auto *save = named<QPushButton>(QStringLiteral("fulfilmentSave"));
        // With no button, both sides become an empty QString, so this one line also checks that
        // the delivered face has no save button.
        EXPECT_EQ(save ? save->text() : QString(), c.button ? QString::fromLatin1(c.button) : QString());
        EXPECT_EQ(bool(named(QStringLiteral("deliveredView"))), c.face == ExporterConsignmentFulfilmentScreen::Face::delivered);
        // The stepper: Shipped is reached on the delivery face, never on the shipment face.
        if (c.face != ExporterConsignmentFulfilmentScreen::Face::delivered) {
            auto *shipped = named(QStringLiteral("stepShipped"));
            ASSERT_TRUE(shipped);
            EXPECT_EQ(shipped->property("reached").toBool(), c.face == ExporterConsignmentFulfilmentScreen::Face::delivery);
            EXPECT_FALSE(named(QStringLiteral("stepDelivered"))->property("reached").toBool());
        }
    }
}

// Walks one page from refusal to success: a missing file, then a short reference, then a valid
// form. The checks that nothing was sent have to stand before the last save, since that save both
// uploads and records.
TEST_F(ConsignFulfilmentTest, ShipmentNeedsAReferenceOfThreeAndAFileThenClosesWithTheResult)
{
    answer(QStringLiteral("record_exporter_consignment_shipment"), QJsonObject{{"status", "shipped"}});
    openFulfilment(fulfilRecord("approved_for_dispatch"), 420, 900);
    EXPECT_EQ(labelText(QStringLiteral("fulfilmentBuyer")), QStringLiteral("Nordic Roasters AB"));
    EXPECT_EQ(labelText(QStringLiteral("fulfilmentQuantity")), QStringLiteral("19200 kg"));
    // The record has no seal, customs reference or review time, and those rows are left out
    // altogether, not shown empty.
    EXPECT_EQ(rowsOf(QStringLiteral("fulfilmentLogistics")).keys(),
              (QStringList{QStringLiteral("Carrier"), QStringLiteral("Container"), QStringLiteral("Port")}));
    // The hint is the field's own, shown inside it while it is empty.
    EXPECT_EQ(referenceField()->placeholderText(), QStringLiteral("e.g. BOL-2026-0042 or carrier document number"));
    EXPECT_FALSE(named(QStringLiteral("fulfilmentReferenceHint")));
    saveSnapshot(host.get(), QStringLiteral("fulfilment_shipment_empty_420"));

    const QString refused = QStringLiteral("Add the bill of lading reference and attachment.");
    // Six characters once trimmed, which is long enough, so this refusal can come from the missing
    // file alone.
    setReference(QStringLiteral("  BL-778 "));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("fulfilmentSave")));
    EXPECT_EQ(snackText(), refused); // no file yet
    attach(writeFile(QStringLiteral("bill of lading.pdf"), "%PDF-1.4 bill"));
    auto *fileName = named<ElidedLabel>(QStringLiteral("fulfilmentAttachmentName"));
    ASSERT_TRUE(fileName);
    EXPECT_EQ(fileName->fullText(), QStringLiteral("bill of lading.pdf"));
    // Six characters as typed but two after trimming. The file is attached by now, so the refusal
    // shows that the length is taken from the trimmed text.
    setReference(QStringLiteral("  AB  "));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("fulfilmentSave")));
    EXPECT_EQ(snackText(), refused);
    // The refusal is still on screen here, and it must leave both buttons free so that the user
    // can correct the form and try again.
    EXPECT_TRUE(VisualChecks::noticesCovering(host.get(), {named(QStringLiteral("fulfilmentSave")),
                                                           named(QStringLiteral("fulfilmentBack"))})
                    .isEmpty());
    // The form is checked before anything is stored: two refused saves, the second with a file
    // attached, have led to no upload and no RPC.
    EXPECT_EQ(uploads(), 0);
    EXPECT_TRUE(calls.value(QStringLiteral("record_exporter_consignment_shipment")).isEmpty());
    EXPECT_EQ(ScriptedFilePicker::installed().calls().at(0).extensions,
              (QStringList{QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")}));

    // The refusal stays while the reference is short and goes once the form holds both.
    setReference(QStringLiteral(" AB "));
    settle();
    EXPECT_EQ(snackText(), refused);
    // Three characters after trimming is the shortest reference that passes. The notice goes
    // without another press on save, so the page checks the form again as the text changes.
    setReference(QStringLiteral(" ABC "));
    settle();
    EXPECT_EQ(snackText(), QString());
    saveSnapshot(host.get(), QStringLiteral("fulfilment_shipment_filled_420"));
    EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();
    // Read before the save, since the counter is shared and may already have moved in earlier
    // tests; just the difference of one counts.
    const int tick = ExporterWorkflowRefresh::instance().value();
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("fulfilmentSave")));
    // Running the task to its end also proves that the page closed itself, because a pushed page
    // yields its result on closing.
    const QVariant result = runTask(std::move(*opened));
    EXPECT_EQ(result.toMap(), (QVariantMap{{"exporter_consignment_id", "c-31"}, {"status", "shipped"}}));
    EXPECT_EQ(ExporterWorkflowRefresh::instance().value(), tick + 1);
    EXPECT_EQ(snackText(), QStringLiteral("Shipment recorded."));
    const QList<QJsonObject> sent = calls.value(QStringLiteral("record_exporter_consignment_shipment"));
    ASSERT_EQ(sent.size(), 1);
    // The reference goes out trimmed: " ABC " was typed and "ABC" is sent.
    EXPECT_EQ(sent.at(0).value("p_bill_of_lading_reference").toString(), QStringLiteral("ABC"));
    // The path starts with the consignment's id and the kind of document. The rest differs from
    // one upload to the next, so just the beginning is compared.
    EXPECT_TRUE(sent.at(0).value("p_storage_path").toString().startsWith(QStringLiteral("c-31/bill_of_lading-")));
    EXPECT_EQ(m_backend.objects().size(), 1);
}

TEST_F(ConsignFulfilmentTest, ARetryAfterAFailedRecordingStoresTheFileAgainAndTheFormStaysLockedWhileSaving)
{
    FakeReply refusal = FakeReply::json(400, QJsonObject{{"code", "P0001"}, {"message", "Snapshot not approved"}});
    // The delay holds the reply back long enough for the checks of the busy state below. Without
    // it the save could be over before the first of them ran.
    refusal.delayMs = 400;
    // Records the call before the delayed refusal goes out, so the wait below can end while the
    // page is still saving.
    m_backend.onRpc(QStringLiteral("record_exporter_consignment_delivery"), [this, refusal](const QJsonObject &params) {
        calls[QStringLiteral("record_exporter_consignment_delivery")].append(params);
        return refusal;
    });
    ExporterConsignmentFulfilmentScreen *screen = openFulfilment(fulfilRecord("shipped"));
    fulfilTap(QStringLiteral("methodSignedProof"));
    ASSERT_FALSE(screen->buyerConfirmed());
    setReference(QStringLiteral("POD-12"));
    attach(writeFile(QStringLiteral("pod.png"), "proof image"));
    saveSnapshot(host.get(), QStringLiteral("fulfilment_delivery_signed_1100"));

    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("fulfilmentSave")));
    // Waits for the RPC itself and not just for the busy flag. The call carries the storage path,
    // so the upload is done by then and the page is waiting for the recording.
    ASSERT_TRUE(waitUntil([&] { return !calls.value(QStringLiteral("record_exporter_consignment_delivery")).isEmpty(); }));
    // While the call runs nothing on the form reacts.
    EXPECT_TRUE(screen->isBusy());
    // The pointer is used again after the save has failed, so the page has to keep this button and
    // change its text and state, not build a new one.
    auto *save = named<QPushButton>(QStringLiteral("fulfilmentSave"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->text(), QStringLiteral("Saving..."));
    EXPECT_TRUE(named(QStringLiteral("fulfilmentSaveSpinner")));
    EXPECT_FALSE(named<QPushButton>(QStringLiteral("fulfilmentBack"))->isEnabled());
    auto *bar = host->findChild<ExporterAppBar *>();
    ASSERT_TRUE(bar && bar->backButton());
    EXPECT_FALSE(bar->backButton()->isEnabled());
    EXPECT_FALSE(named<QToolButton>(QStringLiteral("fulfilmentAttachmentClear"))->isEnabled());
    EXPECT_FALSE(named(QStringLiteral("methodBuyerConfirmed"))->isEnabled());
    // Direct calls pass by the disabled widgets, so these two methods have to refuse by themselves
    // while a save runs. The checks that follow find the method and, after the failure, the
    // attachment unchanged.
    screen->chooseMethod(true);
    screen->clearAttachment();
    EXPECT_FALSE(screen->buyerConfirmed());
    saveSnapshot(host.get(), QStringLiteral("fulfilment_delivery_saving_1100"));

    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    // The backend's own message reaches the user as it is, and the form keeps its reference and
    // file so that a retry needs no typing.
    EXPECT_EQ(snackText(), QStringLiteral("Snapshot not approved"));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(referenceField()->text(), QStringLiteral("POD-12"));
    EXPECT_TRUE(screen->attachment().endsWith(QStringLiteral("pod.png")));
    // The upload went through and just the recording failed, so one object is already stored
    // before the retry.
    EXPECT_EQ(m_backend.objects().size(), 1);

    // Takes the place of the refusing handler. `calls` still holds the first attempt, which is why
    // two requests are expected further down.
    answer(QStringLiteral("record_exporter_consignment_delivery"), QJsonObject{{"status", "delivered"}});
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("fulfilmentSave")));
    EXPECT_EQ(runTask(std::move(*opened)).toMap().value(QStringLiteral("status")), QVariant(QStringLiteral("delivered")));
    const QList<QJsonObject> sent = calls.value(QStringLiteral("record_exporter_consignment_delivery"));
    ASSERT_EQ(sent.size(), 2);
    // The retry stores the file again under a new path; the first object stays.
    EXPECT_EQ(m_backend.objects().size(), 2);
    EXPECT_NE(sent.at(1).value("p_storage_path"), sent.at(0).value("p_storage_path"));
    EXPECT_EQ(sent.at(1).value("p_method").toString(), QStringLiteral("signed_proof"));
    EXPECT_EQ(sent.at(1).value("p_proof_reference").toString(), QStringLiteral("POD-12"));
    EXPECT_TRUE(sent.at(1).value("p_storage_path").toString().startsWith(QStringLiteral("c-31/proof_of_delivery-")));
    EXPECT_EQ(snackText(), QStringLiteral("Delivery confirmation recorded."));
}

TEST_F(ConsignFulfilmentTest, TheMethodTilesEmptyTheFormAndABuyerConfirmationNeedsNoInput)
{
    answer(QStringLiteral("record_exporter_consignment_delivery"), QJsonObject{{"status", "delivered"}});
    ExporterConsignmentFulfilmentScreen *screen = openFulfilment(fulfilRecord("shipped"), 420, 900);
    // Buyer confirmation is the method the delivery form starts with; no tile has been tapped yet.
    EXPECT_TRUE(screen->buyerConfirmed());
    EXPECT_TRUE(named(QStringLiteral("buyerConfirmedNote")));
    EXPECT_FALSE(named(QStringLiteral("fulfilmentReference")));
    EXPECT_EQ(named(QStringLiteral("fulfilmentHeader"))->property("tone").toString(), QStringLiteral("blue"));
    saveSnapshot(host.get(), QStringLiteral("fulfilment_delivery_buyer_420"));

    fulfilTap(QStringLiteral("methodSignedProof"));
    EXPECT_FALSE(screen->buyerConfirmed());
    EXPECT_FALSE(named(QStringLiteral("buyerConfirmedNote")));
    setReference(QStringLiteral("POD-1"));
    attach(writeFile(QStringLiteral("receipt.pdf"), "receipt"));
    ASSERT_TRUE(screen->attachment().endsWith(QStringLiteral("receipt.pdf")));
    // A cancelled pick keeps the file; the close button drops it.
    screen->pick();
    settle();
    EXPECT_TRUE(screen->attachment().endsWith(QStringLiteral("receipt.pdf")));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("fulfilmentAttachmentClear")));
    EXPECT_TRUE(screen->attachment().isEmpty());
    EXPECT_TRUE(named(QStringLiteral("fulfilmentAttach")));

    // A tap on a tile, even the selected one, empties the reference and drops the file.
    attach(writeFile(QStringLiteral("receipt.pdf"), "receipt"));
    fulfilTap(QStringLiteral("methodSignedProof"));
    EXPECT_TRUE(referenceField()->text().isEmpty());
    EXPECT_TRUE(screen->attachment().isEmpty());
    // Filled in again so that the next two taps have something to empty. Going to the other method
    // and back must not bring the old reference or file with it.
    setReference(QStringLiteral("POD-1"));
    attach(writeFile(QStringLiteral("receipt.pdf"), "receipt"));
    fulfilTap(QStringLiteral("methodBuyerConfirmed"));
    fulfilTap(QStringLiteral("methodSignedProof"));
    EXPECT_TRUE(referenceField()->text().isEmpty());
    EXPECT_TRUE(screen->attachment().isEmpty());
    // The form is empty after the taps, and the signed-proof method refuses it with a message of
    // its own, not the one of the shipment form.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("fulfilmentSave")));
    EXPECT_EQ(snackText(), QStringLiteral("Add the signed proof reference and attachment."));
    EXPECT_TRUE(calls.value(QStringLiteral("record_exporter_consignment_delivery")).isEmpty());

    fulfilTap(QStringLiteral("methodBuyerConfirmed"));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("fulfilmentSave")));
    EXPECT_EQ(runTask(std::move(*opened)).toMap(), (QVariantMap{{"exporter_consignment_id", "c-31"}, {"status", "delivered"}}));
    // For a buyer confirmation the six proof parameters are sent as explicit nulls. Whole objects
    // are compared, so a parameter left out or added fails the test as well.
    const QJsonValue null(QJsonValue::Null);
    EXPECT_EQ(calls.value(QStringLiteral("record_exporter_consignment_delivery")),
              (QList<QJsonObject>{QJsonObject{{"p_consignment", "c-31"}, {"p_method", "buyer_confirmed"},
                                              {"p_proof_reference", null}, {"p_storage_path", null},
                                              {"p_original_filename", null}, {"p_mime_type", null},
                                              {"p_file_size_bytes", null}, {"p_sha256", null}}}));
    EXPECT_EQ(uploads(), 0);
}

TEST_F(ConsignFulfilmentTest, TheDeliveredViewReadsTheJourneyBack)
{
    openDelivered(kFulfilDeliveredReview);
    EXPECT_EQ(labelText(QStringLiteral("deliveredNumber")), QStringLiteral("CN-2026-031"));
    // These values come from the review's contract: the record given to the page names Nordic
    // Roasters AB, grade AA and 19200 kg.
    EXPECT_EQ(rowsOf(QStringLiteral("deliveredContract")),
              (QMap<QString, QString>{{"Buyer", "Hamburg Coffee GmbH"}, {"Grade", "AB"}, {"Quantity", "9600.4 kg"}}));
    const QMap<QString, QString> logistics = rowsOf(QStringLiteral("deliveredLogistics"));
    // The record has a carrier and a port, yet neither row shows: once the review's consignment
    // holds logistics, the card reads from it alone and does not mix in the record.
    EXPECT_EQ(logistics.keys(), (QStringList{"Approved", "Container", "Customs ref.", "Seal"}));
    EXPECT_EQ(logistics.value("Approved"), FulfilmentFormat::timestamp(QStringLiteral("2026-03-05T11:07:00Z")));
    // The line above compares with the same formatter the page may use, so this one makes sure
    // that the stored text was really turned into a date.
    EXPECT_NE(logistics.value("Approved"), QStringLiteral("2026-03-05T11:07:00Z"));
    EXPECT_EQ(rowsOf(QStringLiteral("deliveredShipment")),
              (QMap<QString, QString>{{"Bill of lading", "MAEU-778"}, {"Shipped", "not a time"}, {"Attachment", "BL.pdf"}}));
    const QMap<QString, QString> delivery = rowsOf(QStringLiteral("deliveredDelivery"));
    // The null file name leaves the attachment row out, while the shipment card above, which has a
    // name, shows it.
    EXPECT_EQ(delivery.keys(), (QStringList{"Delivered", "Method", "Proof ref."}));
    EXPECT_EQ(delivery.value("Method"), QStringLiteral("Signed proof uploaded"));
    for (const char *step : {"stepApproved", "stepShipped", "stepDelivered"})
        EXPECT_TRUE(named(QString::fromLatin1(step))->property("reached").toBool()) << step;
    auto *passport = host->findChild<PublicPassportCard *>();
    ASSERT_TRUE(passport);
    EXPECT_TRUE(passport->isVisible());
    // Compares the whole list, so a second request for the passport during the load would fail the
    // test.
    EXPECT_EQ(calls.value(QStringLiteral("ensure_exporter_consignment_public_passport")),
              (QList<QJsonObject>{QJsonObject{{"p_consignment", "c-31"}}}));
    saveSnapshot(host.get(), QStringLiteral("fulfilment_delivered_1100"));
    EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();
}

TEST_F(ConsignFulfilmentTest, WithoutContractOrShippingTheViewFallsBackToTheRecord)
{
    QVariantMap bare = fulfilRecord("delivered");
    // Neither the review nor the record has a quantity now, which gives a dash with the unit still
    // behind it.
    bare.remove(QStringLiteral("contracted_quantity_kg"));
    // An empty object is a successful reply without any parts, not a failure, so the view has to
    // fill its cards from the record.
    answer(QStringLiteral("get_exporter_consignment_review"), QJsonObject{});
    openFulfilment(bare, 420, 1500);
    auto *view = host->findChild<DeliveredView *>();
    ASSERT_TRUE(view && waitUntil([view] { return !view->isLoading(); }));
    settle();
    EXPECT_EQ(rowsOf(QStringLiteral("deliveredContract")),
              (QMap<QString, QString>{{"Buyer", "Nordic Roasters AB"}, {"Grade", "AA"}, {"Quantity", "\u2014 kg"}}));
    // With no consignment in the review, carrier and port from the record appear. The shipment and
    // delivery cards have nothing to fall back on and are left out.
    EXPECT_EQ(rowsOf(QStringLiteral("deliveredLogistics")).keys(), (QStringList{"Carrier", "Container", "Port"}));
    EXPECT_FALSE(named(QStringLiteral("deliveredShipment")));
    EXPECT_FALSE(named(QStringLiteral("deliveredDelivery")));
    saveSnapshot(host.get(), QStringLiteral("fulfilment_delivered_bare_420"));
    EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();
    // Widens the page that is already open, so the change of layout is checked on loaded content
    // and without a new load.
    host->resize(1100, 1500);
    settle();
    saveSnapshot(host.get(), QStringLiteral("fulfilment_delivered_bare_1100"));
    EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();
}

TEST_F(ConsignFulfilmentTest, AFailedReviewOrPassportLeavesOnlyDetailsUnavailable)
{
    for (const QString &rpc : {QStringLiteral("get_exporter_consignment_review"),
                              QStringLiteral("ensure_exporter_consignment_public_passport")}) {
        SCOPED_TRACE(rpc.toStdString());
        // The good review comes first and the refusal second: in the first pass both name the same
        // RPC and the later one has to hold. In the second pass this line also undoes the refusal
        // of the first.
        answer(QStringLiteral("get_exporter_consignment_review"), kFulfilDeliveredReview);
        refuse(rpc, QStringLiteral("passport store offline"));
        openFulfilment(fulfilRecord("delivered"));
        auto *view = host->findChild<DeliveredView *>();
        ASSERT_TRUE(view && waitUntil([view] { return !view->isLoading(); }));
        settle();
        EXPECT_TRUE(named(QStringLiteral("deliveredUnavailable")));
        EXPECT_EQ(labelText(QStringLiteral("sectionCardTitle")), QStringLiteral("Details unavailable"));
        EXPECT_EQ(labelText(QStringLiteral("sectionCardSubtitle")), QStringLiteral("passport store offline"));
        // One failure is enough to hide the whole view. In the second pass the review itself
        // loads, yet its contract card is not shown either.
        EXPECT_FALSE(named(QStringLiteral("deliveredContract")));
        EXPECT_FALSE(host->findChild<PublicPassportCard *>());
    }
}

TEST_F(ConsignFulfilmentTest, TheCatalogueBuildsThePageFromTheRecordItIsGiven)
{
    // The registry is shared by the whole process. Clearing it before and after keeps pages
    // registered by other tests out of this one, and this one's out of theirs.
    PageRegistry::clear();
    PageCatalogue::registerAll();
    ASSERT_TRUE(PageRegistry::contains(QStringLiteral("ExporterConsignmentFulfilmentScreen")));
    QWidget parent;
    QWidget *page = PageRegistry::build(QStringLiteral("ExporterConsignmentFulfilmentScreen"),
                                        {{QStringLiteral("consignment"), fulfilRecord("shipped")}}, &parent);
    auto *screen = qobject_cast<ExporterConsignmentFulfilmentScreen *>(page);
    ASSERT_TRUE(screen);
    // Shows that the record arrived: a page that had lost its status would open the shipment face.
    EXPECT_EQ(screen->face(), ExporterConsignmentFulfilmentScreen::Face::delivery);
    PageRegistry::clear();
}
