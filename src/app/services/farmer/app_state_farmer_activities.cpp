// Farm activities of AppState: the one write path, the device copies of the evidence
// photos and their upload, and the record mapping.
#include "services/farmer/app_state_farmer.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_storage.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/farmer/activity_evidence.h"
#include "services/farmer/activity_outbox.h"
#include "services/farmer/local_iso_time.h"
#include "services/isar_service.h"
#include "services/models/activity_item.h"
#include "services/sync/outbox.h"
#include "utils/state_error.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStandardPaths>

// Saves a farm activity on the device first and sends it to the backend when it can, so that a
// save does not depend on the network. addActivity makes the id, copies the photos, builds the
// entry and hands the local write to AppState, together with either a direct upload or an outbox
// event. The id ties everything together: it names the photo copies, the backend row, the evidence
// rows and the queued event. activityList is the shared state: the new entry is put there before
// the first store write, marked synced by uploadActivityDirectly, and taken out again when the
// save fails.
Q_DECLARE_LOGGING_CATEGORY(lcFarmer)

namespace {

// An absent value becomes an explicit JSON null, so the key is still in the row and the column is
// written rather than left out.
QJsonValue activityOptionalText(const std::optional<QString> &value)
{
    if (!value)
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(*value);
}

// Three states must survive: null means no verdict was given, which is not the same as false.
QJsonValue activityVerdict(const std::optional<bool> &value)
{
    if (!value)
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(*value);
}

// Null means no list was recorded; a list with nothing ticked stays an empty array.
QJsonValue activityTickedList(const std::optional<QStringList> &value)
{
    if (!value)
        return QJsonValue(QJsonValue::Null);
    return QJsonArray::fromStringList(*value);
}

// The activity_items row. The direct upload sends is_synced true and no device path; the
// outbox payload keeps the device copies for the replay to upload.
QJsonObject activityRow(const ActivityEntry &entry, const QString &phone, const QStringList &copies, bool direct)
{
    QJsonObject row;
    row.insert(QStringLiteral("activity_id"), entry.id);
    row.insert(QStringLiteral("farmer_phone"), phone);
    row.insert(QStringLiteral("plot_id"), activityOptionalText(entry.plotId));
    row.insert(QStringLiteral("type"), entry.type);
    row.insert(QStringLiteral("description"), entry.title);
    row.insert(QStringLiteral("timestamp"), LocalIsoTime::format(entry.timestamp));
    row.insert(QStringLiteral("is_synced"), direct);
    row.insert(QStringLiteral("details"), entry.details);
    // photo_path holds one path, so a queued row puts the first copy there and the full list in
    // photo_paths. Without photos a queued row has a null photo_path and an empty photo_paths
    // array.
    if (direct || copies.isEmpty())
        row.insert(QStringLiteral("photo_path"), QJsonValue::Null);
    else
        row.insert(QStringLiteral("photo_path"), copies.first());
    if (!direct)
        row.insert(QStringLiteral("photo_paths"), QJsonArray::fromStringList(copies));
    row.insert(QStringLiteral("is_eu_compliant"), activityVerdict(entry.isEuCompliant));
    row.insert(QStringLiteral("compliance_details"), activityTickedList(entry.complianceDetails));
    return row;
}

SupabaseClient &activityBackend()
{
    return Backend::requiredClient(QStringLiteral("The backend client is not configured."));
}

// Sets only the message; the saved and uploaded flags keep their defaults, and addActivity sets
// them on success alone.
ActivitySaveResult activityFailure(const QString &message)
{
    ActivitySaveResult result;
    result.message = message;
    return result;
}

} // namespace

// The id is the clock in microseconds and a random number, both in hex: 1000000 microseconds and a
// draw of 255 give "ACT-f4240-ff". The random part keeps apart ids made in the same microsecond,
// on one device or on several.
QString AppStateFarmer::newActivityId()
{
    const qint64 micros = LocalIsoTime::microsecondsOf(Clock::current().now());
    // bounded() excludes its limit, so the draw runs from 0 to 2147483646.
    const quint32 draw = QRandomGenerator::system()->bounded(2147483647u);
    return QStringLiteral("ACT-") + QString::number(micros, 16) + QLatin1Char('-') + QString::number(draw, 16);
}

// A root set in evidenceRootDirectory wins; the user's documents folder is used only when that is
// empty. The folder is not created here, persistActivityPhoto does that.
QString AppStateFarmer::evidenceDirectory() const
{
    QString root = evidenceRootDirectory;
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(root).filePath(QString::fromLatin1(ActivityEvidence::folder));
}

// Copies one picked photo into the evidence folder and returns the path of the copy. A missing
// source and a failed copy both come back as no value, so the caller has one case to handle; only
// the failed copy is logged.
QCoro::Task<std::optional<QString>> AppStateFarmer::persistActivityPhoto(QString sourcePath, QString baseName)
{
    try {
        if (!QFileInfo::exists(sourcePath) || !QFileInfo(sourcePath).isFile())
            co_return std::nullopt;
        const QString extension = ActivityEvidence::deviceExtension(sourcePath);
        const QString directory = evidenceDirectory();
        // mkpath also succeeds when the folder is already there, so a false result is a real
        // failure.
        if (!QDir().mkpath(directory))
            throw std::runtime_error("the evidence folder could not be created");
        const QString target = QDir(directory).filePath(baseName + QLatin1Char('.') + extension);
        // QFile::copy never overwrites, so a file left under the same name has to go first or the
        // copy would fail.
        if (QFileInfo::exists(target))
            QFile::remove(target);
        if (!QFile::copy(sourcePath, target))
            throw std::runtime_error("the photo could not be copied");
        co_return QDir::toNativeSeparators(target);
    } catch (const std::exception &error) {
        qCWarning(lcFarmer).noquote() << QStringLiteral("Failed to preserve activity photo: ") + QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

// Uploads the device copies in list order, then writes one evidence row for each, and returns the
// signed links in the same order. It reports trouble by throwing; uploadActivityDirectly turns
// that into a false result.
QCoro::Task<QStringList> AppStateFarmer::syncActivityEvidence(QString activityId, QStringList devicePaths)
{
    AppState &state = farmerCore();
    const QString userId = state.currentBackendUserId();
    // Checked before any file is read, because the user id is part of every object path and the
    // session phone goes into each row.
    if (userId.isEmpty() || !state.hasCurrentSupabasePhoneSession())
        throw StateError(QStringLiteral("A verified phone session is required to sync evidence photos"));
    SupabaseClient &client = activityBackend();
    const StorageBucket bucket = client.storage().from(QString::fromLatin1(ActivityEvidence::bucket));
    QJsonArray rows;
    QStringList urls;
    for (int i = 0; i < devicePaths.size(); ++i) {
        const QString path = devicePaths.at(i);
        QFile file(path);
        // One unreadable photo stops the whole sync, so an activity is not reported as uploaded
        // with part of its evidence missing.
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            throw StateError(QStringLiteral("Evidence photo is no longer available"));
        const QByteArray bytes = file.readAll();
        file.close();
        const QString extension = ActivityEvidence::objectExtension(path);
        const QString objectPath = ActivityEvidence::objectPath(userId, activityId, i, path);
        StorageUploadOptions options;
        options.contentType = ActivityEvidence::mimeType(extension).toUtf8();
        options.cacheControl = QStringLiteral("3600");
        // With upsert a repeated attempt may replace an object already stored under the path,
        // where a plain upload would be refused.
        options.upsert = true;
        co_await bucket.upload(objectPath, bytes, options);
        QJsonObject row;
        row.insert(QStringLiteral("activity_id"), activityId);
        row.insert(QStringLiteral("farmer_phone"), state.sessionPhone);
        row.insert(QStringLiteral("storage_path"), objectPath);
        row.insert(QStringLiteral("mime_type"), ActivityEvidence::mimeType(extension));
        row.insert(QStringLiteral("size_bytes"), qint64(bytes.size()));
        // The list index is both part of the object path and the sort order: two photos get 0 and
        // 1. The order of devicePaths must therefore stay the same between attempts.
        row.insert(QStringLiteral("sort_order"), i);
        rows.append(row);
        // The signed link is time-limited, so it is only returned to the caller; the row keeps the
        // lasting storage path.
        const QUrl signedUrl = co_await bucket.createSignedUrl(objectPath, ActivityEvidence::signedUrlSeconds);
        urls.append(signedUrl.toString());
    }
    // The rows go in one request after all uploads, so none points to a photo that was not
    // uploaded. The conflict key activity_id, sort_order makes a repeat update the rows instead of
    // adding duplicates.
    if (!rows.isEmpty())
        co_await client.from(QStringLiteral("activity_evidence")).upsert(rows, QStringLiteral("activity_id,sort_order")).execute();
    co_return urls;
}

// The phone comes from the current session, not from the entry, so this must run while the owner
// of the activity is signed in.
ActivityItem AppStateFarmer::mapActivityToIsar(const ActivityEntry &entry) const
{
    ActivityItem item;
    item.activityId = entry.id;
    item.userPhone = farmerCore().sessionPhone;
    item.type = entry.type;
    item.description = entry.title;
    item.timestamp = entry.timestamp;
    item.isSynced = entry.isSynced;
    item.details = entry.details;
    item.photoPath = entry.photoPath;
    item.isEuCompliant = entry.isEuCompliant;
    item.complianceDetails = entry.complianceDetails;
    return item;
}

// The fields read through value() must be present in the record; the photo path, verdict and
// ticked list may be empty and are copied as they are.
ActivityEntry AppStateFarmer::mapActivityFromIsar(const ActivityItem &record)
{
    ActivityEntry entry;
    entry.id = record.activityId.value();
    entry.type = record.type.value();
    entry.title = record.description.value();
    entry.timestamp = record.timestamp.value();
    entry.isSynced = record.isSynced.value();
    entry.details = record.details.value();
    entry.photoPath = record.photoPath;
    entry.isEuCompliant = record.isEuCompliant;
    entry.complianceDetails = record.complianceDetails;
    return entry;
}

// Sends the activity row first and then the evidence that refers to its id. Any standard exception
// on the way gives false, and the activity counts as uploaded only when both steps went through.
QCoro::Task<bool> AppStateFarmer::uploadActivityDirectly(ActivityEntry entry, QStringList copies)
{
    AppState &state = farmerCore();
    try {
        const QJsonObject row = activityRow(entry, state.sessionPhone, copies, true);
        co_await activityBackend().from(QStringLiteral("activity_items")).upsert(row).execute();
        co_await syncActivityEvidence(entry.id, copies);
    } catch (const std::exception &error) {
        qCWarning(lcFarmer).noquote() << QStringLiteral("Direct activity upload failed, queueing in outbox: ")
                                             + QString::fromUtf8(error.what());
        co_return false;
    }
    // entry is a copy, so the shared list has to be marked separately, found by id since its order
    // may have changed during the awaits.
    for (ActivityEntry &e : activityList) {
        if (e.id == entry.id)
            e.isSynced = true;
    }
    // The local copy needs the mark too, because the record saved below is built from it. A
    // failure of that save does not change the result.
    entry.isSynced = true;
    try {
        co_await state.isar().saveActivityItem(mapActivityToIsar(entry));
    } catch (const std::exception &error) {
        // The backend holds the activity; only the device's synced mark is behind.
        qCWarning(lcFarmer).noquote() << QStringLiteral("Direct activity upload failed, queueing in outbox: ")
                                             + QString::fromUtf8(error.what());
    }
    co_return true;
}

QCoro::Task<ActivitySaveResult> AppStateFarmer::addActivity(QString type, QString title, QString details)
{
    const ActivityExtras none;
    co_return co_await addActivity(std::move(type), std::move(title), std::move(details), none);
}

// The steps that can refuse the save, the photo limit and the copying, come before the list or the
// store is touched. After them every standard exception lands in one failure text, which decides
// the result at the end.
QCoro::Task<ActivitySaveResult> AppStateFarmer::addActivity(QString type, QString title, QString details,
                                                            ActivityExtras extras)
{
    AppState &state = farmerCore();
    const QString id = newActivityId();
    // Refused before copying starts, so a rejected request creates no files.
    if (extras.photoPaths.size() > ActivityEvidence::maxPhotos)
        co_return activityFailure(QStringLiteral("A maximum of two evidence photos is allowed."));

    QStringList copies;
    for (int i = 0; i < extras.photoPaths.size(); ++i) {
        // The index keeps the names of one activity's photos apart: the id followed by "-0", then
        // "-1".
        const QString base = id + QLatin1Char('-') + QString::number(i);
        const std::optional<QString> copy = co_await persistActivityPhoto(extras.photoPaths.at(i), base);
        if (!copy)
            co_return activityFailure(QStringLiteral("The evidence photo could not be saved. Please try again."));
        copies.append(*copy);
    }

    ActivityEntry entry;
    entry.id = id;
    entry.type = type;
    entry.title = title;
    entry.timestamp = Clock::current().now();
    entry.isSynced = false;
    entry.details = details;
    if (!copies.isEmpty())
        entry.photoPath = copies.first();
    entry.isEuCompliant = extras.isEuCompliant;
    entry.complianceDetails = extras.complianceDetails;
    entry.plotId = extras.plotId;

    bool uploaded = false;
    QString failure;
    try {
        IsarService *store = &state.isar();
        // Tested before the entry joins the list, so a closed store ends the save with nothing to
        // show.
        if (!store->isReady() || !store->isar())
            throw StateError(QStringLiteral("the local store is not open"));
        ActivityItem record = mapActivityToIsar(entry);
        // The callback returns void, so a refused write can only be reported by throwing. The
        // record is captured by value and the lambda is mutable so that the store may change its
        // own copy.
        const std::function<void()> records = [store, record]() mutable {
            if (!store->upsertActivityItem(record))
                throw StateError(QStringLiteral("the local store is not open"));
        };
        // Built with direct false, so the payload keeps is_synced false and the device paths that
        // a later replay needs.
        const OutboxWrite event{QString::fromLatin1(ActivityOutbox::kind), id, QString::fromLatin1(OutboxAction::create),
                                activityRow(entry, state.sessionPhone, copies, false).toVariantMap()};
        // Named, not temporaries of the co_await below (GCC 12 destroys those twice).
        const QList<OutboxWrite> noOtherWrites;
        QList<OutboxWrite> queued;
        // With Supabase inactive the list stays empty: the record is saved on the device and no
        // event is queued.
        if (state.isSupabaseActive())
            queued.append(event);
        // Must come before the awaits below, since uploadActivityDirectly looks for the entry in
        // this list to mark it synced.
        activityList.prepend(entry);
        SupabaseClient *client = Backend::client();
        if (state.isSupabaseActive() && state.isOnline && client) {
            AppStateFarmer *self = this;
            // entry and copies are captured by value and the function is a named local, so they
            // stay alive while the coroutine is suspended; the object behind self has to outlive
            // the await.
            const std::function<QCoro::Task<bool>()> direct = [self, entry, copies]() { return self->uploadActivityDirectly(entry, copies); };
            uploaded = co_await state.saveAndSend(records, noOtherWrites, event, direct);
        } else {
            co_await state.saveAndQueue(records, queued);
        }
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
        // An empty failure text means success further down, so an exception without a message
        // needs a text of its own or it would pass as a saved activity.
        if (failure.isEmpty())
            failure = QStringLiteral("unknown error");
    }

    if (!failure.isEmpty()) {
        // The record and its event are written together or not at all: nothing of the
        // activity stays behind to come back on the next load unqueued.
        qCWarning(lcFarmer).noquote() << QStringLiteral("Failed to persist activity item: ") + failure;
        // Removed by id rather than from the front, because other entries may have been added
        // during the awaits.
        activityList.removeIf([&id](const ActivityEntry &e) { return e.id == id; });
        state.notifyListeners();
        co_return activityFailure(QStringLiteral("Activity could not be saved locally."));
    }

    // Listeners hear of the activity only now, with its final synced mark. A result with saved
    // true and uploaded false is still a success: the activity is on the device.
    state.notifyListeners();
    ActivitySaveResult result;
    result.saved = true;
    result.uploaded = uploaded;
    co_return result;
}
