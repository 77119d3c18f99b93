/*
 * Builds the widgets that the admin review pages are put together from: labels, buttons, section
 * cards, value rows, badges and chips, with a snack bar and a checked way to open a document
 * address. The builders keep no state of their own; each makes its widget under the parent passed
 * in and returns it for the caller to place in a layout. Cards, rows and chips are built on the
 * ReviewUi helpers, so a change to label or copyButton reaches them as well. The one link between
 * separate calls is a dynamic property: setSnackFloor stores a widget on a page, and showSnack
 * passes on the name to find it by.
 */
#include "screens/admin/admin_review_components.h"

#include "platform/clipboard.h"
#include "platform/url_opener.h"
#include "services/admin/review_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit_buttons.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_notices.h"
#include "widgets/measured_label.h"
#include "widgets/pill_label.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

// Takes the warnings launchDocumentUrl writes when the opener throws, so they can be filtered by
// this category name.
Q_LOGGING_CATEGORY(lcDocumentViewer, "kavendu.admin.documents")

namespace {

// The name has the form #rrggbb and leaves the alpha out: 0x80ff0000 comes back as #ff0000. A tint
// that must stay translucent needs QColor::HexArgb instead.
QString reviewCss(QRgb color)
{
    return QColor::fromRgba(color).name();
}

} // namespace

namespace ReviewUi {

void showSnack(QWidget *context, const QString &text, QRgb colour)
{
    // A null context makes the call a no-op, so callers need not check first.
    if (!context)
        return;
    // The property name here must stay the same as in setSnackFloor. A mismatch would still
    // compile, and the floor the page set would no longer be found.
    AppSnackBar::showInNamedColour(context, text, colour, std::chrono::milliseconds(4000),
                                   Kit::floorClearance(context, "reviewSnackFloor"));
}

// The property holds a plain pointer and takes no ownership of bottomArea. A second call on the
// same page replaces the first floor.
void setSnackFloor(QWidget *page, QWidget *bottomArea)
{
    page->setProperty("reviewSnackFloor", QVariant::fromValue(static_cast<QObject *>(bottomArea)));
}

QLabel *label(const QString &text, int pixelSize, int weight, QRgb color, QWidget *parent, const QString &objectName)
{
    auto *l = new MeasuredLabel(text, parent);
    // Values come from application data, so a text such as <b>x</b> has to appear as typed. The
    // default format of QLabel would detect the tags and render them.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!objectName.isEmpty())
        l->setObjectName(objectName);
    l->setStyleSheet(QStringLiteral("QLabel { font-size: %1px; font-weight: %2; color: %3; background: transparent; }")
                         .arg(pixelSize)
                         .arg(weight)
                         .arg(reviewCss(color)));
    return l;
}

// Starts from label() and then replaces its whole style sheet, which is why size, weight and
// colour are written out a second time. A rule added to the sheet in label() does not reach this
// one.
QLabel *monoLabel(const QString &text, int pixelSize, int weight, QRgb color, QWidget *parent, const QString &objectName)
{
    QLabel *l = label(text, pixelSize, weight, color, parent, objectName);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(pixelSize);
    l->setFont(mono);
    // The family goes in the label's own sheet: the application sheet's family would win
    // over a font set on the widget.
    l->setStyleSheet(QStringLiteral("QLabel { font-family: \"%1\"; font-size: %2px; font-weight: %3; color: %4;"
                                    " background: transparent; }")
                         .arg(mono.family())
                         .arg(pixelSize)
                         .arg(weight)
                         .arg(reviewCss(color)));
    return l;
}

// The look decides the first part of the sheet and the icon colour; the shape and the type size
// are shared by all looks and appended afterwards. The argument filled matters to the two filled
// looks alone.
QPushButton *button(const QString &text, ButtonLook look, const QString &icon, QWidget *parent,
                    const QString &objectName, QRgb filled)
{
    auto *b = new QPushButton(buttonCaption(text), parent);
    if (!objectName.isEmpty())
        b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    QString css;
    QColor iconColor;
    // There is no default branch: a new ButtonLook needs its own case, or css stays empty and
    // iconColor stays an invalid colour.
    switch (look) {
    case ButtonLook::outlined:
        css = AppTheme::sheet(QStringLiteral("QPushButton { background: %white; color: %slate700; border: 1px solid %slate300; }"
                             "QPushButton:hover { background: %slate50; }"));
        iconColor = QColor(AppTheme::Palette::slate700);
        break;
    case ButtonLook::filledGreen:
    // The two filled looks differ only in the theme colour taken when filled is 0. Opaque black is
    // 0xff000000, not 0, so it counts as a fill the caller named.
    case ButtonLook::filledRed: {
        // The theme's fill is deepened until the white words read at 4.5:1; a fill the
        // caller names is drawn as named.
        const QColor fill = filled ? QColor::fromRgba(filled)
                                   : AppTheme::deepenedUnder(Qt::white, QColor::fromRgba(look == ButtonLook::filledGreen
                                                                                          ? AppTheme::Color::filledButton
                                                                                          : AppTheme::Color::dangerButton));
        // The palette names are replaced first and the fill is put in afterwards, so %1 has to
        // come through AppTheme::sheet unchanged.
        css = AppTheme::sheet(QStringLiteral("QPushButton { background: %1; color: %white; border: none; }"
                             "QPushButton:disabled { background: %slate300; }"))
                  .arg(fill.name());
        iconColor = Qt::white;
        break;
    }
    case ButtonLook::outlinedOrange:
        css = AppTheme::sheet(QStringLiteral("QPushButton { background: %white; color: %orange700; border: 1px solid %orange400; }"));
        iconColor = QColor(AppTheme::Palette::orange700);
        break;
    case ButtonLook::outlinedGreen:
        css = AppTheme::sheet(QStringLiteral("QPushButton { background: %white; color: %green700; border: 1px solid %green700; }"));
        iconColor = QColor(AppTheme::Palette::green700);
        break;
    case ButtonLook::textRed:
        css = AppTheme::sheet(QStringLiteral("QPushButton { background: transparent; color: %red600; border: none; }"));
        iconColor = QColor(AppTheme::Palette::red600);
        break;
    case ButtonLook::tonal:
        css = AppTheme::sheet(QStringLiteral("QPushButton { background: %green100; color: %green800; border: none; }"));
        iconColor = QColor(AppTheme::Palette::green800);
        break;
    }
    // The disabled text colour stands here once for all looks. Its :disabled selector is more
    // specific than the plain QPushButton rules above, so it wins over the colour each look sets.
    b->setStyleSheet(css + AppTheme::sheet(QStringLiteral("QPushButton { border-radius: 10px; padding: 8px 14px; font-size: 13px;"
                                          " font-weight: 600; min-height: 20px; }"
                                          "QPushButton:disabled { color: %slate400; }")));
    // The icon is drawn in a fixed colour rather than styled by the sheet, so this has to follow
    // the switch that picks iconColor. Without an icon name the button carries only its caption.
    if (!icon.isEmpty()) {
        b->setIcon(AppIcon::icon(icon, 16, iconColor));
        b->setIconSize(QSize(16, 16));
    }
    return b;
}

QToolButton *iconButton(const QString &icon, int size, const QColor &colour, const QString &tip,
                        const QString &objectName, QWidget *parent, bool pointing)
{
    QToolButton *button = Kit::toolIconButton(icon, size, colour, tip, objectName, parent);
    // Unsetting the cursor lets the button show its parent's cursor again, in place of the one set
    // on it.
    if (!pointing)
        button->unsetCursor();
    return button;
}

// The text is captured when the button is made. If the value shown beside it changes later, a
// click still copies the old one, and the button has to be rebuilt.
QToolButton *copyButton(const QString &text, const QString &copiedText, int size, const QString &tip,
                        const QString &objectName, QWidget *parent)
{
    QToolButton *copy = iconButton(QStringLiteral("content_copy"), size, QColor(AppTheme::Palette::slate500), tip,
                                   objectName, parent);
    QPointer<QWidget> guard(parent);
    // The parent is the context of the connection, so it must not be null, and the handler goes
    // away with it. The guard covers the time between the clipboard write and the snack bar, which
    // needs a living widget to appear over.
    QObject::connect(copy, &QToolButton::clicked, parent, [guard, text, copiedText] {
        Clipboard::current().setText(text);
        if (guard)
            AppSnackBar::showMessage(guard, copiedText);
    });
    return copy;
}

} // namespace ReviewUi

// The card takes over child: it is moved under the body and is deleted together with the card.
QFrame *buildReviewSectionCard(QWidget *child, const QString &icon, const QString &title, QWidget *parent)
{
    // The rules are tied to the object name. Without that selector the border and background would
    // also apply to the labels and frames inside the card.
    auto *card = Kit::styledFrame(parent, QStringLiteral("reviewSectionCard"), AppTheme::sheet(QStringLiteral("#reviewSectionCard { background: %white; border: 1px solid %slate200;"
                                       " border-radius: 12px; }")));
    auto *column = Kit::column(card, {0, 0, 0, 0}, 0);
    // The header repeats the 12 px radius on its top corners, as its grey fill would otherwise
    // paint square corners over the rounded ones of the card.
    auto *header = Kit::styledFrame(card, QStringLiteral("reviewSectionHeader"), AppTheme::sheet(QStringLiteral("#reviewSectionHeader { background: %slate50; border: none;"
                                         " border-bottom: 1px solid %slate200; border-top-left-radius: 12px;"
                                         " border-top-right-radius: 12px; }")));
    auto *row = Kit::row(header, {16, 12, 16, 12}, 10);
    row->addWidget(AppIcon::label(icon, 18, QColor::fromRgba(ReviewUi::kBrandGreen), header));
    row->addWidget(ReviewUi::label(title, 14, 700, ReviewUi::kValue, header, QStringLiteral("reviewSectionTitle")), 1);
    column->addWidget(header);
    auto *body = new QWidget(card);
    auto *bodyColumn = Kit::column(body, {16, 16, 16, 16});
    child->setParent(body);
    bodyColumn->addWidget(child);
    column->addWidget(body);
    return card;
}

// The text made from the value decides everything else: if it is empty, the row shows the
// placeholder in a lighter weight and colour and gets no copy icon, even when copyable is true.
QWidget *buildReviewInfoItem(const QString &labelText, const QVariant &value, QWidget *parent, bool copyable)
{
    const QString text = ReviewRules::text(value);
    auto *row = new QWidget(parent);
    // The label text is part of the object name, so a row labelled Phone is found as
    // reviewInfo:Phone. Two rows with the same label under one page share a name.
    row->setObjectName(QStringLiteral("reviewInfo:") + labelText);
    auto *layout = Kit::row(row, {0, 4, 0, 4}, 12);
    QLabel *name = ReviewUi::label(labelText, 13, 500, AppTheme::Palette::slate500, row);
    // Each row has its own layout, so only this fixed width lines up the values from row to row.
    name->setFixedWidth(160);
    layout->addWidget(name, 0, Qt::AlignTop);
    const bool blank = text.isEmpty();
    QLabel *shown = ReviewUi::label(blank ? QStringLiteral("Not Provided") : text, 13, blank ? 400 : 600,
                                    blank ? ReviewUi::kMuted : ReviewUi::kValue, row, QStringLiteral("reviewInfoValue"));
    // Part of a value can be selected by mouse, also in rows that have no copy icon.
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(shown, 1);
    if (copyable && !blank) {
        layout->addWidget(ReviewUi::copyButton(text, labelText + QStringLiteral(" copied to clipboard"), 14,
                                               QStringLiteral("Copy"), QStringLiteral("reviewInfoCopy"), row),
                          0, Qt::AlignTop);
    }
    return row;
}

QLabel *buildReviewStatusBadge(const QString &status, QWidget *parent)
{
    // The colours are looked up with the status as passed in; the capitals are for display only,
    // so pending is looked up as pending and shown as PENDING.
    const ReviewRules::BadgeColors colors = ReviewRules::reviewStatusColors(status);
    auto *badge = new PillLabel(status.toUpper(), QColor::fromRgba(colors.text), QColor::fromRgba(colors.background), 11,
                                parent, PillLabel::Colours::asNamed);
    badge->setObjectName(QStringLiteral("reviewStatusBadge"));
    return badge;
}

// The remark is merged into whatever the note holds at the time of the click, not when the chip is
// made, so text typed in between is kept as input to the merge.
QPushButton *buildReviewQuickRemarkChip(QPlainTextEdit *note, const QString &remark, QWidget *parent)
{
    auto *chip = new QPushButton(buttonCaption(remark), parent);
    chip->setObjectName(QStringLiteral("quickRemark"));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: %slate100; color: %slate700; border: 1px solid %slate200;"
                                       " border-radius: 14px; padding: 5px 12px; font-size: 12px; font-weight: 500;"
                                       " min-height: 0; }"
                                       "QPushButton:hover { background: %slate200; }")));
    // The chip does not own the note. The guarded pointer turns a click into a no-op once the
    // field has been deleted.
    QPointer<QPlainTextEdit> guard(note);
    QObject::connect(chip, &QPushButton::clicked, chip, [guard, remark] {
        if (!guard)
            return;
        const QString next = ReviewRules::applyQuickRemark(guard->toPlainText(), remark);
        // Setting the text resets the cursor and the undo history, so the field is left alone when
        // the remark changes nothing.
        if (next != guard->toPlainText())
            guard->setPlainText(next);
    });
    return chip;
}

QFrame *buildReviewComplianceChip(const QString &labelText, bool fact, QWidget *parent)
{
    auto *chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("complianceChip"));
    // The property only records the state for readers of the widget. The colours follow the
    // argument, so changing the property later does not repaint the chip.
    chip->setProperty("fact", fact);
    chip->setStyleSheet(fact ? AppTheme::sheet(QStringLiteral("#complianceChip { background: %emerald50; border: 1px solid %emerald200;"
                                              " border-radius: 12px; }"))
                             : AppTheme::sheet(QStringLiteral("#complianceChip { background: %red50; border: 1px solid %red200;"
                                              " border-radius: 12px; }")));
    auto *row = Kit::row(chip, {10, 6, 12, 6}, 6);
    row->addWidget(AppIcon::label(fact ? QStringLiteral("check_circle") : QStringLiteral("warning"), 16,
                                  fact ? QColor(AppTheme::Palette::emerald600) : QColor(AppTheme::Palette::red600), chip));
    row->addWidget(ReviewUi::label(labelText, 12, 600, fact ? AppTheme::Palette::emerald800 : AppTheme::Palette::red800, chip,
                                   QStringLiteral("complianceChipText")));
    return chip;
}

// True means the opener accepted the address. False covers a blank address, a refused one, and an
// opener that declines or throws; only the refused one is reported to the user here.
bool launchDocumentUrl(const QString &address, QWidget *context)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Strict parsing makes a malformed address invalid, for example one with a stray percent sign,
    // where tolerant parsing would mend it and open something other than what was stored.
    const QUrl url(trimmed, QUrl::StrictMode);
    // The scheme is checked separately because a stored path such as uploads/a.pdf is a valid
    // relative URL: it passes isValid() and has an empty scheme.
    if (!url.isValid() || url.scheme().isEmpty() || !UrlOpener::isSafeToOpen(url)) {
        // A stored path or an address of another kind is never handed to the system.
        if (context)
            ReviewUi::showSnack(context, UrlOpener::refusalText(), ReviewUi::kRed);
        return false;
    }
    // Whatever the opener throws ends as a logged warning and a false result, so callers need no
    // try block of their own.
    try {
        return UrlOpener::current().openUrl(url);
    } catch (const std::exception &error) {
        qCWarning(lcDocumentViewer).noquote() << QStringLiteral("[DocumentViewer] Could not launch document URL: ")
                                                     + QString::fromUtf8(error.what());
    } catch (...) {
        qCWarning(lcDocumentViewer).noquote() << QStringLiteral("[DocumentViewer] Could not launch document URL: unknown error");
    }
    return false;
}
