/*
 * Builds the cards and rows that show the wizard's answers back to the farmer, from plain values
 * passed in rather than from AppState. The row builders return loose widgets and section() gathers
 * them into a titled card, which takes them over. A document row derives its status, thumbnail and
 * preview from the path alone: the extension decides between a kind badge and a picture, and
 * isUploaded() between reading a local file and fetching through KycDocumentLinks. Fetched
 * pictures arrive later through callbacks, so those check that their widgets still exist. The rest
 * is fixed once built, and a changed answer needs new widgets.
 */
#include "screens/kyc/kyc_review_builders.h"

#include "screens/kyc/kyc_document_links.h"
#include "services/kyc/kyc_documents.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit.h"
#include "widgets/modal_dialog.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QPixmap>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace KycReview {

namespace {

// Fills the w by h box completely and cuts the overhang evenly from both sides. A 400 x 200
// picture for a 32 x 32 box is scaled to 64 x 32 and copied from x = 16. A null source gives a
// null result, which thumbnail() takes as the sign to fall back to a badge.
QPixmap cropped(const QPixmap &source, int w, int h)
{
    if (source.isNull())
        return {};
    const QPixmap scaled = source.scaled(w, h, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - w) / 2, (scaled.height() - h) / 2, w, h);
}

} // namespace

// An empty onEdit leaves out the Edit button, which makes the card read-only; editName is then
// unused. The entries of rows must not be null, since each is reparented and so belongs to the
// card from here on.
QFrame *section(const QString &icon, const QColor &accent, const QString &title, const QList<QWidget *> &rows,
                std::function<void()> onEdit, const QString &editName, QWidget *parent)
{
    QFrame *card = Kit::card(parent, QStringLiteral("kycCard"));
    auto *column = Kit::column(card, {16, 14, 16, 14}, 8);
    auto *head = new QHBoxLayout;
    QColor tint = accent;
    // Alpha 40 of 255 gives a pale wash of the accent behind the icon, while the icon keeps the
    // full colour.
    tint.setAlpha(40);
    head->addWidget(Kit::iconBadge(icon, accent, tint, 30, card));
    QLabel *heading = Kit::text(title, {12, 700, AppTheme::Palette::slate500}, card);
    QFont f = heading->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading->setFont(f);
    head->addWidget(heading, 1);
    if (onEdit) {
        QPushButton *edit = Kit::textButton(QStringLiteral("Edit"), card);
        Kit::setButtonIcon(edit, QStringLiteral("edit"), QColor::fromRgba(AppTheme::Palette::green700));
        edit->setObjectName(editName);
        // With the card as context the connection ends when the card is destroyed, and the lambda
        // holds its own copy of the callback, so the caller's may go out of scope.
        QObject::connect(edit, &QPushButton::clicked, card, [onEdit] { onEdit(); });
        head->addWidget(edit);
    }
    column->addLayout(head);
    for (QWidget *r : rows) {
        r->setParent(card);
        column->addWidget(r);
    }
    return card;
}

QWidget *row(const QString &label, const QString &value, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("kycReviewRow"));
    w->setProperty("label", label);
    auto *line = Kit::row(w, {0, 2, 0, 2});
    QLabel *left = Kit::text(label, {13, 400, AppTheme::Palette::slate500}, w);
    // An answer not given shows as N/A, so the line does not look broken. The value gets twice the
    // stretch of the label, as names and places tend to be the longer text.
    QLabel *right = Kit::text(value.isEmpty() ? QStringLiteral("N/A") : value, {13, 700, AppTheme::Palette::slate900}, w);
    right->setObjectName(QStringLiteral("kycReviewValue"));
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(left, 1);
    line->addWidget(right, 2);
    return w;
}

QWidget *declarationRow(const QString &title, bool flag, const QString &description, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("kycDeclarationRow"));
    w->setProperty("declared", flag);
    auto *line = Kit::row(w, {0, 2, 0, 2});
    line->addWidget(flag
                        ? Kit::iconBadge(QStringLiteral("check"), Qt::white, QColor::fromRgba(AppTheme::Palette::green700), 22, w)
                        : Kit::iconBadge(QStringLiteral("close"), Qt::white, QColor::fromRgba(AppTheme::Palette::red600), 22, w),
                    0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(Kit::text(title, {13, 700, AppTheme::Palette::slate900}, w));
    texts->addWidget(Kit::text(description, {12, 400, AppTheme::Palette::slate500}, w));
    line->addLayout(texts, 1);
    return w;
}

// The two rows are made without naming a parent, because the card does not exist until section()
// runs and adopts them.
QFrame *declarationsSection(const QColor &accent, bool deforestationFree, bool legalityCompliant,
                            std::function<void()> onEdit, const QString &editName, QWidget *parent)
{
    return section(
        QStringLiteral("gavel"), accent, QStringLiteral("EUDR LEGAL DECLARATIONS"),
        {declarationRow(QStringLiteral("Deforestation-Free Declaration"), deforestationFree,
                        QStringLiteral("Plots do not originate from land deforested after Dec 31, 2020.")),
         declarationRow(QStringLiteral("Local Legality Compliance"), legalityCompliant,
                        QStringLiteral("Primary production is compliant with local environmental laws."))},
        std::move(onEdit), editName, parent);
}

// Turns percent escapes in the file name back into characters, so "Lease%20deed.pdf" reads "Lease
// deed.pdf". For display only: the undecoded path is what loading and fetching need.
QString displayName(const QString &path)
{
    return QUrl::fromPercentEncoding(KycDocuments::fileNameOf(path).toUtf8());
}

// The empty path is settled first, so it can never be reported as pending. documentRow() compares
// these exact words to choose colour and icon, so a changed wording has to be changed there too.
QString documentStatus(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("Missing");
    return KycDocuments::isUploaded(path) ? QStringLiteral("Uploaded") : QStringLiteral("Pending upload");
}

QWidget *documentRow(const QString &label, const QString &path, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("kycDocumentRow"));
    w->setProperty("label", label);
    auto *line = Kit::row(w, {0, 2, 0, 2});
    auto *texts = new QVBoxLayout;
    texts->addWidget(Kit::text(label, {13, 600, AppTheme::Palette::slate900}, w));
    const QString name = displayName(path);
    if (!path.isEmpty() && !name.isEmpty()) {
        QLabel *file = Kit::text(name, {12, 700, AppTheme::Palette::slate500}, w);
        file->setWordWrap(false);
        file->setMaximumWidth(260);
        // Elided by hand with the label's own font metrics, because a QLabel cuts long text off
        // without an ellipsis. The limit equals the maximum width set above.
        file->setText(file->fontMetrics().elidedText(name, Qt::ElideRight, 260));
        texts->addWidget(file);
    }
    line->addLayout(texts, 1);
    line->addStretch(0);
    // A missing document gets no thumbnail button, so a preview is never opened from here with an
    // empty path.
    if (!path.isEmpty()) {
        auto *open = new QPushButton(w);
        open->setObjectName(QStringLiteral("kycDocumentThumbnail"));
        open->setFlat(true);
        open->setFixedSize(36, 36);
        open->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; min-height: 0; padding: 0; }"));
        open->setToolTip(QStringLiteral("Preview"));
        // Margins of 2 on each side of the 36 pixel button leave exactly the 32 pixels the
        // thumbnail asks for.
        auto *inner = Kit::row(open, {2, 2, 2, 2});
        inner->addWidget(thumbnail(path, 32, open));
        // The window is looked up at the click, not now, because section() may still move the row
        // into a card after it is built.
        QObject::connect(open, &QPushButton::clicked, w, [w, path] { showPreview(w->window(), path); });
        line->addWidget(open);
    }
    const QString status = documentStatus(path);
    // Starts with the look of "Pending upload"; the two other states replace all three values
    // below.
    QColor colour = QColor::fromRgba(AppTheme::Palette::amber700);
    QColor tint = QColor::fromRgba(AppTheme::Palette::amber100);
    QString icon = QStringLiteral("cloud_upload");
    if (status == QLatin1String("Uploaded")) {
        colour = QColor::fromRgba(AppTheme::Palette::green700);
        tint = QColor::fromRgba(AppTheme::Palette::green100);
        icon = QStringLiteral("cloud_done");
    } else if (status == QLatin1String("Missing")) {
        colour = QColor::fromRgba(AppTheme::Palette::red600);
        tint = QColor::fromRgba(AppTheme::Palette::red100);
        icon = QStringLiteral("cloud_off");
    }
    QLabel *chip = Kit::chip(status, colour, tint, w);
    chip->setObjectName(QStringLiteral("kycDocumentStatus"));
    chip->setProperty("status", status);
    // The chip's cloud icon stands before its word, inside the chip.
    chip->setStyleSheet(chip->styleSheet() + QStringLiteral(" padding-left: 26px;"));
    // The chip is resized after the padding is added, so that its width includes the room for the
    // icon.
    chip->adjustSize();
    QLabel *cloud = AppIcon::label(icon, 14, AppTheme::readableOn(colour, tint), chip);
    cloud->setObjectName(QStringLiteral("kycDocumentStatusIcon"));
    // The icon is placed by hand, outside any layout: from x = 9 it ends at 23, 3 pixels before
    // the text padding of 26. A different icon size or padding must keep that order.
    cloud->move(9, (chip->sizeHint().height() - 14) / 2);
    line->addWidget(chip, 0, Qt::AlignVCenter);
    return w;
}

// Two decimals are kept, so 2.5 hectares with tenure "Leased" reads "2.50 Ha (Leased)". The text
// is never empty, so the N/A of row() does not occur here.
QWidget *plotRow(const QString &name, double areaHectares, const QString &tenureType, QWidget *parent)
{
    return row(name, QString::number(areaHectares, 'f', 2) + QStringLiteral(" Ha (") + tenureType + QLatin1Char(')'), parent);
}

// Lowers the case itself, so "PDF" and "pdf" agree. Pictures, unknown extensions and an empty one
// all end at green. The groups match those in kindBadge(), and a new kind belongs in both, or its
// icon and colour disagree.
QColor kindColour(const QString &extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String("pdf"))
        return QColor::fromRgba(AppTheme::Palette::red600);
    if (e == QLatin1String("doc") || e == QLatin1String("docx") || e == QLatin1String("dox"))
        return QColor::fromRgba(AppTheme::Palette::blue600);
    return QColor::fromRgba(AppTheme::Palette::green700);
}

QLabel *kindBadge(const QString &extension, int size, QWidget *parent)
{
    const QString e = extension.toLower();
    QString kind = QStringLiteral("FILE");
    QString icon = QStringLiteral("file_image");
    if (e == QLatin1String("pdf")) {
        kind = QStringLiteral("PDF");
        icon = QStringLiteral("picture_as_pdf");
    } else if (e == QLatin1String("doc") || e == QLatin1String("docx") || e == QLatin1String("dox")) {
        kind = QStringLiteral("DOC");
        icon = QStringLiteral("description");
    }
    QColor tint = kindColour(e);
    tint.setAlpha(40);
    // A file icon fits any badge size; a word in a circle did not.
    auto *b = new QLabel(parent);
    b->setFixedSize(size, size);
    b->setAlignment(Qt::AlignCenter);
    // The icon takes three fifths of the badge but at least 14 pixels, and the corner radius a
    // quarter but at least 6: size 32 gives 19 and 8, size 88 gives 52 and 22, while size 20 would
    // give 12 and is raised to 14.
    b->setPixmap(AppIcon::pixmap(icon, std::max(14, size * 3 / 5), kindColour(e)));
    b->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: %5px;")
                         .arg(tint.red()).arg(tint.green()).arg(tint.blue()).arg(tint.alpha())
                         .arg(std::max(6, size / 4)));
    b->setObjectName(QStringLiteral("kycKindBadge"));
    b->setProperty("kind", kind);
    return b;
}

// Returns a widget of the asked size in every case, so callers need not handle failure. Document
// kinds get a badge without the file being read, a local picture is loaded at once, and an
// uploaded one starts as a badge that is replaced later.
QWidget *thumbnail(const QString &path, int size, QWidget *parent)
{
    const QString extension = KycDocuments::extensionOf(path);
    if (KycDocuments::isDocumentKind(extension))
        return kindBadge(extension, size, parent);
    auto *image = new QLabel(parent);
    image->setFixedSize(size, size);
    image->setObjectName(QStringLiteral("kycThumbnail"));
    if (!KycDocuments::isUploaded(path)) {
        const QPixmap pixmap = cropped(QPixmap(path), size, size);
        if (pixmap.isNull()) {
            // The label is already a child of parent, so without the delete an empty square would
            // stay behind next to the badge.
            delete image;
            return kindBadge(extension, size, parent);
        }
        image->setPixmap(pixmap);
        return image;
    }
    // A stored address: the kind badge until the picture arrives through a signed link.
    auto *holder = new QWidget(parent);
    holder->setFixedSize(size, size);
    auto *stack = Kit::row(holder, {0, 0, 0, 0});
    QLabel *fallback = kindBadge(extension, size, holder);
    stack->addWidget(fallback);
    delete image;
    QPointer<QWidget> guard(holder);
    KycDocumentLinks::fetchImage(path, holder, [guard, fallback, size](const QPixmap &pixmap) {
        // The fetch can end after the row is gone. The badge is a child of the holder, so checking
        // the holder covers both. A null picture, as after a failed load, leaves the badge in
        // place.
        if (!guard || pixmap.isNull())
            return;
        fallback->setPixmap(cropped(pixmap, size, size));
        // The tinted, rounded background belongs to the badge and would show through transparent
        // parts of the picture.
        fallback->setStyleSheet(QString());
        fallback->setText(QString());
    });
    return holder;
}

// Document kinds show only badge, name and type, as their content is not rendered here; anything
// else is treated as a picture.
void showPreview(QWidget *parent, const QString &path)
{
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 520;
    options.expandBody = false;
    auto *dialog = new ModalDialog(parent, options);
    dialog->setObjectName(QStringLiteral("kycDocumentPreview"));
    auto *column = Kit::column(dialog, {24, 20, 24, 20});
    const QString extension = KycDocuments::extensionOf(path);
    const QString name = displayName(path);
    if (KycDocuments::isDocumentKind(extension)) {
        column->addWidget(kindBadge(extension, 88, dialog), 0, Qt::AlignHCenter);
        QLabel *file = Kit::text(name, {15, 700, AppTheme::Palette::slate900}, dialog);
        file->setAlignment(Qt::AlignCenter);
        column->addWidget(file);
        QColor tint = kindColour(extension);
        tint.setAlpha(40);
        column->addWidget(
            Kit::chip(extension.toUpper() + QStringLiteral(" Document Attached"), kindColour(extension), tint, dialog), 0,
            Qt::AlignHCenter);
        QPushButton *close = Kit::primaryButton(QStringLiteral("Close Preview"), dialog);
        close->setObjectName(QStringLiteral("kycPreviewClose"));
        QObject::connect(close, &QPushButton::clicked, dialog, &ModalDialog::accept);
        column->addWidget(close);
    } else {
        auto *close = new QPushButton(dialog);
        close->setObjectName(QStringLiteral("kycPreviewClose"));
        close->setToolTip(QStringLiteral("Close"));
        close->setIcon(AppIcon::icon(QStringLiteral("close"), 18, Qt::white));
        close->setFixedSize(32, 32);
        close->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0,0,0,170); border-radius: 16px; min-height: 0; padding: 0; }"));
        QObject::connect(close, &QPushButton::clicked, dialog, &ModalDialog::accept);
        column->addWidget(close, 0, Qt::AlignRight);
        auto *image = new QLabel(dialog);
        image->setMinimumSize(300, 300);
        image->setAlignment(Qt::AlignCenter);
        column->addWidget(image, 1);
        // Shared by the local and the fetched case. The whole picture is kept and fitted into 480
        // x 560, so 1200 x 600 becomes 480 x 240, and smaller pictures are enlarged. A null
        // pixmap, from an unreadable file or a failed fetch, gives the message instead.
        auto show = [image](const QPixmap &pixmap) {
            if (!pixmap.isNull())
                image->setPixmap(pixmap.scaled(480, 560, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            else
                image->setText(QStringLiteral("The picture cannot be shown."));
        };
        if (KycDocuments::isUploaded(path)) {
            // Set before the fetch starts, so that it cannot overwrite a result that is delivered
            // at once.
            image->setText(QStringLiteral("Loading…"));
            QPointer<QLabel> guard(image);
            // show holds a plain pointer to the label, so the guard has to be checked before it is
            // called: the person may close the preview while the picture is loading.
            KycDocumentLinks::fetchImage(path, dialog, [guard, show](const QPixmap &pixmap) {
                if (guard)
                    show(pixmap);
            });
        } else {
            show(QPixmap(path));
        }
    }
    // open() returns at once and leaves the dialog running, which is why the dialog is on the heap
    // and its callbacks capture by value.
    dialog->open();
}

} // namespace KycReview
