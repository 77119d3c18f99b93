// The operator's catalogue writes: add, update, soft delete and restock, each audited
// before it reaches the backend; and the security PIN check with its lockout.
#include "services/app_state.h"

#include "domain/agrovet_category_utils.h"
#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_values.h"
#include "services/isar_service.h"
#include "utils/awaited.h"
#include "utils/state_error.h"

#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcAgrovetCatalog, "kavendu.agrovet.catalog")

namespace {

namespace FV = FinanceValues;

QString catalogOpsNow()
{
    // Local-style ISO text with milliseconds; the quotes keep the T literal, and no zone suffix is
    // written.
    return Clock::current().now().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

// A label without a canonical form is kept as it was given, so the text is not lost.
QString catalogOpsCategory(const QString &text)
{
    return AgrovetCategoryUtils::canonicalLabel(text).value_or(text);
}

// Entries may be known by either key, so both are compared. Finding and deleting share this test
// and therefore agree on which entries belong to a product.
bool catalogOpsMatches(const QVariantMap &entry, const QString &productId)
{
    return FV::textOr(entry.value(QStringLiteral("product_id")), QString()) == productId
           || FV::textOr(entry.value(QStringLiteral("id")), QString()) == productId;
}

qsizetype catalogOpsFind(const QList<QVariantMap> &products, const QString &productId)
{
    for (qsizetype i = 0; i < products.size(); ++i) {
        if (catalogOpsMatches(products.at(i), productId))
            return i;
    }
    // Callers test for a negative index before using it.
    return -1;
}

QString catalogOpsNameOf(const QVariantMap &entry)
{
    const QString name = FV::textOr(entry.value(QStringLiteral("name")), QString());
    return name.isEmpty() ? QStringLiteral("Product") : name;
}

// The backend rows of a product: by product_id, or also by id for a UUID.
PostgrestQuery &catalogOpsSelectRows(PostgrestQuery &query, const QString &productId)
{
    // An id such as "PROD-1700000012345" is not a UUID and is matched on product_id alone; only a
    // UUID is also compared with the id column.
    if (CooperativePolicyService::looksLikeFinancingUuid(productId))
        return query.or_({{QStringLiteral("product_id"), QStringLiteral("eq"), productId},
                          {QStringLiteral("id"), QStringLiteral("eq"), productId}});
    return query.eq(QStringLiteral("product_id"), productId);
}

PostgrestQuery catalogOpsTable(const QString &table)
{
    // Callers run this inside a try block or a task whose failure is captured, so an exception
    // from here is handled like a failed write.
    return Backend::requiredClient(QStringLiteral("The backend client is not available.")).from(table);
}

// Writes `values` into the backend rows of the product `productId`.
QCoro::Task<> catalogOpsUpdateProduct(QString productId, QJsonObject values)
{
    PostgrestQuery query = catalogOpsTable(QStringLiteral("agrovet_products"));
    query.update(values);
    // The row filter must be in place before execute(), since it is what limits the update to this
    // product.
    catalogOpsSelectRows(query, productId);
    co_await query.execute();
}

// Reads the number as a double and cuts the fraction, so 12.9 becomes 12. A missing value and text
// that is not a number both give the fallback, which each caller picks for its own field.
qint64 catalogOpsCount(const QVariant &value, qint64 fallback)
{
    if (!FV::present(value))
        return fallback;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? qint64(number) : fallback;
}

} // namespace

// Ends by throwing even when the reload succeeds, so callers await it as their last step. The
// reload comes first because nothing after the throw would run. If the reload itself throws, that
// error reaches the caller in place of this message.
QCoro::Task<> AppStateAgrovetOperator::failCatalogWrite(QString message)
{
    // The screen shows the backend's rows again rather than a change it does not hold.
    co_await fetchOperatorCatalog();
    throw StateError(message);
}

// Copies a catalogue entry into a typed record for the local store, filling absent values with
// defaults. A failure is logged and not passed on, so the callers go on to the backend write
// either way.
QCoro::Task<> AppStateAgrovetOperator::saveLocalCatalogRecord(QVariantMap entry, QString productId)
{
    AppState &state = operatorCore();
    AgrovetProduct record;
    // The entry's own product_id wins over the argument, which matters when the entry was found by
    // its id key instead.
    record.productId = FV::textOr(entry.value(QStringLiteral("product_id")), productId);
    record.agrovetStoreId = FV::textOr(entry.value(QStringLiteral("agrovet_id")), state.operatorStoreId);
    record.name = FV::textOr(entry.value(QStringLiteral("name")), QString());
    record.category = FV::textOr(entry.value(QStringLiteral("category")), QStringLiteral("Fertilizer"));
    // The amount is read as Money first and becomes a double only for the record's field; a
    // missing cost is stored as 0.
    record.cost = FV::amountOr(entry.value(QStringLiteral("cost")), Money()).toDouble();
    record.vendor = FV::textOr(entry.value(QStringLiteral("vendor")), QString());
    // The 50 here and the 10 below stand in only for absent or unreadable values; a stored 0 stays
    // 0.
    record.stockQuantity = catalogOpsCount(entry.value(QStringLiteral("stock_quantity")), 50);
    record.reorderLevel = catalogOpsCount(entry.value(QStringLiteral("reorder_level")), 10);
    record.unit = FV::textOr(entry.value(QStringLiteral("unit")), QStringLiteral("unit"));
    record.description = FV::textOr(entry.value(QStringLiteral("description")), QString());
    record.imagePath = FV::textOr(entry.value(QStringLiteral("image_path")), QString());
    const QVariant active = entry.value(QStringLiteral("is_active"));
    // An entry that does not say whether it is active counts as active.
    record.isActive = FV::present(active) ? active.toBool() : true;
    std::exception_ptr failure;
    try {
        const bool saved = co_await state.isar().saveAgrovetProduct(record);
        // Turns a refused save into an exception, so both kinds of failure reach the same log line
        // below.
        if (!saved)
            throw StateError(QStringLiteral("the local store is not open"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCWarning(lcAgrovetCatalog).noquote()
            << "Could not save the catalogue product to the local store: " + FinanceErrors::errorText(failure);
}

// Inserts one audit row when the operator is online and does nothing otherwise. Errors are logged
// here and not rethrown, so a failed audit does not stop the change it describes. Callers await it
// before their own backend write, which keeps the audit attempt ahead of the change.
QCoro::Task<> AppStateAgrovetOperator::logCatalogAuditEvent(QVariantMap details, QString eventType, QString productId,
                                                             QString productName)
{
    AppState &state = operatorCore();
    if (!operatorOnline())
        co_return;
    QJsonObject row{
        {QStringLiteral("event_type"), eventType},
        {QStringLiteral("product_id"), productId},
        {QStringLiteral("product_name"), productName.isEmpty() ? QStringLiteral("Product") : productName},
        {QStringLiteral("agrovet_id"), state.operatorStoreId},
        {QStringLiteral("operator_id"), QStringLiteral("OPERATOR-001")},
        {QStringLiteral("details"), QJsonObject::fromVariantMap(details)},
        {QStringLiteral("created_at"), catalogOpsNow()},
    };
    std::exception_ptr failure;
    try {
        PostgrestQuery query = catalogOpsTable(QStringLiteral("agrovet_catalog_audit_logs"));
        query.insert(row);
        co_await query.execute();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCWarning(lcAgrovetCatalog).noquote()
            << "Failed to log catalog audit event to Supabase: " + FinanceErrors::errorText(failure);
}

// Shows the new product in memory first, then audits it, saves it locally and inserts it into the
// backend. The same map feeds all four, so they carry the same values. If the insert fails,
// failCatalogWrite reloads the catalogue and throws, so the caller learns of it and the list does
// not rest on the unsaved product.
QCoro::Task<> AppStateAgrovetOperator::addProduct(QString name, QString category, Money sellingPrice,
                                                  Money buyingPrice, QString vendor, qint64 stockQuantity,
                                                  qint64 reorderLevel, QString unit, QString description,
                                                  QString imageAddress, QString sku, QString batchNumber,
                                                  QString expiryDate, QString brandTag)
{
    // Comes before any change, so an exception here leaves the catalogue untouched.
    requireVerifiedAgrovet(QStringLiteral("Adding a catalog product"));
    AppState &state = operatorCore();
    // The id comes from the clock in milliseconds and is made once, so the list, the audit row,
    // the local record and the backend row share it.
    const QString productId = QStringLiteral("PROD-") + QString::number(Clock::current().msecsSinceEpoch());
    const QString canonical = catalogOpsCategory(category);
    // Without a buying price above 0, 80% of the selling price is assumed: selling at 6500 gives
    // 5200. The factor is parsed from decimal text so that it is exact.
    const Money buying = buyingPrice > Money() ? buyingPrice : sellingPrice.multipliedBy(*Money::parse(u"0.8"));
    // The key "cost" holds the selling price, and what the store paid is under "buying_price". An
    // empty expiry date becomes a null value instead of empty text.
    const QVariantMap product{
        {QStringLiteral("product_id"), productId},
        {QStringLiteral("agrovet_id"), state.operatorStoreId},
        {QStringLiteral("agrovet_store_id"), state.operatorStoreId},
        {QStringLiteral("name"), name},
        {QStringLiteral("category"), canonical},
        {QStringLiteral("cost"), FV::moneyVariant(sellingPrice)},
        {QStringLiteral("buying_price"), FV::moneyVariant(buying)},
        {QStringLiteral("vendor"), vendor},
        {QStringLiteral("stock_quantity"), stockQuantity},
        {QStringLiteral("reorder_level"), reorderLevel},
        {QStringLiteral("unit"), unit},
        {QStringLiteral("description"), description},
        {QStringLiteral("image_path"), imageAddress},
        {QStringLiteral("sku"), sku},
        {QStringLiteral("batch_number"), batchNumber},
        {QStringLiteral("expiry_date"), expiryDate.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(expiryDate)},
        {QStringLiteral("brand_logo"), brandTag},
        {QStringLiteral("is_active"), true},
        {QStringLiteral("updated_at"), catalogOpsNow()},
    };
    // The newest product goes to the front of the list.
    m_operatorProducts.prepend(product);
    replaceCatalog(QList<QVariantMap>(m_operatorProducts));

    const QString addEvent = QStringLiteral("PRODUCT_ADD");
    co_await logCatalogAuditEvent(product, addEvent, productId, name);
    co_await saveLocalCatalogRecord(product, productId);

    std::exception_ptr failure;
    try {
        PostgrestQuery query = catalogOpsTable(QStringLiteral("agrovet_products"));
        query.insert(QJsonObject::fromVariantMap(product));
        co_await query.execute();
        qCInfo(lcAgrovetCatalog).noquote() << QStringLiteral("✅ Product ") + productId + QStringLiteral(" (") + name
                                                  + QStringLiteral(") inserted successfully into Supabase agrovet_products");
    } catch (...) {
        // The exception is kept for later because C++ does not allow co_await inside a catch
        // block, and failCatalogWrite has to be awaited.
        failure = std::current_exception();
    }
    // Listeners are told before the failure is examined, since that branch leaves by throwing.
    state.notifyListeners();
    if (failure) {
        qCWarning(lcAgrovetCatalog).noquote() << "Failed to insert product on Supabase: " + FinanceErrors::errorText(failure);
        const QString message = QStringLiteral("The product could not be added to the store catalogue. Please try again.");
        co_await failCatalogWrite(message);
    }
}

// Merges the changes into the product held in memory and sends the backend only the changed
// fields. Keys absent from the changes keep their values in the merged entry. An unknown product
// id skips the in-memory, audit and local steps but is still sent to the backend.
QCoro::Task<> AppStateAgrovetOperator::updateProduct(QString productId, QVariantMap changes)
{
    requireVerifiedAgrovet(QStringLiteral("Updating a catalog product"));
    AppState &state = operatorCore();
    // Done before the merge, so the list, the audit details, the local record and the backend
    // receive the same category label.
    if (changes.contains(QStringLiteral("category")))
        changes.insert(QStringLiteral("category"),
                       catalogOpsCategory(FV::textOr(changes.value(QStringLiteral("category")), QString())));

    const qsizetype index = catalogOpsFind(m_operatorProducts, productId);
    if (index >= 0) {
        // Copied before the entry is overwritten, because the audit details need the old state.
        // They hold the whole old entry under "old" but only the changed fields under "new".
        const QVariantMap before = m_operatorProducts.at(index);
        QVariantMap after = before;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            after.insert(it.key(), it.value());
        m_operatorProducts[index] = after;
        replaceCatalog(QList<QVariantMap>(m_operatorProducts));
        const QVariantMap details{{QStringLiteral("old"), before}, {QStringLiteral("new"), changes}};
        const QString updateEvent = QStringLiteral("PRODUCT_UPDATE");
        const QString updatedName = catalogOpsNameOf(after);
        co_await logCatalogAuditEvent(details, updateEvent, productId, updatedName);
        co_await saveLocalCatalogRecord(after, productId);
    }

    QVariantMap sent = changes;
    // preset_icon stays in the merged entry in memory but is left out of what goes to the backend.
    // Working on a copy keeps the changes themselves as they were given.
    sent.remove(QStringLiteral("preset_icon"));
    sent.insert(QStringLiteral("updated_at"), catalogOpsNow());
    // failureOf hands back the exception instead of letting it escape, so the lines below can log,
    // notify and then await the reload outside any catch block.
    const std::exception_ptr failure =
        co_await Awaited::failureOf(catalogOpsUpdateProduct(productId, QJsonObject::fromVariantMap(sent)));
    if (!failure)
        qCInfo(lcAgrovetCatalog).noquote() << QStringLiteral("✅ Product ") + productId
                                                  + QStringLiteral(" updated successfully on Supabase agrovet_products");
    state.notifyListeners();
    if (failure) {
        qCWarning(lcAgrovetCatalog).noquote() << "Failed to update product on Supabase: " + FinanceErrors::errorText(failure);
        const QString message = QStringLiteral("The product changes could not be saved. Please try again.");
        co_await failCatalogWrite(message);
    }
}

// Takes the product out of the list in memory and marks its backend rows inactive; the rows
// themselves stay. The reason is recorded only in the audit details. On failure the reload fetches
// the backend's rows again and the caller gets an exception.
QCoro::Task<> AppStateAgrovetOperator::deleteProduct(QString productId, QString reason)
{
    requireVerifiedAgrovet(QStringLiteral("Deleting a catalog product"));
    AppState &state = operatorCore();
    const qsizetype index = catalogOpsFind(m_operatorProducts, productId);
    // Read before the list is replaced, because the entry is no longer in it afterwards. A product
    // that is not in the list is audited as "Product".
    const QString name = index >= 0 ? catalogOpsNameOf(m_operatorProducts.at(index)) : QStringLiteral("Product");
    QList<QVariantMap> kept;
    for (const QVariantMap &entry : std::as_const(m_operatorProducts)) {
        // Drops every matching entry, not just the first one that catalogOpsFind returned.
        if (!catalogOpsMatches(entry, productId))
            kept.append(entry);
    }
    replaceCatalog(std::move(kept));
    const QVariantMap details{{QStringLiteral("reason"), reason}};
    const QString deleteEvent = QStringLiteral("PRODUCT_DELETE");
    co_await logCatalogAuditEvent(details, deleteEvent, productId, name);

    const QJsonObject values{{QStringLiteral("is_active"), false}};
    const std::exception_ptr failure = co_await Awaited::failureOf(catalogOpsUpdateProduct(productId, values));
    state.notifyListeners();
    if (failure) {
        qCWarning(lcAgrovetCatalog).noquote()
            << "Failed to soft-delete product on Supabase: " + FinanceErrors::errorText(failure);
        const QString message = QStringLiteral("The product could not be removed from the store catalogue. Please try again.");
        co_await failCatalogWrite(message);
    }
}

// Adds to the stock held in memory, then audits it, saves the entry locally and writes the new
// total to the backend. The total is worked out here from the entry in the list, so a product that
// is not listed cannot be restocked.
QCoro::Task<> AppStateAgrovetOperator::restockProductStock(QString productId, qint64 quantity)
{
    requireVerifiedAgrovet(QStringLiteral("Restocking inventory"));
    AppState &state = operatorCore();
    const qsizetype index = catalogOpsFind(m_operatorProducts, productId);
    // Returns without an error, an audit row or a backend write, so the caller cannot tell this
    // from a completed restock.
    if (index < 0)
        co_return;
    QVariantMap entry = m_operatorProducts.at(index);
    // A missing stock value counts as 0 here, whereas saveLocalCatalogRecord assumes 50. By then
    // the entry holds the new number, so that default does not come into play.
    const qint64 previous = catalogOpsCount(entry.value(QStringLiteral("stock_quantity")), 0);
    // With 12 in stock and 30 added, the audit details show 30, 12 and 42, and the backend is sent
    // 42.
    const qint64 next = previous + quantity;
    entry.insert(QStringLiteral("stock_quantity"), next);
    m_operatorProducts[index] = entry;
    replaceCatalog(QList<QVariantMap>(m_operatorProducts));
    const QVariantMap details{{QStringLiteral("added_quantity"), quantity},
                              {QStringLiteral("previous_quantity"), previous},
                              {QStringLiteral("new_quantity"), next}};
    const QString restockEvent = QStringLiteral("STOCK_RESTOCK");
    const QString restockedName = catalogOpsNameOf(entry);
    co_await logCatalogAuditEvent(details, restockEvent, productId, restockedName);
    co_await saveLocalCatalogRecord(entry, productId);

    // The resulting total is sent, not the quantity added.
    const QJsonObject values{{QStringLiteral("stock_quantity"), next}};
    const std::exception_ptr failure = co_await Awaited::failureOf(catalogOpsUpdateProduct(productId, values));
    state.notifyListeners();
    if (failure) {
        qCWarning(lcAgrovetCatalog).noquote() << "Failed to restock product on Supabase: " + FinanceErrors::errorText(failure);
        const QString message = QStringLiteral("The new stock could not be saved. Please try again.");
        co_await failCatalogWrite(message);
    }
}

// ---------------------------------------------------------------------------------------
// Security PIN

bool AppStateAgrovetOperator::validateOperatorPin(const QString &typed)
{
    const AppState &state = operatorCore();
    const QString pin = typed.trimmed();
    // Hash and salt fall back separately, so each takes the general PIN's value only when its own
    // approval value is empty.
    const QString hash = state.approvalPinHash.isEmpty() ? state.pinHash : state.approvalPinHash;
    const QString salt = state.approvalPinSalt.isEmpty() ? state.pinSalt : state.approvalPinSalt;
    // With no hash or no salt stored there is nothing to compare with, so no PIN is accepted.
    if (hash.isEmpty() || salt.isEmpty())
        return false;
    // The older hash form is also tried, so a PIN stored in that form still matches.
    return AppState::hashPin(pin, salt) == hash || AppState::legacyHashPin(pin, salt) == hash;
}
