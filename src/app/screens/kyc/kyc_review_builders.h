#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <functional>

class QFrame;
class QLabel;
class QWidget;

// The blocks of the KYC review step and of the read-only profile view.
namespace KycReview {

// A white card: a tinted round icon (an AppIcon name), the title in small spaced capitals, an optional
// "Edit" button (objectName `editName`), then the rows.
QFrame *section(const QString &icon, const QColor &accent, const QString &title, const QList<QWidget *> &rows,
                std::function<void()> onEdit, const QString &editName, QWidget *parent);
// Label on the left (a third), value bold on the right; "N/A" for an empty value.
QWidget *row(const QString &label, const QString &value, QWidget *parent = nullptr);
QWidget *declarationRow(const QString &title, bool flag, const QString &description, QWidget *parent = nullptr);
// The "EUDR LEGAL DECLARATIONS" section: the deforestation-free and the local legality declarations.
QFrame *declarationsSection(const QColor &accent, bool deforestationFree, bool legalityCompliant,
                            std::function<void()> onEdit, const QString &editName, QWidget *parent);
// The label, the file name, a thumbnail that opens the preview, and a status chip:
// "Uploaded" for a stored address, "Pending upload" for a file still on this device,
// "Missing" when nothing was captured.
QWidget *documentRow(const QString &label, const QString &path, QWidget *parent = nullptr);
QWidget *plotRow(const QString &name, double areaHectares, const QString &tenureType, QWidget *parent = nullptr);

// A file icon of the document's kind (PDF, Word document, picture) on a tint of its
// colour, `size` px square; its "kind" property is "PDF", "DOC" or "FILE".
QLabel *kindBadge(const QString &extension, int size, QWidget *parent = nullptr);
QColor kindColour(const QString &extension);
// The image of a local file cropped to `size`, or the kind badge when it cannot be shown.
// A stored address shows the kind badge until the image arrives through a signed link.
QWidget *thumbnail(const QString &path, int size, QWidget *parent = nullptr);
void showPreview(QWidget *parent, const QString &path);

// The file name a person reads for a document value: the last part of the path or
// address, percent-decoding undone.
QString displayName(const QString &path);

// The status word shown for a document value.
QString documentStatus(const QString &path);

} // namespace KycReview
