#include "screens/kyc/kyc_document_source.h"

#include "platform/files/file_picker.h"
#include "services/kyc/kyc_documents.h"

#include <QtWidgets/QFileDialog>

namespace {

// Desktop machines have no document camera to drive here: "Take Photo" picks a picture
// file and prepares it as the camera would (scaled to 1200 px, JPEG quality 85).
class DesktopDocumentSource final : public KycDocumentSource
{
public:
    std::optional<QString> pickExistingFile(QWidget *parent) override
    {
        const QString path = QFileDialog::getOpenFileName(
            parent, QStringLiteral("Upload Existing File"), QString(),
            QStringLiteral("Documents (*.jpg *.jpeg *.png *.pdf *.doc *.docx *.dox)"));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }

    std::optional<QString> capturePhoto(QWidget *parent) override
    {
        const QString source = QFileDialog::getOpenFileName(parent, QStringLiteral("Take Photo"), QString(),
                                                            QStringLiteral("Images (*.jpg *.jpeg *.png)"));
        if (source.isEmpty())
            return std::nullopt;
        // An ID photo is kept in the app's own folder until it is uploaded, never in the
        // shared temporary folder.
        const QString folder = KycDocuments::captureDirectory();
        if (folder.isEmpty())
            throw std::runtime_error("The photo could not be saved.");
        return PickedImages::prepare(source, PickedImages::kMaxDimension, PickedImages::kJpegQuality,
                                     QStringLiteral("kyc_photo"), folder);
    }
};

KycDocumentSource *g_installed = nullptr;

} // namespace

KycDocumentSource &KycDocumentSource::current()
{
    static DesktopDocumentSource desktop;
    return g_installed ? *g_installed : desktop;
}

void KycDocumentSource::install(KycDocumentSource *source)
{
    g_installed = source;
}
