#pragma once

#include <QtCore/QString>

#include <functional>

class QObject;
class QPixmap;

// Loads the picture of a stored KYC document through a signed link (see
// KycDocuments::viewAddress). `done` runs on the UI thread with the picture, or a null
// picture when it could not be loaded; it is not called once `context` is gone.
namespace KycDocumentLinks {
void fetchImage(const QString &storedAddress, QObject *context, std::function<void(const QPixmap &)> done);
} // namespace KycDocumentLinks
