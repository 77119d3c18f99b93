/*
 * Drives the destination receipt dialog through its widgets and checks what reaches the backend,
 * what the user is told and what the awaiting caller gets back. A test sets the canned reply,
 * opens the dialog as a pending task, works the form and then runs the task to its end. The first
 * fixture uses recorded document actions or none, and the second puts the device's own actions and
 * a scripted picker behind the same form. Finished uploads are collected in a shared list, whose
 * order and content the photo tests compare with the evidence sent.
 */
#include "dispatch_fixture.h"

#include "platform/backend/backend_errors.h"
#include "services/dispatch/dispatch_evidence.h"
#include "support/scripted_file_picker.h"
#include "support/ui_driver.h"
#include "widgets/device_dispatch_document_actions.h"
#include "widgets/app_snack_bar.h"
#include "widgets/destination_dispatch_receipt_dialog.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <qcoro/qcorotimer.h>

namespace {

class ReceiptDialogTest : public DispatchFixture
{
protected:
    void SetUp() override
    {
        DispatchFixture::SetUp();
        // The handler reads reply and replyDelay at the moment of each call, so a test may change
        // them after SetUp, even between two tries. The delay is put on a copy, which leaves reply
        // itself as the test wrote it.
        m_backend.onRpc(QStringLiteral("receive_dispatch_with_reconciliation"), [this](const QJsonObject &) {
            FakeReply r = reply;
            r.delayMs = replyDelay;
            return r;
        });
        reply = FakeReply::json(200, QJsonObject{{"status", "received_destination"}});
        window = std::make_unique<QWidget>();
        window->resize(1200, 820);
        window->show();
    }
    void TearDown() override
    {
        // The dialog lives under this window and was given *state, so it has to go before the base
        // fixture is taken down.
        window.reset();
        DispatchFixture::TearDown();
    }

    // The id and the waybill number differ on purpose, so a test can tell which of them the dialog
    // shows.
    QVariantMap dispatchRow() const
    {
        return {{QStringLiteral("dispatch_id"), QStringLiteral("D-1")},
                {QStringLiteral("waybill_number"), QStringLiteral("WB-2025-0001")},
                {QStringLiteral("total_weight_kg"), 600.0},
                {QStringLiteral("status"), QStringLiteral("dispatched")}};
    }
    // This is an ordinary function, not a coroutine: the QCoro task starts running when it is
    // called, the form is then waited for, and the still unfinished task is handed back. The
    // caller has to end it by confirming or cancelling and passing it to runTask.
    QCoro::Task<std::optional<bool>> openDialog()
    {
        auto task = showDestinationDispatchReceiptDialog(window.get(), dispatchRow(), *state);
        form = Ui::waitFor<DestinationDispatchReceiptForm>(window.get(), QStringLiteral("destinationReceiptForm"));
        EXPECT_TRUE(form);
        return task;
    }
    // Gives null when the form has no child of that name and type. The callers use the result
    // directly, so a renamed widget crashes the test rather than failing a check. Call it only
    // after openDialog has set form.
    template <typename T>
    T *part(const char *name) const
    {
        return form->findChild<T *>(QLatin1String(name));
    }
    int receipts() const { return rpcCalls(QStringLiteral("receive_dispatch_with_reconciliation")).size(); }
    // The format is passed separately from the name, so a file can hold a JPEG under a .PNG name
    // or a PNG with no extension at all.
    QString writeImage(const QString &name, const char *format)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = tempPath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    // Writes bytes that are no image under whatever name is asked for. The QFile destructor closes
    // the file on return, so the content is on disk before the path is used.
    QString writeText(const QString &name)
    {
        const QString path = tempPath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("not a picture at all\n");
        return path;
    }
    struct Upload {
        QString path, type, objectId, objectType;
    };
    // Hands the recorder over to DispatchDocumentActions and gives the caller a plain pointer to
    // it. That pointer owns nothing and serves only to set the picked files while the recorder
    // stays installed.
    void installUploads(RecordingDocumentActions *&actions)
    {
        auto owned = std::make_unique<RecordingDocumentActions>();
        actions = owned.get();
        DispatchDocumentActions::install(std::move(owned));
        state->dispatchNeighbours.uploadTraceEvidence = [this](QString path, QString type, QString objectId,
                                                              QString objectType) -> QCoro::Task<QString> {
            // The pause keeps the upload open long enough for a test to see the disabled buttons.
            // The captured this lives in the closure and not in the coroutine frame, so the stored
            // function must not be replaced while an upload is waiting here.
            co_await QCoro::sleepFor(std::chrono::milliseconds(30));
            // Recorded after the pause, so the list holds finished uploads only.
            uploads.append({path, type, objectId, objectType});
            co_return QStringLiteral("fac/dispatch/") + objectId + QLatin1Char('/') + QFileInfo(path).fileName();
        };
    }

    std::unique_ptr<QWidget> window;
    // Not owned: it points into the widget tree below window, is null until openDialog has run,
    // and must not be used once the window is gone.
    DestinationDispatchReceiptForm *form = nullptr;
    FakeReply reply;
    int replyDelay = 0;
    QList<Upload> uploads;
};

} // namespace

TEST_F(ReceiptDialogTest, ShowsTheDispatchIdAndSendsThePrefilledWeight)
{
    auto task = openDialog();
    // The label carries the dispatch id although the row also has the waybill number WB-2025-0001.
    EXPECT_EQ(part<QLabel>("receiptWaybill")->text(), QStringLiteral("Waybill D-1"));
    EXPECT_EQ(part<QLineEdit>("receiptWeight")->text(), QStringLiteral("600"));
    settle();
    saveSnapshot(window.get(), QStringLiteral("destination_receipt_1200"));
    // The second entry of the seal list is the one sent as "broken".
    part<QComboBox>("receiptSeal")->setCurrentIndex(1);
    part<QPlainTextEdit>("receiptNotes")->setPlainText(QStringLiteral("  one bag torn  "));
    // References are split by line, trimmed, and blank lines dropped, so these five lines become
    // two entries. The notes above are trimmed only at the ends; the words inside stay.
    part<QPlainTextEdit>("receiptReferences")->setPlainText(QStringLiteral("\n  REF-1  \n\n REF-2\n"));
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptConfirm")));
    const std::optional<bool> result = runTask(std::move(task));
    // The presence of a value is checked before the value itself: a completed receipt gives true
    // or false, a cancelled dialog gives no value at all.
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    const QJsonObject sent = rpcCalls(QStringLiteral("receive_dispatch_with_reconciliation")).first();
    EXPECT_EQ(sent.value("p_dispatch_id").toString(), QStringLiteral("D-1"));
    EXPECT_EQ(sent.value("p_received_weight_kg").toDouble(), 600.0);
    EXPECT_EQ(sent.value("p_seal_condition").toString(), QStringLiteral("broken"));
    EXPECT_EQ(sent.value("p_notes").toString(), QStringLiteral("one bag torn"));
    EXPECT_EQ(sent.value("p_evidence").toArray(), (QJsonArray{"REF-1", "REF-2"}));
}

TEST_F(ReceiptDialogTest, AnUnusableWeightDoesNothing)
{
    auto task = openDialog();
    // Besides empty and non-numeric text, the list has numbers that parse but make no weight:
    // zero, a negative, and "inf", which Qt reads as infinity. "12,5" shows that a comma is not
    // taken as a decimal point.
    for (const char *typed : {"", "   ", "0", "-5", "12,5", "abc", "inf"}) {
        SCOPED_TRACE(typed);
        part<QLineEdit>("receiptWeight")->setText(QString::fromUtf8(typed));
        ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptConfirm")));
        // Pending events run before the count is taken, so a receipt started by the click would
        // have a chance to show up.
        settle();
        EXPECT_EQ(receipts(), 0);
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(shownNotice(window.get()).isEmpty());
    }
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptCancel")));
    // This tests the optional, not the bool: cancelling must give no value. An optional holding
    // false would fail here.
    EXPECT_FALSE(runTask(std::move(task)));
}

TEST_F(ReceiptDialogTest, ADisputedReceiptAnswersTrueAndConfirmCannotRunTwice)
{
    // The status sits in an object inside a one-element array here, where the other tests answer
    // with a bare object; both shapes must be understood.
    reply = FakeReply::json(200, QJsonArray{QJsonObject{{"status", "disputed"}}});
    // Keeps the call open for a quarter of a second, so the locked controls can be checked and a
    // second confirm tried while the first is still under way.
    replyDelay = 250;
    auto task = openDialog();
    // The surrounding spaces are ignored and the backend receives 598.5.
    part<QLineEdit>("receiptWeight")->setText(QStringLiteral(" 598.5 "));
    auto *confirm = part<QPushButton>("receiptConfirm");
    confirm->click();
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_FALSE(part<QPushButton>("receiptPhotoButton")->isEnabled());
    EXPECT_FALSE(part<QLineEdit>("receiptWeight")->isEnabled());
    confirm->click(); // disabled: no second receipt
    form->confirm();  // nor through the slot itself
    const std::optional<bool> result = runTask(std::move(task));
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_EQ(receipts(), 1);
    EXPECT_EQ(rpcCalls(QStringLiteral("receive_dispatch_with_reconciliation")).first().value("p_received_weight_kg").toDouble(),
              598.5);
}

TEST_F(ReceiptDialogTest, AReplyWithoutStatusIsFalse)
{
    // The receipt succeeded but the reply names no status. That counts as not disputed, and the
    // caller still gets a value.
    reply = FakeReply::json(200, QJsonObject{{"dispatch_id", "D-1"}});
    auto task = openDialog();
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptConfirm")));
    const std::optional<bool> result = runTask(std::move(task));
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

TEST_F(ReceiptDialogTest, AFailedReceiptKeepsEverythingForAnotherTry)
{
    reply = FakeReply::json(400, QJsonObject{{"code", "P0001"}, {"message", "Seal number does not match the waybill"}});
    auto task = openDialog();
    part<QPlainTextEdit>("receiptNotes")->setPlainText(QStringLiteral("kept"));
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptConfirm")));
    // The reply arrives through the event loop, so the notice is polled for instead of being read
    // right after the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !shownNotice(window.get()).isEmpty(); }, 5000));
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Seal number does not match the waybill"));
    EXPECT_EQ(shownNoticeTone(window.get()), int(AppSnackBar::Tone::error));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(part<QPushButton>("receiptConfirm")->isEnabled());
    EXPECT_EQ(part<QPlainTextEdit>("receiptNotes")->toPlainText(), QStringLiteral("kept"));
    // The same handler answers the second try with this new reply. The form was not reopened, so
    // the retry works with what was typed before.
    reply = FakeReply::json(200, QJsonObject{{"status", "received_destination"}});
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptConfirm")));
    // Comparing with an optional checks both things at once: there is a value, and it is false.
    EXPECT_EQ(runTask(std::move(task)), std::optional<bool>(false));
}

TEST_F(ReceiptDialogTest, PhotosAreTypedByTheirNameAndJoinTheEvidence)
{
    RecordingDocumentActions *actions = nullptr;
    installUploads(actions);
    // Names and contents disagree on purpose: seal.PNG holds a JPEG, truck has no extension, and
    // notes.jpg is plain text. All four are still uploaded, because the type is taken from the
    // name and the content is not looked at.
    actions->pickedFiles = {writeImage(QStringLiteral("gate.png"), "PNG"), writeImage(QStringLiteral("seal.PNG"), "JPG"),
                            writeImage(QStringLiteral("truck"), "PNG"), writeText(QStringLiteral("notes.jpg"))};
    auto task = openDialog();
    auto *photo = part<QPushButton>("receiptPhotoButton");
    EXPECT_EQ(photo->text(), QStringLiteral("Upload receipt evidence photo"));
    photo->click();
    // Both buttons are locked as soon as the click returns, so a receipt cannot be confirmed while
    // its photos are still on their way.
    EXPECT_FALSE(photo->isEnabled());
    EXPECT_FALSE(part<QPushButton>("receiptConfirm")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return photo->isEnabled(); }, 5000));
    ASSERT_EQ(uploads.size(), 4);
    QStringList types;
    for (const Upload &u : uploads)
        types << u.type;
    // What the name says after its last ".", as written; the whole name without one.
    EXPECT_EQ(types, (QStringList{"image/png", "image/PNG", "image/truck", "image/jpg"}));
    EXPECT_EQ(uploads[0].objectType, QStringLiteral("dispatch"));
    EXPECT_EQ(uploads[0].objectId, QStringLiteral("D-1"));
    EXPECT_EQ(photo->text(), QStringLiteral("4 evidence photo(s) uploaded"));
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("4 evidence file(s) uploaded."));
    EXPECT_EQ(shownNoticeTone(window.get()), int(AppSnackBar::Tone::success));
    // Typed references come first in the evidence and uploaded paths follow in the order picked,
    // so REF-9 leads although it was entered after the uploads.
    part<QPlainTextEdit>("receiptReferences")->setPlainText(QStringLiteral("REF-9"));
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptConfirm")));
    runTask(std::move(task));
    EXPECT_EQ(rpcCalls(QStringLiteral("receive_dispatch_with_reconciliation")).first().value("p_evidence").toArray(),
              (QJsonArray{"REF-9", "fac/dispatch/D-1/gate.png", "fac/dispatch/D-1/seal.PNG", "fac/dispatch/D-1/truck",
                          "fac/dispatch/D-1/notes.jpg"}));
}

TEST_F(ReceiptDialogTest, AFailedUploadStopsTheRestAndKeepsTheEarlierOnes)
{
    RecordingDocumentActions *actions = nullptr;
    installUploads(actions);
    // A copy of the recording upload has to be taken before the member is replaced, since the
    // replacement calls it for the first file.
    const auto stored = state->dispatchNeighbours.uploadTraceEvidence;
    state->dispatchNeighbours.uploadTraceEvidence = [this, stored](QString path, QString type, QString objectId,
                                                                  QString objectType) -> QCoro::Task<QString> {
        // The first upload finds the list empty and goes through; once it is recorded, a further
        // call throws. This relies on uploads running one after another. As the function is a
        // coroutine, the exception surfaces where the task is awaited and not at the call.
        if (!uploads.isEmpty())
            throw StorageException(QStringLiteral("new row violates row-level security policy"), 403,
                                   QStringLiteral("403"), QStringLiteral("Unauthorized"));
        co_return co_await stored(path, type, objectId, objectType);
    };
    actions->pickedFiles = {writeImage(QStringLiteral("gate.jpg"), "JPG"), writeImage(QStringLiteral("seal.jpg"), "JPG"),
                            writeImage(QStringLiteral("later.png"), "PNG")};
    auto task = openDialog();
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptPhotoButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !shownNotice(window.get()).isEmpty(); }, 5000));
    const QString notice = shownNotice(window.get());
    EXPECT_FALSE(notice.isEmpty());
    // The storage error's own wording and its type name must not reach the user; the notice only
    // has to say something in other words.
    EXPECT_FALSE(notice.contains(QLatin1String("Exception")));
    EXPECT_FALSE(notice.contains(QLatin1String("violates")));
    EXPECT_EQ(shownNoticeTone(window.get()), int(AppSnackBar::Tone::error));
    EXPECT_EQ(uploads.size(), 1);
    // The path stored before the failure stays with the form, and the button text counts it, so a
    // receipt could still carry it.
    EXPECT_EQ(form->uploadedEvidence(), (QStringList{"fac/dispatch/D-1/gate.jpg"}));
    EXPECT_EQ(part<QPushButton>("receiptPhotoButton")->text(), QStringLiteral("1 evidence photo(s) uploaded"));
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptCancel")));
    EXPECT_FALSE(runTask(std::move(task)));
}

TEST_F(ReceiptDialogTest, AClickBesideTheDialogKeepsWhatWasTyped)
{
    auto task = openDialog();
    // 598 differs from the prefilled 600, so a form that was rebuilt or reset by the outside click
    // would be noticed.
    part<QLineEdit>("receiptWeight")->setText(QStringLiteral("598"));
    auto *modal = window->findChild<ResponsiveModal *>();
    ASSERT_TRUE(modal);
    modal->pressBarrier();
    settle();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(part<QLineEdit>("receiptWeight")->text(), QStringLiteral("598"));
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptCancel")));
    EXPECT_FALSE(runTask(std::move(task)));
}

TEST_F(ReceiptDialogTest, WithoutAPickerThePhotoButtonSaysSo)
{
    auto task = openDialog();
    // This test sets up neither document actions nor an upload function. The warning is expected
    // directly after the click, with no waiting.
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptPhotoButton")));
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Evidence photo upload is not available in this build."));
    EXPECT_EQ(shownNoticeTone(window.get()), int(AppSnackBar::Tone::warning));
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptCancel")));
    EXPECT_FALSE(runTask(std::move(task)));
}

TEST_F(ReceiptDialogTest, SnapshotOnAPhoneWidth)
{
    // The window is narrowed before the dialog opens, so the dialog is laid out for this width
    // from the start.
    window->resize(700, 820);
    settle();
    auto task = openDialog();
    part<QPlainTextEdit>("receiptNotes")->setPlainText(QStringLiteral("Two bags arrived wet."));
    settle();
    saveSnapshot(window.get(), QStringLiteral("destination_receipt_700"));
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptCancel")));
    EXPECT_FALSE(runTask(std::move(task)));
}

namespace {

// A picker whose pictures cannot be prepared (an unreadable file among the chosen ones).
class ReceiptFailingPicker final : public FilePicker
{
public:
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override { co_return std::nullopt; }
    QCoro::Task<QStringList> pickImages(QString, int) override
    {
        throw std::runtime_error("The photo could not be read.");
        // Not reached, but it makes this function a coroutine. Without it the exception would
        // leave the call itself; with it, the exception is kept in the task and thrown again where
        // the caller awaits it.
        co_return QStringList();
    }
    QCoro::Task<std::optional<QString>> pickSaveFile(FileSaveRequest) override { co_return std::nullopt; }
};

// The dialog on the application's own document actions, picking through the platform's
// image picker; uploads take 40 ms each and note how many run at once.
class DeviceReceiptDialogTest : public ReceiptDialogTest
{
protected:
    void SetUp() override
    {
        ReceiptDialogTest::SetUp();
        // Comes after the base SetUp and replaces whatever document actions were installed before.
        DispatchDocumentActions::install(std::make_unique<DeviceDispatchDocumentActions>());
    }
    void installSlowUploads()
    {
        state->dispatchNeighbours.uploadTraceEvidence = [this](QString path, QString type, QString objectId,
                                                              QString objectType) -> QCoro::Task<QString> {
            // Counted up before the pause and down after it, so two overlapping uploads would lift
            // maxRunning to 2, while strictly sequential ones leave it at 1.
            ++running;
            maxRunning = qMax(maxRunning, running);
            co_await QCoro::sleepFor(std::chrono::milliseconds(40));
            --running;
            uploads.append({path, type, objectId, objectType});
            co_return QStringLiteral("fac/dispatch/") + objectId + QLatin1Char('/') + QFileInfo(path).fileName();
        };
    }
    ScriptedFilePicker &picker() { return ScriptedFilePicker::installed(); }

    int running = 0;
    int maxRunning = 0;
};

} // namespace

TEST_F(DeviceReceiptDialogTest, PhotosArePickedOnTheImagePickerAndUploadedOneAfterAnother)
{
    installSlowUploads();
    picker().scriptImages({writeImage(QStringLiteral("gate.jpg"), "JPG"), writeImage(QStringLiteral("seal.png"), "PNG"),
                           writeImage(QStringLiteral("bags.jpg"), "JPG")});
    auto task = openDialog();
    auto *photo = part<QPushButton>("receiptPhotoButton");
    photo->click();
    EXPECT_FALSE(photo->isEnabled());
    EXPECT_FALSE(part<QPushButton>("receiptConfirm")->isEnabled());
    // Calling the method directly goes around the disabled button, so the form's own guard is what
    // gets tested. The single picker call checked below shows that it held.
    form->uploadPhotos(); // a second run while the first one works starts nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return photo->isEnabled(); }, 5000));
    ASSERT_EQ(picker().calls().size(), 1);
    EXPECT_EQ(picker().calls().first().kind, QStringLiteral("images"));
    EXPECT_EQ(picker().calls().first().title, DeviceDispatchDocumentActions::evidencePickerTitle());
    // The size limit is passed on to the picker, which is asked for pictures no larger than the
    // shared constant.
    EXPECT_EQ(picker().calls().first().maxDimension, PickedImages::kMaxDimension);
    ASSERT_EQ(uploads.size(), 3);
    EXPECT_EQ(maxRunning, 1);
    QStringList order;
    // File name and type are joined into one text, so a single comparison covers the order of the
    // uploads and the pairing of each file with its type.
    for (const Upload &u : uploads)
        order << QFileInfo(u.path).fileName() + QLatin1Char(' ') + u.type;
    EXPECT_EQ(order, (QStringList{"gate.jpg image/jpg", "seal.png image/png", "bags.jpg image/jpg"}));
    EXPECT_EQ(form->uploadedEvidence(),
              (QStringList{"fac/dispatch/D-1/gate.jpg", "fac/dispatch/D-1/seal.png", "fac/dispatch/D-1/bags.jpg"}));
    EXPECT_EQ(photo->text(), QStringLiteral("3 evidence photo(s) uploaded"));
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("3 evidence file(s) uploaded."));
    saveSnapshot(window.get(), QStringLiteral("destination_receipt_photos_1200"));
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptConfirm")));
    EXPECT_EQ(runTask(std::move(task)), std::optional<bool>(false));
    EXPECT_EQ(rpcCalls(QStringLiteral("receive_dispatch_with_reconciliation")).first().value("p_evidence").toArray(),
              (QJsonArray{"fac/dispatch/D-1/gate.jpg", "fac/dispatch/D-1/seal.png", "fac/dispatch/D-1/bags.jpg"}));
}

TEST_F(DeviceReceiptDialogTest, ACancelledOrFailedPickLeavesTheButtonUsable)
{
    installSlowUploads();
    auto task = openDialog();
    auto *photo = part<QPushButton>("receiptPhotoButton");
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptPhotoButton"))); // nothing scripted: cancelled
    // A cancelled pick is not an error: the button comes back and no notice appears.
    settle();
    EXPECT_EQ(picker().calls().size(), 1);
    EXPECT_TRUE(photo->isEnabled());
    EXPECT_TRUE(shownNotice(window.get()).isEmpty());

    // From here on FilePicker is a different object, so the calls of the scripted picker are
    // checked before this point.
    PlatformRegistry::install<FilePicker>(std::make_unique<ReceiptFailingPicker>());
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptPhotoButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !shownNotice(window.get()).isEmpty(); }, 5000));
    // The text of the picker's exception is shown as it is, unlike the storage error in the upload
    // test.
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("The photo could not be read."));
    EXPECT_EQ(shownNoticeTone(window.get()), int(AppSnackBar::Tone::error));
    EXPECT_TRUE(photo->isEnabled());
    EXPECT_TRUE(part<QPushButton>("receiptConfirm")->isEnabled());
    EXPECT_TRUE(uploads.isEmpty());
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptCancel")));
    EXPECT_FALSE(runTask(std::move(task)));
}

TEST_F(DeviceReceiptDialogTest, WithoutTheEvidenceUploadThePickerStaysClosed)
{
    // The device actions can still pick, but there is nowhere to send a photo. The form has to
    // notice this before opening the picker.
    state->dispatchNeighbours.uploadTraceEvidence = nullptr;
    // A picture is ready to be picked, so the empty call list below means that the picker was not
    // opened, not that it had nothing to offer.
    picker().scriptImages({writeImage(QStringLiteral("gate.jpg"), "JPG")});
    auto task = openDialog();
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptPhotoButton")));
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Evidence photo upload is not available in this build."));
    EXPECT_EQ(shownNoticeTone(window.get()), int(AppSnackBar::Tone::warning));
    EXPECT_TRUE(picker().calls().isEmpty());
    EXPECT_TRUE(part<QPushButton>("receiptPhotoButton")->isEnabled());
    ASSERT_TRUE(Ui::click(form, QStringLiteral("receiptCancel")));
    EXPECT_FALSE(runTask(std::move(task)));
}

TEST(DispatchEvidence, ContentTypesAndListsCaseTable)
{
    // The typed text is split into trimmed lines, the blank ones are dropped, and the photo paths
    // are added at the end.
    EXPECT_EQ(DispatchEvidence::evidenceList(QStringLiteral(" A \n\n  \nB"), {QStringLiteral("p1")}),
              (QStringList{"A", "B", "p1"}));
    // The folder name contains a dot as well. Only the last part of the path counts, so the next
    // case gives "photo" and not "2/photo"; the case of the extension is kept.
    EXPECT_EQ(DispatchEvidence::photoContentType(QStringLiteral("/store/v1.2/photo.JPEG")), QStringLiteral("image/JPEG"));
    EXPECT_EQ(DispatchEvidence::photoContentType(QStringLiteral("/store/v1.2/photo")), QStringLiteral("image/photo"));
    EXPECT_EQ(DispatchEvidence::receivedWeight(QStringLiteral(" 12.5 ")), 12.5);
    // "nan" is a number to Qt's parser, yet it must not pass as a weight.
    EXPECT_FALSE(DispatchEvidence::receivedWeight(QStringLiteral("nan")));
    EXPECT_TRUE(DispatchEvidence::isDisputed({{QStringLiteral("status"), QStringLiteral("disputed")}}));
    EXPECT_FALSE(DispatchEvidence::isDisputed({}));
    // A row without a weight leaves the field empty instead of showing 0.
    EXPECT_EQ(DispatchEvidence::initialWeightText({}), QString());
    EXPECT_EQ(DispatchEvidence::initialWeightText({{QStringLiteral("total_weight_kg"), 598.5}}), QStringLiteral("598.5"));
}
