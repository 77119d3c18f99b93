// Pulls an account's rows from the backend into the session, the in-memory lists and the
// local store. Each step catches its own failures so that one missing table does not
// cost the others.
#include "services/sync/cloud_restore.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_storage.h"
#include "platform/clock.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "services/kyc/kyc_status.h"
#include "services/phone_text.h"
#include "services/record_codec.h"
#include "services/models/harvest_batch.h"
#include "services/plots/boundary_points.h"
#include "utils/json_numbers.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>

// Gives the restore its own category, so Qt's logging rules can switch its lines on or off apart
// from the rest.
Q_LOGGING_CATEGORY(lcRestore, "kavendu.restore")

namespace CloudRestore {

namespace {

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

void log(const QString &line) { qCWarning(lcRestore).noquote() << line; }

// A key missing from the row gives undefined and an SQL null gives null; both count as absent.
// Empty text, 0 and false are present values, so they are not replaced by a fallback.
bool present(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

bool present(const QJsonObject &row, const char *key)
{
    return present(row.value(QLatin1String(key)));
}

// Gives scalars a text form, so a key or id may arrive as a number or as text: 42 and "42" both
// become "42". Null and undefined become an empty string.
QString valueText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble())
        return v.toVariant().toString();
    if (v.isNull() || v.isUndefined())
        return {};
    return v.toVariant().toString();
}

// One look-up of the key per field: a restore reads some twenty fields of every row.
QString textOr(const QJsonObject &row, const char *key, const QString &fallback)
{
    // The fallback stands in for a missing or null column only. A column that holds empty text
    // returns that empty text.
    const QJsonValue v = row.value(QLatin1String(key));
    return present(v) ? valueText(v) : fallback;
}

// Accepts numbers sent as JSON numbers and as text, so 12.5 and "12.5" give the same result. Text
// that is no number gives 0 and not the fallback, while a value of another type, such as true,
// gives the fallback.
double realOr(const QJsonObject &row, const char *key, double fallback)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (!present(v))
        return fallback;
    return v.isString() ? v.toString().toDouble() : v.toDouble(fallback);
}

// Returns an invalid QDateTime for anything that cannot be read, and leaves it to the caller to
// decide what that means: plotEntry leaves the field unset, batchEntry and activityEntry take the
// current time, and creditLogEntry throws.
QDateTime parseTime(const QJsonValue &v)
{
    if (!v.isString())
        return {};
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(v.toString(), Qt::ISODate);
    return t.isValid() ? t.toLocalTime() : QDateTime();
}

// Throws instead of returning null, so that a missing client ends up in the catch block of the
// step that asked for it, like any other failed request.
SupabaseClient &client()
{
    SupabaseClient *c = Backend::client();
    if (!c)
        throw std::runtime_error("the backend client is not initialised");
    return *c;
}

QVariantList variantList(const QStringList &list)
{
    QVariantList out;
    for (const QString &s : list)
        out.append(s);
    return out;
}

// Rows of one kind by their key, in first-seen order; a later row with the same key
// replaces the earlier one in its place.
struct Gathered {
    // Both members hold the same keys: order gives the sequence, which a hash does not keep, and
    // rows gives the latest content for each key.
    QStringList order;
    QHash<QString, QJsonObject> rows;

    // May be called several times to merge the results of several queries. With A and B from the
    // first batch and B and C from the second, the order is A, B, C and B holds the row of the
    // second batch.
    void add(const QJsonArray &batch, const char *keyColumn)
    {
        order.reserve(order.size() + batch.size());
        rows.reserve(rows.size() + batch.size());
        for (const QJsonValue &v : batch) {
            const QJsonObject row = v.toObject();
            const QJsonValue keyValue = row.value(QLatin1String(keyColumn));
            // The row's own id replaces the key column only when that column is missing or null. A
            // row that still has no key is left out, because it could not be told apart from
            // others.
            const QString key = present(keyValue) ? valueText(keyValue) : textOr(row, "id", QString());
            if (key.isEmpty())
                continue;
            const auto it = rows.find(key);
            if (it == rows.end()) {
                order.append(key);
                rows.insert(key, row);
            } else {
                *it = row;
            }
        }
    }
};

// The arguments are taken by value because the coroutine is suspended during the request, when
// references to a caller's temporaries would no longer be valid.
QCoro::Task<QJsonArray> selectIn(QString table, QString column, QStringList values)
{
    co_return co_await client().from(table).select().in(column, variantList(values)).rows();
}

// The same names serve as column names in the backend row and as keys in the map given to
// applyProfileColumns, so a change to one of them affects both sides.
const char *const kCredentialColumns[] = {"pin_hash", "salt", "approval_pin_hash", "approval_salt"};
const char *const kKycTextColumns[] = {"national_id",  "id_type",     "gender",           "dob",
                                       "county",       "coop_name",   "coop_member_no",   "id_front_url",
                                       "id_back_url",  "deed_document_url", "primary_commodity"};

// A kind's restored rows are written in one transaction: one commit instead of one per
// row. A row that fails is skipped alone ("Skipped restoring …") and the others still
// commit. When the commit itself fails, the rows are written once more one by one, so
// that again only the rows the store refuses are skipped.
template <typename Entry>
void saveRestored(AppState &state, QList<Entry> &list, const Gathered &gathered, const char *keyColumn,
                  const QString &skippedPrefix, const std::function<Entry(const QString &, const QJsonObject &)> &save)
{
    // The list may already hold entries, so the starting length is remembered to let a failed pass
    // be undone without touching them.
    const qsizetype start = list.size();
    QStringList skipped;
    // One attempt at all rows. An entry joins the list only after save has returned, so a row
    // whose store write throws appears in neither the list nor the count of restored entries.
    // Errors are caught per row and kept as text, which prevents one row from ending the batch.
    auto pass = [&] {
        for (const QString &key : gathered.order) {
            const QJsonObject row = gathered.rows.value(key);
            try {
                list.append(save(key, row));
            } catch (const std::exception &e) {
                skipped.append(skippedPrefix + textOr(row, keyColumn, QString()) + QStringLiteral(": ") + errorText(e));
            }
        }
    };
    // Row errors never leave the pass, so an exception caught here comes from the batch itself.
    try {
        state.isar().writeBatch(pass);
    } catch (const std::exception &) {
        // Entries and messages of the failed attempt are dropped first; otherwise the second pass
        // would list each row twice. That pass runs outside writeBatch, so each save stands alone.
        list.remove(start, list.size() - start);
        skipped.clear();
        pass();
    }
    // The messages are logged only now, so those of an abandoned first pass do not show up.
    for (const QString &line : std::as_const(skipped))
        log(line);
}

// ---- steps -----------------------------------------------------------------------------

QCoro::Task<> restoreProfile(AppState &state, QString phone, QStringList variations, QString *remoteStatus)
{
    try {
        const QJsonArray rows = co_await selectIn(QStringLiteral("profiles"), QStringLiteral("phone"), variations);
        if (rows.isEmpty())
            co_return;
        // Several spellings of the phone number may match more than one row; only the first row is
        // used.
        const QJsonObject row = rows.first().toObject();
        QVariantMap changes;
        const QString fullName = textOr(row, "full_name", QString());
        if (!fullName.isEmpty()) {
            changes.insert(QStringLiteral("full_name"), fullName);
            state.sessionName = fullName;
        }
        if (present(row, "kyc_status"))
            *remoteStatus = valueText(row.value(QStringLiteral("kyc_status")));
        // Null columns are left out of the map, so a row without a salt does not pass on an empty
        // one.
        for (const char *key : kCredentialColumns) {
            if (present(row, key))
                changes.insert(QLatin1String(key), valueText(row.value(QLatin1String(key))));
        }
        state.applyProfileColumns(changes);
        // The approval pair is a credential: it is kept in the encrypted store.
        if (state.secureStorage) {
            if (present(row, "approval_pin_hash"))
                co_await state.secureStorage->write(QStringLiteral("approval_pin_hash_") + phone,
                                                    valueText(row.value(QStringLiteral("approval_pin_hash"))));
            // Hash and salt are written one by one, each only when the row has it. The key ends in
            // the phone number exactly as it was passed to the restore, not in a normalised form.
            if (present(row, "approval_salt"))
                co_await state.secureStorage->write(QStringLiteral("approval_salt_") + phone,
                                                    valueText(row.value(QStringLiteral("approval_salt"))));
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("Failed restoring profile from cloud: ") + errorText(e));
    }
}

// Works like restoreProfile on the KYC table. The status is not put among the changes but returned
// through remoteStatus, because it still has to be weighed against the one from the profile row.
QCoro::Task<> restoreKyc(AppState &state, QStringList variations, QString *remoteStatus)
{
    try {
        const QJsonArray rows = co_await selectIn(QStringLiteral("farmer_kyc_profiles"), QStringLiteral("user_phone"), variations);
        if (rows.isEmpty())
            co_return;
        const QJsonObject row = rows.first().toObject();
        QVariantMap changes;
        for (const char *key : kKycTextColumns) {
            if (present(row, key))
                changes.insert(QLatin1String(key), valueText(row.value(QLatin1String(key))));
        }
        // This amount is provisional: restoreCreditLogs runs later and replaces it when the
        // financing rows add up to more than zero.
        if (present(row, "outstanding_credit"))
            changes.insert(QStringLiteral("outstanding_credit"), realOr(row, "outstanding_credit", 0));
        state.applyProfileColumns(changes);
        if (present(row, "kyc_status"))
            *remoteStatus = valueText(row.value(QStringLiteral("kyc_status")));
    } catch (const std::exception &e) {
        log(QStringLiteral("Failed restoring KYC profile from cloud: ") + errorText(e));
    }
}

// Passes on the two backend answers separately, each empty when its table gave none, and leaves
// the choice between them to AppState.
QString resolveStatus(AppState &state, const QString &remoteProfile, const QString &remoteKyc)
{
    KycStatusSources sources;
    sources.remoteProfileStatus = remoteProfile;
    sources.remoteKycStatus = remoteKyc;
    return state.resolveEffectiveKycStatus(sources);
}

// Rebuilds the plot list from the backend and then adds what only this device has. With A and B on
// the device and B and C on the backend, the list becomes B, C, A. If both queries fail, nothing
// was gathered and the earlier plots are all taken up again.
QCoro::Task<> restorePlots(AppState &state, QStringList variations, QString owner)
{
    const QList<PlotItem> previous = state.plotList;
    state.plotList.clear();
    Gathered plots;
    try {
        plots.add(co_await selectIn(QStringLiteral("plots"), QStringLiteral("farmer_phone"), variations), "plot_id");
    } catch (const std::exception &e) {
        log(QStringLiteral("Failed restoring plots by farmer_phone: ") + errorText(e));
    }
    // Rows found under user_phone complete those found under farmer_phone, and replace them where
    // the plot_id is the same. A failure here is passed over without a log line and costs only
    // these extra rows.
    try {
        plots.add(co_await selectIn(QStringLiteral("plots"), QStringLiteral("user_phone"), variations), "plot_id");
    } catch (...) {
    }
    saveRestored<PlotItem>(state, state.plotList, plots, "plot_id", QStringLiteral("Skipped restoring plot "),
                           [&](const QString &key, const QJsonObject &row) {
                               const PlotItem entry = plotEntry(key, row);
                               Plot record = state.mapPlotToIsar(entry);
                               // The record is filed under the signed-in account's normalised
                               // number, whichever spelling the row was found by.
                               record.userPhone = owner;
                               state.isar().upsertPlot(record);
                               return entry;
                           });
    // Plots that exist only on this device stay after the backend's. A failure here is
    // not a row's: it ends the restore.
    const QSet<QString> restored(plots.order.begin(), plots.order.end());
    // Runs after the backend's rows were saved and outside any batch. An exception leaves this
    // function, skips the remaining steps of restoreSteps and is handled in run.
    for (const PlotItem &entry : previous) {
        if (restored.contains(entry.id))
            continue;
        state.plotList.append(entry);
        Plot record = state.mapPlotToIsar(entry);
        record.userPhone = owner;
        state.isar().upsertPlot(record);
    }
    co_return;
}

// Which columns are searched depends on the role. An aggregator gets the batches of the primary
// facility, those received under the account's number and those filed under user_phone. A farmer
// gets those under farmer_phone and user_phone, and other roles only those under farmer_phone. A
// batch found by several queries appears once.
QCoro::Task<> restoreBatches(AppState &state, QStringList variations, QString owner)
{
    state.batchList.clear();
    Gathered batches;
    // The role is read once, before the first suspension, so that both query blocks work with the
    // same one even if the session changes meanwhile.
    const UserRole role = state.currentRole;
    try {
        if (role == UserRole::aggregator) {
            const std::optional<QString> facility = co_await state.loadCurrentPrimaryFacilityId();
            // Without a facility this query is left out, as there is no id to filter by; the query
            // by receiver still runs.
            if (facility && !facility->isEmpty())
                batches.add(co_await client().from(QStringLiteral("harvest_batches")).select().eq(QStringLiteral("receiving_facility_id"), *facility).rows(),
                            "batch_id");
            batches.add(co_await selectIn(QStringLiteral("harvest_batches"), QStringLiteral("coop_received_by"), variations), "batch_id");
        } else {
            batches.add(co_await selectIn(QStringLiteral("harvest_batches"), QStringLiteral("farmer_phone"), variations), "batch_id");
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("Failed restoring harvest batches for role ") + role.name() + QStringLiteral(": ") + errorText(e));
    }
    // This second look-up has its own try block, so it also runs when the first block failed.
    if (role == UserRole::farmer || role == UserRole::aggregator) {
        try {
            batches.add(co_await selectIn(QStringLiteral("harvest_batches"), QStringLiteral("user_phone"), variations), "batch_id");
        } catch (...) {
        }
    }
    state.batchList.reserve(batches.order.size());
    saveRestored<BatchItem>(state, state.batchList, batches, "batch_id", QStringLiteral("Skipped restoring batch "),
                            [&](const QString &key, const QJsonObject &row) {
                                BatchItem entry = batchEntry(key, row);
                                HarvestBatch record = state.mapBatchToIsar(entry);
                                record.userPhone = owner;
                                state.isar().upsertHarvestBatch(record);
                                return entry;
                            });
}

// Maps each activity id to signed links for its evidence files. The links keep the order of the
// sorted rows, which matters because activityEntry takes the first one as the photo. After a
// failure the links collected so far are still returned, and activities without any fall back to
// their photo_path column.
QCoro::Task<QHash<QString, QStringList>> evidenceUrls(QStringList activityIds)
{
    QHash<QString, QStringList> urls;
    try {
        const QJsonArray rows = co_await client()
                                    .from(QStringLiteral("activity_evidence"))
                                    .select(QStringLiteral("activity_id, storage_path, sort_order"))
                                    .in(QStringLiteral("activity_id"), variantList(activityIds))
                                    .order(QStringLiteral("sort_order"), false, PostgrestQuery::Nulls::last)
                                    .rows();
        const StorageBucket bucket = client().storage().from(QStringLiteral("activity-images"));
        for (const QJsonValue &v : rows) {
            const QJsonObject row = v.toObject();
            if (!present(row, "activity_id") || !present(row, "storage_path"))
                continue;
            // A path that would lead out of the bucket is skipped alone; the others still load.
            const QString storagePath = valueText(row.value(QStringLiteral("storage_path")));
            if (!StorageBucket::checkedObjectPath(storagePath))
                continue;
            const QUrl signedUrl = co_await bucket.createSignedUrl(storagePath, 3600);
            // The first link of an activity creates its list, so activities without evidence have
            // no entry in the map.
            urls[valueText(row.value(QStringLiteral("activity_id")))].append(signedUrl.toString());
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("Failed restoring activity evidence: ") + errorText(e));
    }
    co_return urls;
}

// Gathers the rows under both phone columns, fetches the photo links and only then saves. The
// links have to be ready beforehand, because the function given to saveRestored runs synchronously
// inside the store write and cannot await a request.
QCoro::Task<> restoreActivities(AppState &state, QStringList variations, QString owner)
{
    state.activityList.clear();
    Gathered activities;
    try {
        activities.add(co_await selectIn(QStringLiteral("activity_items"), QStringLiteral("farmer_phone"), variations), "activity_id");
    } catch (const std::exception &e) {
        log(QStringLiteral("Failed restoring activity items by farmer_phone: ") + errorText(e));
    }
    try {
        activities.add(co_await selectIn(QStringLiteral("activity_items"), QStringLiteral("user_phone"), variations), "activity_id");
    } catch (...) {
    }
    QHash<QString, QStringList> urls;
    // Without activities there is nothing to ask for, and without a matching phone session the
    // request is not made at all; the map then stays empty.
    if (!activities.order.isEmpty() && state.hasCurrentSupabasePhoneSession())
        urls = co_await evidenceUrls(activities.order);
    saveRestored<ActivityEntry>(state, state.activityList, activities, "activity_id", QStringLiteral("Skipped restoring activity "),
                                [&](const QString &key, const QJsonObject &row) {
                                    const ActivityEntry entry = activityEntry(key, row, urls.value(key));
                                    ActivityItem record = state.mapActivityToIsar(entry);
                                    record.userPhone = owner;
                                    state.isar().upsertActivityItem(record);
                                    return entry;
                                });
}

// Collects the financing entries that belong to no organisation and adds up what is still owed.
// For a disbursed order of 1000 with 400 repaid, 600 is added; a pending order of 500 is listed
// but adds nothing.
QCoro::Task<> restoreCreditLogs(AppState &state, QStringList variations)
{
    QVariantList logs;
    double total = 0;
    // Set only after the last row. If the query or a row throws, the sum may be partial and must
    // not replace the outstanding credit.
    bool complete = false;
    try {
        const QJsonArray rows = co_await client()
                                    .from(QStringLiteral("agrovet_input_financing"))
                                    .select()
                                    .in(QStringLiteral("farmer_phone"), variantList(variations))
                                    .order(QStringLiteral("created_at"), false)
                                    .rows();
        for (const QJsonValue &v : rows) {
            const QJsonObject row = v.toObject();
            if (present(row, "organization_id") && !valueText(row.value(QStringLiteral("organization_id"))).trimmed().isEmpty())
                continue; // cooperative-linked orders live with the cooperative
            const QVariantMap entry = creditLogEntry(row);
            logs.append(entry);
            const double remaining = entry.value(QStringLiteral("remaining_balance")).toDouble();
            // The comparison ignores letter case. A balance of zero or below is left out, so an
            // overpaid order does not reduce what is owed on the others.
            if (entry.value(QStringLiteral("approval_status")).toString().toLower() == QLatin1String("disbursed") && remaining > 0)
                total += remaining;
        }
        complete = true;
    } catch (const std::exception &e) {
        log(QStringLiteral("Failed restoring agrovet input financing logs from cloud: ") + errorText(e));
    }
    QVariantMap changes;
    changes.insert(QStringLiteral("input_credit_logs"), logs);
    // A sum of zero is not written either, which leaves the amount from the KYC row in place.
    if (complete && total > 0)
        changes.insert(QStringLiteral("outstanding_credit"), total);
    state.applyProfileColumns(changes);
}

// Reloads the figures shown for a farmer or an aggregator; other roles have nothing to reload.
// Failures are logged here, so they cannot undo the restored lists.
QCoro::Task<> restoreSummaries(AppState &state)
{
    try {
        if (state.currentRole == UserRole::farmer) {
            co_await state.refreshFarmerFinancialSummary();
        } else if (state.currentRole == UserRole::aggregator) {
            // The reception summary reloads; the restore itself reads neither result.
            co_await state.loadTodayAggregatorDeliveryCount();
            co_await state.loadRecentFacilityReceipts(false);
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("Failed restoring role summary widgets during cloud sync: ") + errorText(e));
    }
}

// Runs the steps one after another, and their order matters. Both remote statuses have to be known
// before the effective one is resolved, and the profile columns are applied before the profile is
// saved. The lists follow, and the summaries come last. Steps that catch their own errors let the
// next one run; what escapes ends the sequence.
QCoro::Task<> restoreSteps(AppState &state, QString phone, QStringList variations)
{
    QString remoteProfileStatus, remoteKycStatus;
    co_await restoreProfile(state, phone, variations, &remoteProfileStatus);
    co_await restoreKyc(state, variations, &remoteKycStatus);
    QVariantMap status;
    status.insert(QStringLiteral("kyc_status"), resolveStatus(state, remoteProfileStatus, remoteKycStatus));
    state.applyProfileColumns(status);

    // The flag carries the outcome out of the catch block, because C++ does not allow co_await
    // inside a handler.
    bool profileSaved = true;
    try {
        co_await state.saveFarmerProfile(true);
    } catch (const std::exception &e) {
        log(QStringLiteral("Failed saving restored profile locally: ") + errorText(e));
        profileSaved = false;
    }
    if (!profileSaved)
        co_await state.isar().deleteFarmerProfile(phone);

    // run fills in an empty session phone before this point, so the owner is taken from the
    // session and normalised once for the three kinds of rows.
    const QString owner = PhoneText::normalize(state.sessionPhone);
    co_await restorePlots(state, variations, owner);
    co_await restoreBatches(state, variations, owner);
    co_await restoreActivities(state, variations, owner);
    co_await restoreCreditLogs(state, variations);
    co_await restoreSummaries(state);

    if (state.currentRole == UserRole::farmer)
        state.invalidateRoleAlerts();
    else
        state.notifyListeners();
    qCInfo(lcRestore).noquote() << "Full cloud data restoration complete for " + phone + QStringLiteral(".");
}

} // namespace

// Lists the spellings under which an account's rows may be filed, without duplicates and starting
// with the one passed in. For 254700000000 these can also be 0700000000, +254700000000 and
// 700000000, each kept only if it normalises to the same canonical number. A number of three
// digits or fewer gives an empty list.
QStringList fallbackPhoneVariations(const QString &phone)
{
    QStringList out;
    const QString canonical = PhoneText::normalize(phone);
    const QString digits = PhoneText::digits(canonical);
    // "0" or a bare "254" is no subscriber's number.
    if (digits.size() <= 3)
        return out;
    // Only spellings of this account: a dropped prefix can make another country's number.
    auto add = [&out, &canonical](const QString &s) {
        // The normalisation test is made for each candidate, including the number as passed in.
        if (!s.isEmpty() && !out.contains(s) && PhoneText::normalize(s) == canonical)
            out.append(s);
    };
    add(phone);
    add(canonical);
    add(digits);
    // Only a full number of 3 + 9 digits is split. The form with 254 in front equals the digits
    // added above, so it adds nothing new.
    if (digits.startsWith(QLatin1String("254")) && digits.size() == 12) {
        const QString nine = digits.mid(3);
        add(QLatin1Char('0') + nine);
        add(QStringLiteral("254") + nine);
        add(QStringLiteral("+254") + nine);
        add(nine);
    }
    return out;
}

// Builds a plot from a backend row, with a default for each missing or null text and 0 for a
// missing area. The id is the key the row was gathered under, which may be the row's id when
// plot_id is missing.
PlotItem plotEntry(const QString &key, const QJsonObject &row)
{
    PlotItem e;
    e.id = key;
    e.name = textOr(row, "name", QStringLiteral("Restored Plot"));
    e.tenureType = textOr(row, "tenure_type", QStringLiteral("Customary Title"));
    e.area = realOr(row, "area", 0);
    e.verificationStatus = textOr(row, "verification_status", QStringLiteral("PENDING_VERIFICATION"));
    // A missing or unreadable time leaves submittedAt untouched, so the current time never passes
    // for a submission time.
    const QDateTime submitted = parseTime(row.value(QStringLiteral("submitted_at")));
    if (submitted.isValid())
        e.submittedAt = submitted;
    e.points = BoundaryPoints::fromJson(row.value(QStringLiteral("boundary_points")));
    return e;
}

// Builds a batch from a backend row. Fields with a sensible default receive it when the column is
// missing or null. Those that may be unknown are assigned only when the column has a value, so
// that an absent weight or moisture is not mistaken for a measured 0.
BatchItem batchEntry(const QString &key, const QJsonObject &row)
{
    BatchItem e;
    e.batchId = key;
    e.plotName = textOr(row, "plot_name", QString());
    e.commodity = textOr(row, "commodity", QStringLiteral("Coffee"));
    e.weight = realOr(row, "weight", 0);
    // A count no whole number holds reads as absent: the default, or no value.
    e.bags = int(JsonNumbers::toWhole(realOr(row, "bags", 1)).value_or(1));
    // Without stored QR data the batch's own key is used, so the field is filled even then.
    e.qrCodeData = textOr(row, "qr_code_data", key);
    const QDateTime at = parseTime(row.value(QStringLiteral("timestamp")));
    e.timestamp = at.isValid() ? at : Clock::current().now();
    // A missing column counts as sealed, in line with the default of batch_status below.
    e.isSealed = present(row, "is_sealed") ? row.value(QStringLiteral("is_sealed")).toBool() : true;
    e.batchStatus = textOr(row, "batch_status", QStringLiteral("sealed"));
    e.grade = textOr(row, "grade", QStringLiteral("Grade A"));
    e.moisture = realOr(row, "moisture", 0);
    if (present(row, "product_form"))
        e.productForm = textOr(row, "product_form", QString());
    if (present(row, "declared_moisture_percent"))
        e.declaredMoisturePercent = realOr(row, "declared_moisture_percent", 0);
    e.variety = textOr(row, "variety", QStringLiteral("SL28"));
    e.warehouseLocation = textOr(row, "warehouse_location", QStringLiteral("Nairobi Central"));
    e.marketPrice = realOr(row, "market_price", 0);
    e.grossEarnings = realOr(row, "gross_earnings", 0);
    e.deductions = realOr(row, "deductions", 0);
    e.netPayment = realOr(row, "net_payment", 0);
    if (present(row, "bag_type_id"))
        e.bagTypeId = textOr(row, "bag_type_id", QString());
    if (present(row, "bag_type_name"))
        e.bagTypeName = textOr(row, "bag_type_name", QString());
    if (present(row, "aggregate_lot_id"))
        e.aggregateLotId = textOr(row, "aggregate_lot_id", QString());
    if (present(row, "bag_standard_weight_kg"))
        e.bagStandardWeightKg = realOr(row, "bag_standard_weight_kg", 0);
    if (present(row, "partial_bag_weight_kg"))
        e.partialBagWeightKg = realOr(row, "partial_bag_weight_kg", 0);
    // Two conditions apply: the column must have a value, and that value must be a whole number.
    // Otherwise the count stays unset, unlike bags, which falls back to 1.
    if (present(row, "full_bag_count")) {
        if (const std::optional<qint64> full = JsonNumbers::toWhole(realOr(row, "full_bag_count", 0)))
            e.fullBagCount = int(*full);
    }
    return e;
}

// Builds an activity from a backend row and the links found for it. It is marked as synced because
// the row comes from the backend.
ActivityEntry activityEntry(const QString &key, const QJsonObject &row, const QStringList &evidenceUrls)
{
    ActivityEntry e;
    e.id = key;
    e.type = textOr(row, "type", QStringLiteral("Farm Audit"));
    e.title = textOr(row, "description", QString());
    const QDateTime at = parseTime(row.value(QStringLiteral("timestamp")));
    e.timestamp = at.isValid() ? at : Clock::current().now();
    e.isSynced = true;
    e.details = textOr(row, "details", QString());
    // A signed link takes precedence over the path in the row, which is used only when there is no
    // evidence.
    if (!evidenceUrls.isEmpty())
        e.photoPath = evidenceUrls.first();
    else if (present(row, "photo_path"))
        e.photoPath = textOr(row, "photo_path", QString());
    if (present(row, "is_eu_compliant"))
        e.isEuCompliant = row.value(QStringLiteral("is_eu_compliant")).toBool();
    const QJsonValue compliance = row.value(QStringLiteral("compliance_details"));
    // Two shapes are accepted. An array such as ["shade", true] becomes the texts "shade" and
    // "true"; an object such as {"shade": true} becomes "shade: true". With any other shape the
    // field is not assigned.
    if (compliance.isArray()) {
        QStringList list;
        for (const QJsonValue &v : compliance.toArray())
            list.append(valueText(v));
        e.complianceDetails = list;
    } else if (compliance.isObject()) {
        QStringList list;
        const QJsonObject o = compliance.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            list.append(it.key() + QStringLiteral(": ") + valueText(it.value()));
        e.complianceDetails = list;
    }
    if (present(row, "plot_id"))
        e.plotId = textOr(row, "plot_id", QString());
    return e;
}

// Translates a financing row into the map kept in the profile's credit log. Several values are
// stored under two keys, for example cost and total_cost, so a change to one has to be made to the
// other as well. Throws when issued_at has a value that is no date-time, which restoreCreditLogs
// catches.
QVariantMap creditLogEntry(const QJsonObject &row)
{
    const QString id = textOr(row, "id", QString());
    const QString item = textOr(row, "item_name", QStringLiteral("Agrovet Input"));
    const double cost = realOr(row, "total_cost", 0);
    const double repaid = realOr(row, "amount_repaid", 0);
    // Looks at approval_status first, then at status, and takes pending_approval when both are
    // missing. This result decides whether the balance counts as owed.
    const QString approval = present(row, "approval_status") ? textOr(row, "approval_status", QString())
                                                             : textOr(row, "status", QStringLiteral("pending_approval"));
    // Today's date is only the default for a row without issued_at; an unreadable value is refused
    // instead of being shown as today.
    QDate day = Clock::current().now().date();
    if (present(row, "issued_at")) {
        const QDateTime issued = parseTime(row.value(QStringLiteral("issued_at")));
        if (!issued.isValid())
            throw std::runtime_error("issued_at is not a date-time: " + valueText(row.value(QStringLiteral("issued_at"))).toStdString());
        day = issued.date();
    }
    const QVariant otp = row.value(QStringLiteral("pickup_otp")).toVariant();
    QVariantMap e;
    e.insert(QStringLiteral("id"), id);
    e.insert(QStringLiteral("request_id"), id);
    e.insert(QStringLiteral("item"), item);
    e.insert(QStringLiteral("item_name"), item);
    e.insert(QStringLiteral("cost"), cost);
    e.insert(QStringLiteral("total_cost"), cost);
    e.insert(QStringLiteral("amount_repaid"), repaid);
    // This can be negative when more was repaid than the order cost. The value is stored as it is,
    // and the sum in restoreCreditLogs passes over it.
    e.insert(QStringLiteral("remaining_balance"), cost - repaid);
    e.insert(QStringLiteral("approval_status"), approval);
    e.insert(QStringLiteral("status"), textOr(row, "status", QStringLiteral("Pending")));
    e.insert(QStringLiteral("date"), day.toString(QStringLiteral("dd/MM/yyyy")));
    e.insert(QStringLiteral("vendor"), textOr(row, "vendor_name", QStringLiteral("Kavendu Agrovet Services")));
    e.insert(QStringLiteral("pickup_otp"), otp);
    e.insert(QStringLiteral("sms_otp"), otp);
    e.insert(QStringLiteral("rejection_reason"), row.value(QStringLiteral("rejection_reason")).toVariant());
    e.insert(QStringLiteral("notes"), row.value(QStringLiteral("notes")).toVariant());
    return e;
}

// Entry point of the restore. Does nothing without an active backend, a connection and a phone
// number. Errors that the steps let through are caught here and logged, and a damaged local record
// additionally leads to the account's cached data being cleared.
QCoro::Task<> run(AppState &state, QString phone)
{
    if (!state.isSupabaseActive() || !state.isOnline || phone.isEmpty())
        co_return;
    // Must happen before the steps, since they take the owner of the saved records from the
    // session. A phone number already in the session is kept.
    if (state.sessionPhone.isEmpty())
        state.sessionPhone = phone;
    const QStringList variations = AppStateAuth::getPhoneVariations(phone);
    qCInfo(lcRestore).noquote() << "Starting full cloud data restoration for " + phone + QStringLiteral(" (variations: [")
                                       + variations.join(QStringLiteral(", ")) + QStringLiteral("])...");
    // RecordFormatError is caught ahead of the general handler, which would otherwise swallow it.
    // The clearing awaits the store and so has to wait until the handler has been left.
    bool damaged = false;
    try {
        co_await restoreSteps(state, phone, variations);
    } catch (const RecordFormatError &e) {
        log(QStringLiteral("Error during cloud data restoration: ") + errorText(e));
        damaged = true;
    } catch (const std::exception &e) {
        log(QStringLiteral("Error during cloud data restoration: ") + errorText(e));
    }
    if (damaged) {
        // Cached records may be filed under any spelling of the number, so the cache is cleared
        // for each one.
        for (const QString &spelling : variations)
            co_await state.isar().clearLocalUserCache(spelling);
    }
}

} // namespace CloudRestore
