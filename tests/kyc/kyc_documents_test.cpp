/*
 * Checks the plain functions that name KYC uploads, limit their size and read facts from a path or
 * address. Most tests walk a table of inputs and expected results and print the failing input. The
 * pieces are linked by the file extension: it ends the stored object name, decides whether a file
 * counts as a document, and selects the size limit. The last test goes the other way and recovers
 * an object name from a storage address.
 */
#include "services/kyc/kyc_documents.h"

#include <gtest/gtest.h>

namespace {

using KycDocuments::Slot;

TEST(KycDocumentNamesTest, ObjectNameCarriesPrefixPhoneTimeAndExtension)
{
    // The slot chooses both the prefix and the extension used when the path has none: jpg for an
    // ID side, pdf for a deed. Only the part after the last dot counts, so title.deed.docx gives
    // docx, and its case is kept.
    const struct {
        Slot slot;
        const char *path;
        const char *expected;
    } cases[] = {
        {Slot::idFront, "/home/f/scans/front.PNG", "id_front_+254700000001_1767225600000.PNG"},
        {Slot::idBack, "/tmp/back", "id_back_+254700000001_1767225600000.jpg"},
        {Slot::deed, "/tmp/deed", "deed_+254700000001_1767225600000.pdf"},
        {Slot::deed, "/tmp/title.deed.docx", "deed_+254700000001_1767225600000.docx"},
        // A "." in a folder name is no extension of the file.
        {Slot::idFront, "/home/f.k/scan", "id_front_+254700000001_1767225600000.jpg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KycDocuments::objectName(c.slot, QStringLiteral("+254700000001"), 1767225600000, QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.expected))
            << c.path;
}

TEST(KycDocumentLimitsTest, PickedFilesAreMeasuredAgainstTheirKindsLimit)
{
    const qint64 mb = 1024 * 1024;
    const QString fiveMb = QStringLiteral("File size exceeds the 5MB limit for this file type.");
    const QString fifteenMb = QStringLiteral("File size exceeds the 15MB limit for this file type.");
    // The limits are inclusive: exactly 5 MB passes and one byte more is refused. At 12 MB
    // deed.pdf passes but photo.jpeg does not, and a name without an extension falls under the
    // smaller limit.
    const struct {
        const char *name;
        qint64 size;
        std::optional<QString> refusal;
    } cases[] = {
        {"id.png", 5 * mb, std::nullopt},
        {"id.png", 5 * mb + 1, fiveMb},
        {"deed.pdf", 12 * mb, std::nullopt},
        {"photo.jpeg", 12 * mb, fiveMb},
        {"SCAN.PDF", 15 * mb, std::nullopt},
        {"SCAN.PDF", 15 * mb + 1, fifteenMb},
        {"letter.docx", 14 * mb, std::nullopt},
        {"noextension", 6 * mb, fiveMb},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KycDocuments::pickedFileRefusal(QString::fromUtf8(c.name), c.size), c.refusal) << c.name << " " << c.size;
    EXPECT_EQ(KycDocuments::capturedPhotoRefusal(5 * mb), std::nullopt);
    EXPECT_EQ(KycDocuments::capturedPhotoRefusal(5 * mb + 1),
              QStringLiteral("Captured image exceeds the 5MB limit. Please compress it or retake."));
}

TEST(KycDocumentFactsTest, FileNameExtensionAndKind)
{
    // Unlike objectName, extensionOf gives lower case, so SCAN.PDF yields pdf. Backslashes
    // separate folders too.
    const struct {
        const char *value;
        const char *fileName;
        const char *extension;
        bool document;
    } cases[] = {
        {"C:\\Users\\a\\id.jpg", "id.jpg", "jpg", false},
        {"https://x.supabase.co/storage/v1/object/public/kyc-documents/deed_x.pdf", "deed_x.pdf", "pdf", true},
        {"/tmp/SCAN.PDF", "SCAN.PDF", "pdf", true},
        {"https://host/notes.txt", "notes.txt", "txt", true},
        {"plain", "plain", "", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KycDocuments::fileNameOf(QString::fromUtf8(c.value)), QString::fromUtf8(c.fileName)) << c.value;
        EXPECT_EQ(KycDocuments::extensionOf(QString::fromUtf8(c.value)), QString::fromUtf8(c.extension)) << c.value;
        // isDocumentKind takes an extension, not a path, hence the nested call.
        EXPECT_EQ(KycDocuments::isDocumentKind(KycDocuments::extensionOf(QString::fromUtf8(c.value))), c.document) << c.value;
    }
}

TEST(KycDocumentAddressTest, ObjectNameIsFoundOnlyInKycBucketAddresses)
{
    // The address holds the plus sign as %2B; the returned name must have it decoded to match the
    // name that was uploaded.
    EXPECT_EQ(KycDocuments::objectNameFromAddress(
                  QStringLiteral("http://127.0.0.1:5/storage/v1/object/public/kyc-documents/id_front_%2B2547_1.jpg")),
              QStringLiteral("id_front_+2547_1.jpg"));
    EXPECT_EQ(KycDocuments::objectNameFromAddress(QStringLiteral("https://h/storage/v1/object/public/avatars/a.jpg")), std::nullopt);
    EXPECT_EQ(KycDocuments::objectNameFromAddress(QStringLiteral("/local/id.jpg")), std::nullopt);
}

} // namespace
