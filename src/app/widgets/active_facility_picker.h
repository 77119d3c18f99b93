#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include "widgets/modal_dialog.h"

#include <qcoro/qcorotask.h>

#include <optional>

// The bottom sheet (the shared modal's, at any width) listing the user's facilities, one
// entry per row: a radio mark (filled for the active facility), the facility name and,
// under it, the type label with the member roles. Choosing an entry closes the sheet with
// that facility's id; dismissing it (Escape, the barrier, a drag down) closes it with none.
// The sheet deletes itself once closed.
class ActiveFacilityPicker : public ModalDialog
{
    Q_OBJECT
public:
    ActiveFacilityPicker(const QList<QVariantMap> &rows, const QString &title, QWidget *parent = nullptr);
    ~ActiveFacilityPicker() override;

    // The rows the picker offers: all of them, less the marketing warehouses when asked.
    static QList<QVariantMap> offeredRows(const QList<QVariantMap> &rows, bool excludeMarketingWarehouses);
    // "Collection hub", "Wet mill", ... for a backend facility type.
    static QString typeLabel(const QString &facilityType);
    // The line under the name: the type label, then " · " and the member roles when any.
    static QString entrySubtitle(const QVariantMap &row);
    // A member role as the backend gives it; a stored key ("facility_manager") as words
    // ("Facility Manager").
    static QString roleLabel(const QString &role);
    // The facility name, "Facility" when the row has none.
    static QString entryName(const QVariantMap &row);

    const std::optional<QString> &chosenFacilityId() const { return m_chosen; }

Q_SIGNALS:
    // Emitted once, when the sheet closes or is destroyed unclosed; empty when nothing
    // was chosen.
    void choiceSettled(const QString &facilityId);

private:
    void choose(const QString &facilityId);
    void settle();

    std::optional<QString> m_chosen;
    bool m_settled = false;
};

// Offers `rows` (less marketing warehouses when `excludeMarketingWarehouses`) in a picker
// titled `title` over `context`'s window and waits, without a nested event loop, for the
// choice. When no row is left it shows "No other facilities are available to switch to."
// instead. Gives the chosen facility id, or none when dismissed, nothing was offered or
// `context` went away.
QCoro::Task<std::optional<QString>> showActiveFacilityPicker(QWidget *context, bool excludeMarketingWarehouses,
                                                             QList<QVariantMap> rows, QString title);
