#pragma once

#include <QtCore/QString>

#include <optional>

class QWidget;

// Where the KYC wizard gets document files from: the file picker and the camera. The
// desktop build opens file dialogs; tests install their own source.
class KycDocumentSource
{
public:
    virtual ~KycDocumentSource() = default;

    // One existing file (images, PDF, Word); none when cancelled.
    virtual std::optional<QString> pickExistingFile(QWidget *parent) = 0;
    // A photo of the document, at most 1200 by 1200 pixels at quality 85; none when no
    // photo was taken. Throws when no camera or image source can be used.
    virtual std::optional<QString> capturePhoto(QWidget *parent) = 0;

    // The installed source (the desktop one unless a test installed another).
    static KycDocumentSource &current();
    // Installs `source` (not owned); null restores the desktop source.
    static void install(KycDocumentSource *source);
};
