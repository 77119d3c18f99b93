// The evidence card of one required document and its preview.
#include "screens/admin/admin_review_components.h"

#include "screens/admin/document_preview_widgets.h"
#include "services/admin/review_rules.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit_layout.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

// A coloured panel in the preview: an icon, a heading and a line.
QWidget *evidencePanel(const QString &icon, QRgb tint, QRgb ink, const QString &heading, const QString &line,
                       const QString &objectName, QWidget *parent)
{
    // The tint carries transparency, so it is rebuilt with fromRgba and written as #AARRGGBB, the
    // alpha-first form that Qt style sheets read; the plain QColor(QRgb) constructor would drop
    // the alpha. The sheet selects by object name, so the tint does not spread to the labels
    // inside.
    auto *panel = Kit::styledFrame(parent, objectName, QStringLiteral("#%1 { background: %2; border-radius: 10px; }")
                             .arg(objectName, QColor::fromRgba(tint).name(QColor::HexArgb)));
    auto *column = Kit::column(panel, {12, 12, 12, 12}, 6);
    column->addStretch(1);
    column->addWidget(AppIcon::label(icon, 36, QColor::fromRgba(ink), panel), 0, Qt::AlignHCenter);
    QLabel *h = ReviewUi::label(heading, 14, 700, AppTheme::Palette::white, panel, objectName + QStringLiteral("Heading"));
    h->setAlignment(Qt::AlignHCenter);
    column->addWidget(h);
    QLabel *l = ReviewUi::label(line, 12, 500, AppTheme::Palette::slate200, panel);
    l->setAlignment(Qt::AlignHCenter);
    column->addWidget(l);
    column->addStretch(1);
    return panel;
}

// Picks what fills the preview area from the kind that ReviewRules::evidencePreview reads out of
// the path: a coloured panel, a loading picture or the plain placeholder. The caller gets a widget
// in each case, so it need not handle an absent preview.
QWidget *evidencePreviewContent(const QString &icon, const QString &path, QWidget *parent)
{
    const ReviewRules::EvidencePreview preview = ReviewRules::evidencePreview(path);
    switch (preview.kind) {
    case ReviewRules::EvidencePreview::Kind::pdf:
        // 0xCC is 204 of 255, so the red covers 80 percent and the dark preview area shows
        // through.
        return evidencePanel(QStringLiteral("picture_as_pdf"), AppTheme::withAlpha(AppTheme::Palette::red700, 0xCC), AppTheme::Palette::white,
                             QStringLiteral("PDF Evidence Document"), QStringLiteral("Click to preview or inspect"),
                             QStringLiteral("evidencePdfPanel"), parent);
    case ReviewRules::EvidencePreview::Kind::webImage:
    case ReviewRules::EvidencePreview::Kind::kycObject: {
        // The factory runs only if loading fails, which can be long after this function has
        // returned, so it copies the icon name instead of holding the reference. The placeholder's
        // parent is then the image view itself.
        auto *image = new EvidenceImageView(
            [icon](QWidget *p) { return buildDocumentThumbnailPlaceholder(icon, p); }, parent);
        // Both kinds share the view and differ only in how the address is fetched. The view
        // connects its loader signals in its constructor, so loading can start at once.
        if (preview.kind == ReviewRules::EvidencePreview::Kind::webImage)
            image->loadUrl(preview.address);
        else
            image->loadKycObject(preview.address);
        return image;
    }
    case ReviewRules::EvidencePreview::Kind::deviceOnly:
        return evidencePanel(QStringLiteral("cloud_off"), AppTheme::withAlpha(AppTheme::Palette::amber700, 0xCC), AppTheme::Palette::white, QStringLiteral("Pending Cloud Sync"),
                             QStringLiteral("Photo stored on farmer device cache"), QStringLiteral("evidencePendingSync"),
                             parent);
    // This kind breaks out to the placeholder below. Having no default case lets the compiler warn
    // when a new kind is added but not handled here.
    case ReviewRules::EvidencePreview::Kind::none:
        break;
    }
    return buildDocumentThumbnailPlaceholder(icon, parent);
}

} // namespace

// Neutral panel used in two ways: straight away for a path with no preview, and later by
// EvidenceImageView when a card's picture cannot be loaded.
QWidget *buildDocumentThumbnailPlaceholder(const QString &icon, QWidget *parent)
{
    auto *box = Kit::styledFrame(parent, QStringLiteral("documentPlaceholder"), AppTheme::sheet(QStringLiteral("#documentPlaceholder { background: %slate200; border-radius: 10px; }")));
    auto *column = Kit::column(box, {12, 12, 12, 12}, 6);
    column->addStretch(1);
    column->addWidget(AppIcon::label(icon, 36, QColor(AppTheme::Palette::slate400), box), 0, Qt::AlignHCenter);
    QLabel *text = ReviewUi::label(QStringLiteral("Document Uploaded"), 12, 600, AppTheme::Palette::slate500, box);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    return box;
}

// Builds the card in one of two forms. With a path it has a copy button, a preview and actions;
// without one it has a warning and returns early. The inspect callback may be empty, and both ways
// of starting it check for that.
QFrame *buildDocumentEvidenceCard(const QString &icon, std::function<void()> inspect, const QString &title,
                                  const QString &rawPath, QWidget *parent)
{
    // A path of blanks counts as missing: it trims to an empty string and attached turns false.
    // The trimmed text is what the copy button, the preview and the browser button then use.
    const QString path = rawPath.trimmed();
    const bool attached = !path.isEmpty();
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("evidenceCard"));
    card->setProperty("attached", attached);
    card->setStyleSheet(attached ? AppTheme::sheet(QStringLiteral("#evidenceCard { background: %white; border: 1px solid %slate200;"
                                                  " border-radius: 12px; }"))
                                 : AppTheme::sheet(QStringLiteral("#evidenceCard { background: %slate50; border: 1px solid %goldenrod300;"
                                                  " border-radius: 12px; }")));
    auto *column = Kit::column(card, {14, 14, 14, 14}, 12);

    auto *header = Kit::row(nullptr, 10);
    auto *tile = new QFrame(card);
    tile->setObjectName(QStringLiteral("evidenceIconTile"));
    tile->setFixedSize(36, 36);
    tile->setStyleSheet(AppTheme::sheet(QStringLiteral("#evidenceIconTile { background: %green50; border-radius: 8px; }")));
    auto *tileLayout = Kit::column(tile, {0, 0, 0, 0});
    tileLayout->addWidget(AppIcon::label(icon, 18, QColor::fromRgba(ReviewUi::kBrandGreen), tile), 0, Qt::AlignCenter);
    header->addWidget(tile, 0, Qt::AlignTop);
    auto *titles = Kit::column(nullptr, 2);
    titles->addWidget(ReviewUi::label(title, 14, 700, ReviewUi::kValue, card, QStringLiteral("evidenceTitle")));
    titles->addWidget(ReviewUi::label(attached ? QStringLiteral("Evidence Attached") : QStringLiteral("Missing / Not Uploaded"),
                                      12, 600, attached ? AppTheme::Palette::green700 : AppTheme::Palette::goldenrod900, card, QStringLiteral("evidenceState")));
    header->addLayout(titles, 1);
    if (attached) {
        header->addWidget(ReviewUi::copyButton(path, title + QStringLiteral(" path copied to clipboard."), 16,
                                               QStringLiteral("Copy path / link"), QStringLiteral("evidenceCopyPath"), card),
                          0, Qt::AlignTop);
    }
    column->addLayout(header);

    // The missing form ends inside this branch, so the code after it can rely on a non-empty path.
    if (!attached) {
        auto *notice = Kit::styledFrame(card, QStringLiteral("evidenceMissingNotice"), AppTheme::sheet(QStringLiteral("#evidenceMissingNotice { background: %goldenrod50; border: 1px solid %goldenrod200;"
                                             " border-radius: 10px; }")));
        auto *row = Kit::row(notice, {12, 10, 12, 10}, 8);
        row->addWidget(AppIcon::label(QStringLiteral("warning"), 16, QColor(AppTheme::Palette::goldenrod900), notice), 0, Qt::AlignTop);
        row->addWidget(ReviewUi::label(QStringLiteral("Applicant has not provided this document. Rejection or change "
                                                      "request recommended if mandatory."),
                                       12, 500, AppTheme::Palette::amber800, notice),
                       1);
        column->addWidget(notice);
        return card;
    }

    // The frame gets its own copy of inspect because the button below needs it too. Clicks on the
    // picture still reach the frame, since a plain child widget ignores mouse events and Qt then
    // offers them to the parent.
    auto *area = new ReviewPressableFrame(inspect, card);
    area->setObjectName(QStringLiteral("evidencePreview"));
    area->setFixedHeight(190);
    area->setStyleSheet(AppTheme::sheet(QStringLiteral("#evidencePreview { background: %slate900; border-radius: 10px; }")));
    auto *areaLayout = new QGridLayout(area);
    areaLayout->setContentsMargins(8, 8, 8, 8);
    areaLayout->addWidget(evidencePreviewContent(icon, path, area), 0, 0);
    auto *inspectTag = Kit::styledFrame(area, QStringLiteral("evidenceInspectTag"), QStringLiteral("#evidenceInspectTag { background: rgba(15, 23, 42, 200); border-radius: 8px; }"));
    auto *tagRow = Kit::row(inspectTag, {8, 4, 8, 4}, 4);
    tagRow->addWidget(AppIcon::label(QStringLiteral("search"), 12, Qt::white, inspectTag));
    tagRow->addWidget(ReviewUi::label(QStringLiteral("Inspect"), 11, 600, AppTheme::Palette::white, inspectTag));
    // Shares grid cell 0, 0 with the preview, so the tag lies over its lower right corner; being
    // added later, it is stacked on top.
    areaLayout->addWidget(inspectTag, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    column->addWidget(area);

    auto *actions = Kit::row(nullptr, 8);
    QPushButton *inspectButton = ReviewUi::button(QStringLiteral("Inspect Document"), ReviewUi::ButtonLook::outlined,
                                                  QStringLiteral("search"), card, QStringLiteral("evidenceInspect"));
    // The check matters because calling an empty std::function throws std::bad_function_call.
    QObject::connect(inspectButton, &QPushButton::clicked, card, [inspect] {
        if (inspect)
            inspect();
    });
    actions->addWidget(inspectButton, 1);
    // Any other path keeps just the Inspect button, which then takes the whole row through its
    // stretch.
    if (ReviewRules::isWebAddress(path)) {
        auto *open = new QToolButton(card);
        open->setObjectName(QStringLiteral("evidenceOpenBrowser"));
        open->setToolTip(QStringLiteral("Open in new tab / browser"));
        open->setCursor(Qt::PointingHandCursor);
        open->setIcon(AppIcon::icon(QStringLiteral("open_in_new"), 16, QColor(AppTheme::Palette::green800)));
        open->setIconSize(QSize(16, 16));
        open->setFixedSize(38, 38);
        open->setStyleSheet(AppTheme::sheet(QStringLiteral("QToolButton { background: %green100; border: none; border-radius: 10px; }")));
        // The path is copied into the slot because the local is gone by the time of the click, and
        // the card as context ends the connection when it is destroyed.
        QObject::connect(open, &QToolButton::clicked, card, [path, card] { launchDocumentUrl(path, card); });
        actions->addWidget(open);
    }
    column->addLayout(actions);
    return card;
}
