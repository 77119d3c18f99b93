/*
 * Loads the exporter's inventory lines through AppState and gives them back only while the asking
 * page still exists; the second function filters the first one's result down to available lines.
 */
#include "screens/exporter/exporter_inventory_read.h"

#include "services/app_state.h"
#include "services/exporter/exporter_values.h"
#include "utils/awaited.h"

QCoro::Task<std::optional<ExporterInventoryRead>> readExporterInventory(AppState &state, QPointer<QObject> page)
{
    ExporterInventoryRead read;
    read.failure = co_await Awaited::failureOf(state.loadExporterInventory(), read.lines);
    // A failure is already held inside the result, so an empty optional can mean only a vanished
    // page.
    if (!page)
        co_return std::nullopt;
    co_return read;
}

QCoro::Task<std::optional<ExporterInventoryRead>> readAvailableExporterInventory(AppState &state,
                                                                                 QPointer<QObject> page)
{
    std::optional<ExporterInventoryRead> read = co_await readExporterInventory(state, page);
    if (read)
        read->lines.removeIf([](const QVariantMap &line) {
            return ExporterValues::plainText(line.value(QStringLiteral("inventory_status"))) != QLatin1String("available");
        });
    co_return read;
}
