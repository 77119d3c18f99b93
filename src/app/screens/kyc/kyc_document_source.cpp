#include "screens/kyc/kyc_document_source.h"

#include "platform/clock.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtWidgets/QFileDialog>

#include <stdexcept>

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
        QImageReader reader(source);
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull())
            throw std::runtime_error("The photo could not be read.");
        if (image.width() > 1200 || image.height() > 1200)
            image = image.scaled(1200, 1200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        QDir().mkpath(dir);
        const QString target = dir + QStringLiteral("/kyc_photo_%1.jpg").arg(Clock::current().msecsSinceEpoch());
        if (!image.save(target, "JPG", 85))
            throw std::runtime_error("The photo could not be saved.");
        return target;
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
