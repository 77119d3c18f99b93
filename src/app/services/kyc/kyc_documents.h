#pragma once

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Facts about a KYC document value: a local file path right after capture, or the
// stored object's address (beginning with "http") once uploaded.
namespace KycDocuments {

inline constexpr char bucket[] = "kyc-documents";
inline constexpr qint64 imageLimitBytes = 5 * 1024 * 1024;     // 5 MB
inline constexpr qint64 documentLimitBytes = 15 * 1024 * 1024; // 15 MB

enum class Slot { idFront, idBack, deed };

bool isUploaded(const QString &value);

// The owner-only folder, inside the app's data folder, that keeps captured ID photos until
// they are uploaded and no saved profile or queued change refers to them any more; empty
// when it cannot be made.
QString captureDirectory();
// Removes the captures in captureDirectory() that no text of `references` (document
// fields, stored profiles, queued payloads) mentions. Returns how many went.
int removeCapturesNotIn(const QStringList &references);
// The text after the last "/" or "\" (the whole value when it has neither).
QString fileNameOf(const QString &value);
// After the file name's last ".", lower case; empty without ".".
QString extensionOf(const QString &value);
// "pdf", "doc", "docx", "dox", "txt" are documents; anything else counts as an image.
bool isDocumentKind(const QString &extension);

// The limit for a picked file, chosen by its extension.
qint64 sizeLimitFor(const QString &extension);
// The refusal text for a picked file of `sizeBytes`, none when it is within the limit
// (a file of exactly the limit is accepted).
std::optional<QString> pickedFileRefusal(const QString &fileName, qint64 sizeBytes);
// A camera photo above 5 MB is refused with this text.
std::optional<QString> capturedPhotoRefusal(qint64 sizeBytes);

// The object name an upload uses: prefix, phone, "_", milliseconds, ".", extension
// (the path's own after its last ".", else "jpg" for ID sides and "pdf" for the deed).
QString objectName(Slot slot, const QString &phone, qint64 msecsSinceEpoch, const QString &localPath);

// The object name inside the bucket when `address` is a storage address of the KYC
// bucket (public or signed form); none otherwise, and none for a name with "." or ".."
// segments (decoded from %2E%2E), which would lead out of the bucket.
std::optional<QString> objectNameFromAddress(const QString &address);

} // namespace KycDocuments

namespace KycDocuments {
// The address to open a stored document with: a short-lived signed link when the backend
// gives one for an object of the KYC bucket, else the stored address itself. Never throws.
QCoro::Task<QString> viewAddress(QString storedAddress, int expiresInSeconds = 600);
} // namespace KycDocuments
