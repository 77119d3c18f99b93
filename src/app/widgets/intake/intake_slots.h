#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// Pages of neighbouring areas that the intake screens open, filled in by the areas that
// own them when their pages register. An empty slot (a test's) opens nothing.
namespace IntakeSlots {

// Opens the chain-of-custody history of the batch with this id over `context` and
// completes when it is closed (the aggregator-home area's BatchCustodyHistoryDialog).
// Empty: the recent deliveries of the workstation cannot be tapped.
using CustodyHistoryOpener = std::function<QCoro::Task<>(QWidget *context, QString batchId)>;
CustodyHistoryOpener &custodyHistory();

// Opens the dry-mill parchment reception wizard for one dispatch row and completes when
// it closes (the dry-mill area's openDryMillParchmentReceptionWizard).
using ParchmentReceptionOpener = std::function<QCoro::Task<>(QWidget *context, QVariantMap dispatch)>;
ParchmentReceptionOpener &parchmentReception();

} // namespace IntakeSlots
