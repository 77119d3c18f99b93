// The receive-produce workstation's figures: the phone layouts' summary card and the
// desktop telemetry pane with the sensors, the receipt printer row and the recent
// deliveries.
#include "screens/aggregator/receive_produce_screen.h"

#include "l10n/english_date_time.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/intake/intake_local_batches.h"
#include "services/intake/receive_produce_texts.h"
#include "services/intake/reception_summary.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/intake/intake_slots.h"
#include "widgets/kit/kit.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// Returns the frame and hands back its inner column through `column`, so callers add their content
// there and place the frame themselves. The object name goes into the style selector as
// `QFrame#name`. QLabel derives from QFrame, so a plain `QFrame` selector would draw the border
// and rounded corners around each label inside the card too.
QFrame *telemetryCard(QWidget *parent, const QString &objectName, QVBoxLayout **column)
{
    auto *frame = Kit::styledFrame(parent, objectName, AppTheme::sheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid %slate200; border-radius: 14px; }"))
                             .arg(objectName));
    auto *layout = Kit::column(frame, {14, 12, 14, 12}, 8);
    *column = layout;
    return frame;
}

// The fill is the text colour again at alpha 36 of 255, about 14 percent.
// renderSummaryAndTelemetry uses the same alpha when it restyles the printer chip, so the two
// values have to change together.
QLabel *telemetryChip(const QString &text, QRgb colour, QWidget *parent)
{
    const QColor c = QColor::fromRgba(colour);
    QColor light = c;
    light.setAlpha(36);
    return Kit::chip(text, c, light, parent);
}

} // namespace

// Builds the card with empty figures and registers its labels in the `m_summary...` lists.
// renderSummaryAndTelemetry fills them, so nothing is shown in the tiles until it runs. Because
// each call appends, several cards can exist at once and show the same numbers. The lists hold
// plain pointers, so labels must leave them before a render if their card has been deleted.
QWidget *ReceiveProduceScreen::buildIntakeSummaryCard(QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    QFrame *card = telemetryCard(parent, QStringLiteral("receiveSummaryCard"), &column);
    auto *banner = new QHBoxLayout;
    banner->addWidget(AppIcon::label(QStringLiteral("dot"), 10, QColor(AppTheme::Palette::green500), card));
    banner->addWidget(Kit::text(QStringLiteral("TODAY'S RECEPTION ACTIVITY"),
                                {12, 800, QColor::fromRgba(AppTheme::Palette::green700)}, card),
                      1);
    banner->addWidget(Kit::text(formatEnglishDateTime(Clock::current().now(), QStringLiteral("d MMM yyyy")),
                                {12, 500, QColor::fromRgba(AppTheme::Palette::slate500)}, card));
    column->addLayout(banner);
    auto *tiles = Kit::row(nullptr, 8);
    // Makes one tile and gives back its two labels through `value` and `caption`. The value label
    // takes `name` as its object name and the caption takes the same name with "Caption" added,
    // for example `receiveSummaryBags` and `receiveSummaryBagsCaption`.
    const auto tile = [card, tiles](const QString &icon, const char *name, QLabel **value, QLabel **caption) {
        auto *box = new QWidget(card);
        auto *boxColumn = Kit::column(box, {4, 4, 4, 4}, 2);
        boxColumn->addWidget(AppIcon::label(icon, 18, QColor::fromRgba(AppTheme::Palette::green700), box), 0,
                             Qt::AlignHCenter);
        *value = Kit::text(QString(), {18, 800}, box);
        (*value)->setObjectName(QLatin1String(name));
        (*value)->setAlignment(Qt::AlignCenter);
        *caption = Kit::text(QString(), {11, 500, QColor::fromRgba(AppTheme::Palette::slate500)}, box);
        (*caption)->setObjectName(QLatin1String(name) + QStringLiteral("Caption"));
        (*caption)->setAlignment(Qt::AlignCenter);
        boxColumn->addWidget(*value);
        boxColumn->addWidget(*caption);
        // The separator goes in front of a tile and is left out while the row is empty. Three
        // tiles therefore give two lines, with none at either outer edge.
        if (tiles->count() > 0) {
            auto *line = new QFrame(card);
            line->setFrameShape(QFrame::VLine);
            line->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate200;")));
            tiles->addWidget(line);
        }
        // Equal stretch gives the tiles the spare width in equal parts, while the separators,
        // added without stretch, stay thin.
        tiles->addWidget(box, 1);
    };
    QLabel *deliveries = nullptr;
    QLabel *deliveriesCaption = nullptr;
    QLabel *weight = nullptr;
    QLabel *weightCaption = nullptr;
    QLabel *bags = nullptr;
    QLabel *bagsCaption = nullptr;
    tile(QStringLiteral("local_shipping"), "receiveSummaryDeliveries", &deliveries, &deliveriesCaption);
    tile(QStringLiteral("inventory"), "receiveSummaryWeight", &weight, &weightCaption);
    tile(QStringLiteral("inventory_box"), "receiveSummaryBags", &bags, &bagsCaption);
    // This caption is the same for any weight, so it is set once here and has no list. The
    // delivery and bag captions depend on their counts and are written at each render.
    weightCaption->setText(QStringLiteral("Net Weight"));
    column->addLayout(tiles);
    m_summaryDeliveryValues.append(deliveries);
    m_summaryDeliveryCaptions.append(deliveriesCaption);
    m_summaryWeightValues.append(weight);
    m_summaryBagValues.append(bags);
    m_summaryBagCaptions.append(bagsCaption);
    return card;
}

// The value label gets `objectName` itself and the frame gets it with "Card" added, so the frame's
// style selector cannot match the label. `captionLabel` may be null; it is only needed when the
// caption must change later, as the deliveries card's does.
QWidget *ReceiveProduceScreen::buildTelemetryMetricCard(QWidget *parent, const QString &objectName, const QString &caption,
                                                        QLabel **value, QLabel **captionLabel)
{
    QVBoxLayout *column = nullptr;
    QFrame *card = telemetryCard(parent, objectName + QStringLiteral("Card"), &column);
    QLabel *c = Kit::text(caption, {11, 600, QColor::fromRgba(AppTheme::Palette::slate500)}, card);
    column->addWidget(c);
    *value = Kit::text(QString(), {20, 800}, card);
    (*value)->setObjectName(objectName);
    column->addWidget(*value);
    if (captionLabel)
        *captionLabel = c;
    return card;
}

// The row keeps no pointer to its labels in the screen, so its texts and chip colour stay as
// passed in. The printer's row is built separately because its subtitle and chip change with the
// configuration and it reacts to clicks.
QWidget *ReceiveProduceScreen::buildSensorStatusRow(QWidget *parent, const QString &name, const QString &subtitle,
                                                    const QString &chip, QRgb colour)
{
    auto *row = new QWidget(parent);
    auto *line = Kit::row(row, {0, 4, 0, 4});
    line->addWidget(AppIcon::label(QStringLiteral("tune"), 18, QColor::fromRgba(AppTheme::Palette::slate500), row));
    // The nested column starts without a parent and is adopted by `addLayout` below. Its labels
    // already belong to `row`, so they are deleted with it.
    auto *texts = Kit::column(nullptr, 0);
    texts->addWidget(Kit::text(name, {13, 700}, row));
    texts->addWidget(Kit::text(subtitle, {11, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, row));
    line->addLayout(texts, 1);
    line->addWidget(telemetryChip(chip, colour, row));
    return row;
}

// Builds the whole right pane and sets the `m_pane...`, `m_printer...` and `m_recent...` pointers
// in one go. renderSummaryAndTelemetry tests only `m_paneWeight` before using the others, so a
// part moved out of this function needs its own check there. The heading is chosen from
// `m_dryMill` at build time and no render changes it, so the pane has to be built again when that
// flag changes.
QWidget *ReceiveProduceScreen::buildPersistentTelemetryRightPane(QWidget *parent)
{
    auto *pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("receiveTelemetryPane"));
    pane->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#receiveTelemetryPane { background: %slate50; }")));
    auto *column = Kit::column(pane, {18, 16, 18, 20}, 12);
    auto *heading = new QHBoxLayout;
    heading->addWidget(
        AppIcon::label(QStringLiteral("dashboard"), 18, QColor::fromRgba(AppTheme::Palette::green700), pane));
    heading->addWidget(
        Kit::text(m_dryMill ? QStringLiteral("LIVE RECEPTION TELEMETRY") : QStringLiteral("LIVE WEIGHBRIDGE TELEMETRY"),
                  {12, 800, QColor::fromRgba(AppTheme::Palette::green700)}, pane),
        1);
    column->addLayout(heading);
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    grid->addWidget(buildTelemetryMetricCard(pane, QStringLiteral("receivePaneWeight"), QStringLiteral("Net Weight Today"),
                                             &m_paneWeight),
                    0, 0);
    // The caption starts empty and its label is kept, since the wording depends on the day's count
    // and on `m_dryMill`.
    grid->addWidget(buildTelemetryMetricCard(pane, QStringLiteral("receivePaneDeliveries"), QString(), &m_paneDeliveries,
                                             &m_paneDeliveriesCaption),
                    0, 1);
    grid->addWidget(buildTelemetryMetricCard(pane, QStringLiteral("receivePaneBags"), QStringLiteral("Accepted Bags"), &m_paneBags),
                    1, 0);
    grid->addWidget(buildTelemetryMetricCard(pane, QStringLiteral("receivePaneMoisture"), QStringLiteral("Avg Moisture"),
                                             &m_paneMoisture),
                    1, 1);
    column->addLayout(grid);

    QVBoxLayout *sensorsColumn = nullptr;
    QFrame *sensors = telemetryCard(pane, QStringLiteral("receiveSensorsCard"), &sensorsColumn);
    sensorsColumn->addWidget(Kit::text(QStringLiteral("CONNECTED SENSORS"),
                                       {11, 800, QColor::fromRgba(AppTheme::Palette::slate500)}, sensors));
    sensorsColumn->addWidget(buildSensorStatusRow(sensors, QStringLiteral("Digital Scale #1"),
                                                  QStringLiteral("COM3 • 0.00 kg zeroed"), QStringLiteral("ONLINE"), AppTheme::Palette::green600));
    sensorsColumn->addWidget(buildSensorStatusRow(sensors, QStringLiteral("NIR Moisture Probe"),
                                                  QStringLiteral("Sensor NIR-104 • Calibrated"), QStringLiteral("READY"),
                                                  AppTheme::Palette::blue600));
    // The row is a button with a layout inside, which makes its full width one click target and
    // lets it take keyboard focus, while it looks like the sensor rows above.
    m_printerRow = new QPushButton(sensors);
    m_printerRow->setObjectName(QStringLiteral("receivePrinterRow"));
    m_printerRow->setCursor(Qt::PointingHandCursor);
    m_printerRow->setStyleSheet(QStringLiteral("QPushButton#receivePrinterRow { background: transparent; border: none;"
                                               " text-align: left; padding: 0; }"));
    auto *printerLine = Kit::row(m_printerRow, {0, 4, 0, 4});
    QLabel *printerIcon = AppIcon::label(QStringLiteral("picture_as_pdf"), 18,
                                         QColor::fromRgba(AppTheme::Palette::slate500), m_printerRow);
    // The icon, texts and chip lie on top of the button. Making them transparent for the mouse
    // lets a press anywhere on the row reach the button beneath.
    printerIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    printerLine->addWidget(printerIcon);
    auto *printerTexts = Kit::column(nullptr, 0);
    QLabel *printerName = Kit::text(QStringLiteral("Intake Slip Printer"), {13, 700}, m_printerRow);
    printerName->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_printerSubtitle = Kit::text(QString(), {11, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, m_printerRow);
    m_printerSubtitle->setObjectName(QStringLiteral("receivePrinterSubtitle"));
    m_printerSubtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    printerTexts->addWidget(printerName);
    printerTexts->addWidget(m_printerSubtitle);
    printerLine->addLayout(printerTexts, 1);
    m_printerChip = telemetryChip(QStringLiteral("OFF"), AppTheme::Palette::slate500, m_printerRow);
    m_printerChip->setObjectName(QStringLiteral("receivePrinterStatus"));
    m_printerChip->setAttribute(Qt::WA_TransparentForMouseEvents);
    printerLine->addWidget(m_printerChip);
    // A button does not size itself by its layout: the row takes the height its two lines need.
    m_printerRow->setMinimumHeight(std::max(44, printerLine->sizeHint().height()));
    // The returned task is dropped on purpose of the call form: a QCoro task starts at once and
    // runs on without being awaited.
    connect(m_printerRow, &QPushButton::clicked, this, [this] { openReceiptPrinterSettings(); });
    sensorsColumn->addWidget(m_printerRow);
    column->addWidget(sensors);

    QVBoxLayout *recentColumn = nullptr;
    QFrame *recent = telemetryCard(pane, QStringLiteral("receiveRecentCard"), &recentColumn);
    auto *recentHead = new QHBoxLayout;
    recentHead->addWidget(Kit::text(QStringLiteral("RECENT DELIVERIES"),
                                    {11, 800, QColor::fromRgba(AppTheme::Palette::slate500)}, recent),
                          1);
    // The text is a placeholder until renderRecentDeliveries writes the real total.
    m_recentBadge = telemetryChip(QStringLiteral("0 Total"), AppTheme::Palette::green700, recent);
    m_recentBadge->setObjectName(QStringLiteral("receiveRecentTotal"));
    recentHead->addWidget(m_recentBadge);
    QPushButton *refresh = Kit::iconButton(QStringLiteral("refresh"), QColor::fromRgba(AppTheme::Palette::green700),
                                           QStringLiteral("Refresh deliveries"), recent);
    refresh->setObjectName(QStringLiteral("receiveRefreshDeliveries"));
    connect(refresh, &QPushButton::clicked, this, [this] { reloadDeliveries(); });
    recentHead->addWidget(refresh);
    recentColumn->addLayout(recentHead);
    // The rows have a widget of their own, so clearing `m_recentRows` leaves the heading, badge
    // and refresh button alone. renderRecentDeliveries finds this widget again through the
    // layout's `parentWidget()` and uses it as the parent of new rows.
    auto *rows = new QWidget(recent);
    m_recentRows = Kit::column(rows, {0, 0, 0, 0}, 0);
    recentColumn->addWidget(rows);
    column->addWidget(recent);
    // The stretch takes the spare height, so the cards stay at the top of a tall pane.
    column->addStretch(1);
    return pane;
}

// Writes the current state and printer configuration into the labels that exist. It reads no data
// from a service itself, so it must run again after the day's figures, the receipts,
// `m_printerConfig` or `m_dryMill` change. Running it twice gives the same result, because texts
// are replaced and the recent rows are rebuilt.
void ReceiveProduceScreen::renderSummaryAndTelemetry()
{
    const int count = m_state.todayDeliveryCount;
    const int bags = m_state.todayBagCount;
    const QString weight = ReceptionSummary::weightText(m_state.todayNetWeightKg);
    // With no summary card built the lists are empty and these loops do nothing, so no null check
    // is needed.
    for (QLabel *label : std::as_const(m_summaryDeliveryValues))
        label->setText(QString::number(count));
    for (QLabel *label : std::as_const(m_summaryDeliveryCaptions))
        label->setText(ReceiveProduceTexts::phoneDeliveryCaption(count));
    for (QLabel *label : std::as_const(m_summaryWeightValues))
        label->setText(weight);
    for (QLabel *label : std::as_const(m_summaryBagValues))
        label->setText(QString::number(bags));
    for (QLabel *label : std::as_const(m_summaryBagCaptions))
        label->setText(ReceiveProduceTexts::phoneBagCaption(bags));
    // `m_paneWeight` stands for the whole pane, which is built in one function. Returning here
    // also skips renderRecentDeliveries, which uses `m_recentRows` and `m_recentBadge` without
    // checking them.
    if (!m_paneWeight)
        return;
    m_paneWeight->setText(weight);
    m_paneDeliveries->setText(QString::number(count));
    m_paneDeliveriesCaption->setText(ReceiveProduceTexts::paneDeliveryCaption(count, m_dryMill));
    m_paneBags->setText(QString::number(bags));
    // Without a measured batch today there is no average to show.
    const std::optional<double> moisture =
        ReceptionSummary::averageMoistureToday(IntakeLocalBatches::all(m_state), Clock::current().now().date());
    // The average has one decimal, so 12 is shown as "12.0%". The optional keeps "no measurement"
    // apart from a real zero: the first gives a dash, the second "0.0%".
    m_paneMoisture->setText(moisture ? QString::number(*moisture, 'f', 1) + QStringLiteral("%") : QStringLiteral("—"));

    const QString status = ReceiveProduceTexts::printerStatusLabel(m_printerConfig);
    const QColor colour = QColor::fromRgba(ReceiveProduceTexts::printerStatusColour(m_printerConfig));
    // Repeats the fill of telemetryChip, since the chip already exists and only its colours change
    // with the printer's status.
    QColor light = colour;
    light.setAlpha(36);
    m_printerChip->setText(status);
    // `setStyleSheet` replaces the label's whole sheet, so font size, weight and pill shape are
    // given again along with the colours. The inner string is finished first: a colour of 0, 128,
    // 0 becomes "rgba(0,128,0,36)". The outer `arg` with three strings fills its places in one
    // pass, so inserted text is not searched for further markers.
    m_printerChip->setStyleSheet(QStringLiteral("color: %1; background: %2; font-size: 11px; font-weight: 700; %3")
                                     .arg(AppTheme::readableOn(colour, light).name(),
                                          QStringLiteral("rgba(%1,%2,%3,%4)")
                                              .arg(light.red())
                                              .arg(light.green())
                                              .arg(light.blue())
                                              .arg(light.alpha()),
                                          AppTheme::Pill::label(11, 2, 8)));
    // The text colour went through `readableOn` and may differ from the status colour, so the
    // unadjusted one is kept as a property in "#rrggbb" form.
    m_printerChip->setProperty("statusColour", colour.name());
    m_printerSubtitle->setText(ReceiveProduceTexts::printerSubtitle(m_printerConfig, m_state.intakeReceiptAutoPrint));
    renderRecentDeliveries();
}

// Rebuilds the list from nothing at each render instead of updating rows. It needs the pane to
// exist; renderSummaryAndTelemetry calls it only after its own check.
void ReceiveProduceScreen::renderRecentDeliveries()
{
    // The old rows, dividers or empty notice must go first, otherwise each render would add
    // another set below them.
    Kit::clearLayout(m_recentRows);
    // The total is a separate figure in the state, not the length of the list below, so the two
    // numbers can differ.
    m_recentBadge->setText(QString::number(m_state.recentFacilityReceiptTotal) + QStringLiteral(" Total"));
    QWidget *host = m_recentRows->parentWidget();
    const QList<QVariantMap> entries = m_state.recentFacilityReceipts();
    // The empty notice takes the place of the rows and the function ends here, so the code below
    // can count on at least one entry.
    if (entries.isEmpty()) {
        auto *empty = new QWidget(host);
        empty->setObjectName(QStringLiteral("receiveRecentEmpty"));
        auto *column = Kit::column(empty, {0, 10, 0, 10});
        column->addWidget(
            AppIcon::label(QStringLiteral("inbox"), 28, QColor::fromRgba(AppTheme::Palette::slate500), empty), 0,
            Qt::AlignHCenter);
        QLabel *title = Kit::text(QStringLiteral("No deliveries received yet"), {13, 700}, empty);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        QLabel *text =
            Kit::text(m_dryMill ? QStringLiteral("Verified parchment receipts from waybill scans will appear "
                                                 "here.")
                                : QStringLiteral("Verified intake receipts from QR scans and walk-ins will "
                                                 "appear here."),
                      {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, empty);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        m_recentRows->addWidget(empty);
        return;
    }
    // The time is read once, so the received times of all rows are worked out against the same
    // moment.
    const QDateTime now = Clock::current().now();
    // The opener can be empty. In that case no row becomes a button, which is why the click
    // handler can call it without testing it again.
    const IntakeSlots::CustodyHistoryOpener opener = IntakeSlots::custodyHistory();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariantMap &entry = entries.at(i);
        // A missing key yields an empty string here, and likewise zero for the weight below, so an
        // incomplete entry still gets a row.
        const QString batchId = entry.value(QStringLiteral("batch_id")).toString();
        // A delivery opens its custody history only for a batch this device holds.
        const bool tappable = opener && IntakeLocalBatches::find(m_state, batchId).has_value();
        // Only the kind of widget differs between the two cases; the content added afterwards is
        // the same for both.
        QWidget *row = nullptr;
        if (tappable) {
            auto *button = new QPushButton(host);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: transparent; border: none; text-align: left;"
                                                 " padding: 0; } QPushButton:hover { background: %slate100; }")));
            QPointer<ReceiveProduceScreen> self(this);
            // The handler holds its own copies of the opener and the batch id, because `entries`
            // and the references into it end with this function while the click comes later.
            // Passing `this` as context drops the connection when the screen is destroyed.
            connect(button, &QPushButton::clicked, this, [self, opener, batchId] {
                if (self)
                    opener(self, batchId);
            });
            row = button;
        } else {
            row = new QWidget(host);
        }
        row->setObjectName(QStringLiteral("receiveRecentRow"));
        // The rows share one object name, so these properties are what tells them apart and
        // records whether a row can be opened.
        row->setProperty("batchId", batchId);
        row->setProperty("tappable", tappable);
        auto *line = Kit::row(row, {0, 8, 0, 8});
        auto *left = Kit::column(nullptr, 2);
        auto *top = Kit::row(nullptr, 6);
        QLabel *id = Kit::text(batchId, {13, 700}, row);
        id->setWordWrap(false);
        top->addWidget(id);
        const bool pending = entry.value(QStringLiteral("pending_sync")).toBool();
        // The flag picks only the colour, amber while the entry waits to be synced and green
        // otherwise. The wording comes from the whole entry.
        QLabel *chip = telemetryChip(ReceptionSummary::statusChipText(entry), pending ? AppTheme::Palette::amber600 : AppTheme::Palette::green600, row);
        chip->setObjectName(QStringLiteral("receiveRecentStatus"));
        top->addWidget(chip);
        // The stretch keeps the id and its chip together at the left instead of spreading them
        // over the line.
        top->addStretch(1);
        left->addLayout(top);
        left->addWidget(Kit::text(ReceptionSummary::detailLine(entry),
                                  {11, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, row));
        line->addLayout(left, 1);
        auto *right = Kit::column(nullptr, 2);
        // One decimal is always shown, so 125 reads "125.0 kg". Right alignment and no wrapping
        // keep the weights in a straight column from row to row.
        QLabel *weight =
            Kit::text(QString::number(entry.value(QStringLiteral("received_weight_kg")).toDouble(), 'f', 1) +
                          QStringLiteral(" kg"),
                      {13, 700}, row);
        weight->setAlignment(Qt::AlignRight);
        weight->setWordWrap(false);
        QLabel *time =
            Kit::text(ReceptionSummary::receivedTimeText(entry.value(QStringLiteral("received_at")).toDateTime(), now),
                      {11, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, row);
        time->setAlignment(Qt::AlignRight);
        time->setWordWrap(false);
        right->addWidget(weight);
        right->addWidget(time);
        line->addLayout(right);
        // This has to come after the last label is added, since it covers only those that exist
        // now. The search goes through all levels below `row`, so the chip and both text columns
        // are included. Without it the labels would lie between the pointer and the button.
        for (QLabel *label : row->findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The size hint is right only now that the line holds all its labels. A plain widget row
        // needs no such step, because it takes its height from its layout.
        if (tappable)
            row->setMinimumHeight(line->sizeHint().height());
        // The divider goes before each row except the first, so three deliveries give two dividers
        // and none at the top or bottom.
        if (i > 0) {
            auto *divider = new QFrame(host);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate200;")));
            m_recentRows->addWidget(divider);
        }
        m_recentRows->addWidget(row);
    }
}
