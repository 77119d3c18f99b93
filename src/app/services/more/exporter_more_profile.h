#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// The exporter's organisation and warehouse as the latest application row gives them.
struct ExporterMoreProfile {
    std::optional<QString> legalName;
    std::optional<QString> registrationNumber;
    std::optional<QString> registeredAddress;
    std::optional<QString> countryCode;
    std::optional<QString> regulatoryJurisdictionCode;
    std::optional<QString> warehouseName;
    std::optional<QString> warehouseCode;
    std::optional<QString> warehouseAddress;
    std::optional<double> declaredStorageCapacityKg;
    std::optional<QString> warehouseStatus;
    std::optional<QString> status;
    std::optional<QString> approvalExpiresAt;

    static ExporterMoreProfile fromApplicationMap(const QVariantMap &row);

    QString organisationTitle(const QString &fallback) const;
    static QString displayOrNotRecorded(const std::optional<QString> &value);
    QString storageCapacityLabel() const;
    QString applicationStatusLabel(const QString &accessStateName) const;
    static QString humanizeStatus(const QString &status);
    static QString humanizeAccessState(const QString &name);
};

// A number with no decimals when whole, else one decimal ("12000", "1250.5").
QString formatWholeOrOneDecimal(double value);

// The initials of a name: "?" for a blank name, else the upper-cased first characters
// of its first one or two words.
QString initials(const QString &name);
