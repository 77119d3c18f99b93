/*
 * Shows the plot evidence of one consignment and lets the user generate a snapshot of it, approve
 * it, download it as a bundle and go on to shipment. What is on screen is rebuilt by render() from
 * the state in m_s, so an action changes that state first and renders afterwards. load() fills the
 * state from three reads; generate() and approve() act on the backend, read the snapshot again and
 * end in finishAction(). The busy and sharing flags keep these actions from overlapping. The
 * coroutines hold the screen through a QPointer and test it after waiting, because the page can
 * close in the meantime.
 */
#include "screens/consignments/dds_screen.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/consignments/consignment_widgets.h"
#include "screens/exporter/exporter_page_opening.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "services/app_state.h"
#include "services/consignments/exporter_eudr_bundle_service.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_values.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/exporter/exporter_notice.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace {

// Shown for a missing value. ddsSnapshotRecord() also compares a formatted time with it, so it has
// to stay the same text DdsFormats::timestamp() uses for no time.
const QString kDdsScreenDash = QStringLiteral("\u2014");

const QColor kDdsGreen = QColor::fromRgba(AppTheme::Palette::green700);
const QColor kDdsBlue = QColor::fromRgba(AppTheme::Palette::blue600);
const QColor kDdsAmber = QColor::fromRgba(AppTheme::Palette::amber700);
// The amber of icons, fills and borders. ddsNote() recognises it by value and writes its text in
// kDdsAmber instead.
const QColor kDdsAmberIcon = QColor::fromRgba(AppTheme::Palette::goldenrod700);
const QColor kDdsRed = QColor::fromRgba(AppTheme::Palette::red500);
const QColor kDdsGreyLight = QColor::fromRgba(AppTheme::Palette::slate400);
const QColor kDdsGrey = QColor::fromRgba(AppTheme::Palette::slate500);

bool ddsIsVerified(const LineagePlotRow &plot)
{
    // An exact, case-sensitive match: any other status text leaves the plot unverified, and it is
    // then counted as a gap.
    return ExporterValues::plainText(plot.value(QStringLiteral("verification_status"))) == QLatin1String(kDdsVerified);
}

int ddsListLength(const QVariant &value)
{
    // Anything but a variant list counts as zero, including a missing value and a QStringList,
    // which is a different metatype.
    return value.typeId() == QMetaType::QVariantList ? int(value.toList().size()) : 0;
}

// A tinted notice: an icon and a wrapped text on a pale fill of `colour`.
QFrame *ddsNote(const QString &name, const QString &icon, const QString &text, const QColor &colour)
{
    auto *note = new QFrame;
    note->setObjectName(name);
    note->setAttribute(Qt::WA_StyledBackground, true);
    note->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                            .arg(name, ConsignmentWidgets::cssAlpha(colour, 0.08), ConsignmentWidgets::cssAlpha(colour, 0.30)));
    auto *row = Kit::row(note, {12, 10, 12, 10}, 10);
    row->addWidget(Kit::iconLabel(icon, 18, colour, note), 0, Qt::AlignTop);
    // A note in kDdsAmberIcon gets kDdsAmber for its words; the other colours serve icon and text
    // alike.
    QLabel *label = Kit::text(text, {13, 400, colour == kDdsAmberIcon ? kDdsAmber : colour}, note, Kit::TextLook::body);
    label->setObjectName(name + QStringLiteral("Text"));
    row->addWidget(label, 1);
    return note;
}

void ddsReviewRow(QWidget *into, const QString &label, const QString &value)
{
    // One label width for the review rows, so their values line up across the snapshot record and
    // the plot details.
    ConsignmentWidgets::addLabelledRow(into, label, value, 130);
}

// A small turning arc inside a button, left of its centred caption; hidden until shown.
Kit::Spinner *ddsButtonSpinner(QPushButton *button, const QColor &colour)
{
    auto *inside = Kit::row(button, {12, 0, 12, 0});
    auto *spinner = new Kit::Spinner(QStringLiteral("exporterSpinner"), 16, button, colour);
    // The name is derived from the button's, so the button must be named first: "ddsGenerate"
    // gives "ddsGenerateSpinner".
    spinner->setObjectName(button->objectName() + QStringLiteral("Spinner"));
    inside->addWidget(spinner, 0, Qt::AlignVCenter);
    // The stretch takes the remaining width and holds the spinner at the left edge, 12 px in,
    // clear of the centred caption.
    inside->addStretch(1);
    spinner->hide();
    return spinner;
}

QWidget *ddsStepNode(const QString &name, const QString &label, const QString &icon, bool active, bool done)
{
    auto *node = new QWidget;
    node->setObjectName(name);
    node->setProperty("active", active);
    node->setProperty("done", done);
    auto *column = Kit::column(node, {0, 0, 0, 0}, 6);
    auto *circle = new QFrame(node);
    circle->setObjectName(name + QStringLiteral("Circle"));
    circle->setFixedSize(36, 36);
    // Done wins over active. The evidence step of a complete snapshot is both, and shows in green
    // with a check mark instead of its own icon.
    const QColor colour = done ? kDdsGreen : active ? kDdsBlue : kDdsGreyLight;
    circle->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 2px solid %3; border-radius: 18px; }")
            .arg(circle->objectName(), ConsignmentWidgets::cssAlpha(colour, 0.12), colour.name(QColor::HexArgb)));
    auto *inside = Kit::row(circle, {0, 0, 0, 0});
    inside->addWidget(Kit::iconLabel(done ? QStringLiteral("check_circle") : icon, 18, colour, circle), 0,
                      Qt::AlignCenter);
    column->addWidget(circle, 0, Qt::AlignHCenter);
    // A step still ahead reads in the darker of the two greys: the light one is the circle's.
    column->addWidget(Kit::text(label,
                                {12, 700, active || done ? QColor::fromRgba(AppTheme::Palette::slate900) : kDdsGrey},
                                node, Kit::TextLook::bodyLine),
                      0, Qt::AlignHCenter);
    return node;
}

QWidget *ddsStepConnector(const QString &name, bool done)
{
    auto *line = new QFrame;
    line->setObjectName(name);
    line->setProperty("done", done);
    line->setFixedHeight(3);
    line->setMinimumWidth(24);
    line->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 1px; }")
                            .arg(name, done ? ConsignmentWidgets::cssAlpha(kDdsGreen, 0.55) : AppTheme::sheet(QStringLiteral("%slate200"))));
    // The done line is a translucent green through cssAlpha(), while the open one takes its grey
    // from a palette token that AppTheme::sheet() resolves.
    return line;
}

// A connector lowered to the middle of the 36 px circles beside it.
QWidget *ddsConnectorHolder(QWidget *connector)
{
    auto *holder = new QWidget;
    // Half of what the 3 px line leaves of a 36 px circle is 16.5, rounded up to 17. A change to
    // the circle or line size has to be carried over here.
    auto *column = Kit::column(holder, {0, 17, 0, 0});
    column->addWidget(connector);
    // The step nodes are taller than their circles because of the captions; the stretch takes up
    // that extra height below the line.
    column->addStretch(1);
    return holder;
}

QWidget *ddsJourneyStepper(DdsPhase phase)
{
    // The evidence step is done once the snapshot is complete, and stays done after approval. In
    // the incomplete phase it is active but not done, so its circle is blue and the line before it
    // grey.
    const bool evidenceDone = phase == DdsPhase::complete || phase == DdsPhase::approved;
    QFrame *card = Kit::columnCard(nullptr, QStringLiteral("exporterCard"), 0, QMargins(16, 14, 16, 12));
    card->setObjectName(QStringLiteral("ddsJourneyStepper"));
    auto *row = Kit::row(nullptr, 8);
    // The first step is shown as done in whatever phase the evidence is.
    row->addWidget(ddsStepNode(QStringLiteral("ddsStepApproved"), QStringLiteral("Approved"), QStringLiteral("fact_check"), false, true));
    row->addWidget(ddsConnectorHolder(ddsStepConnector(QStringLiteral("ddsConnectorEvidence"), evidenceDone)), 1);
    row->addWidget(ddsStepNode(QStringLiteral("ddsStepEvidence"), QStringLiteral("DDS evidence"), QStringLiteral("forest"),
                               phase != DdsPhase::pending, evidenceDone));
    row->addWidget(ddsConnectorHolder(ddsStepConnector(QStringLiteral("ddsConnectorShipment"), phase == DdsPhase::approved)), 1);
    // Shipment becomes active with the approval and is never marked done here, since recording it
    // happens on another page.
    row->addWidget(ddsStepNode(QStringLiteral("ddsStepShipment"), QStringLiteral("Shipment"), QStringLiteral("local_shipping"),
                               phase == DdsPhase::approved, false));
    Kit::columnOf(card)->addLayout(row);
    return card;
}

// Asks a yes-or-no question in a responsive modal: "Cancel" or dismissing answers no.
QCoro::Task<bool> ddsConfirm(QWidget *context, QString name, QString title, QString text, QString yesLabel)
{
    // The strings are parameters by value because this is a coroutine: its callers keep the task
    // and await it in a later statement, when the temporaries they passed are already gone.
    ResponsiveModalOptions options;
    options.title = title;
    options.desktopMaxWidth = 480;
    options.expandBody = false;
    // The builder copies the texts it needs, so it does not depend on when the modal runs it.
    ResponsiveModal::BodyBuilder body = [name, text, yesLabel](ResponsiveModal *modal) -> QWidget * {
        auto *box = new QWidget;
        box->setObjectName(name);
        auto *column = Kit::column(box, {20, 4, 20, 20}, 16);
        column->addWidget(
            Kit::text(text, {14, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, box, Kit::TextLook::body));
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QPushButton *cancel = Kit::textButton(QStringLiteral("Cancel"), box);
        cancel->setObjectName(name + QStringLiteral("Cancel"));
        QPushButton *ok = Kit::primaryButton(yesLabel, box);
        ok->setObjectName(name + QStringLiteral("Ok"));
        DesktopModalHelper::addAnswerButtons(buttons, modal, cancel, ok);
        column->addLayout(buttons);
        return box;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(context, std::move(body), options);
    // A dismissed modal gives no answer at all, and an answer of another type is not trusted as a
    // yes. Just a boolean true confirms.
    co_return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

QWidget *ddsHeaderCard(const ConsignmentRecord &record)
{
    QFrame *card = Kit::columnCard(nullptr, QStringLiteral("exporterCard"), 6);
    card->setObjectName(QStringLiteral("ddsConsignmentHeader"));
    QLabel *buyer = Kit::text(
        ExporterValues::textOr(record.value(QStringLiteral("buyer_organization_name")), QStringLiteral("Buyer")),
        {20, 700}, card, Kit::TextLook::body);
    buyer->setObjectName(QStringLiteral("ddsHeaderBuyer"));
    Kit::columnOf(card)->addWidget(buyer);
    QLabel *number = Kit::text(
        ExporterValues::textOr(record.value(QStringLiteral("consignment_number")), QStringLiteral("Consignment")),
        {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, card, Kit::TextLook::body);
    number->setObjectName(QStringLiteral("ddsHeaderNumber"));
    Kit::columnOf(card)->addWidget(number);
    // A missing grade leaves a dash in front of the quantity, so the chip keeps its shape of
    // grade, dot and weight.
    QLabel *chip = Kit::pill(
        ExporterValues::textOr(record.value(QStringLiteral("coffee_grade")), kDdsScreenDash) +
            QStringLiteral(" \u00B7 ") + DdsFormats::quantity(record.value(QStringLiteral("contracted_quantity_kg"))) +
            QStringLiteral(" kg"),
        QColor::fromRgba(AppTheme::Palette::green700), QColor::fromRgba(AppTheme::Palette::green100), card, 12);
    chip->setObjectName(QStringLiteral("ddsHeaderChip"));
    Kit::columnOf(card)->addWidget(chip, 0, Qt::AlignLeft);
    return card;
}

// The plot figures the hero and the compliance tiles both show, counted once.
struct DdsPlotFigures {
    int plots = 0;
    int verified = 0;
    double attributedKg = 0;
    // False only when the lineage reports quantities whose attribution is not balanced.
    bool attributionBalanced = true;
    // Both counts come from the same list and a plot adds at most one to verified, so the result
    // cannot be negative.
    int gaps() const { return plots - verified; }
};

// Three plots of which two are verified, weighing 100, 50 and nothing recorded, give 3 plots, 2
// verified, 150 kg and 1 gap.
DdsPlotFigures ddsPlotFigures(const QList<LineagePlotRow> &plots, const std::optional<QVariantMap> &quantities)
{
    DdsPlotFigures figures;
    figures.plots = int(plots.size());
    for (const LineagePlotRow &plot : plots) {
        figures.verified += ddsIsVerified(plot) ? 1 : 0;
        // A weight that is missing or not a number adds 0, so one bad row does not spoil the
        // total.
        figures.attributedKg += ExporterValues::realOr(plot.value(QStringLiteral("attributed_weight_kg")), 0);
    }
    // Without quantities there is nothing to reconcile and the flag stays true. With them, a flag
    // that is missing or not a boolean counts as unbalanced, which brings up the reconcile note.
    if (quantities) {
        const QVariant balanced = quantities->value(QStringLiteral("attribution_balanced"));
        figures.attributionBalanced = balanced.typeId() == QMetaType::Bool && balanced.toBool();
    }
    return figures;
}

// "All 3 source plots are verified"; a single plot in the English singular.
QString ddsAllPlotsVerified(int plotCount)
{
    if (plotCount == 1)
        return QStringLiteral("All 1 source plot is verified");
    return QStringLiteral("All %1 source plots are verified").arg(plotCount);
}

QWidget *ddsStatusHero(DdsPhase phase, const DdsPlotFigures &figures, bool lineageComplete)
{
    const int plotCount = figures.plots;
    QString title;
    QString text;
    QColor tone;
    QString icon;
    // There is no default branch. A new phase needs its own case, or the hero would appear with an
    // empty title and text and no icon.
    switch (phase) {
    case DdsPhase::pending:
        title = QStringLiteral("Snapshot not generated");
        // Pending has two causes that need different advice: plots exist and a snapshot can be
        // taken, or the lineage holds no plots to capture.
        text = plotCount > 0 ? QStringLiteral("Generate a plot-lineage snapshot before shipment can be recorded.")
                             : QStringLiteral("No source plots were found for this consignment.");
        tone = kDdsBlue;
        icon = QStringLiteral("info");
        break;
    case DdsPhase::incomplete:
        title = QStringLiteral("Snapshot incomplete");
        text = QStringLiteral("One or more source plots are not verified deforestation-free. Shipment remains blocked.");
        tone = kDdsAmber;
        icon = QStringLiteral("warning");
        break;
    case DdsPhase::complete:
        // The phase is the snapshot's own verdict. Its text names every plot verified only
        // when the plot rows shown below say so; otherwise it says how many are not.
        title = QStringLiteral("Snapshot complete");
        // With 3 plots and 1 gap the text reads "1 of 3 source plots is not verified
        // deforestation-free"; with 2 gaps the verb becomes "are". The title says complete in both
        // cases.
        text = figures.gaps() > 0
                   ? QStringLiteral("The snapshot is marked complete, but %1 of %2 source plots %3 not verified "
                                    "deforestation-free. A manager must approve before shipment.")
                         .arg(figures.gaps())
                         .arg(plotCount)
                         .arg(figures.gaps() == 1 ? QStringLiteral("is") : QStringLiteral("are"))
                   : ddsAllPlotsVerified(plotCount) + QStringLiteral(". A manager must approve before shipment.");
        tone = kDdsGreen;
        icon = QStringLiteral("check_circle");
        break;
    case DdsPhase::approved:
        title = QStringLiteral("Evidence approved");
        text = QStringLiteral("Manager approval recorded. Dispatch can now record bill of lading and shipment.");
        tone = kDdsGreen;
        icon = QStringLiteral("shield");
        break;
    }
    QFrame *card = ConsignmentWidgets::tintedFrame(QStringLiteral("ddsStatusHero"), tone, 0.08, 16);
    auto *row = Kit::row(card, {16, 16, 16, 16}, 14);
    row->addWidget(Kit::iconLabel(icon, 28, tone, card), 0, Qt::AlignTop);
    auto *column = Kit::column(nullptr, 6);
    // The title is written in the tone, deep enough to read on the card's tint of it.
    QColor tint = tone;
    // The same 0.08 as the card's fill a few lines up. Change both together, or the heading's
    // contrast is worked out against a background that is not there.
    tint.setAlphaF(0.08f);
    QLabel *heading = Kit::text(title, {17, 700, AppTheme::readableOn(tone, tint)}, card, Kit::TextLook::body);
    heading->setObjectName(QStringLiteral("ddsHeroTitle"));
    column->addWidget(heading);
    QLabel *body = Kit::text(text, {13, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, card, Kit::TextLook::body);
    body->setObjectName(QStringLiteral("ddsHeroText"));
    column->addWidget(body);
    // The pill previews what the live lineage looks like before a snapshot is taken. Later phases
    // leave it out because their text already gives the verdict, and without plots there is
    // nothing to judge.
    if (phase == DdsPhase::pending && plotCount > 0) {
        const QColor pillTone = lineageComplete ? kDdsGreen : kDdsRed;
        QLabel *pill = Kit::pill(
            lineageComplete ? QStringLiteral("All plots verified") : QStringLiteral("Verification gaps present"),
            pillTone, QColor::fromRgba(lineageComplete ? AppTheme::Palette::green100 : AppTheme::Palette::red100),
            card);
        pill->setObjectName(QStringLiteral("ddsHeroPill"));
        column->addWidget(pill, 0, Qt::AlignLeft);
    }
    row->addLayout(column, 1);
    return card;
}

QWidget *ddsStatTile(const QString &name, const QString &icon, const QColor &iconColour, const QString &value, const QString &label)
{
    auto *tile = new QFrame;
    tile->setObjectName(name);
    tile->setProperty("value", value);
    tile->setAttribute(Qt::WA_StyledBackground, true);
    // The palette names are resolved by AppTheme::sheet() first, and the %1 it leaves in place
    // then takes the tile's name.
    tile->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#%1 { background: %white; border: 1px solid %slate200; border-radius: 14px; }")).arg(name));
    auto *column = Kit::column(tile, {10, 12, 10, 12}, 4);
    column->addWidget(Kit::iconLabel(icon, 20, iconColour, tile));
    QLabel *number = Kit::text(value, {18, 700}, tile, Kit::TextLook::bodyLine);
    number->setObjectName(name + QStringLiteral("Value"));
    column->addWidget(number);
    QLabel *caption =
        Kit::text(label, {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, tile, Kit::TextLook::body);
    caption->setObjectName(name + QStringLiteral("Label"));
    column->addWidget(caption);
    return tile;
}

QWidget *ddsComplianceSummary(const QList<LineagePlotRow> &plots, const std::optional<QVariantMap> &quantities)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("ddsComplianceSummary"));
    auto *column = Kit::column(box, {0, 0, 0, 0}, 10);
    const DdsPlotFigures figures = ddsPlotFigures(plots, quantities);
    const int verified = figures.verified;
    const double attributed = figures.attributedKg;
    const int gaps = figures.gaps();
    const QVariant allocated = quantities ? quantities->value(QStringLiteral("total_allocated_kg")) : QVariant();
    // The reported total wins whenever its key is present, whatever its value. If the lineage
    // reports 1000 and the plots add up to 950, the tile shows 1000; without the key it shows 950.
    const bool hasAllocated = quantities && quantities->contains(QStringLiteral("total_allocated_kg"));
    const QString exportKg = DdsFormats::quantity(hasAllocated ? allocated : QVariant(attributed));
    auto *row = Kit::row(nullptr, 10);
    row->addWidget(ddsStatTile(QStringLiteral("ddsStatPlots"), QStringLiteral("landscape"), kDdsGrey,
                               QString::number(plots.size()),
                               plots.size() == 1 ? QStringLiteral("Source plot") : QStringLiteral("Source plots")), 1);
    row->addWidget(ddsStatTile(QStringLiteral("ddsStatVerified"), QStringLiteral("check_circle"), kDdsGreen,
                               QString::number(verified), QStringLiteral("Verified")), 1);
    // The warning icon is always there and turns from grey to amber as soon as there is one gap.
    row->addWidget(ddsStatTile(QStringLiteral("ddsStatGaps"), QStringLiteral("warning"), gaps > 0 ? kDdsAmberIcon : kDdsGreyLight,
                               QString::number(gaps), gaps == 1 ? QStringLiteral("Gap") : QStringLiteral("Gaps")), 1);
    row->addWidget(ddsStatTile(QStringLiteral("ddsStatExportKg"), QStringLiteral("scale"), kDdsGrey, exportKg,
                               QStringLiteral("Export kg")), 1);
    column->addLayout(row);
    // The flag can be false only when quantities were given, so the dereference inside this block
    // needs no test of its own.
    if (!figures.attributionBalanced) {
        column->addWidget(ddsNote(
            QStringLiteral("ddsReconcileNote"), QStringLiteral("warning"),
            QStringLiteral("Plot attribution (") + DdsFormats::quantity(quantities->value(QStringLiteral("total_attributed_plot_kg")))
                + QStringLiteral(" kg) does not fully reconcile with consignment allocation (") + DdsFormats::quantity(allocated)
                + QStringLiteral(" kg). Regenerate the snapshot after updating lineage."),
            kDdsAmberIcon));
    }
    return box;
}

QWidget *ddsSnapshotRecord(const DdsSnapshot &snapshot, const std::optional<QVariantMap> &root)
{
    QFrame *card = ConsignmentWidgets::sectionCard(QStringLiteral("ddsSnapshotRecord"), QStringLiteral("Snapshot record"),
                                  QStringLiteral("Product codes, quantities, and audit hash for this evidence bundle."));
    const QVariant product = root ? root->value(QStringLiteral("product")) : QVariant();
    // When the product is not a map its rows are left out altogether; a map that lacks a field
    // shows the dash for it. The quantities below follow the same split.
    if (product.typeId() == QMetaType::QVariantMap) {
        const QVariantMap p = product.toMap();
        ddsReviewRow(card, QStringLiteral("HS code"), ExporterValues::textOr(p.value(QStringLiteral("hs_code")), kDdsScreenDash));
        ddsReviewRow(card, QStringLiteral("Grade"), ExporterValues::textOr(p.value(QStringLiteral("coffee_grade")), kDdsScreenDash));
    }
    const QVariant quantities = root ? root->value(QStringLiteral("quantities")) : QVariant();
    if (quantities.typeId() == QMetaType::QVariantMap) {
        const QVariantMap q = quantities.toMap();
        ddsReviewRow(card, QStringLiteral("Allocated kg"), DdsFormats::quantity(q.value(QStringLiteral("total_allocated_kg"))));
        ddsReviewRow(card, QStringLiteral("Plot export kg"), DdsFormats::quantity(q.value(QStringLiteral("total_attributed_plot_kg"))));
    }
    // Read from the snapshot's own verdict and not from the plot rows, the same distinction the
    // hero makes between its title and its text.
    ddsReviewRow(card, QStringLiteral("Completeness"),
                 DdsSnapshots::isComplete(snapshot) ? QStringLiteral("Complete") : QStringLiteral("Incomplete"));
    ddsReviewRow(card, QStringLiteral("Generated"), DdsFormats::timestamp(snapshot.value(QStringLiteral("generated_at"))));
    const QString approved = DdsFormats::timestamp(snapshot.value(QStringLiteral("approved_at")));
    // A snapshot not yet approved has no time to show, and its row is dropped instead of showing a
    // dash.
    if (approved != kDdsScreenDash)
        ddsReviewRow(card, QStringLiteral("Approved"), approved);
    const QString hash = ExporterValues::plainText(snapshot.value(QStringLiteral("lineage_sha256")));
    // An empty hash is caught here, so DdsFormats::shortHash() is given real text to shorten.
    ddsReviewRow(card, QStringLiteral("Lineage hash"), hash.isEmpty() ? kDdsScreenDash : DdsFormats::shortHash(hash));
    return card;
}

// The snapshot read again after an action on it; none when the screen closed meanwhile
// (it has nothing to read it for).
QCoro::Task<std::optional<DdsSnapshot>> snapshotAfterAction(QPointer<ExporterDdsScreen> screen, AppState *app,
                                                            QString id)
{
    // Tested before the read starts: the action before it took time, and the screen may have
    // closed during that wait.
    if (!screen)
        co_return std::nullopt;
    co_return co_await app->loadExporterConsignmentDdsSnapshot(id);
}

// Logs a failed step on consignment `id` under `tag` (also the tag of its stack).
void ddsLogFailure(const QString &tag, const QString &id, const std::exception_ptr &failure)
{
    // For consignment C-7 the logged text is "failed (consignmentId=C-7)".
    ExporterErrors::logFailure(tag, QStringLiteral("failed (consignmentId=") + id + QLatin1Char(')'), failure, tag);
}

} // namespace

ExporterDdsScreen::ExporterDdsScreen(AppState &state, ConsignmentRecord record, QWidget *parent)
    : QWidget(parent), m_app(state)
{
    // Stored before anything else, because the title bar below and load() read the record from
    // m_s; the parameter is empty after the move.
    m_s.record = std::move(record);
    setObjectName(QStringLiteral("exporterDdsScreen"));
    auto *layout = Kit::column(this, {0, 0, 0, 0}, 0);
    // The helper can return null, in which case the page simply starts with the list.
    if (ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(
            this, QStringLiteral("DDS evidence bundle"), {},
            ExporterValues::textOr(m_s.record.value(QStringLiteral("consignment_number")), QStringLiteral("Consignment"))))
        layout->addWidget(bar);
    m_list = ExporterResponsiveLayout::constrainedListView(this, {});
    layout->addWidget(m_list, 1);
    m_footer = ExporterResponsiveLayout::footerBar(QStringLiteral("ddsFooter"), this);
    auto *outer = Kit::row(m_footer, {24, 12, 24, 12});
    outer->addStretch(1);
    m_footerInner = new QWidget(m_footer);
    m_footerColumn = Kit::column(m_footerInner, {0, 0, 0, 0}, 8);
    // The stretch of 100 against 1 on either side gives the buttons nearly the full width. Once
    // render() sets a maximum width, the side stretches share the rest and keep the column
    // centred.
    outer->addWidget(m_footerInner, 100);
    outer->addStretch(1);
    layout->addWidget(m_footer);
    // The coroutine runs at once up to its first wait, so the loading view is already rendered
    // when the constructor returns. The members render() uses must therefore be set up before this
    // call. The dropped task goes on running by itself.
    load();
}

void ExporterDdsScreen::message(const QString &text, bool error)
{
    exporterNotice(this, text, error ? Kit::Tone::error : Kit::Tone::neutral);
}

QCoro::Task<> ExporterDdsScreen::load()
{
    QPointer<ExporterDdsScreen> self(this);
    // Copied out of the member before the first wait, since m_app cannot be reached once the
    // screen is gone.
    AppState *app = &m_app;
    const QString id = m_s.id();
    m_s.loading = true;
    // A retry starts from a failed state; without clearing the text, a successful read would still
    // render the failure card.
    m_s.error.clear();
    render();
    // The three reads start at once and are joined.
    QCoro::Task<ConsignmentLineage> lineageRead = app->loadExporterConsignmentLineage(id);
    QCoro::Task<std::optional<DdsSnapshot>> snapshotRead = app->loadExporterConsignmentDdsSnapshot(id);
    QCoro::Task<bool> managerRead = app->isExporterOrganizationManager();
    ConsignmentLineage lineage;
    std::optional<DdsSnapshot> snapshot;
    bool manager = false;
    // All three reads are awaited; the first that failed is the one reported.
    std::exception_ptr failure = co_await Awaited::failureOf(std::move(lineageRead), lineage);
    const std::exception_ptr snapshotFailure = co_await Awaited::failureOf(std::move(snapshotRead), snapshot);
    const std::exception_ptr managerFailure = co_await Awaited::failureOf(std::move(managerRead), manager);
    // Lineage comes first, then snapshot, then the manager check. If the last two both fail, the
    // snapshot's failure is logged and shown. Any one failure fails the load, even when the other
    // reads succeeded.
    if (!failure)
        failure = snapshotFailure ? snapshotFailure : managerFailure;
    // The results sit in this coroutine's own locals until here, so nothing has been written to a
    // screen that closed during the reads.
    if (!self)
        co_return;
    if (failure) {
        ddsLogFailure(QStringLiteral("ExporterDdsScreen._load"), id, failure);
        self->m_s.error = ExporterErrors::shortText(failure);
    } else {
        // The three results are stored together or not at all, so the cards never mix a new
        // lineage with an old snapshot from an earlier load.
        self->m_s.lineage = lineage;
        self->m_s.snapshot = snapshot;
        self->m_s.manager = manager;
    }
    // Cleared for both outcomes and before rendering, because render() looks at the loading flag
    // ahead of the error.
    self->m_s.loading = false;
    self->render();
    Q_EMIT self->changed();
}

QCoro::Task<> ExporterDdsScreen::generate()
{
    // The footer disables its buttons while something runs, and this guard also covers a call that
    // does not come from a button.
    if (m_s.busy || m_s.sharing)
        co_return;
    QPointer<ExporterDdsScreen> self(this);
    AppState *app = &m_app;
    const QString id = m_s.id();
    // Set before the first wait, so a second call made while this one is suspended is turned away
    // by the guard.
    m_s.busy = true;
    render();
    QVariantMap result;
    std::optional<DdsSnapshot> reread;
    QString shown;
    // The lambda captures locals of this coroutine by reference, which is sound because it is
    // awaited within the same statement and its frame cannot outlive them. A failure in either
    // step ends up in the one pointer.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        result = co_await app->generateExporterConsignmentDds(id);
        // Part of the same guarded step: if this read throws, the action counts as failed and m_s
        // keeps the lineage and snapshot it had.
        reread = co_await snapshotAfterAction(self, app, id);
    });
    if (!self)
        co_return;
    if (!failure) {
        const QVariant lineage = result.value(QStringLiteral("lineage"));
        // A result without a lineage map leaves the one already loaded in place.
        if (lineage.typeId() == QMetaType::QVariantMap)
            self->m_s.lineage = lineage.toMap();
        // The stored snapshot as read back is preferred; when the read finds none, one is put
        // together from the generate result so the page still moves on from pending.
        self->m_s.snapshot = reread ? reread : ExporterDdsScreenState::snapshotFromGenerateResult(result);
        // This status picks the wording of the notice and nothing else. The phase shown on the
        // page comes from the state.
        const bool complete = ExporterValues::plainText(result.value(QStringLiteral("status"))) == QLatin1String("complete");
        shown = complete ? QStringLiteral("DDS snapshot generated. All source plots are verified.")
                         : QStringLiteral("Snapshot generated but some plots are not fully verified. Shipment remains blocked.");
    }
    // Called on success and failure alike, since this is what clears the busy flag and re-enables
    // the footer.
    self->finishAction(QStringLiteral("ExporterDdsScreen._generate"), id, failure, shown);
}

QCoro::Task<> ExporterDdsScreen::approve()
{
    if (m_s.busy || m_s.sharing)
        co_return;
    QPointer<ExporterDdsScreen> self(this);
    AppState *app = &m_app;
    const QString id = m_s.id();
    // The question comes before the busy flag is set, so cancelling leaves the state untouched and
    // needs no new render.
    QCoro::Task<bool> asked = ddsConfirm(
        this, QStringLiteral("ddsApproveConfirm"), QStringLiteral("Approve DDS evidence?"),
        QStringLiteral("This confirms the plot-lineage snapshot is acceptable for export. Dispatch staff can record shipment "
                       "once approved."),
        QStringLiteral("Approve snapshot"));
    const bool yes = co_await asked;
    // The page may have closed while the question was open, so a yes alone is not enough to go on.
    if (!yes || !self)
        co_return;
    self->m_s.busy = true;
    self->render();
    std::optional<DdsSnapshot> reread;
    QString shown;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        // The approval itself returns nothing used here; the approved snapshot comes from the read
        // that follows it.
        co_await app->approveExporterConsignmentDds(id);
        reread = co_await snapshotAfterAction(self, app, id);
    });
    if (!self)
        co_return;
    if (!failure) {
        // Replaces the whole snapshot, so the approval time shown in the record card is the stored
        // one and not a local guess.
        self->m_s.snapshot = reread;
        shown = QStringLiteral("DDS evidence approved. This consignment is ready for shipment.");
    }
    self->finishAction(QStringLiteral("ExporterDdsScreen._approve"), id, failure, shown);
}

// The shared ending of generate() and approve(). The success text is used when there is no
// failure; otherwise the failure is logged under the tag and its short text is shown. Callers must
// have checked that the screen still exists.
void ExporterDdsScreen::finishAction(const QString &tag, const QString &id, const std::exception_ptr &failure,
                                     const QString &success)
{
    QString shown = success;
    if (failure) {
        ddsLogFailure(tag, id, failure);
        shown = ExporterErrors::shortText(failure);
    } else {
        // A failed action skips the refresh.
        ExporterWorkflowRefresh::instance().refresh();
    }
    // Must precede render(), which reads the flag for the button captions, the spinner and the
    // enabled state; set later, the footer would stay locked.
    m_s.busy = false;
    // The footer takes its new shape first, so the snack bar floats above all of it.
    render();
    message(shown, failure != nullptr);
    Q_EMIT changed();
}

QCoro::Task<> ExporterDdsScreen::shareBundle()
{
    // The snapshot is tested here because it is dereferenced further down. The remaining tests
    // keep the export from running beside another export, a generate or an approval.
    if (!m_s.snapshot || !m_s.canShareBundle() || m_s.sharing || m_s.busy)
        co_return;
    QPointer<ExporterDdsScreen> self(this);
    const bool approved = m_s.phase() == DdsPhase::approved;
    // An approved bundle is exported without a question; for a pending one the user first confirms
    // that it is an internal copy.
    if (!approved) {
        QCoro::Task<bool> asked = ddsConfirm(
            this, QStringLiteral("ddsInternalCopyConfirm"), QStringLiteral("Export internal copy?"),
            QStringLiteral("Manager approval is still pending. The exported bundle will be marked PENDING_MANAGER_APPROVAL and "
                           "is for internal review only \u2014 not for EU submission."),
            QStringLiteral("Export"));
        const bool yes = co_await asked;
        if (!yes || !self)
            co_return;
    }
    const QString label = self->m_s.label();
    const QString id = self->m_s.id();
    // A copy, so the files are built from the snapshot as it was when the export began, even if
    // the screen closes before they are done.
    const DdsSnapshot snapshot = *self->m_s.snapshot;
    // A flag separate from busy: it blocks the same actions, but the page then shows "Preparing
    // files..." on the bundle card while the generate button keeps its usual caption.
    self->m_s.sharing = true;
    self->render();
    // The collection, the PDF and the ZIP are built off the UI thread.
    const std::exception_ptr failure =
        co_await Awaited::failureOf(ExporterEudrBundleService::shareEvidenceBundle(label, approved, snapshot));
    if (!self)
        co_return;
    if (failure)
        ddsLogFailure(QStringLiteral("ExporterDdsScreen._shareBundle"), id, failure);
    self->m_s.sharing = false;
    self->render();
    // A success gives no notice here. finishAction() is not used because an export leaves the
    // consignment unchanged and needs no workflow refresh.
    if (failure)
        self->message(ExporterErrors::shortText(failure), true);
    Q_EMIT self->changed();
}

void ExporterDdsScreen::openShipment()
{
    // Without a navigator around the screen there is nowhere to go, and the press does nothing.
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    if (!navigator)
        return;
    const QVariantMap values{{QStringLiteral("consignment"), m_s.record},
                             {QStringLiteral("consignmentId"), m_s.id()}};
    const QString fulfilment = QStringLiteral("ExporterConsignmentFulfilmentScreen");
    // In this screen's place, so going back from there returns to whoever opened this one.
    navigator->replacePage(this, fulfilment, [fulfilment, values](QWidget *parent) {
        return ExporterPageOpening::buildPageOfClass(fulfilment, values, parent);
    });
}

void ExporterDdsScreen::render()
{
    // While loading or after a failure there is no state to act on, so the buttons are hidden;
    // their old contents stay in the layout until buildFooter() next runs.
    m_footer->setVisible(!m_s.loading && m_s.error.isEmpty());
    // Tested before the error, so a retry shows the spinner at once.
    if (m_s.loading) {
        m_list->setChildren({ConsignmentWidgets::loadingBox(QStringLiteral("ddsLoading"))});
        return;
    }
    if (!m_s.error.isEmpty()) {
        QPointer<ExporterDdsScreen> self(this);
        QFrame *card = ConsignmentWidgets::failureCard(QStringLiteral("ddsLoadFailed"), QStringLiteral("error"), QString(),
                                                       m_s.error, QStringLiteral("ddsRetry"), [self] {
                                                           if (self)
                                                               self->load();
                                                       });
        m_list->setChildren({ExporterResponsiveLayout::wrapFormBody(this, card)});
        return;
    }
    // The body is built anew on each call. Anything that must survive, such as which plots are
    // open, has to live in a member and not in a widget.
    m_list->setChildren(
        {ExporterResponsiveLayout::wrapFormBody(this, ConsignmentWidgets::sectionColumn(buildCards(), 14))});
    // The footer's buttons as wide as the body above them.
    m_footerInner->setMaximumWidth(ExporterResponsiveLayout::formMaxWidth(this));
    buildFooter();
    // Snack bars float above the footer's buttons.
    // (The column's own hint: the footer's cached one still holds the old buttons.)
    m_footerColumn->invalidate();
    const QMargins margins = m_footer->layout()->contentsMargins();
    // Published as a property so notices can clear the footer. With buttons 100 px high and the 12
    // px margins above and below, the value is 100 + 12 + 12 + 1 = 125. It must be set after
    // buildFooter(), which decides the height.
    setProperty("exporterFooterHeight", m_footerColumn->sizeHint().height() + margins.top() + margins.bottom() + 1);
}

QList<QWidget *> ExporterDdsScreen::buildCards()
{
    QPointer<ExporterDdsScreen> self(this);
    // Read once, so the stepper, the hero and the bundle card of one render agree on the phase.
    const DdsPhase phase = m_s.phase();
    const QList<LineagePlotRow> plots = m_s.plots();
    QList<QWidget *> cards;
    const DdsPlotFigures figures = ddsPlotFigures(plots, m_s.lineageQuantities());
    cards.append(ddsJourneyStepper(phase));
    cards.append(ddsHeaderCard(m_s.record));
    cards.append(ddsNote(QStringLiteral("ddsInternalReviewBanner"), QStringLiteral("info"),
                         QStringLiteral("Internal review only \u2014 this bundle is not submitted to TRACES. It records plot lineage "
                                        "and verification status for your export due diligence file."),
                         kDdsAmberIcon));
    cards.append(ddsStatusHero(phase, figures, m_s.lineageComplete()));
    // The same condition that shareBundle() checks, so the card is offered just when there is
    // something to export.
    if (m_s.canShareBundle()) {
        const bool approved = phase == DdsPhase::approved;
        QFrame *bundle = ConsignmentWidgets::sectionCard(
            QStringLiteral("ddsExportBundleCard"), QStringLiteral("Export evidence bundle"),
            approved ? QStringLiteral("Download a ZIP containing the GeoJSON plot bundle and PDF summary for auditors, buyers, or "
                                      "compliance teams.")
                     : QStringLiteral("Download an internal review ZIP. Manager approval is still required before EU submission."));
        Kit::columnOf(bundle)->addWidget(
            approved
                ? ddsNote(QStringLiteral("ddsBundleNote"), QStringLiteral("check_circle"),
                          QStringLiteral(
                              "ZIP includes verified plot geometries (.geojson), lineage hash, and a PDF summary."),
                          kDdsGreen)
                : ddsNote(QStringLiteral("ddsBundleNote"), QStringLiteral("warning"),
                          QStringLiteral(
                              "ZIP will be marked PENDING_MANAGER_APPROVAL until the organisation manager approves."),
                          kDdsAmberIcon));
        QPushButton *download = Kit::secondaryButton(
            m_s.sharing ? QStringLiteral("Preparing files...") : QStringLiteral("Download bundle (ZIP)"), bundle);
        download->setObjectName(QStringLiteral("ddsBundleDownload"));
        download->setEnabled(!m_s.sharing);
        // The spinner takes its name from the button, which is why the button is named above. The
        // card is rebuilt when sharing ends, so nothing has to hide the spinner again.
        ddsButtonSpinner(download, QColor::fromRgba(AppTheme::Palette::green700))->setVisible(m_s.sharing);
        connect(download, &QPushButton::clicked, this, [self] {
            if (self)
                self->shareBundle();
        });
        Kit::columnOf(bundle)->addWidget(download);
        cards.append(bundle);
    }
    cards.append(ddsComplianceSummary(plots, m_s.lineageQuantities()));
    // The record card needs a stored snapshot; before the first one the lineage section below
    // stands as a live preview.
    if (m_s.snapshot)
        cards.append(ddsSnapshotRecord(*m_s.snapshot, m_s.lineageRoot()));
    QFrame *lineage = ConsignmentWidgets::sectionCard(
        QStringLiteral("ddsSourcePlotLineage"), QStringLiteral("Source plot lineage"),
        m_s.snapshot ? QStringLiteral("Immutable plot attribution captured in the latest DDS snapshot.")
                     : QStringLiteral("Live preview of attributed source plots. Generate a snapshot to lock this evidence bundle."));
    if (plots.isEmpty()) {
        QWidget *empty = Kit::emptyState(QStringLiteral("map"), QStringLiteral("No source plots found"),
                                         QStringLiteral("Allocated inventory may be missing upstream lineage links."),
                                         lineage, QStringLiteral("exporterEmptyState"));
        empty->setObjectName(QStringLiteral("ddsEmptyPlots"));
        Kit::columnOf(lineage)->addWidget(empty);
    }
    // The position in the list is handed over as the key under which the card remembers whether it
    // is open. An empty list makes the loop do nothing after the empty state above.
    for (int i = 0; i < plots.size(); ++i)
        Kit::columnOf(lineage)->addWidget(buildPlotCard(i, plots.at(i)));
    cards.append(lineage);
    return cards;
}

QWidget *ExporterDdsScreen::buildPlotCard(int index, const LineagePlotRow &plot)
{
    const bool verified = ddsIsVerified(plot);
    const QColor tone = verified ? kDdsGreen : kDdsRed;
    // Rows without an id all get the same text, which is one reason the open state is not keyed by
    // id.
    const QString plotId = ExporterValues::textOr(plot.value(QStringLiteral("plot_id")), QStringLiteral("Unknown plot"));
    auto *card = new ConsignmentWidgets::TapCard;
    card->setObjectName(QStringLiteral("ddsPlotCard"));
    card->setProperty("plotId", plotId);
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#ddsPlotCard { background: %white; border: 1px solid %1; border-radius: 12px; }"))
                            .arg(ConsignmentWidgets::cssAlpha(tone, 0.45)));
    // The margins and the 8 px spacing also apply to the details below, which is why those have no
    // margins of their own.
    auto *column = Kit::column(card, {12, 10, 12, 10}, 8);
    auto *top = Kit::row(nullptr, 10);
    top->addWidget(Kit::iconLabel(verified ? QStringLiteral("check_circle") : QStringLiteral("error"), 20, tone, card),
                   0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 2);
    QLabel *title =
        Kit::text(QStringLiteral("Plot ") + DdsFormats::shortId(plotId), {14, 700}, card, Kit::TextLook::body);
    title->setObjectName(QStringLiteral("ddsPlotTitle"));
    texts->addWidget(title);
    // The status is written in the card's tone, deep enough to read on white (the red of an
    // unverified plot is the border's and the icon's).
    QLabel *status = Kit::text(DdsFormats::humanStatus(ExporterValues::textOr(
                                   plot.value(QStringLiteral("verification_status")), QStringLiteral("UNKNOWN"))),
                               {12, 400, AppTheme::readableOn(tone, Qt::white)}, card, Kit::TextLook::body);
    status->setObjectName(QStringLiteral("ddsPlotStatus"));
    texts->addWidget(status);
    const QVariant weight = plot.value(QStringLiteral("attributed_weight_kg"));
    // Just an absent or null weight drops the line; a recorded weight of 0 is still shown.
    if (weight.isValid() && !weight.isNull()) {
        QLabel *kg = Kit::text(DdsFormats::quantity(weight) + QStringLiteral(" kg export"),
                               {12, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, card, Kit::TextLook::body);
        kg->setObjectName(QStringLiteral("ddsPlotWeight"));
        texts->addWidget(kg);
    }
    top->addLayout(texts, 1);
    // Looked up by position, so two rows with the same plot id open separately. If a new snapshot
    // orders the plots differently, the open mark stays with the position.
    const bool expanded = m_expandedPlots.contains(index);
    QLabel *chevron =
        Kit::iconLabel(expanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"), 18, kDdsGrey, card);
    top->addWidget(chevron, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *details = new QWidget(card);
    details->setObjectName(QStringLiteral("ddsPlotDetails"));
    auto *detailColumn = Kit::column(details, {0, 0, 0, 0}, 6);
    auto *divider = new QFrame(details);
    divider->setFixedHeight(1);
    divider->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate200;")));
    detailColumn->addWidget(divider);
    ddsReviewRow(details, QStringLiteral("Plot ID"), plotId);
    ddsReviewRow(details, QStringLiteral("Risk score"), ExporterValues::textOr(plot.value(QStringLiteral("risk_score")), kDdsScreenDash));
    ddsReviewRow(details, QStringLiteral("Verified at"), DdsFormats::timestamp(plot.value(QStringLiteral("verified_at"))));
    ddsReviewRow(details, QStringLiteral("Source batches"), QString::number(ddsListLength(plot.value(QStringLiteral("source_batches")))));
    ddsReviewRow(details, QStringLiteral("Evidence records"),
                 QString::number(ddsListLength(plot.value(QStringLiteral("evidence_references")))));
    // The details are always built and merely hidden, so opening a card needs no render().
    details->setVisible(expanded);
    column->addWidget(details);
    card->setProperty("expanded", expanded);

    QPointer<ExporterDdsScreen> self(this);
    // The connection belongs to the card, so the plain pointers to it and to its children are
    // valid whenever the lambda runs. The screen is tested on its own because the open set is one
    // of its members.
    connect(card, &ConsignmentWidgets::TapCard::tapped, card, [self, card, details, chevron, index] {
        if (!self)
            return;
        // Read from the set at the time of the tap. The value captured at build time would be
        // right for the first tap and wrong from the second on.
        const bool open = !self->m_expandedPlots.contains(index);
        if (open)
            self->m_expandedPlots.insert(index);
        else
            self->m_expandedPlots.remove(index);
        details->setVisible(open);
        card->setProperty("expanded", open);
        // The arrow is repainted in place with the size and colour it was built with; both must
        // match the icon made above or it would jump when tapped.
        chevron->setPixmap(ShellIcon::pixmap(open ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"), 18, kDdsGrey));
    });
    return card;
}

void ExporterDdsScreen::buildFooter()
{
    // Emptied first, since render() calls this again after each action and the new buttons would
    // otherwise pile up under the old ones.
    Kit::clearLayoutItems(m_footerColumn, Kit::Removed::leftShown);
    QPointer<ExporterDdsScreen> self(this);
    const bool busy = m_s.busy || m_s.sharing;
    const DdsPhase phase = m_s.phase();
    // One place for the rules of a footer button: it is named, disabled while an action or an
    // export runs, and added in call order.
    auto add = [this, busy](QPushButton *button, const QString &name) {
        button->setObjectName(name);
        button->setEnabled(!busy);
        m_footerColumn->addWidget(button);
        // Shown now, so the footer's height below counts it.
        button->show();
        return button;
    };
    // Captures add by reference, which holds because share is called within this function and
    // stored nowhere.
    auto share = [this, self, &add](const QString &caption) {
        QPushButton *button = add(Kit::secondaryButton(caption, m_footer), QStringLiteral("ddsFooterShare"));
        connect(button, &QPushButton::clicked, this, [self] {
            if (self)
                self->shareBundle();
        });
    };
    // Approval ends the evidence work: the footer then offers shipment and download, and the early
    // return leaves out regenerating and approving.
    if (phase == DdsPhase::approved) {
        QPushButton *shipment =
            add(Kit::primaryButton(QStringLiteral("Record shipment"), m_footer), QStringLiteral("ddsRecordShipment"));
        connect(shipment, &QPushButton::clicked, this, [self] {
            if (self)
                self->openShipment();
        });
        share(QStringLiteral("Download evidence bundle"));
        return;
    }
    // Busy is tested first, so the button also reads "Working..." during an approval, which sets
    // the same flag.
    const QString caption = m_s.busy ? QStringLiteral("Working...")
        : m_s.snapshot               ? QStringLiteral("Regenerate snapshot")
                                     : QStringLiteral("Generate snapshot");
    QPushButton *generate = add(Kit::primaryButton(caption, m_footer), QStringLiteral("ddsGenerate"));
    // Comes after add(), which gave the button the name the spinner's own name is built from.
    ddsButtonSpinner(generate, Qt::white)->setVisible(m_s.busy);
    connect(generate, &QPushButton::clicked, this, [self] {
        if (self)
            self->generate();
    });
    // A pending or incomplete snapshot stops here with the generate button alone; approval and the
    // internal copy are offered from the complete phase on.
    if (phase != DdsPhase::complete)
        return;
    // The flag comes from load(). Other users see why the process is waiting in place of a button
    // they could not use.
    if (m_s.manager) {
        QPushButton *approve = add(Kit::secondaryButton(QStringLiteral("Approve evidence bundle"), m_footer),
                                   QStringLiteral("ddsApprove"));
        connect(approve, &QPushButton::clicked, this, [self] {
            if (self)
                self->approve();
        });
    } else {
        QLabel *note = Kit::text(QStringLiteral("Organisation manager approval is required before shipment."),
                                 {12, 400, kDdsGrey}, m_footer, Kit::TextLook::body);
        note->setObjectName(QStringLiteral("ddsManagerNote"));
        note->setAlignment(Qt::AlignHCenter);
        m_footerColumn->addWidget(note);
        // Shown right away for the same reason as the buttons: a hidden widget is left out of the
        // layout's size hint, and the published footer height would be too small.
        note->show();
    }
    // Reached by managers and other users alike, so both can take the internal copy while the
    // approval is pending.
    share(QStringLiteral("Download internal copy (ZIP)"));
}
