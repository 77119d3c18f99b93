/*
 * Builds the sidebar's entries for a role out of the application state and draws them as a
 * scrolling list. The builders only read the state: highlight, badge and lock are fixed when the
 * list is made, so a change shows once a new list reaches setEntries(). A click travels from its
 * row by index to the entry's press function, which sets the desktop view, toggles a group or
 * opens a gate's notice. Press functions keep a pointer to the AppState, which must therefore
 * outlive the entries. Locks are only a sign; the gate itself is asked when the entry is pressed.
 */
#include "screens/shell/sidebar_tree.h"

#include "l10n/l10n.h"
#include "screens/shell/shell_gates.h"
#include "screens/shell/shell_navigation.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/aggregator_primary_facility_type.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/badge_counts.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/width_elided_label.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace {

using Kind = SidebarEntry::Kind;
using Trailing = SidebarEntry::Trailing;
using AV = AggregatorDesktopView;

// A caption between sections. It gets no press function, and the view draws it as a plain label
// rather than a clickable row.
SidebarEntry header(const QString &caption)
{
    SidebarEntry entry;
    entry.kind = Kind::sectionHeader;
    entry.label = caption;
    return entry;
}

// A smaller caption inside an opened group, indented to stand with the group's sub-entries.
SidebarEntry groupLabel(const QString &caption)
{
    SidebarEntry entry;
    entry.kind = Kind::groupLabel;
    entry.label = caption;
    return entry;
}

// Leaves the trailing mark at its default; withCount(), withPending() and withLock() set it
// afterwards where one is wanted.
SidebarEntry entry(Kind kind, const QString &icon, const QString &label, bool selected,
                   std::function<void(QWidget *)> onPress)
{
    SidebarEntry out;
    out.kind = kind;
    out.icon = icon;
    out.label = label;
    out.selected = selected;
    out.onPress = std::move(onPress);
    return out;
}

// The English label itself is the text looked up for translation, so rewording one here also
// changes what is looked up.
QString looked(const char *label)
{
    return L10n::tr(QString::fromUtf8(label));
}

// For labels that are shown as written, without a translation lookup.
QString plain(const char *label)
{
    return QString::fromUtf8(label);
}

// When treeCount() gives no text the entry is left as it was, without a badge.
void withCount(SidebarEntry &entry, int count, const QColor &color)
{
    const QString text = BadgeCounts::treeCount(count);
    if (text.isEmpty())
        return;
    entry.trailing = Trailing::count;
    entry.trailingText = text;
    entry.trailingColor = color;
}

// Below 1 nothing is marked. With 3 pending, withNumber gives a pill reading "3"; without it the
// text stays empty, which TreePill draws as a small dot.
void withPending(SidebarEntry &entry, int pendingCount, bool withNumber)
{
    if (pendingCount < 1)
        return;
    entry.trailing = Trailing::pendingPill;
    entry.trailingText = withNumber ? QString::number(pendingCount) : QString();
    entry.trailingColor = SidebarTree::amber();
}

// Changes the look alone. The press function stays in place, so a locked entry can still be
// clicked and must ask its gate itself.
void withLock(SidebarEntry &entry)
{
    entry.trailing = Trailing::lock;
}

// ---- Farmer ----

QList<SidebarEntry> farmerTree(AppState &state, int pending)
{
    using FV = FarmerDesktopView;
    // The press functions live on after this call, so they capture this pointer by value instead
    // of referring to a local.
    AppState *s = &state;
    const FV current = state.farmerDesktopView;
    // A function that makes press functions: it is called while the tree is built and returns the
    // one that runs at the click.
    const auto open = [s](FV view) { return [s, view](QWidget *) { s->setFarmerDesktopView(view); }; };
    const auto item = [&](const char *icon, const QString &label, FV view) {
        return entry(Kind::item, QString::fromLatin1(icon), label, current == view, open(view));
    };
    // The same as item() but drawn as an indented sub-action. Both highlight the entry whose view
    // is the current one.
    const auto sub = [&](const char *icon, const QString &label, FV view) {
        return entry(Kind::subAction, QString::fromLatin1(icon), label, current == view, open(view));
    };
    QList<SidebarEntry> out;
    out << header(plain("FARM OPERATIONS")) << item("dashboard", looked("Overview"), FV::overview)
        << item("assignment", looked("Activities"), FV::activityLedger)
        << sub("eco", plain("Log Harvest"), FV::harvestLedger)
        << sub("qr_scanner", plain("Sealed Batches & QR"), FV::sealedBatches)
        << sub("local_shipping", plain("Coop Dispatch"), FV::coopDispatch)
        << sub("layers", plain("Direct Field Log"), FV::farmActivitiesGrid);
    SidebarEntry plots = item("map", looked("Plots"), FV::gisMapping);
    // Replaces the press that item() set. Readiness is read at the click and not when the tree is
    // built, so the answer is right even if the state has changed in between. The entry carries no
    // lock; a restricted farmer learns the reason from the gate.
    plots.onPress = [s](QWidget *context) {
        if (s->isFarmerKycReadinessRestricted()) {
            ShellGates::showKycGate(context, *s, QStringLiteral("GIS Plot Mapping"));
            return;
        }
        s->setFarmerDesktopView(FV::gisMapping);
    };
    out << plots;
    out << header(plain("TRADE & INPUT CREDIT")) << item("payments", plain("Input Financing"), FV::inputFinancing)
        << sub("description", plain("My Credit Ledger"), FV::creditLedger)
        << sub("store", plain("Partner Agrovets"), FV::agrovetDirectory)
        << sub("payments", plain("Settlements & Payouts"), FV::duvevoRettlements);
    out << header(plain("TRACEABILITY & SAFETY")) << item("qr_scanner", plain("Verify Batch (QR)"), FV::qrScanner)
        << item("verified_user", plain("EUDR Compliance"), FV::compliance);
    // Kept in a variable so that the pill can be added before the entry goes into the list.
    SidebarEntry sync = item("cloud_sync", looked("Sync"), FV::syncCenter);
    withPending(sync, pending, true);
    out << sync << item("warning", plain("Alerts & Weather"), FV::alerts);
    out << header(plain("SETTINGS & PROFILE")) << item("person", plain("KYC & Land Tenure"), FV::kycProfile)
        << item("more_horiz", looked("More"), FV::settings);
    return out;
}

// ---- Agrovet ----

QList<SidebarEntry> agrovetTree(AppState &state, int pending)
{
    using GV = AgrovetDesktopView;
    AppState *s = &state;
    const GV current = state.agrovetDesktopView;
    const auto item = [&](const char *icon, const QString &label, GV view) {
        return entry(Kind::item, QString::fromLatin1(icon), label, current == view,
                     [s, view](QWidget *) { s->setAgrovetDesktopView(view); });
    };
    QList<SidebarEntry> out;
    out << header(plain("STORE OPERATIONS")) << item("dashboard", looked("Dashboard"), GV::dashboard)
        << item("inventory", looked("Catalog & Stock"), GV::catalog);
    SidebarEntry credits = item("credit_card", looked("Credit Requests"), GV::creditRequests);
    // The pill appears from the first open request on; at zero the entry stays unmarked.
    if (const int requests = state.pendingCreditRequestCount(); requests >= 1) {
        credits.trailing = Trailing::creditPill;
        credits.trailingText = QString::number(requests);
        credits.trailingColor = SidebarTree::orange();
    }
    out << credits;
    // This entry opens the pickup verification instead of a desktop view, so there is no current
    // view to compare it with and it is never highlighted.
    out << entry(Kind::item, QStringLiteral("pin"), looked("Verify Pickup OTP"), false, [s](QWidget *context) {
        ShellGates::showCreditPickupVerification(context, *s);
    });
    out << header(plain("FINANCE & SYSTEM"));
    SidebarEntry sync = item("cloud_sync", looked("Sync Center"), GV::syncCenter);
    withPending(sync, pending, true);
    out << sync << item("store", looked("Store Profile"), GV::storeProfile)
        << item("settings", looked("Settings"), GV::settings);
    return out;
}

// ---- Exporter ----

QList<SidebarEntry> exporterTree(AppState &state)
{
    using EV = ExporterDesktopView;
    AppState *s = &state;
    const EV current = state.exporterDesktopView;
    // Every exporter entry, locked or not, goes through openExporterDesktopView(), which decides
    // whether the view opens.
    const auto item = [&](const char *icon, const QString &label, EV view) {
        return entry(Kind::item, QString::fromLatin1(icon), label, current == view,
                     [s, view](QWidget *context) { ShellNavigation::openExporterDesktopView(context, *s, view); });
    };
    // Until the registration is approved every entry but the overview, the alerts and More
    // opens nothing: each says so with its lock.
    const bool verified = state.exporterAccessState() == ExporterAccessState::verified;
    // The entries built with gated() must match the views that openExporterDesktopView() holds
    // back. If the two drift apart, an entry shows a lock and opens anyway, or shows none and
    // refuses.
    const auto gated = [&](const char *icon, const QString &label, EV view) {
        SidebarEntry e = item(icon, label, view);
        if (!verified)
            withLock(e);
        return e;
    };
    QList<SidebarEntry> out;
    out << header(plain("EXPORT WORKSPACE")) << item("dashboard", plain("Overview"), EV::dashboard);
    out << header(plain("WAREHOUSE INTAKE & QC")) << gated("inbox", plain("Receive coffee"), EV::incoming)
        << gated("inventory_box", plain("Export inventory"), EV::inventory)
        << gated("layers", plain("Prepare / blend stock"), EV::stagingLots)
        << gated("assignment_late", plain("Quarantine review"), EV::quarantine)
        << gated("verified_user", plain("Manager review"), EV::managerReview);
    out << header(plain("CONSIGNMENT LOGISTICS")) << gated("description", plain("Draft consignment"), EV::draftConsignment)
        << gated("local_shipping", plain("Consignments"), EV::consignments)
        << gated("history", plain("Record shipment"), EV::recordShipment);
    out << header(plain("SYSTEM")) << item("warning", plain("Operational alerts"), EV::alerts)
        << item("more_horiz", looked("More"), EV::settings);
    return out;
}

// ---- Aggregator ----

std::function<void(QWidget *)> gatedAggregator(AppState *s, AV view)
{
    // For views behind the facility's activity gate. The restriction is read at the click, so a
    // tree built before an approval does not keep the person out.
    return [s, view](QWidget *context) {
        if (s->isAggregatorActivityRestricted()) {
            ShellGates::showAggregatorGate(context, *s);
            return;
        }
        s->setAggregatorDesktopView(view);
    };
}

std::function<void(QWidget *)> processing(AppState *s, AV view)
{
    // For processing views, whose gate is decided in ShellNavigation; pair these entries with a
    // lock that depends on approval as well as on the restriction.
    return [s, view](QWidget *context) { ShellNavigation::selectAggregatorProcessingView(context, *s, view); };
}

std::function<void(QWidget *)> open(AppState *s, AV view)
{
    // For views without a gate: the overview, the QR scanner, sync and the settings stay reachable
    // while the facility is restricted.
    return [s, view](QWidget *) { s->setAggregatorDesktopView(view); };
}

// Lets one entry stand highlighted for several views, such as a group's entry while one of its
// sub-views is shown.
bool isOneOf(AV view, std::initializer_list<AV> views)
{
    return std::find(views.begin(), views.end(), view) != views.end();
}

QList<SidebarEntry> aggregatorTree(AppState &state, int pending)
{
    AppState *s = &state;
    const AV current = state.aggregatorDesktopView;
    // Approval as a processor and the activity restriction below are two separate answers, and
    // some entries need both.
    const bool approved = state.isProcessorApproved();
    const bool manager = state.isFacilityManager;
    const bool warehouse = state.isPrimaryMarketingWarehouseFacility();
    const AppState::ProcessingHubCounts &c = state.processingHubCounts;
    const auto item = [&](const char *icon, const QString &label, bool selected, std::function<void(QWidget *)> press) {
        return entry(Kind::item, QString::fromLatin1(icon), label, selected, std::move(press));
    };
    const auto sub = [&](const char *icon, const QString &label, bool selected, std::function<void(QWidget *)> press) {
        return entry(Kind::subAction, QString::fromLatin1(icon), label, selected, std::move(press));
    };
    // Until the facility is approved the gated entries open nothing but the reason: they
    // carry the lock, as the home's status card says.
    const bool restricted = state.isAggregatorActivityRestricted();
    // Takes the entry by value and returns it, so it can be wrapped round an entry in the middle
    // of a chain of << operators.
    const auto locked = [restricted](SidebarEntry e) {
        if (restricted)
            withLock(e);
        return e;
    };
    // The count needs approval and no restriction. An approved but restricted facility gets the
    // lock, and so does an unapproved one without a restriction.
    const auto countOrLock = [approved, restricted](SidebarEntry &e, int count, const QColor &color) {
        if (approved && !restricted)
            withCount(e, count, color);
        else
            withLock(e);
    };

    QList<SidebarEntry> out;
    out << header(plain("FACILITY OPERATIONS")) << item("dashboard", looked("Intake Overview"), current == AV::dashboard,
                                                        open(s, AV::dashboard));
    // The press has two meanings. From another view it opens the walk-in intake; when one of the
    // three intake views is already shown it toggles the group instead.
    SidebarEntry receive = item("move_to_inbox", looked("Receive Produce"),
                                isOneOf(current, {AV::receiveProduce, AV::receiveProduceScan, AV::receiveProduceWalkin}),
                                [s](QWidget *context) {
                                    if (s->isAggregatorActivityRestricted()) {
                                        ShellGates::showAggregatorGate(context, *s);
                                        return;
                                    }
                                    // Read afresh at the click: `current` above is the view at the
                                    // time the tree was built.
                                    const AV now = s->aggregatorDesktopView;
                                    if (now == AV::receiveProduce || now == AV::receiveProduceScan
                                        || now == AV::receiveProduceWalkin) {
                                        s->toggleAggregatorReceiveProduceExpanded();
                                        return;
                                    }
                                    s->setAggregatorDesktopView(AV::receiveProduceWalkin);
                                });
    // The lock takes the place of the chevron, as an entry has room for one trailing mark. The
    // group's own state is left alone by this.
    receive.trailing = restricted                         ? Trailing::lock
                     : state.receiveProduceGroupExpanded ? Trailing::chevronOpen
                                                         : Trailing::chevronClosed;
    out << receive;
    if (state.receiveProduceGroupExpanded) {
        // The walk-in entry also stands for the plain receiveProduce view, so one of the pathways
        // is highlighted there too. Its label depends on the facility type; an empty type is
        // passed on as "no type" rather than as an empty string.
        out << groupLabel(plain("INTAKE PATHWAYS"))
            << locked(sub("person",
                          AggregatorPrimaryFacilityType::receiveProduceWalkInNavLabel(
                              state.activePrimaryFacilityType.isEmpty()
                                  ? std::nullopt
                                  : std::optional<QString>(state.activePrimaryFacilityType)),
                          isOneOf(current, {AV::receiveProduceWalkin, AV::receiveProduce}),
                          gatedAggregator(s, AV::receiveProduceWalkin)))
            << locked(sub("qr_scanner", plain("Scan QR Ticket"), current == AV::receiveProduceScan,
                          gatedAggregator(s, AV::receiveProduceScan)));
    }
    SidebarEntry hub = item("precision_manufacturing", looked("Processing Hub"),
                            isOneOf(current, {AV::processingHub, AV::processingIncoming, AV::processingRuns,
                                              AV::processingMillDispatch, AV::processingQuality, AV::processingDispatch,
                                              AV::processingWorkbench, AV::facilityStaff, AV::processingCompliance}),
                            [s](QWidget *context) {
                                if (s->isAggregatorActivityRestricted()) {
                                    ShellGates::showAggregatorGate(context, *s);
                                    return;
                                }
                                // Each unrestricted press both toggles the group and opens the hub
                                // view, where the receive entry above does one or the other.
                                s->toggleAggregatorProcessingHubExpanded();
                                s->setAggregatorDesktopView(AV::processingHub);
                            });
    hub.trailing = restricted                         ? Trailing::lock
                 : state.processingHubGroupExpanded ? Trailing::chevronOpen
                                                    : Trailing::chevronClosed;
    out << hub;
    if (state.processingHubGroupExpanded) {
        out << groupLabel(plain("OPERATIONS"));
        // A marketing warehouse is sent to its own view of incoming green coffee. The entry is
        // highlighted for either view.
        const AV incomingView = warehouse ? AV::incomingGreen : AV::processingIncoming;
        SidebarEntry incoming = sub("inbox", plain(warehouse ? "Incoming Green" : "Incoming Produce"),
                                    isOneOf(current, {AV::processingIncoming, AV::incomingGreen}),
                                    processing(s, incomingView));
        // Incoming has a rule of its own, so countOrLock() does not fit: an unapproved warehouse
        // without a restriction still sees its count, where the entries below would show a lock.
        if ((approved || warehouse) && !restricted)
            withCount(incoming, c.incoming, SidebarTree::teal());
        else
            withLock(incoming);
        out << incoming;
        SidebarEntry runs = sub("precision_manufacturing", plain("Processing Runs"), current == AV::processingRuns,
                                processing(s, AV::processingRuns));
        countOrLock(runs, c.runsInProgress, SidebarTree::amber());
        out << runs;
        // Without access to mill dispatch the entry is left out altogether rather than shown with
        // a lock.
        if (state.canAccessMillDispatch()) {
            SidebarEntry mill = sub("local_shipping", plain("Mill Dispatch"), current == AV::processingMillDispatch,
                                    processing(s, AV::processingMillDispatch));
            countOrLock(mill, c.millDispatchReady, SidebarTree::teal());
            out << mill;
        }
        SidebarEntry quality = sub("verified_user", plain("Quality & QA Release"), current == AV::processingQuality,
                                   processing(s, AV::processingQuality));
        countOrLock(quality, c.awaitingQuality, SidebarTree::violet());
        out << quality;
        SidebarEntry dispatch = sub("local_shipping", plain("Processed Dispatch"), current == AV::processingDispatch,
                                    processing(s, AV::processingDispatch));
        countOrLock(dispatch, c.gradeStock, SidebarTree::blue());
        out << dispatch;
        // The management entries are absent for anyone but the facility manager, caption included.
        if (manager) {
            out << groupLabel(plain("MANAGEMENT"));
            SidebarEntry workbench = sub("science", plain("Master Workbench"), current == AV::processingWorkbench,
                                         processing(s, AV::processingWorkbench));
            // The workbench is a processing view, so it needs approval too. The two entries after
            // it are held only by the activity restriction, which is why they use locked() and
            // gatedAggregator().
            if (!approved || restricted)
                withLock(workbench);
            out << workbench
                << locked(sub("people", plain("Staff & Duties"), current == AV::facilityStaff,
                              gatedAggregator(s, AV::facilityStaff)))
                << locked(sub("description", plain("Compliance Docs"), current == AV::processingCompliance,
                              gatedAggregator(s, AV::processingCompliance)));
        }
    }
    // The QR scanner closes this section without a lock, since its press has no gate.
    out << locked(item("inventory_box", looked("Batch Management"), current == AV::batches, gatedAggregator(s, AV::batches)))
        << locked(item("layers", looked("Aggregate Lots"), current == AV::aggregateLots,
                       gatedAggregator(s, AV::aggregateLots)))
        << item("qr_scanner", looked("QR Tag Scanner"), current == AV::qrScanner, open(s, AV::qrScanner));
    out << header(plain("LOGISTICS & SETTLEMENT"))
        << locked(item("history", looked("Dispatch History"), current == AV::dispatchHistory,
                       gatedAggregator(s, AV::dispatchHistory)))
        << locked(item("payments", looked("Finance Workspace"), current == AV::financeWorkspace,
                       gatedAggregator(s, AV::financeWorkspace)))
        << locked(item("people", looked("Duvevor Directory"), current == AV::facilityDuvevor,
                       gatedAggregator(s, AV::facilityDuvevor)));
    out << header(plain("SYSTEM"));
    // Sync and settings are left open to a restricted facility, which can still send its pending
    // work and correct its details.
    SidebarEntry sync = item("cloud_sync", looked("Sync Center"), current == AV::syncCenter, open(s, AV::syncCenter));
    withPending(sync, pending, true);
    out << sync
        << item("settings", looked("Facility Settings"), current == AV::facilitySettings, open(s, AV::facilitySettings));
    return out;
}

} // namespace

namespace SidebarTree {

// These accents are the badges' starting colours; TreePill may deepen one so that its white text
// stays readable.
QColor teal() { return QColor(AppTheme::Palette::teal600); }
QColor amber() { return QColor(AppTheme::Palette::amber600); }
QColor violet() { return QColor(AppTheme::Palette::violet600); }
QColor blue() { return QColor(AppTheme::Palette::blue600); }
QColor orange() { return QColor(AppTheme::Palette::orange600); }

// The dry mill's tree is flat: its sections have no groups to open, so no entry here toggles
// anything. All its entry labels go through the translation lookup, while the section captions do
// not.
QList<SidebarEntry> buildDryMill(AppState &state, int pending)
{
    AppState *s = &state;
    // The entry of the view the workstation shows: at a dry mill the starting view and a
    // few others are shown as the hulling runs.
    const AV current = DesktopViews::dryMillReplacement(state.aggregatorDesktopView);
    const bool approved = state.isProcessorApproved();
    const AppState::ProcessingHubCounts &c = state.processingHubCounts;
    const auto item = [&](const char *icon, const char *label, bool selected, std::function<void(QWidget *)> press) {
        return entry(Kind::item, QString::fromLatin1(icon), looked(label), selected, std::move(press));
    };
    // Until the facility is approved the gated entries open nothing but the reason: they
    // carry the lock.
    const bool restricted = state.isAggregatorActivityRestricted();
    const auto locked = [restricted](SidebarEntry e) {
        if (restricted)
            withLock(e);
        return e;
    };
    // Unlike its namesake in the aggregator tree this one ignores approval. For an unapproved mill
    // without a restriction, incoming parchment and grade dispatch show their counts while hulling
    // runs and quality show a lock.
    const auto countOrLock = [restricted](SidebarEntry &e, int count, const QColor &color) {
        if (restricted)
            withLock(e);
        else
            withCount(e, count, color);
    };
    QList<SidebarEntry> out;
    // Receiving opens the ticket scan directly here, where the aggregator's entry opens the
    // walk-in intake. The plain receiveProduce view highlights it as well.
    out << header(plain("INWARD LOGISTICS"))
        << locked(item("move_to_inbox", "Receive Parchment", isOneOf(current, {AV::receiveProduceScan, AV::receiveProduce}),
                       gatedAggregator(s, AV::receiveProduceScan)));
    SidebarEntry incoming = item("inbox", "Incoming Parchment", current == AV::processingIncoming,
                                 processing(s, AV::processingIncoming));
    countOrLock(incoming, c.incoming, teal());
    out << incoming;
    out << header(plain("MILLING OPERATIONS"));
    SidebarEntry runs = item("precision_manufacturing", "Hulling Runs",
                             isOneOf(current, {AV::processingRuns, AV::processingHub}), processing(s, AV::processingRuns));
    // Written out instead of using countOrLock() because this count also requires approval; the
    // quality entry below follows the same rule.
    if (approved && !restricted)
        withCount(runs, c.runsInProgress, amber());
    else
        withLock(runs);
    out << runs;
    // Left out for everyone but the manager, like the staff and compliance entries further down.
    if (state.isFacilityManager) {
        SidebarEntry workbench = item("science", "Master Workbench", current == AV::processingWorkbench,
                                      processing(s, AV::processingWorkbench));
        if (!approved || restricted)
            withLock(workbench);
        out << workbench;
    }
    out << locked(
        item("layers", "Parchment Silos & Stock", current == AV::aggregateLots, gatedAggregator(s, AV::aggregateLots)));
    out << header(plain("QUALITY & RELEASES"));
    SidebarEntry quality = item("verified_user", "Quality & QA Release", current == AV::processingQuality,
                                processing(s, AV::processingQuality));
    if (approved && !restricted)
        withCount(quality, c.awaitingQuality, violet());
    else
        withLock(quality);
    out << quality << item("qr_scanner", "QR Tag Scanner", current == AV::qrScanner, open(s, AV::qrScanner));
    out << header(plain("LOGISTICS & DISPATCH"));
    SidebarEntry grade = item("local_shipping", "Grade Dispatch", current == AV::processingDispatch,
                              processing(s, AV::processingDispatch));
    countOrLock(grade, c.gradeStock, blue());
    out << grade
        << locked(item("history", "Dispatch History", current == AV::dispatchHistory,
                       gatedAggregator(s, AV::dispatchHistory)));
    out << header(plain("COMMERCIAL & CLIENTS"))
        << locked(item("people", "Client Accounts", current == AV::dryMillClients, gatedAggregator(s, AV::dryMillClients)))
        << locked(item("description", "Outturn Statements", current == AV::outturnStatements,
                       gatedAggregator(s, AV::outturnStatements)));
    out << header(plain("FACILITY ADMIN"));
    // The section's caption is added before this test because sync and settings always follow it,
    // whoever is signed in.
    if (state.isFacilityManager) {
        out << locked(item("people", "Staff & Duties", current == AV::facilityStaff, gatedAggregator(s, AV::facilityStaff)))
            << locked(item("description", "Compliance Docs", current == AV::processingCompliance,
                           gatedAggregator(s, AV::processingCompliance)));
    }
    SidebarEntry sync = item("cloud_sync", "Sync Center", current == AV::syncCenter, open(s, AV::syncCenter));
    // Asks for the pill without its number: any pending work shows as a bare dot in this tree.
    withPending(sync, pending, false);
    out << sync
        << item("settings", "Facility Settings", current == AV::facilitySettings, open(s, AV::facilitySettings));
    return out;
}

// An aggregator whose primary facility is a dry mill gets the mill's own tree. The exporter's tree
// takes no pending count, as it has no sync entry. A role without a case gets an empty list.
QList<SidebarEntry> build(AppState &state, UserRole role, int pendingCount)
{
    switch (role) {
    case UserRole::farmer:
        return farmerTree(state, pendingCount);
    case UserRole::agrovet:
        return agrovetTree(state, pendingCount);
    case UserRole::exporter:
        return exporterTree(state);
    case UserRole::aggregator:
        if (state.isPrimaryDryMillFacility())
            return buildDryMill(state, pendingCount);
        return aggregatorTree(state, pendingCount);
    }
    return {};
}

} // namespace SidebarTree

// ---- View ----

namespace {

// One clickable line of the tree.
class EntryRow : public QFrame
{
public:
    // Turns a finished left click into a call of the function it was given. It knows nothing of
    // the entry, so the view decides what the click means.
    EntryRow(std::function<void(QWidget *)> onPress, QWidget *parent) : QFrame(parent), m_onPress(std::move(onPress))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The button must be let go inside the row, so a person can still back out of a click by
        // dragging off it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPress) {
            // The press may rebuild the tree and with it this row: run it once the event is done.
            QPointer<QWidget> context(window());
            // A copy, because the row and its member may be gone by the time the queued call runs.
            auto press = m_onPress;
            QWidget *self = this;
            // Queued on the row's parent, which holds the tree's rows: if that parent is deleted
            // first, Qt drops the call with it.
            QMetaObject::invokeMethod(
                self->parentWidget(), [press, self = QPointer<QWidget>(self), context] {
                    // The press gets the row as its context, or the window when the row no longer
                    // exists. If the window is gone too, nothing runs.
                    if (context)
                        press(self ? self.data() : context.data());
                },
                Qt::QueuedConnection);
        }
        // The row is still alive here, since the press has only been queued.
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void(QWidget *)> m_onPress;
};

// A one-line label that cuts its text with an ellipsis at whatever width it gets.
class ElidedLabel : public WidthElidedLabel
{
public:
    ElidedLabel(const QString &text, QWidget *parent) : WidthElidedLabel(text, parent) { setText(text); }
    // A small minimum width lets the row become narrower than its text. Otherwise a long label
    // would push the trailing mark out of a tree that has no horizontal scroll bar.
    QSize minimumSizeHint() const override { return QSize(20, QLabel::minimumSizeHint().height()); }
};

// A count or a pill: white text on a rounded badge of the entry's colour, painted here
// rather than styled per badge.
class TreePill : public QLabel
{
public:
    // The count's white reads at 4.5:1: a light accent is deepened under it.
    TreePill(const QString &text, const QColor &color, QWidget *parent)
        : QLabel(text, parent)
        , m_color(AppTheme::readableOn(color, Qt::white))
    {
        // The chevron and the lock carry the same name, so whatever mark an entry ends with can be
        // found in one way.
        setObjectName(QStringLiteral("treeTrailing"));
        QFont font = this->font();
        font.setPixelSize(11);
        font.setBold(true);
        setFont(font);
        setAlignment(Qt::AlignCenter);
        setContentsMargins(6, 0, 6, 0);
        // Empty text makes a dot 10 px high; with text the badge is 20 px high and at least 22 px
        // wide, so a single digit does not look squeezed.
        setMinimumWidth(text.isEmpty() ? 10 : 22);
        setFixedHeight(text.isEmpty() ? 10 : 20);
        // The palette says what is drawn: white words on the badge.
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        setPalette(palette);
    }

protected:
    // Replaces the label's own painting entirely, so the badge, its text and their order are all
    // up to this method.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        // Half of the fixed height in either case, 5 of 10 or 10 of 20, which makes the ends fully
        // round.
        const qreal radius = text().isEmpty() ? 5 : 10;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(contentsRect(), Qt::AlignCenter, text());
    }

private:
    QColor m_color;
};

// Whether two entries look the same (their presses may differ only in what they capture).
bool sameLook(const SidebarEntry &a, const SidebarEntry &b)
{
    // Press functions cannot be compared and are left out. A new field that changes how a row is
    // drawn has to be added here, or the view would keep the old rows when only that field
    // changes.
    return a.kind == b.kind && a.label == b.label && a.icon == b.icon && a.selected == b.selected
        && a.trailing == b.trailing && a.trailingText == b.trailingText && a.trailingColor == b.trailingColor;
}

} // namespace

SidebarTreeView::SidebarTreeView(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("sidebarTree"));
    // The content follows the width of the viewport, which is what makes the labels shorten
    // instead of running out of sight.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One sheet for the tree and every entry in it, set once: the entries are styled by
    // their names and properties, never one by one.
    setStyleSheet(AppTheme::sheet(QStringLiteral(
        "QScrollArea#sidebarTree { background: %white; border: none; }"
        " QScrollArea#sidebarTree > QWidget#qt_scrollarea_viewport { background: %white; }"
        " QWidget#sidebarTreeContent { background: %white; }"
        " QScrollBar:vertical { width: 6px; background: transparent; }"
        " QScrollBar::handle:vertical { background: %slate300; border-radius: 3px; min-height: 24px; }"
        " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        " QLabel#treeSectionHeader { color: %slate500; padding: 6px 0 4px 8px; }"
        " QLabel#treeGroupLabel { color: %slate500; padding: 6px 0 4px 30px; }"
        " QFrame#treeEntry { background: transparent; border-radius: 10px; }"
        " QFrame#treeEntry:hover { background: %slate100; }"
        " QFrame#treeEntry[selected=\"true\"], QFrame#treeEntry[selected=\"true\"]:hover { background: %green100; }"
        " QFrame#treeEntry[selected=\"true\"][sub=\"true\"], QFrame#treeEntry[selected=\"true\"][sub=\"true\"]:hover"
        " { background: %green50; border: 1px solid %green300; }"
        " QLabel#treeEntryLabel { color: %slate700; background: transparent; border: none; }"
        " QFrame#treeEntry[selected=\"true\"] QLabel#treeEntryLabel { color: %green900; }")));
    // Scrolling changes which entry is cut by the lower edge, so the trim is worked out again at
    // each step.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { trimToWholeEntries(); });
}

void SidebarTreeView::resizeEvent(QResizeEvent *event)
{
    // The base class goes first, so that the scroll area has settled its own layout and scroll
    // range before the entries are measured.
    QScrollArea::resizeEvent(event);
    trimToWholeEntries();
}

bool SidebarTreeView::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the event before the content has handled it, when the rows still have their
    // old places. Queuing the trim lets the layout finish first.
    if (watched == m_content && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        QMetaObject::invokeMethod(this, [this] { trimToWholeEntries(); }, Qt::QueuedConnection);
    // The event is passed on, as the scroll area also watches its widget for these events to
    // update its scroll bars.
    return QScrollArea::eventFilter(watched, event);
}

// Hides an entry that the lower edge would cut by giving the viewport a bottom margin as high as
// the visible part. In a 600 px tree scrolled to 0, an entry from 580 to 613 gives a gap of 20, so
// the viewport ends at 580, just above it.
void SidebarTreeView::trimToWholeEntries()
{
    if (m_trimming || !m_content)
        return;
    // Setting the margin resizes the viewport, and that comes back through resizeEvent() to this
    // method. The flag stops the inner call.
    m_trimming = true;
    // Measured from the whole widget and not from the viewport, which an earlier margin may
    // already have shortened; otherwise each trim would build on the last.
    const int full = height() - 2 * frameWidth();
    const int top = verticalScrollBar()->value();
    const int bottom = top + full;
    int gap = 0;
    // Direct children only: these are the rows and captions, without the labels inside the rows.
    for (QWidget *child : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isHidden())
            continue;
        const QRect r = child->geometry();
        // QRect::bottom() is the last pixel inside, so an entry at 560 that is 40 px high ends at
        // 599 and counts as fitting a lower edge of 600. One pixel more and it is cut.
        if (r.top() < bottom && r.bottom() >= bottom) {
            gap = bottom - r.top();
            break;
        }
    }
    if (gap > full / 2)
        gap = 0; // a taller entry than half the tree: showing part of it beats showing nothing
    // Setting an equal margin again would only cause another round of layout.
    if (viewportMargins().bottom() != gap)
        setViewportMargins(0, 0, 0, gap);
    m_trimming = false;
}

void SidebarTreeView::setEntries(const QList<SidebarEntry> &entries)
{
    // A notification that changes nothing the tree shows keeps its rows; the rows press
    // through the entries kept here, so they act on the newest ones.
    const bool unchanged = m_content && entries.size() == m_entries.size()
        && std::equal(entries.cbegin(), entries.cend(), m_entries.cbegin(), sameLook);
    // Stored even when the rows are kept. The comparison above needs the old list, so it has to
    // come first.
    m_entries = entries;
    if (unchanged)
        return;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("sidebarTreeContent"));
    auto *column = Kit::column(content, {0, 4, 8, 8}, 2);
    int sections = 0;
    for (int i = 0; i < m_entries.size(); ++i) {
        // The counter moves only at section headers, so the first one gets no space above it and
        // each later one gets 12 px.
        if (m_entries.at(i).kind == SidebarEntry::Kind::sectionHeader && sections++ > 0)
            column->addSpacing(12);
        column->addWidget(buildEntry(m_entries.at(i), i));
    }
    // Keeps the rows together at the top when the tree is shorter than the area.
    column->addStretch(1);
    // Read before setWidget(), which replaces the content the position belongs to.
    const int scroll = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    setWidget(content); // deletes the previous content
    m_content = content;
    // The filter belongs to one content widget, so every new content needs it again for the trim
    // to follow its layout.
    content->installEventFilter(this);
    // Puts the person back where they were. The scroll bar limits the value to its new range, so a
    // shorter tree, such as one with a group just closed, stops at its end.
    if (verticalScrollBar())
        verticalScrollBar()->setValue(scroll);
}

// The index must be the entry's place in m_entries, because the row looks its press up there at
// every click.
QWidget *SidebarTreeView::buildEntry(const SidebarEntry &entry, int index)
{
    using Kind = SidebarEntry::Kind;
    // Captions end here as plain labels: they take no clicks and have no icon or trailing mark.
    if (entry.kind == Kind::sectionHeader || entry.kind == Kind::groupLabel) {
        auto *caption = new QLabel(entry.label);
        caption->setObjectName(entry.kind == Kind::sectionHeader ? QStringLiteral("treeSectionHeader")
                                                                 : QStringLiteral("treeGroupLabel"));
        QFont font = caption->font();
        font.setPixelSize(entry.kind == Kind::sectionHeader ? 11 : 10);
        font.setBold(true);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        caption->setFont(font);
        return caption;
    }
    const bool sub = entry.kind == Kind::subAction;
    auto *row = new EntryRow(
        [this, index](QWidget *context) {
            // The press runs queued, so the list may have become shorter since the row was built.
            if (index >= m_entries.size())
                return;
            // A copy: the press may replace the entries, and with them the one running.
            const std::function<void(QWidget *)> press = m_entries.at(index).onPress;
            if (press)
                press(context);
        },
        nullptr);
    row->setObjectName(QStringLiteral("treeEntry"));
    row->setProperty("entryLabel", entry.label);
    row->setProperty("entryIndex", index);
    // The style sheet picks the row's colours by these two properties. They are set before the row
    // is first shown, and a change of selection comes with newly built rows, so the style need not
    // be refreshed by hand.
    row->setProperty("selected", entry.selected);
    row->setProperty("sub", sub);
    // A sub-action starts 18 px further in than an item and has 3 px less above and below, which
    // shows the level it stands on.
    auto *line = Kit::row(row, {sub ? 28 : 10, sub ? 5 : 8, 8, sub ? 5 : 8}, 10);
    auto *icon = new QLabel(row);
    // The colour is part of the pixmap and out of the style sheet's reach, so the selected state
    // is chosen here.
    icon->setPixmap(ShellIcon::pixmap(entry.icon, sub ? 15 : 18,
                                      entry.selected ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::slate500)));
    line->addWidget(icon);
    auto *label = new ElidedLabel(entry.label, row);
    label->setObjectName(QStringLiteral("treeEntryLabel"));
    QFont font = label->font();
    font.setPixelSize(sub ? 12 : 13);
    font.setWeight(entry.selected ? QFont::Bold : QFont::Medium);
    label->setFont(font);
    // Gives the full text to a reader whose sidebar is too narrow for the label.
    label->setToolTip(entry.label);
    // The label takes all spare width, which keeps the trailing mark at the right edge.
    line->addWidget(label, 1);
    switch (entry.trailing) {
    case SidebarEntry::Trailing::none:
        break;
    case SidebarEntry::Trailing::chevronOpen:
    case SidebarEntry::Trailing::chevronClosed: {
        auto *chevron = new QLabel(row);
        chevron->setObjectName(QStringLiteral("treeTrailing"));
        // Holds the group's state on the widget itself, where it can be read without looking at
        // the picture.
        chevron->setProperty("open", entry.trailing == SidebarEntry::Trailing::chevronOpen);
        chevron->setPixmap(ShellIcon::pixmap(entry.trailing == SidebarEntry::Trailing::chevronOpen
                                                 ? QStringLiteral("chevron_down")
                                                 : QStringLiteral("chevron_right"),
                                             16, QColor(AppTheme::Palette::slate400)));
        line->addWidget(chevron);
        break;
    }
    case SidebarEntry::Trailing::lock: {
        auto *lock = new QLabel(row);
        lock->setObjectName(QStringLiteral("treeTrailing"));
        lock->setProperty("lock", true);
        lock->setPixmap(ShellIcon::pixmap(QStringLiteral("lock"), 14, QColor(AppTheme::Palette::slate400)));
        line->addWidget(lock);
        break;
    }
    // The three kinds are drawn alike and differ only in the text and colour that the builders
    // gave them.
    case SidebarEntry::Trailing::count:
    case SidebarEntry::Trailing::pendingPill:
    case SidebarEntry::Trailing::creditPill:
        line->addWidget(new TreePill(entry.trailingText, entry.trailingColor, row));
        break;
    }
    return row;
}
