/*
 * Shows the mill dispatches still waiting for a warehouse receipt and leads each one into its
 * receipt. The base page drives the cycle: read() fetches the pending rows from AppState, and
 * buildBody() turns the current rows into either an empty state or an explanation followed by one
 * section per shipment group. A card's button calls back into startReceipt(), which opens the
 * receipt page and suspends until it closes. A returned dispatch id goes to onDispatchReceived(),
 * which drops the matching rows and asks for a fresh read.
 */
#include "screens/exporter/exporter_incoming_screen.h"

#include "screens/exporter/exporter_page_opening.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "screens/exporter/receive_dispatch_screen.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_shipment_grouping.h"
#include "services/exporter/exporter_values.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace {

using ExporterValues::textOr;

const QString kIncomingDash = QStringLiteral("\u2014");

// The fallback is chosen per call, so a missing mill name can read "Mill" while a missing number
// gives a dash. Keys must be plain Latin-1 text, as fromLatin1() converts them.
QString incomingField(const DispatchRecord &row, const char *key, const QString &fallback)
{
    return textOr(row.value(QString::fromLatin1(key)), fallback);
}

} // namespace

// ---- Header and card ----

QString ExporterMasterManifestHeader::summaryLine(const DispatchShipmentGroup &group)
{
    const qsizetype n = group.dispatches.size();
    double total = 0;
    for (const DispatchRecord &row : group.dispatches)
        total += ExporterValues::realOr(row.value(QStringLiteral("expected_weight_kg")));
    // Two trucks expected at 1200 and 800.5 kg give "2 trucks awaiting receipt · 2000.5 kg";
    // exactly one truck drops the "s". The sum keeps one decimal, so 900 shows as 900.0.
    return QString::number(n) + QStringLiteral(" truck") + (n == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" awaiting receipt \u00B7 ") + QString::number(total, 'f', 1) + QStringLiteral(" kg");
}

ExporterMasterManifestHeader::ExporterMasterManifestHeader(const DispatchShipmentGroup &group, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("masterManifestHeader"));
    auto *row = Kit::row(this, {2, 4, 2, 0}, 10);
    row->addWidget(
        Kit::iconLabel(QStringLiteral("local_shipping"), 20, QColor::fromRgba(AppTheme::Palette::green700), this));
    auto *lines = Kit::column(nullptr, 1);
    QLabel *title = Kit::text(group.displayTitle(), {15, 700}, this, Kit::TextLook::body);
    title->setObjectName(QStringLiteral("masterManifestTitle"));
    lines->addWidget(title);
    QLabel *summary = Kit::text(summaryLine(group), {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, this,
                                Kit::TextLook::body);
    summary->setObjectName(QStringLiteral("masterManifestSummary"));
    lines->addWidget(summary);
    row->addLayout(lines, 1);
    setProperty("title", title->text());
    setProperty("summary", summary->text());
}

QString DispatchCard::originLine(const DispatchRecord &dispatch)
{
    return incomingField(dispatch, "origin_facility_name", QStringLiteral("Mill")) + QStringLiteral(" \u00B7 ")
        + incomingField(dispatch, "expected_weight_kg", kIncomingDash) + QStringLiteral(" kg \u00B7 ")
        + incomingField(dispatch, "expected_bag_count", kIncomingDash) + QStringLiteral(" bags");
}

QString DispatchCard::transportLine(const DispatchRecord &dispatch)
{
    QString line;
    // The manifest label is optional: without it the line starts directly at "Truck", with no
    // leading separator. Truck T5 under seal 88 then reads "Truck T5 · Seal 88".
    if (const std::optional<QString> truck = formatTruckManifestLabel(dispatch))
        line = *truck + QStringLiteral(" \u00B7 ");
    return line + QStringLiteral("Truck ") + incomingField(dispatch, "truck_number", kIncomingDash)
        + QStringLiteral(" \u00B7 Seal ") + incomingField(dispatch, "seal_number", kIncomingDash);
}

DispatchCard::DispatchCard(const DispatchRecord &dispatch, std::function<void(DispatchRecord)> onStart, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("dispatchCard"));
    setProperty("dispatchId", ExporterValues::plainText(dispatch.value(QStringLiteral("dispatch_id"))));
    setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the object because QLabel is itself a QFrame: a plain QFrame rule would
    // draw the border around the labels in the card too. The object name set above has to stay
    // equal to the one in the sheet.
    setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#dispatchCard { background: %white; border: 1px solid %slate200;"
                                 " border-radius: 16px; }")));
    auto *column = Kit::column(this, {16, 16, 16, 16}, 6);
    QLabel *title = Kit::text(incomingField(dispatch, "waybill_number", QStringLiteral("Waybill")), {16, 700}, this,
                              Kit::TextLook::body);
    title->setObjectName(QStringLiteral("dispatchCardTitle"));
    column->addWidget(title);
    const QString manifest = ExporterValues::plainText(dispatch.value(QStringLiteral("master_manifest_number")));
    // Whitespace alone counts as no manifest number, and the card then has no such line instead of
    // an empty one.
    if (!manifest.trimmed().isEmpty()) {
        QLabel *line =
            Kit::text(manifest, {12, 700, QColor::fromRgba(AppTheme::Palette::blue700)}, this, Kit::TextLook::body);
        line->setObjectName(QStringLiteral("dispatchCardManifest"));
        column->addWidget(line);
    }
    QLabel *origin = Kit::text(originLine(dispatch), {13, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, this,
                               Kit::TextLook::body);
    origin->setObjectName(QStringLiteral("dispatchCardOrigin"));
    column->addWidget(origin);
    QLabel *transport = Kit::text(transportLine(dispatch), {13, 400, QColor::fromRgba(AppTheme::Palette::slate600)},
                                  this, Kit::TextLook::body);
    transport->setObjectName(QStringLiteral("dispatchCardTransport"));
    column->addWidget(transport);
    QLabel *badge = Kit::pill(QStringLiteral("Awaiting receipt"), QColor::fromRgba(AppTheme::Palette::amber700),
                              QColor::fromRgba(AppTheme::Palette::amber100), this);
    badge->setObjectName(QStringLiteral("dispatchCardBadge"));
    column->addWidget(badge, 0, Qt::AlignLeft);
    column->addSpacing(6);
    QPushButton *start = Kit::primaryButton(QStringLiteral("Start warehouse receipt"), this);
    start->setObjectName(QStringLiteral("startReceiptButton"));
    // The lambda keeps its own copies of the callback and the record, since both constructor
    // arguments may be gone by the time the button is clicked.
    connect(start, &QPushButton::clicked, this, [onStart, dispatch] { onStart(dispatch); });
    column->addWidget(start);
}

// ---- Screen ----

ExporterIncomingScreen::ExporterIncomingScreen(AppState &state, QWidget *parent)
    : ExporterListPage(QStringLiteral("exporterIncomingScreen"), QStringLiteral("incoming"),
                       QStringLiteral("Incoming coffee"), QStringLiteral("Could not load the deliveries awaiting receipt."),
                       parent)
    , m_state(state)
{
    // Started from this constructor because virtual calls made while the base part is being built
    // would not reach read() and buildBody() here; m_state is set by now as well.
    start();
}

QCoro::Task<QList<QVariantMap>> ExporterIncomingScreen::read()
{
    return m_state.loadExporterPendingDispatches();
}

// Removes the rows carrying this id locally, so the card disappears without waiting for the
// backend; the reload then brings the backend's own list. An id that matches no row leaves the
// rows as they are but still reloads.
void ExporterIncomingScreen::onDispatchReceived(const QString &dispatchId)
{
    QList<DispatchRecord> kept;
    for (const DispatchRecord &row : dispatches())
        if (ExporterValues::plainText(row.value(QStringLiteral("dispatch_id"))) != dispatchId)
            kept.append(row);
    setRows(kept);
    reload();
}

// The record is taken by value because the coroutine outlives the click that started it: its frame
// holds the copy while the receipt page is open. The screen itself may be destroyed in that time,
// so only the QPointer is consulted after the await.
QCoro::Task<> ExporterIncomingScreen::startReceipt(DispatchRecord dispatch)
{
    QPointer<ExporterIncomingScreen> self(this);
    AppState *state = &m_state;
    Navigator::PageBuilder builder = [state, dispatch](QWidget *parent) -> QWidget * {
        return new ReceiveDispatchScreen(*state, dispatch, parent);
    };
    const QVariant result =
        co_await ExporterPageOpening::pushForResult(this, QStringLiteral("ReceiveDispatchScreen"), std::move(builder));
    // Only a string result counts as a receipt. The type test matters because toString() would
    // also turn a number such as 5 into "5"; a page closed without a result gives an empty string
    // and leaves the list as it is.
    const QString received = result.typeId() == QMetaType::QString ? result.toString() : QString();
    if (self && !received.isEmpty())
        self->onDispatchReceived(received);
}

QList<QWidget *> ExporterIncomingScreen::buildBody()
{
    if (dispatches().isEmpty()) {
        QWidget *empty = Kit::emptyState(QStringLiteral("inbox"), QStringLiteral("No deliveries awaiting receipt"),
                                         QStringLiteral("Mill dispatches addressed to your export warehouse will "
                                                        "appear here."),
                                         nullptr, QStringLiteral("exporterEmptyState"));
        empty->setObjectName(QStringLiteral("incomingEmptyState"));
        return {empty};
    }
    QFrame *explanation = Kit::columnCard(nullptr, QStringLiteral("exporterCard"), 6);
    explanation->setObjectName(QStringLiteral("incomingExplanation"));
    explanation->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#incomingExplanation { background: %green50; border: 1px solid %green200;"
                                              " border-radius: 16px; }")));
    auto *row = Kit::row(nullptr, 12);
    row->addWidget(Kit::iconLabel(QStringLiteral("local_shipping"), 24, QColor::fromRgba(AppTheme::Palette::green700),
                                  explanation),
                   0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->addWidget(
        Kit::text(QStringLiteral("Receive each waybill online"), {15, 700}, explanation, Kit::TextLook::body));
    lines->addWidget(Kit::text(QStringLiteral("Multi-truck shipments share one master manifest (MST); receive and "
                                              "weigh each truck waybill separately. A difference above 1%, or a broken "
                                              "seal, is quarantined automatically."),
                               {13, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, explanation,
                               Kit::TextLook::body));
    row->addLayout(lines, 1);
    Kit::columnOf(explanation)->addLayout(row);
    QList<QWidget *> body{explanation};
    body.append(buildGroupedDispatchSections());
    return body;
}

QList<QWidget *> ExporterIncomingScreen::buildGroupedDispatchSections()
{
    QList<QWidget *> sections;
    QPointer<ExporterIncomingScreen> self(this);
    // Each card gets a copy of this callback, and the QPointer makes a late click harmless once
    // the screen is gone. Nothing awaits the task of startReceipt() here; a QCoro coroutine runs
    // on after its task object is dropped.
    auto start = [self](DispatchRecord dispatch) {
        if (self)
            self->startReceipt(dispatch);
    };
    for (const DispatchShipmentGroup &group : groupDispatchesByShipment(dispatches())) {
        auto *section = new QWidget;
        section->setObjectName(QStringLiteral("shipmentSection"));
        auto *layout = Kit::column(section, {0, 0, 0, 0}, 10);
        const bool manifestNumber = group.masterManifestNumber && !group.masterManifestNumber->isEmpty();
        // Two or more trucks get a heading in any case; a single truck gets one only with a
        // non-empty manifest number. One truck without a number is therefore just its card.
        if (group.dispatches.size() >= 2 || manifestNumber)
            layout->addWidget(new ExporterMasterManifestHeader(group, section));
        QList<QWidget *> cards;
        for (const DispatchRecord &dispatch : group.dispatches)
            cards.append(new DispatchCard(dispatch, start));
        layout->addWidget(ExporterResponsiveLayout::cardGrid(cards));
        sections.append(section);
    }
    return sections;
}
