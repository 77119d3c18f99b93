/*
 * Builds the widgets of one document tile entirely in its constructor: a file badge on the left,
 * and beside it a column with the title and review badge, the file name and the row of buttons.
 * Nothing is connected here; the four buttons are kept in members, and whoever creates the tile
 * reaches them through the accessors and wires them up. The content is read during construction
 * and not stored, so a changed status needs a new tile.
 */
#include "screens/admin/review_document_tile.h"

#include "screens/admin/admin_review_components.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit_layout.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

ReviewDocumentTile::ReviewDocumentTile(const Content &content, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("reviewDocumentTile"));
    setStyleSheet(AppTheme::sheet(QStringLiteral("#reviewDocumentTile { background: %white; border: 1px solid %slate200; border-radius: 10px; }")));
    auto *row = Kit::row(this, {12, 10, 12, 10}, 12);
    // Only the end of the name counts, in any case: "Permit.PDF" gets the red PDF badge, while
    // "permit.pdf.jpg" or an empty name gets the green document badge.
    const bool pdf = content.fileName.toLower().endsWith(QLatin1String(".pdf"));
    auto *badge = new QFrame(this);
    badge->setObjectName(QStringLiteral("documentFileBadge"));
    badge->setProperty("pdf", pdf);
    badge->setFixedSize(40, 40);
    badge->setStyleSheet(QStringLiteral("#documentFileBadge { background: %1; border-radius: 8px; }")
                             .arg(pdf ? AppTheme::sheet(QStringLiteral("%red100")) : AppTheme::sheet(QStringLiteral("%green100"))));
    auto *badgeLayout = Kit::column(badge, {0, 0, 0, 0});
    badgeLayout->addWidget(AppIcon::label(pdf ? QStringLiteral("picture_as_pdf") : QStringLiteral("description"), 20,
                                          pdf ? QColor(AppTheme::Palette::red600) : QColor(AppTheme::Palette::green700), badge),
                           0, Qt::AlignCenter);
    row->addWidget(badge, 0, Qt::AlignTop);

    auto *texts = Kit::column(nullptr, 4);
    auto *titleRow = Kit::row(nullptr, 8);
    // Neither the title nor the badge stretches, so the review badge sits right behind the title
    // and the trailing stretch takes the spare width.
    titleRow->addWidget(ReviewUi::label(content.title, 13, 700, ReviewUi::kValue, this, QStringLiteral("documentTitle")), 0);
    titleRow->addWidget(buildReviewStatusBadge(content.status, this), 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    QLabel *file = ReviewUi::monoLabel(content.fileName, 12, 400, AppTheme::Palette::slate500, this, QStringLiteral("documentFileName"));
    file->setWordWrap(false);
    // The ignored width hint keeps a long file name from forcing the tile wider than its column.
    file->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(file);

    auto *actions = Kit::row(nullptr, 6);
    m_open = ReviewUi::button(QStringLiteral("Open"), ReviewUi::ButtonLook::filledGreen, QStringLiteral("open_in_new"), this,
                              QStringLiteral("documentOpen"), AppTheme::Palette::green700);
    m_link = ReviewUi::iconButton(QStringLiteral("link"), 18, QColor(AppTheme::Palette::slate700), content.linkTooltip,
                                  QStringLiteral("documentLink"), this);
    m_reject = ReviewUi::button(QStringLiteral("Reject"), ReviewUi::ButtonLook::textRed, QString(), this,
                                QStringLiteral("documentReject"));
    m_verify = ReviewUi::button(QStringLiteral("Verify"), ReviewUi::ButtonLook::outlinedGreen, QString(), this,
                                QStringLiteral("documentVerify"));
    actions->addWidget(m_open);
    actions->addWidget(m_link);
    // The stretch parts the buttons: open and link stay left, the two verdicts go right.
    actions->addStretch(1);
    actions->addWidget(m_reject);
    actions->addWidget(m_verify);
    texts->addLayout(actions);
    row->addLayout(texts, 1);
}
