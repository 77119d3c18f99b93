#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

// One boundary vertex in decimal degrees (WGS84).
struct LatLng
{
    double latitude = 0;
    double longitude = 0;

    friend bool operator==(const LatLng &, const LatLng &) = default;
};

// The verification statuses the backend decides for a plot.
namespace PlotStatus {
inline constexpr char pending[] = "PENDING_VERIFICATION";
inline constexpr char verified[] = "VERIFIED_DEFORESTATION_FREE";
inline constexpr char flagged[] = "FLAGGED_HIGH_RISK";
} // namespace PlotStatus

// A farmer's mapped field as AppState keeps it. A status change makes a new record that
// replaces the old one in the list; nothing else about a plot changes once it is made.
struct PlotItem
{
    QString id;
    QString name;
    QString tenureType;
    QList<LatLng> points; // boundary order, open ring: the first point is not repeated
    double area = 0;      // hectares
    QString verificationStatus = QString::fromLatin1(PlotStatus::pending);
    std::optional<QDateTime> submittedAt;

    bool isVerified() const { return verificationStatus == QLatin1String(PlotStatus::verified); }
    bool isPendingVerification() const { return verificationStatus == QLatin1String(PlotStatus::pending); }

    friend bool operator==(const PlotItem &, const PlotItem &) = default;
};
