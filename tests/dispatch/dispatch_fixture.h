#pragma once

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"
#include "widgets/dispatch_document_actions.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QJsonArray>
#include <QtCore/QUrlQuery>
#include <QtWidgets/QLabel>

#include <qcoro/qcorotimer.h>

#include <memory>

// Inline, so that test files sharing this header also share one definition.
inline const QString kDispatchPhone = QStringLiteral("+254711000222");
inline const QString kDispatchFacility = QStringLiteral("FAC-HUB-1");

// A detached AppState on a temporary store, signed in as a verified collection-hub
// operator, online, against the fake backend.
class DispatchFixture : public RecordingBackendFixture
{
protected:
    void SetUp() override
    {
        // The base goes first: the temporary path and the fake backend used below come from it.
        RecordingBackendFixture::SetUp();
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        runTask(store->init());
        state = AppState::createDetached();
        // These are borrowed pointers; the fixture keeps the store alive for as long as the state.
        state->localStore = store.get();
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
        state->isOnline = true;
        state->isAuthenticated = true;
        state->sessionPhone = kDispatchPhone;
        state->sessionName = QStringLiteral("Achieng Otieno");
        state->currentRole = UserRole::aggregator;
        const QString aggregator = UserRole(UserRole::aggregator).name();
        // The enrollment is filed under the role's name and repeats that name in its row, so both
        // must change together if a test needs another role.
        state->enrollmentsByRole.insert(aggregator, {{QStringLiteral("role"), aggregator},
                                                     {QStringLiteral("status"), QStringLiteral("verified")}});
        answerFacility(kDispatchFacility);
    }
    void TearDown() override
    {
        // The actions are installed through a static call and would otherwise outlast the test
        // that set them.
        DispatchDocumentActions::install(nullptr);
        // The state holds a plain pointer to the store, so it is destroyed before the store.
        state.reset();
        store.reset();
        RecordingBackendFixture::TearDown();
    }

    // An empty id is answered with a JSON null, meaning no current facility. The id is captured by
    // value because the handler outlives this call.
    void answerFacility(const QString &facilityId)
    {
        m_backend.onRpc(QStringLiteral("trace_current_primary_facility_id"), [facilityId](const QJsonObject &) {
            if (facilityId.isEmpty())
                return FakeReply::json(200, QJsonValue());
            return FakeReply::json(200, facilityId);
        });
        m_backend.onRpc(QStringLiteral("ensure_current_collection_hub_membership"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    }


    // The snack bar shown in `window` now ("" when none).
    static QString shownNotice(QWidget *window)
    {
        // The first visible one wins; hidden snack bars still in the widget tree are passed over.
        for (ToastWidget *toast : window->findChildren<ToastWidget *>(QStringLiteral("appSnackBar")))
            if (toast->isVisible())
                return toast->fullMessage();
        return {};
    }
    static int shownNoticeTone(QWidget *window)
    {
        for (ToastWidget *toast : window->findChildren<ToastWidget *>(QStringLiteral("appSnackBar")))
            if (toast->isVisible())
                return toast->property("tone").toInt();
        // No visible snack bar gives -1.
        return -1;
    }

    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
};

// Runs a poppler tool on a file and gives its standard output; fails the test when it
// cannot run.
inline QByteArray dispatchRunPoppler(const QString &program, const QStringList &arguments)
{
    // A program that cannot start also ends up in the failure branch, since waiting for it returns
    // false. The failure is not fatal: the caller goes on with empty output.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// The text of a whole PDF as pdftotext reads it (layout kept); the bytes are written to
// `path` first.
inline QString dispatchPdfText(const QByteArray &bytes, const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out buffered bytes before the other process opens the file.
    file.close();
    return QString::fromUtf8(dispatchRunPoppler(QStringLiteral("pdftotext"),
                                                {QStringLiteral("-layout"), path, QStringLiteral("-")}));
}

// Document actions of a test: records what the screens hand over, and lets a test hold a
// waybill share open until it says so.
class RecordingDocumentActions final : public DispatchDocumentActions
{
public:
    bool canShareWaybill() const override { return true; }
    // The request is taken by value because the coroutine can be suspended long after the caller's
    // argument is gone.
    QCoro::Task<> shareWaybillPdf(WaybillShareRequest request) override
    {
        // Recorded before any waiting, so a test can inspect a share that is still open.
        shared.append(request);
        if (holdShares) {
            const QString waybill = request.waybillNumber;
            // Looks every 5 ms of real time. Shares are released by waybill number, so several can
            // be held and finished in any order.
            while (!released.contains(waybill))
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }
        // Read only after the hold, so a test can decide on failure while the share is open.
        if (!failShareWith.isEmpty())
            throw std::runtime_error(failShareWith.toStdString());
    }
    bool canShowQrPass() const override { return true; }
    QString dispatchQrPayload(const std::optional<QString> &token, const QString &waybillNumber) const override
    {
        // A missing or blank token falls back to the waybill number. Otherwise the prefix is added
        // once: " abc " gives "KV1:D:abc", and a token that already has it stays as it is.
        const QString t = token.value_or(QString()).trimmed();
        if (t.isEmpty())
            return waybillNumber.trimmed();
        return t.startsWith(QLatin1String("KV1:D:")) ? t : QStringLiteral("KV1:D:") + t;
    }
    QWidget *createQrView(const QString &text, int side, QWidget *parent) const override;
    void copyText(const QString &text) override { copied.append(text); }
    bool canPickImages() const override { return true; }
    QCoro::Task<QStringList> pickImages(QWidget *) override
    {
        // Counts each opening, even when pickedFiles is empty as after a cancelled pick.
        ++pickerOpened;
        co_return pickedFiles;
    }

    QList<WaybillShareRequest> shared;
    bool holdShares = false;
    QStringList released;
    QString failShareWith;
    QStringList copied;
    QStringList pickedFiles;
    int pickerOpened = 0;
};

// The QR code stand-in: a square label holding the text it would encode.
inline QWidget *RecordingDocumentActions::createQrView(const QString &text, int side, QWidget *parent) const
{
    auto *view = new QLabel(QStringLiteral("QR"), parent);
    // Tests read the encoded text from this property instead of decoding an image.
    view->setProperty("qrText", text);
    view->setAlignment(Qt::AlignCenter);
    view->setFixedSize(side, side);
    view->setStyleSheet(QStringLiteral("background: #0F172A; color: white;"));
    return view;
}
