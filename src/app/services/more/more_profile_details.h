#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

class AppState;
class MoreProfileProviders;

// One read-only row of the profile details.
struct MoreInfoRow {
    QString label;
    QString value;
    QString icon;
    bool isLast = false;
};

// What the profile section shows under its header for the current role.
struct MoreProfileDetails {
    enum class Kind { rows, loading, unavailable };
    Kind kind = Kind::rows;
    QList<MoreInfoRow> rows;
    QString message; // the unavailable text
};

namespace MoreProfileDetailsBuilder {

// Farmer and agrovet rows come from the state; the aggregator's and the exporter's from
// the cached loads of `providers` (started here when not cached).
MoreProfileDetails build(AppState &state, MoreProfileProviders &providers);

} // namespace MoreProfileDetailsBuilder
