/*
 * Supplies the lot tests with data: lot rows as maps for the rule functions, golden files read
 * from disk, and a fixture that puts lot and allocation rows into the backend tables. The map rows
 * and the table rows use the same column names, so a rule sees the same keys in either kind of
 * test.
 */
#pragma once

#include "dispatch/dispatch_fixture.h"
#include "services/lots/lot_desk_rules.h"

#include <QtCore/QFileInfo>
#include <QtCore/QDir>

// A lot row as the lot desk reads it; `inputs` are (batch id, weight, bags) allocation rows.
inline QVariantMap lotsRow(const QString &id, const QVariant &status, const QVariant &state, const QVariant &form = {},
                           const QList<std::tuple<QString, double, int>> &inputs = {})
{
    // The code is derived from the id: L-9 becomes LOT-L-9.
    QVariantMap lot{{QStringLiteral("aggregate_lot_id"), id}, {QStringLiteral("lot_code"), QStringLiteral("LOT-") + id}};
    // An invalid value leaves the key out altogether, which is not the same as storing null.
    if (status.isValid())
        lot.insert(QStringLiteral("status"), status);
    if (state.isValid())
        lot.insert(QStringLiteral("processing_state"), state);
    if (form.isValid())
        lot.insert(QStringLiteral("product_form"), form);
    QVariantList rows;
    for (const auto &[batch, weight, bags] : inputs)
        rows.append(QVariantMap{{QStringLiteral("batch_id"), batch},
                                {QStringLiteral("allocated_weight_kg"), weight},
                                {QStringLiteral("allocated_bags"), bags}});
    // Without allocations the key is absent, not an empty list.
    if (!inputs.isEmpty())
        lot.insert(QStringLiteral("aggregate_lot_inputs"), rows);
    return lot;
}

// The bytes of a golden file beside these tests.
inline QByteArray lotsGolden(const QString &name)
{
    // The path starts from this header's folder, not from the including test's. A file that cannot
    // be opened reads as empty.
    QFile file(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("golden/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Signed in as a verified collection-hub operator; restores answer from empty tables.
class LotsFixture : public DispatchFixture
{
protected:
    void addLot(const QJsonObject &lot) { addRow(QStringLiteral("aggregate_lots"), lot); }
    void addInput(const QString &lotId, const QString &batchId, double weight, int bags)
    {
        // Links a batch to a lot by their ids.
        addRow(QStringLiteral("aggregate_lot_inputs"), QJsonObject{{"aggregate_lot_id", lotId},
                                                                   {"batch_id", batchId},
                                                                   {"allocated_weight_kg", weight},
                                                                   {"allocated_bags", bags}});
    }
};
