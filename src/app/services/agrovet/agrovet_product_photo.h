#pragma once

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// Product photos of the operator's catalogue, kept in the storage bucket
// "agrovet_product_images".
namespace AgrovetProductPhoto {

// "products/<product id>-<ms>.jpg"; none when the product id would not make a single
// object name of the bucket (a "/", "." or ".." segment, or nothing at all).
std::optional<QString> objectName(const QString &productId, qint64 nowMs);

// Uploads the local file and gives the bucket's public address of the object; none
// offline, without a backend client, or when the upload fails (logged). Never throws.
QCoro::Task<std::optional<QString>> uploadProductImage(AppState &state, QString filePath, QString productId);

} // namespace AgrovetProductPhoto
