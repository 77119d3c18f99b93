#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// Where a save dialog starts and what it suggests.
struct FileSaveRequest
{
    QString title;
    QString suggestedName;
    QString filter;       // "PDF document (*.pdf)"; empty: any file
    QString startFolder;  // empty: the documents folder
};

// The platform's file and image pickers. Every operation completes when the person has
// chosen or cancelled; cancelling is no error.
class FilePicker
{
public:
    virtual ~FilePicker() = default;

    // One existing file whose extension (lower case, without the dot) is one of
    // `extensions`; an empty list accepts any file. None when cancelled. Throws
    // std::runtime_error for a file of another type.
    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) = 0;
    // Any number of pictures, each copied into the temporary folder scaled to fit
    // `maxDimension` pixels (PickedImages::prepare). Empty when cancelled.
    virtual QCoro::Task<QStringList> pickImages(QString title, int maxDimension) = 0;
    // The path to save to. None when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickSaveFile(FileSaveRequest request) = 0;

    static FilePicker &current();
};

class QImage;

namespace PickedImages {

inline constexpr int kMaxDimension = 1200;
inline constexpr int kJpegQuality = 85;

// A copy of the picture at `source` that fits within `maxDimension` × `maxDimension`
// (never enlarged, turned upright by its orientation tag), saved as JPEG at `quality`
// in a new owner-only file of the run's private folder (PrivateFiles::scratchDirectory),
// or of `directory` when given (an owner-only folder of the app); returns its path.
// Throws std::runtime_error when the picture cannot be read or the copy cannot be written.
QString prepare(const QString &source, int maxDimension = kMaxDimension, int quality = kJpegQuality,
                const QString &namePrefix = QStringLiteral("picked"), const QString &directory = {});

// `image` saved the same way (a camera still); returns its path or throws.
QString keep(const QImage &image, int quality = kJpegQuality, const QString &namePrefix = QStringLiteral("camera"),
             const QString &directory = {});

// The lower-case extension of a file name: the text after its last "." (the whole name
// when it has none).
QString extensionOf(const QString &fileName);

} // namespace PickedImages
