/*
 * Holds the agrovet side of the data as plain structs with no behaviour of their own. The field
 * type carries the rule: a Required field remembers whether it was ever given a value, a
 * std::optional may stay empty, and a plain field starts with a usable default. Changing a field
 * from one kind to another therefore changes which records can be written.
 */
#pragma once

#include "services/models/record_field.h"

#include <QtCore/QDateTime>
#include <QtCore/QStringList>

// An agrovet shop as loaded from the backend, seeded or edited on this device.
struct AgrovetStore
{
    qint64 id = kAutoIncrementId;
    QStringList categoriesSupported;
    double distanceKm = 0.0;
    bool isVerified = true;
    Required<QString> location;
    Required<QString> name;
    // Plain defaults carry no set flag, so a shop that was never given hours or a rating looks the
    // same as one that really has these values.
    QString operatingHours = QStringLiteral("8:00 AM - 6:00 PM");
    QString phone;
    double rating = 4.8;
    Required<QString> storeId;
};

// One catalogue product of an agrovet shop.
struct AgrovetProduct
{
    qint64 id = kAutoIncrementId;
    Required<QString> agrovetStoreId;
    Required<QString> category;
    Required<double> cost;
    Required<QString> description;
    Required<QString> imagePath;
    bool isActive = true;
    Required<QString> name;
    Required<QString> productId;
    qint64 reorderLevel = 10;
    qint64 stockQuantity = 50;
    QString unit = QStringLiteral("unit");
    Required<QString> vendor;
};

struct AgrovetOperator
{
    qint64 id = kAutoIncrementId;
    // Starts as true, so code that creates an operator who is not the owner has to clear it
    // explicitly.
    bool isOwner = true;
    Required<QString> operatorPhone;
    Required<QString> storeId;
};

struct AgrovetCreditRequest
{
    qint64 id = kAutoIncrementId;
    Required<QString> approvalStatus;
    std::optional<QDateTime> approvedAt;
    std::optional<QString> approvedBy;
    Required<QDateTime> expiresAt;
    Required<QString> farmerName;
    Required<QString> farmerPhone;
    Required<QDateTime> issuedAt;
    Required<QString> itemsJson;
    std::optional<QString> notes;
    std::optional<QString> rejectionReason;
    Required<QString> requestId;
    Required<QString> storeId;
    Required<double> totalAmount;
};

struct AgrovetRepayment
{
    qint64 id = kAutoIncrementId;
    Required<double> amountPaid;
    Required<QString> farmerPhone;
    Required<QString> financingId;
    Required<QString> paymentMethod;
    std::optional<QString> recordedBy;
    Required<QDateTime> repaidAt;
    Required<QString> repaymentId;
    std::optional<QString> transactionRef;
};
