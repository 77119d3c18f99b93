/*
 * Holds the stateless pieces from which the incoming parchment console is put together. Some
 * helpers turn a row's raw values into text, colour or kilograms; others build small widgets and
 * hand inner labels back through pointers, so the screen can fill them after each load. The tables
 * of statistics, tab labels and search hints are indexed by tab number, so their order must stay
 * that of the tabs: intake, silos, handoffs. Functions and constants are inline because several
 * source files may include this header.
 */
#pragma once

// What the dry mill's incoming parchment console and its tabs share: numbers and times in
// words, moisture tones, stat cards, empty states, search matching and the tabs' labels.

#include "screens/aggregator/dry_mill/dry_mill_incoming_parchment_screen.h"

#include "l10n/shown_dates.h"
#include "navigation/safe_navigation.h"
#include "platform/backend/backend_errors.h"
#include "screens/aggregator/dry_mill/dry_mill_card_delegate.h"
#include "screens/aggregator/dry_mill/dry_mill_error_text.h"
#include "screens/aggregator/dry_mill/dry_mill_parchment_reception_flow.h"
#include "services/app_state.h"
#include "services/dry_mill/dry_mill_rows.h"
#include "services/intake/intake_numbers.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/app_toast.h"
#include "widgets/busy_indicator.h"
#include "widgets/elided_label.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/modal_dialog.h"
#include "widgets/page_state_stack.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_icon.h"

#include <QtCore/QDateTime>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace IncomingParchmentBlocks {

// The item role under which a list row carries its whole QVariantMap. The waybill list's click
// handler reads the map back through it to open the reception, so the model must be filled with
// the same role.
inline constexpr int kConsoleRowRole = Qt::UserRole + 1;

// Rounds halves away from zero before formatting: 12.25 becomes 12.3. A small negative such as
// -0.04 rounds to -0.0, which equals 0 and is replaced so that "-0.0" does not appear.
inline QString consoleOneDecimal(double value)
{
    const double rounded = std::round(value * 10) / 10;
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 1);
}

// A stored time as "MMM d · HH:mm" in local time; one that cannot be read is shown as it came.
inline QString consoleTime(const QVariant &value)
{
    // The raw text takes over only when the formatter answers with its missing-value mark although
    // there was some text; a null or empty value keeps the mark.
    const QString shown = L10n::storedDateTime(value, QStringLiteral("MMM d · HH:mm"));
    const QString raw = value.isNull() ? QString() : value.toString();
    return shown == L10n::missingValue() && !raw.isEmpty() ? raw : shown;
}

inline const QColor kConsoleTeal(AppTheme::Palette::teal700);

// Moisture by range: green from 10.0 to 12.0 inclusive, amber above, red below.
inline QColor consoleMoistureTone(double percent)
{
    // The limits are tested on the unrounded value: 12.04 is amber although consoleOneDecimal
    // shows it as 12.0. Exactly 12.0 and exactly 10.0 are green.
    if (percent > 12.0)
        return QColor(AppTheme::Palette::amber700);
    if (percent < 10.0)
        return QColor(AppTheme::Palette::red700);
    return QColor(AppTheme::Palette::green700);
}

// An icon on a round tinted disc (the empty states).
inline QLabel *consoleDisc(const QString &icon, const QColor &ink, const QColor &fill)
{
    // The radius is half the fixed size, which makes the square a circle; change both together.
    // fill.name() carries no alpha, so the disc is drawn opaque.
    auto *disc = AppIcon::label(icon, 30, ink);
    disc->setFixedSize(64, 64);
    disc->setAlignment(Qt::AlignCenter);
    disc->setStyleSheet(QStringLiteral("background: %1; border-radius: 32px;").arg(fill.name()));
    return disc;
}

// Comes without an object name or a click handler: the screen makes two of them, in the bar and in
// the header, and names and connects each.
inline QToolButton *consoleRefreshButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(AppIcon::icon(QStringLiteral("refresh"), 20, kConsoleTeal));
    button->setToolTip(QStringLiteral("Refresh"));
    button->setAccessibleName(QStringLiteral("Refresh"));
    button->setStyleSheet(AppTheme::sheet(QStringLiteral("QToolButton { background: %teal100; border: none; border-radius: 18px; }"
                                         "QToolButton:hover { background: %teal200; }")));
    button->setFixedSize(36, 36);
    return button;
}

// One statistic card of a tab. A null label marks the end of a tab's row in the table, so unused
// entries must come last, and their other fields are not read.
struct ConsoleStat {
    const char *label;
    const char *icon;
    // Plain QRgb values, turned into QColor only when the card is built.
    QRgb accent;
    QRgb tint;
};
// The statistics of each tab, over all loaded rows.
inline const ConsoleStat kConsoleStats[3][4] = {
    {{"Pending Waybills", "local_shipping", AppTheme::Palette::blue700, AppTheme::Palette::blue100},
     {"Expected Volume", "scale", AppTheme::Palette::teal700, AppTheme::Palette::teal100},
     {"Origin Stations", "hub", AppTheme::Palette::violet600, AppTheme::Palette::violet100},
     {nullptr, nullptr, 0, 0}},
    {{"Stored Parchment", "inventory", AppTheme::Palette::teal700, AppTheme::Palette::teal100},
     {"Silo Bags", "inventory_box", AppTheme::Palette::blue700, AppTheme::Palette::blue100},
     {"Active Silo Bins", "warehouse", AppTheme::Palette::violet600, AppTheme::Palette::violet100},
     {"Parchment Lots", "layers", AppTheme::Palette::amber700, AppTheme::Palette::amber100}},
    {{"Awaiting Milling", "hourglass", AppTheme::Palette::amber700, AppTheme::Palette::amber100},
     {"Handoff Weight", "scale", AppTheme::Palette::teal700, AppTheme::Palette::teal100},
     {nullptr, nullptr, 0, 0},
     {nullptr, nullptr, 0, 0}},
};

// A small card: the icon on a tinted square, beside it the label above the bold value,
// each one line cut with an ellipsis. `value` receives the value's label.
inline QFrame *consoleStatCard(const QString &label, const QString &icon, const QColor &accent, const QColor &tint,
                        ElidedLabel **value)
{
    auto *card = Kit::styledFrame(nullptr, QStringLiteral("consoleStatCard"), AppTheme::sheet(QStringLiteral("#consoleStatCard { background: white; border: 1px solid %slate200; border-radius: 12px; }")));
    auto *row = Kit::row(card, {10, 8, 10, 8}, 8);
    auto *square = AppIcon::label(icon, 18, accent);
    square->setFixedSize(34, 34);
    square->setAlignment(Qt::AlignCenter);
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(tint.name()));
    row->addWidget(square);
    auto *texts = Kit::column(nullptr, 0);
    auto *name = new ElidedLabel(label);
    name->setObjectName(QStringLiteral("consoleStatLabel"));
    name->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 11px;")));
    texts->addWidget(name);
    // Starts empty; the figure is set later through the pointer handed back, which must therefore
    // not be null. The screen also gives this label a new object name of its own, numbered by tab
    // and position.
    auto *shown = new ElidedLabel(QString());
    shown->setObjectName(QStringLiteral("consoleStatValue"));
    shown->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate900; font-size: 15px; font-weight: 700;")));
    texts->addWidget(shown);
    row->addLayout(texts, 1);
    *value = shown;
    return card;
}

// Centred: a check-circle icon in a green disc, the bold title and the message under it,
// at most 380 px wide.
inline QWidget *consoleEmptyState(int tab, QLabel **title, QLabel **message)
{
    // Returned without a parent and with empty texts: the caller places the box and fills both
    // labels through the pointers, which must not be null.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("consoleEmpty%1").arg(tab));
    box->setMaximumWidth(380);
    auto *column = Kit::column(box, 8);
    // One part of the free height goes above and two parts below, so the block stands a little
    // higher than the middle.
    column->addStretch(1);
    column->addWidget(consoleDisc(QStringLiteral("check_circle"), QColor(AppTheme::Palette::green700), QColor(AppTheme::Palette::green100)), 0,
                      Qt::AlignHCenter);
    *title = new QLabel;
    (*title)->setObjectName(QStringLiteral("consoleEmptyTitle%1").arg(tab));
    (*title)->setAlignment(Qt::AlignCenter);
    (*title)->setWordWrap(true);
    (*title)->setStyleSheet(AppTheme::sheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %slate900;")));
    column->addWidget(*title);
    *message = new QLabel;
    (*message)->setObjectName(QStringLiteral("consoleEmptyMessage%1").arg(tab));
    (*message)->setAlignment(Qt::AlignCenter);
    (*message)->setWordWrap(true);
    (*message)->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate600;")));
    column->addWidget(*message);
    column->addStretch(2);
    return box;
}

// Finds `query` anywhere in a field without regard to case, so "nye" matches "Nyeri". One matching
// field is enough. An empty query matches even a row without fields. Blanks are not trimmed here;
// setSearch does that before storing the query.
inline bool consoleMatches(const QString &query, const QStringList &fields)
{
    if (query.isEmpty())
        return true;
    const QString needle = query.toLower();
    for (const QString &field : fields)
        if (field.toLower().contains(needle))
            return true;
    return false;
}

// When the transfer carries no lot, the result is an empty map, so lookups in it yield invalid
// values rather than failing.
inline QVariantMap consoleLotOf(const QVariantMap &transfer)
{
    return transfer.value(QStringLiteral("aggregate_lots")).toMap();
}

// Tries the transfer's own quantity, then the lot's weight, then the lot's total, and returns the
// first that reads as a number. With no quantity, an unreadable weight and a total of 600 the
// answer is 600; with none readable it is 0, so a 0 can also mean that no weight is known.
inline double consoleTransferKg(const QVariantMap &transfer)
{
    const QVariantMap lot = consoleLotOf(transfer);
    for (const QVariant &v : {transfer.value(QStringLiteral("quantity_kg")), lot.value(QStringLiteral("weight_kg")),
                              lot.value(QStringLiteral("total_weight_kg"))}) {
        // The test asks whether a number was read, not whether it is above 0. The checks for valid
        // and not null keep an absent value from counting as a reading, so the next source gets
        // its turn.
        if (const auto kg = IntakeNumbers::readDecimal(v); kg && v.isValid() && !v.isNull())
            return *kg;
    }
    return 0;
}

// Both label sets are indexed by tab number and need one entry per tab; render picks the set by
// layout and also uses it as the button's accessible name.
inline const char *const kConsoleWideLabels[] = {"Weighbridge Intake", "Parchment Silos", "Milling Handoffs"};
inline const char *const kConsoleNarrowLabels[] = {"Waybills", "Silos", "Handoffs"};
// The waybills' hint of the narrow layout, which does not search the vehicle.
inline const char *const kConsoleNarrowWaybillHint = "Search waybills, co-ops, vehicle...";
// One hint per tab. The first is for the wide layout; render swaps it for the narrow one when
// space is short.
inline const char *const kConsoleSearchHints[] = {"Search waybills, co-ops, vehicle, driver...",
                                           "Search stored lots, silo location, client coop, waybill...",
                                           "Search transfer number, lot code, line notes..."};

} // namespace IncomingParchmentBlocks
