/*
 * Inline helpers that turn texts, tones and flags into styled widgets under the parent they are
 * given. They keep no state, so a card is redrawn by building it again. Colour runs from a Tone
 * through detailTone, and detailToneFill derives the badge ground from that same colour. A box is
 * made in two steps: detailCard gives the frame and its style, then detailColumn gives the layout
 * that the rows, tiles and badges are added to. Amounts arrive as finished text; nothing here
 * formats money.
 */
#pragma once

// The small builders the credit request detail page draws its cards with: a card frame, a
// column inside it, headings, badges, signal and amount rows, metric tiles and link buttons.

#include "screens/credit/credit_request_detail_screen.h"

#include "navigation/safe_navigation.h"
#include "screens/aggregator/finance/finance_page_links.h"
#include "screens/aggregator/policy/cooperative_policy_detail_screen.h"
#include "screens/credit/credit_decision_dialogs.h"
#include "screens/credit/credit_requests_screen.h"
#include "screens/credit/credit_review_dialogs.h"
#include "services/app_state.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_values.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/pill_label.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace CreditDetailBlocks {

namespace CR = CreditRequestDetailRules;
namespace FV = FinanceValues;
using CR::Tone;

inline const QColor kDetailInk(AppTheme::Palette::slate900);
inline const QColor kDetailMuted(AppTheme::Palette::slate500);
inline const QColor kDetailPositiveFill(AppTheme::Palette::green100);
inline const QColor kDetailWarningFill(AppTheme::Palette::amber100);
inline constexpr int kDetailMaxWidth = 760;
inline constexpr int kDetailWideCard = 520;

inline QColor detailTone(Tone tone)
{
    return CR::toneColour(tone);
}

inline QColor detailToneFill(Tone tone)
{
    // The ground is the tone's own colour at alpha 36 of 255, about 14 percent, so a badge's text
    // and ground stay matched when a tone changes.
    QColor fill = detailTone(tone);
    fill.setAlpha(36);
    return fill;
}

// The name serves both as object name and as the style sheet's id selector. The selector keeps
// border and radius on this frame; a bare QFrame rule would also reach the labels inside, since
// QLabel derives from QFrame. Pass colours already resolved by AppTheme::sheet, as the default
// border is.
inline QFrame *detailCard(QWidget *parent, const QString &objectName, const QString &background = QStringLiteral("white"),
                          const QString &border = AppTheme::sheet(QStringLiteral("%slate200")))
{
    auto *card = Kit::styledFrame(parent, objectName, QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                            .arg(objectName, background, border));
    return card;
}

// Call this once per frame, because a Qt widget holds a single top-level layout. The one margin is
// used on all four sides.
inline QVBoxLayout *detailColumn(QWidget *owner, int margin = 16, int spacing = 8)
{
    auto *column = Kit::column(owner, {margin, margin, margin, margin}, spacing);
    return column;
}

inline QLabel *detailHeading(const QString &text, QWidget *parent)
{
    return Kit::text(text, {16, 800, kDetailInk}, parent, Kit::TextLook::measured);
}

inline PillLabel *detailBadge(const QString &text, Tone tone, QWidget *parent)
{
    auto *badge = new PillLabel(text, detailTone(tone), detailToneFill(tone), 11, parent);
    return badge;
}

// A card's column, opened by its heading with a badge at the top right.
inline QVBoxLayout *detailBadgedColumn(QFrame *card, const QString &title, const QString &badge, Tone tone)
{
    QVBoxLayout *column = detailColumn(card, 16, 10);
    auto *header = new QHBoxLayout;
    // The heading takes the spare width, which pushes the badge to the right edge; top alignment
    // keeps the badge level with the first line when the heading wraps.
    header->addWidget(detailHeading(title, card), 1);
    header->addWidget(detailBadge(badge, tone, card), 0, Qt::AlignTop);
    column->addLayout(header);
    return column;
}

// A label at the left and a bold value at the right, each on at most two lines; the value
// green for a success, amber for a warning, dark otherwise.
inline QWidget *detailSignalRow(const QString &label, const QString &value, std::optional<bool> isSuccess, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("creditDetailSignalRow"));
    // All signal rows share one object name, so the label is kept as a property to tell them
    // apart.
    row->setProperty("kvLabel", label);
    auto *layout = Kit::row(row, {0, 2, 0, 2}, 12);
    QLabel *left = Kit::text(label, {13, 500, kDetailMuted}, row, Kit::TextLook::measured);
    // "!isSuccess" asks whether the optional is empty, not whether it holds false. std::nullopt
    // gives the dark ink, true gives green and false gives amber, and the value is read only when
    // there is one.
    const QColor valueColour = !isSuccess ? kDetailInk : detailTone(*isSuccess ? Tone::green : Tone::amber);
    QLabel *right = Kit::text(value, {13, 700, valueColour}, row, Kit::TextLook::measured);
    right->setObjectName(QStringLiteral("creditDetailSignalValue"));
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return row;
}

// The parameters do not follow the order on screen: the caption comes first here but is drawn
// last, under the label and the value. "Requested on credit", "This cart" and an amount give "This
// cart" on top and "Requested on credit" at the bottom.
inline QWidget *detailMetricTile(const QString &caption, const QString &label, const QString &value, QWidget *parent)
{
    QFrame *tile = detailCard(parent, QStringLiteral("creditDetailTile"), AppTheme::sheet(QStringLiteral("%slate50")));
    QVBoxLayout *column = detailColumn(tile, 12, 2);
    column->addWidget(Kit::text(label, {12, 600, kDetailMuted}, tile, Kit::TextLook::measured));
    QLabel *number = Kit::elidedText(value, {18, 800, kDetailInk}, tile);
    number->setObjectName(QStringLiteral("creditDetailTileValue"));
    column->addWidget(number);
    column->addWidget(Kit::text(caption, {11, 500, kDetailMuted}, tile, Kit::TextLook::measured));
    return tile;
}

// Unlike detailBadge, the text is not tinted in the negative case: it stays in dark ink on amber,
// while a positive chip is green on green.
inline QWidget *detailStatusChip(const QString &label, bool positive, QWidget *parent)
{
    return new PillLabel(label, positive ? detailTone(Tone::darkGreen) : kDetailInk,
                         positive ? kDetailPositiveFill : kDetailWarningFill, 11, parent);
}

// The label takes the spare width and the value only what it needs, where detailSignalRow splits
// the width evenly. In a plain row the value (600) still weighs more than its label (500); a bold
// row sets both to 800.
inline QWidget *detailRow(const QString &label, const QString &value, bool isBold, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = Kit::row(row, {0, 0, 0, 0});
    layout->addWidget(Kit::text(label, {13, isBold ? 800 : 500, isBold ? kDetailInk : kDetailMuted}, row, Kit::TextLook::measured), 1);
    QLabel *right = Kit::text(value, {13, isBold ? 800 : 600, kDetailInk}, row, Kit::TextLook::measured);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(right);
    return row;
}

// A text button in green on no ground (links of the page); "&" is shown as itself.
inline QPushButton *detailLinkButton(const QString &text, const QString &objectName, QWidget *parent)
{
    // QPushButton reads a single "&" as a shortcut mark, so it is doubled: "View plot & harvest
    // details" is set as "View plot && harvest details". The replacement works on a copy, which
    // leaves `text` as it will be drawn for the width below.
    auto *button = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { color: %green700; background: transparent; font-size: 13px; font-weight: 700;"
                                         " border: none; padding: 4px 0px; min-height: 0px; text-align: left; }"
                                         " QPushButton:disabled { color: %slate400; }")));
    // The style sheet's font need not be in button->font() before the button is polished, so size
    // and weight are set again by hand for measuring. Keep both in step with the sheet, or the
    // minimum width no longer fits the text.
    QFont font = button->font();
    font.setPixelSize(13);
    font.setBold(true);
    button->setMinimumWidth(QFontMetrics(font).horizontalAdvance(text) + 12);
    return button;
}

// Cuts the first "Exception: " wherever it stands, then trims: "Error: Exception: no limit "
// becomes "Error: no limit". The match is case-sensitive, a second occurrence stays, and a text
// without the prefix is only trimmed.
inline QString detailWithoutException(QString text)
{
    const QString prefix = QStringLiteral("Exception: ");
    const qsizetype at = text.indexOf(prefix);
    if (at >= 0)
        text.remove(at, prefix.size());
    return text.trimmed();
}

} // namespace CreditDetailBlocks
