#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

// What became of a shared document.
enum class ShareOutcome { saved, opened, dismissed };

// The "share sheet": where a finished document (a waybill PDF, an evidence bundle) goes.
// The desktop sheet offers "Save a copy…" (a save dialog) and "Open" (a temporary copy
// opened with the system's handler). The suggested file name is only a suggestion: the
// sheet makes it safe (DocumentFiles::safeFileName) before it touches a folder.
class DocumentSink
{
public:
    virtual ~DocumentSink() = default;

    // Completes once the person has saved, opened or dismissed the document. Throws
    // std::runtime_error when the file cannot be written or opened.
    virtual QCoro::Task<ShareOutcome> share(QByteArray bytes, QString fileName, QString mimeType, QString subject,
                                            QString text) = 0;

    // The installed sheet; a missing one is a programming error.
    static DocumentSink &current();
};

namespace DocumentFiles {

// A file name that stays inside the folder it is written to and reads as what it is: only
// the fixed set of SafeNames::fileName passes (letters and digits of any script, the blank
// and a few marks of punctuation); path separators, control and format characters and
// broken UTF-16 become "_", and an empty name or one of dots alone becomes "_".
QString safeFileName(const QString &suggested);

// Writes `bytes` into `folder` (created when missing) under the safe form of `suggested`,
// replacing a file of that name, and returns the path. Throws std::runtime_error when
// the folder or the file cannot be written.
QString writeInto(const QString &folder, const QString &suggested, const QByteArray &bytes);

// The copy "Open" hands to the system: `bytes` under the safe form of `suggested`, in a
// new owner-only folder of the run's private folder (PrivateFiles::scratchDirectory), the
// file owner-only and created anew, never one that existed. Returns the path; throws
// std::runtime_error when it cannot be written.
QString writePrivateCopy(const QString &suggested, const QByteArray &bytes);

// A save-dialog filter for a MIME type ("PDF document (*.pdf)"); empty when unknown.
QString filterFor(const QString &mimeType);

} // namespace DocumentFiles
