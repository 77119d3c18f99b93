#pragma once

#include "services/dispatch/dispatch_params.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <exception>
#include <optional>

// The rules of the parchment dispatch to a dry mill: the one weight rule of a lot, the
// search and selection totals, the return custody hub preselection, the transport checks,
// the lines and request of the truck, the result read from the reply and the texts of a
// failure. Plain functions over the rows of AppState::loadParchmentDispatchableLots.
namespace ParchmentDispatch {

// An id or name chosen in a destination field.
struct Choice {
    std::optional<QString> id;
    std::optional<QString> name;
    bool chosen() const { return id.has_value(); }
};

// checkpoint_output_weight_kg, else available_weight_kg, else 0.
double dispatchWeightKg(const QVariantMap &lot);
// available_bags as a whole number, 0 when missing.
qint64 lotBags(const QVariantMap &lot);
QString lotId(const QVariantMap &lot);
// lot_code, else aggregate_lot_id, else "".
QString lotTitle(const QVariantMap &lot);

// The loaded lots whose id is in `selection`, in load order.
QList<QVariantMap> selectedLots(const QList<QVariantMap> &loaded, const QStringList &selection);
double totalWeightKg(const QList<QVariantMap> &lots);
qint64 totalBags(const QList<QVariantMap> &lots);
// All lots for an empty search; else those whose lot_code, aggregate_lot_id, quality_grade
// or variety holds the lower-cased search.
QList<QVariantMap> visibleLots(const QList<QVariantMap> &loaded, const QString &search);
// A selection that keeps only ids the loaded list still holds, in their order.
QStringList keepListed(const QStringList &selection, const QList<QVariantMap> &loaded);

// "999.9 kg ready", "1.00 MT ready"
QString readyText(double totalKg);
// "1 lot selected", "2 lots selected"
QString selectionText(int count);
// 3 columns from 1350 px, 2 from 750 px, else 1.
int columnCount(int width);
// The positions (in visible order) that column `column` of `columns` holds.
QList<int> columnPositions(int count, int columns, int column);

// The marketing warehouses when there are any, else the searched collection hubs other
// than the operator's own facility.
QList<QVariantMap> returnHubCandidates(const QList<QVariantMap> &warehouses, const QList<QVariantMap> &destinations,
                                       const std::optional<QString> &currentFacilityId);
// The first candidate when nothing is chosen yet; a chosen hub is never replaced.
Choice preselectedReturnHub(const Choice &current, const QList<QVariantMap> &candidates);

// The transport fields: truck, driver name and seal need 3 characters after trimming, the
// phone 7; "Required" otherwise.
std::optional<QString> transportFieldError(const QString &text, int minimum);
inline constexpr int kTruckMinimum = 3;
inline constexpr int kDriverMinimum = 3;
inline constexpr int kPhoneMinimum = 7;
inline constexpr int kSealMinimum = 3;

struct TransportTexts {
    QString truck;
    QString driverName;
    QString driverPhone;
    QString seal;
    QString variance;
};

// aggregate_lot_id, loaded_weight_kg (the dispatch weight), loaded_bags.
QList<QVariantMap> lotLines(const QList<QVariantMap> &lots);
MixedDispatchRequest dispatchRequest(const QList<QVariantMap> &lots, const Choice &dryMill, const Choice &returnHub,
                                     const TransportTexts &texts);

// What the waybill sheet shows, read from the reply.
struct DispatchResult {
    QString dispatchId;
    QString waybillNumber; // waybill_number, the dispatch id when missing
    QString qrText; // WaybillPdfService::dispatchQrPayload of the token and waybill number
    double totalWeightKg = 0;
    qint64 totalBags = 0;
    QDateTime dispatchedAt;
};
DispatchResult dispatchResult(const QVariantMap &reply, const QList<QVariantMap> &lots, const QDateTime &now);
// The PDF's lines: lot_code ("Lot" when missing), loaded_weight_kg, loaded_bags.
QList<QVariantMap> waybillLines(const QList<QVariantMap> &lots);

// The red message of a failed dispatch: a backend message with its details in brackets,
// else the text without its first "Bad state: " and "Exception: ".
QString failureMessage(const std::exception_ptr &error);
// The diagnostic block of a failed dispatch. The driver's name and phone are personal
// data and stay out of it; a dispatch token never reaches it.
QStringList failureBlock(const std::exception_ptr &error, const Choice &dryMill, const Choice &returnHub,
                         const TransportTexts &texts, const QList<QVariantMap> &lines, int selectedCount);

} // namespace ParchmentDispatch
