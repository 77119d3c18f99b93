#pragma once

#include "services/exporter/exporter_inventory_rules.h"

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// What the split dialog's fields held when "Split" was pressed.
struct InventorySplitEntry
{
    QString weightText;
    QString bagsText;
};

// "Split inventory line": the line's compact header, the line's maximum, the fields
// "Split weight (kg)" and "Split bags", "Cancel" and "Split". None unless "Split" closed it.
QCoro::Task<std::optional<InventorySplitEntry>> showInventorySplitDialog(QWidget *context, ExporterInventoryLineRecord line,
                                                                         ExporterInventoryRules::SplitLimits limits);
