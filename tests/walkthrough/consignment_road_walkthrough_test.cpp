// The end of the road: the farmer's mapped plot, verified deforestation-free, feeds the coffee
// the export warehouse received. Dispatch staff open the draft form from the consignment
// list, reserve that stock for the buyer's contract and go on to the readiness screen, where
// they fill the shipping references, attach the four export documents through the file
// picker and submit; the organisation manager approves it on the review screen; the consignment list opens the due-diligence screen, where staff
// generate the snapshot from the lineage that names the plot and the manager approves it
// and shares the evidence bundle. The ZIP reads back ready for the EU system, with the
// plot's boundary as stored and closed. Staff then record the shipment with its
// bill of lading on the record-shipment workstation, and the buyer's confirmation of receipt. The fake backend keeps the plot, the stock,
// the consignment, its documents and its snapshot between the two accounts, and traces the
// lineage as the hosted procedures do.
#include "consignments/consignment_screen_driving.h"
#include "consignments/consignments_fixture.h"

#include "navigation/navigator.h"
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "screens/consignments/consignment_card_delegate.h"
#include "screens/consignments/consignment_review_screens.h"
#include "screens/consignments/dds_screen.h"
#include "screens/consignments/draft_consignment_screen.h"
#include "screens/consignments/exporter_consignments_screen.h"
#include "screens/consignments/consignment_widgets.h"
#include "screens/consignments/fulfilment_screen.h"
#include "screens/consignments/readiness_screen.h"
#include "screens/consignments/record_shipment_screen.h"
#include "screens/consignments/shipment_card_delegate.h"
#include "services/app_state.h"
#include "support/backend_fixture.h"
#include "support/fake_clock.h"
#include "support/recording_document_sink.h"
#include "support/scripted_file_picker.h"
#include "support/ui_driver.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QTimeZone>
#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <memory>

namespace {

// The reference a dispatch clerk types for each export document, as printed on it; the
// scanned file carries the same name.
QString walkDocumentReference(const QString &type)
{
    // The same lookup gives the text typed into the form, the name of the picked file and the
    // values expected at the end, so the three can't drift apart. A type outside the table still
    // gets a distinct name, for example REF- followed by the type text.
    static const QHash<QString, QString> references{{QStringLiteral("commercial_invoice"), QStringLiteral("INV-2025-0117")},
                                                    {QStringLiteral("packing_list"), QStringLiteral("PL-2025-0117")},
                                                    {QStringLiteral("certificate_of_origin"), QStringLiteral("KE-CO-88412")},
                                                    {QStringLiteral("customs_clearance"), QStringLiteral("KRA-EX-55019")}};
    return references.value(type, QStringLiteral("REF-") + type);
}

// Joins the seeded plot row, the batches behind the warehouse line and the final checks on the
// bundle. The lineage trace finds a plot's boundary by this id alone, so a mismatch would leave
// the plot without geometry or verification.
const QString kRoadPlotId = QStringLiteral("PLOT-1740000000000-ab12cd");
// The create procedure hands this id out, the submit is expected to carry it as p_consignment, and
// the manager's review screen is opened with it directly.
const QString kRoadConsignmentId = QStringLiteral("CONS-1");

// Drives real screens for two accounts against one fake backend whose state lives in the members
// below. The procedure handlers capture the fixture and read those members on each call, so what
// staff do in one window is what the manager's window reads next. Only one window exists at a
// time, and `acting` names the account that holds it.
class ConsignmentRoadWalkthrough : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        // The dates used along the road fit around this moment: the plot was verified on 1 March,
        // and the delivery and payment dates typed later fall in June and July. The snapshot's
        // generated and approved times are fixed strings in the handlers and don't follow this
        // clock.
        clock().setNow(QDateTime(QDate(2026, 3, 20), QTime(8, 30), QTimeZone::utc()));
        staff = signedIn(QStringLiteral("+254711000402"));
        manager = signedIn(QStringLiteral("+254711000403"));
        keepTheRoad();
        // The pages the list and the draft form open are built for whoever holds the window.
        PageRegistry::add(QStringLiteral("ExporterDraftConsignmentScreen"), [this](const QVariantMap &, QWidget *parent) -> QWidget * {
            // `acting` is dereferenced when the page is built, not when it is registered, so one
            // registration serves both accounts. It is null until openAs runs, so no page may be
            // opened before that.
            return new ExporterDraftConsignmentScreen(*acting, std::nullopt, parent);
        });
        // The readiness page can be opened with a full consignment record or with the id alone.
        // Without a map under "consignment" the record stays nullopt and the screen gets only the
        // id.
        PageRegistry::add(QStringLiteral("ExporterConsignmentReadinessScreen"), [this](const QVariantMap &values, QWidget *parent) -> QWidget * {
            std::optional<ConsignmentRecord> record;
            if (values.value(QStringLiteral("consignment")).typeId() == QMetaType::QVariantMap)
                record = values.value(QStringLiteral("consignment")).toMap();
            return new ExporterConsignmentReadinessScreen(*acting, values.value(QStringLiteral("consignmentId")).toString(), record,
                                                          parent);
        });
        // A missing "consignment" value turns into an empty map here, not into an error, so the
        // opening screen has to pass the record along.
        PageRegistry::add(QStringLiteral("ExporterDdsScreen"), [this](const QVariantMap &values, QWidget *parent) -> QWidget * {
            return new ExporterDdsScreen(*acting, values.value(QStringLiteral("consignment")).toMap(), parent);
        });
        // Two routes end at this page: the record-shipment button on the approved due-diligence
        // screen, and a card tapped on the record-shipment workstation.
        PageRegistry::add(QStringLiteral("ExporterConsignmentFulfilmentScreen"),
                          [this](const QVariantMap &values, QWidget *parent) -> QWidget * {
                              return new ExporterConsignmentFulfilmentScreen(
                                  *acting, values.value(QStringLiteral("consignment")).toMap(), parent);
                          });
    }
    void TearDown() override
    {
        // The order matters. The window goes first because its screens were built on references to
        // the account states. The page catalogue is registered again next, since the factories
        // added in SetUp capture this fixture and must not be called after it is gone. The
        // accounts follow, and the base fixture comes last.
        host.reset();
        PageCatalogue::registerConsignmentPages();
        manager.reset();
        staff.reset();
        BackendFixture::TearDown();
    }

    std::unique_ptr<AppState> signedIn(const QString &phone)
    {
        // Fills in a session by hand in place of a login. Both accounts come out alike except for
        // the phone number: same name, same exporter role. What makes one of them a manager is the
        // reply of list_my_facilities, not anything set here.
        std::unique_ptr<AppState> s = AppState::createDetached();
        // Both accounts point at the same preferences and secure store, which belong to the
        // platform registry and are not owned by the state.
        s->preferences = &PlatformRegistry::get<Preferences>();
        s->secureStorage = &PlatformRegistry::get<SecureStore>();
        s->sessionPhone = phone;
        s->sessionName = QStringLiteral("Amina Njeri");
        s->isAuthenticated = true;
        s->isOnline = true;
        s->currentRole = UserRole::exporter;
        const QString role = UserRole(UserRole::exporter).name();
        // The enrolment is stored under the role's own name, and the same name is repeated inside
        // the record, so both must come from the one `role` string.
        s->enrollmentsByRole.insert(role, {{QStringLiteral("role"), role}, {QStringLiteral("status"), QStringLiteral("approved")}});
        return s;
    }

    // What the earlier stages left on the backend: the farmer's plot as the mapping screen
    // saved it (boundary points with 8 decimals, the ring left open) and verified, and the
    // warehouse line the exporter received from the mill's dispatch of that plot's coffee.
    void seedTheEarlierStages()
    {
        m_backend.table(QStringLiteral("plots")).setKey({QStringLiteral("plot_id")});
        m_backend.table(QStringLiteral("plots")).insert(QJsonObject{
            {"plot_id", kRoadPlotId},
            {"farmer_phone", "+254711000333"},
            {"name", "Hill Block"},
            {"area", 1.2},
            {"verification_status", "VERIFIED_DEFORESTATION_FREE"},
            {"verified_at", "2026-03-01T07:45:10.000Z"},
            {"boundary_points", QJsonArray{QJsonObject{{"lat", -0.41234567}, {"lng", 36.95123456}},
                                           QJsonObject{{"lat", -0.41234567}, {"lng", 36.95223459}},
                                           QJsonObject{{"lat", -0.41134561}, {"lng", 36.95223459}},
                                           QJsonObject{{"lat", -0.41134561}, {"lng", 36.95123456}}}},
        });
        // One line of 1200 kg in 20 bags, so 60 kg a bag. The draft form is later expected to
        // propose exactly these two figures as the reserve. The lot id is the key that ties this
        // line to the allocations and to the batches in `lineSources`.
        inventory = QJsonArray{QJsonObject{{"exporter_inventory_lot_id", "EXP-PIL-7"}, {"inventory_status", "available"},
                                           {"current_weight_kg", 1200}, {"current_bag_count", 20},
                                           {"origin_facility_name", "Othaya Dry Mill"}, {"coffee_grade", "AA"},
                                           {"source_output_lot_code", "GO-AA-0417"}, {"receipt_number", "WR-1"}}};
        // The harvest batches behind the line, as custody recorded them.
        lineSources.insert(QStringLiteral("EXP-PIL-7"), QJsonArray{QJsonObject{{"plot_id", kRoadPlotId}, {"batch_id", "HB-1"}},
                                                                   QJsonObject{{"plot_id", kRoadPlotId}, {"batch_id", "HB-2"}}});
    }

    // The lineage procedure: allocations to warehouse lines, lines to the batches and plots
    // behind them, each plot with its boundary as a polygon and the weight attributed to it.
    QJsonObject traceLineage()
    {
        // Weights and batches are gathered per plot in hashes, which have no stable order. `order`
        // remembers the plots as they were first met, so the reply lists them the same way on each
        // call, which also keeps the snapshot's hash repeatable.
        QHash<QString, double> byPlot;
        QHash<QString, QJsonArray> batchesByPlot;
        QStringList order;
        double allocated = 0;
        for (const QJsonValue &v : allocations) {
            const QJsonObject a = v.toObject();
            const double kg = a.value("allocated_weight_kg").toDouble();
            allocated += kg;
            // An allocation whose lot id is unknown or null finds no sources. Its weight then
            // counts as allocated but is attributed to no plot, which shows up in the delta and
            // makes attribution_balanced false.
            const QJsonArray sources = lineSources.value(a.value("exporter_inventory_lot_id").toString());
            for (const QJsonValue &s : sources) {
                const QString plot = s.toObject().value("plot_id").toString();
                if (!order.contains(plot))
                    order.append(plot);
                // The allocated weight is split evenly over the batches behind the line. Here 1200
                // kg over two batches gives 600 kg each, and since both come from the same plot,
                // that plot adds up to 1200 kg. The division can't meet a zero, because the loop
                // body runs only when there are sources.
                byPlot[plot] += kg / sources.size();
                batchesByPlot[plot].append(s.toObject().value("batch_id"));
            }
        }
        QJsonArray plots;
        double attributed = 0;
        // Starts false when no plot was traced, so a consignment without any known origin is not
        // reported as complete.
        bool complete = !order.isEmpty();
        for (const QString &id : order) {
            QJsonObject row;
            // The plot row is looked up at each trace, so a change to the table shows in the next
            // lineage. If no row matches, `row` stays empty, its verification status reads as an
            // empty string and the lineage ends up incomplete.
            for (const QJsonObject &p : m_backend.table(QStringLiteral("plots")).rows())
                if (p.value("plot_id").toString() == id)
                    row = p;
            QJsonArray ring;
            // GeoJSON positions put longitude first, while the stored points name lat and lng, so
            // the pair is swapped here. The ring is passed on as open as it was stored: four
            // points in, four points out. The bundle check at the end expects a fifth point that
            // closes it.
            for (const QJsonValue &point : row.value("boundary_points").toArray())
                ring.append(QJsonArray{point.toObject().value("lng"), point.toObject().value("lat")});
            attributed += byPlot.value(id);
            // One plot with any other status clears the flag for the whole consignment, and a
            // later verified plot can't set it again.
            complete &= row.value("verification_status").toString() == QLatin1String("VERIFIED_DEFORESTATION_FREE");
            plots.append(QJsonObject{{"plot_id", id}, {"verification_status", row.value("verification_status")},
                                     {"attributed_weight_kg", byPlot.value(id)}, {"risk_score", 0.08},
                                     {"verified_at", row.value("verified_at")}, {"source_batches", batchesByPlot.value(id)},
                                     {"evidence_references", QJsonArray{QJsonObject{{"evidence_id", "EV-1"}}}},
                                     {"geometry", QJsonObject{{"type", "Polygon"}, {"coordinates", QJsonArray{ring}}}}});
        }
        // With the seeded line, 1200 kg allocated and 1200 kg attributed give a delta of 0. The
        // tolerance of 0.001 kg allows for rounding when a weight doesn't divide evenly, such as
        // 1000 kg over three batches.
        return QJsonObject{
            {"plots", plots},
            {"product", QJsonObject{{"hs_code", "090111"}, {"coffee_grade", consignment.value("coffee_grade")},
                                    {"commodity", "Green coffee beans"}, {"cn_code", "09011100"},
                                    {"description", "Coffee, not roasted, not decaffeinated \u2014 Arabica"}}},
            {"quantities", QJsonObject{{"total_allocated_kg", allocated}, {"total_attributed_plot_kg", attributed},
                                       {"attribution_delta_kg", allocated - attributed},
                                       {"attribution_balanced", qAbs(allocated - attributed) < 0.001},
                                       {"contracted_quantity_kg", consignment.value("contracted_quantity_kg")}}},
            {"complete", complete}};
    }

    // The consignment procedures as the backend keeps them between the two accounts.
    void keepTheRoad()
    {
        seedTheEarlierStages();
        // Answers from the member at the time of the call, so once the draft is created the same
        // procedure reports the line as reserved.
        m_backend.onRpc(QStringLiteral("list_exporter_inventory"), [this](const QJsonObject &) { return FakeReply::json(200, inventory); });
        // The other stock lists answer with empty arrays, which leaves the one received line as
        // the only stock the draft form can offer.
        for (const char *empty : {"list_exporter_staging_lots", "list_exporter_pending_dispatches", "list_exporter_quarantined_receipts"})
            m_backend.onRpc(QString::fromLatin1(empty), [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });
        // The fake tells the accounts apart by `acting`, not by anything in the request. Both are
        // dispatch staff, and the manager holds one role more. A window must therefore set
        // `acting` before its screens start asking.
        m_backend.onRpc(QStringLiteral("list_my_facilities"), [this](const QJsonObject &) {
            QJsonArray roles{"exporter_dispatch_staff"};
            if (acting == manager.get())
                roles.append("exporter_organization_manager");
            return FakeReply::json(200, QJsonArray{QJsonObject{{"facility_type", "export_warehouse"}, {"member_roles", roles}}});
        });
        m_backend.onRpc(QStringLiteral("create_exporter_draft_consignment"), [this](const QJsonObject &p) {
            // A new draft replaces the consignment held so far, so the backend knows one at a
            // time. The buyer, grade, quantity and terms are taken over exactly as the form sent
            // them, which lets the test check the form's own clean-up, such as usd becoming USD.
            consignment = QJsonObject{{"exporter_consignment_id", kRoadConsignmentId}, {"consignment_number", "CN/2025 001"},
                                      {"status", "draft"}, {"buyer_organization_name", p.value("p_buyer")},
                                      {"coffee_grade", p.value("p_grade")}, {"contracted_quantity_kg", p.value("p_quantity")},
                                      {"unit_price", p.value("p_price")}, {"currency_code", p.value("p_currency")},
                                      {"delivery_date", p.value("p_delivery")}, {"payment_deadline", p.value("p_payment_deadline")}};
            allocations = p.value("p_lines").toArray();
            // Marks the lines named in the allocations as reserved. The status changes for the
            // whole line, and its weight and bag count stay as they were.
            for (int i = 0; i < inventory.size(); ++i) {
                // toObject returns a copy, so the edited line has to be put back with replace
                // below; without that the reservation would be lost.
                QJsonObject line = inventory.at(i).toObject();
                for (const QJsonValue &a : allocations)
                    if (a.toObject().value("exporter_inventory_lot_id") == line.value("exporter_inventory_lot_id"))
                        line.insert("inventory_status", "reserved");
                inventory.replace(i, line);
            }
            return FakeReply::json(200, consignment);
        });
        // An empty object means no draft yet, and the reply is then an empty list. That is what
        // makes the list screen offer its first-draft button. Afterwards the list carries the
        // consignment with its current status.
        m_backend.onRpc(QStringLiteral("list_exporter_consignments"), [this](const QJsonObject &) {
            return FakeReply::json(200, consignment.isEmpty() ? QJsonArray() : QJsonArray{consignment});
        });
        // A readiness draft keeps the shipping references and the documents typed so far.
        m_backend.onRpc(QStringLiteral("save_exporter_consignment_readiness_draft"), [this](const QJsonObject &p) {
            // Each draft is kept as it was sent, so the test can compare the untrimmed text in a
            // draft with the trimmed text in the submit.
            readinessDrafts.append(p);
            // Pairs each parameter with the field name the consignment record uses. The names are
            // not a simple cut of the prefix: p_customs, for instance, becomes
            // customs_clearance_reference.
            const std::pair<const char *, const char *> kept[] = {
                {"p_container", "container_number"}, {"p_seal", "seal_number"}, {"p_carrier", "carrier_name"},
                {"p_port", "destination_port"}, {"p_customs", "customs_clearance_reference"}};
            for (const auto &[param, field] : kept)
                consignment.insert(QString::fromLatin1(field), p.value(QString::fromLatin1(param)));
            // The document list is replaced as a whole, not merged, so a draft has to carry all
            // documents attached so far.
            documents = p.value("p_documents").toArray();
            return FakeReply::json(200, QJsonObject{{"saved", true}});
        });
        // Keeps the raw parameters in `submitted` and the five shipping references in `shipping`
        // under their parameter names, which lets the test compare the references as one object.
        // The documents of the submit take over from those of the last draft.
        m_backend.onRpc(QStringLiteral("prepare_exporter_consignment"), [this](const QJsonObject &p) {
            submitted = p;
            documents = p.value("p_documents").toArray();
            for (const char *key : {"p_container", "p_seal", "p_carrier", "p_port", "p_customs"})
                shipping.insert(QString::fromLatin1(key), p.value(QString::fromLatin1(key)));
            // This status opens the manager's step: the review procedure sets can_review only
            // while the consignment is ready_for_approval.
            consignment.insert("status", "ready_for_approval");
            // Puts the submitted container number over the one the drafts left in the same field,
            // which still had its stray blanks.
            consignment.insert("container_number", p.value("p_container"));
            return FakeReply::json(200, consignment);
        });
        m_backend.onRpc(QStringLiteral("get_exporter_consignment_review"), [this](const QJsonObject &) {
            // The review lines take weight and bags from the allocations, while the lot code and
            // the grade are fixed to those of the one seeded line. A second stock line would need
            // them looked up.
            QJsonArray lines;
            for (const QJsonValue &a : allocations)
                lines.append(QJsonObject{{"source_output_lot_code", "GO-AA-0417"}, {"coffee_grade", "AA"},
                                         {"allocated_weight_kg", a.toObject().value("allocated_weight_kg")},
                                         {"allocated_bag_count", a.toObject().value("allocated_bag_count")}});
            return FakeReply::json(200, QJsonObject{{"consignment", consignment}, {"contract", consignment}, {"allocations", lines},
                                                    {"documents", documents},
                                                    {"can_review", consignment.value("status") == QJsonValue("ready_for_approval")}});
        });
        m_backend.onRpc(QStringLiteral("review_exporter_consignment"), [this](const QJsonObject &p) {
            // Anything other than "approve" counts as sending the consignment back, so a misspelt
            // decision would show up as review_returned and make the test's wait for approval
            // fail.
            consignment.insert("status", p.value("p_decision") == QJsonValue("approve") ? "approved_for_dispatch" : "review_returned");
            return FakeReply::json(200, QJsonObject{{"status", consignment.value("status")}});
        });
        // Traces anew on each request, in contrast to the snapshot, which keeps the lineage as it
        // was when generated.
        m_backend.onRpc(QStringLiteral("get_exporter_consignment_lineage"),
                        [this](const QJsonObject &) { return FakeReply::json(200, traceLineage()); });
        m_backend.onRpc(QStringLiteral("generate_exporter_consignment_dds"), [this](const QJsonObject &) {
            // The lineage is traced once and used for the stored snapshot, its hash and the reply,
            // so the three describe the same state.
            const QJsonObject lineage = traceLineage();
            const bool complete = lineage.value("complete").toBool();
            // The hash covers the compact JSON of the lineage. QJsonObject keeps its keys sorted,
            // so equal lineages give equal bytes and the same hash. approved_at starts as null,
            // which means that generating again also drops an earlier approval.
            snapshot = QJsonObject{
                {"lineage_snapshot", lineage},
                {"lineage_sha256", QString::fromLatin1(QCryptographicHash::hash(QJsonDocument(lineage).toJson(QJsonDocument::Compact),
                                                                                QCryptographicHash::Sha256).toHex())},
                {"generated_at", "2026-03-20T08:31:00.000Z"}, {"approved_at", QJsonValue()},
                {"completeness_status", complete ? "complete" : "incomplete"}};
            return FakeReply::json(200, QJsonArray{QJsonObject{{"status", complete ? "complete" : "incomplete"}, {"lineage", lineage}}});
        });
        // Answers null until a snapshot was generated. The due-diligence screen is then expected
        // in its pending phase, with the plots coming from the live lineage.
        m_backend.onRpc(QStringLiteral("get_exporter_consignment_dds_snapshot"), [this](const QJsonObject &) {
            return FakeReply::json(200, snapshot.isEmpty() ? QJsonValue() : QJsonValue(snapshot));
        });
        // The parameters are kept for the checks at the end, and the new status moves the
        // consignment from the ready queue to the in-transit one when the workstation reads it
        // again.
        m_backend.onRpc(QStringLiteral("record_exporter_consignment_shipment"), [this](const QJsonObject &p) {
            shipped = p;
            consignment.insert("status", "shipped");
            return FakeReply::json(200, QJsonObject{{"status", "shipped"}});
        });
        m_backend.onRpc(QStringLiteral("record_exporter_consignment_delivery"), [this](const QJsonObject &p) {
            delivered = p;
            consignment.insert("status", "delivered");
            return FakeReply::json(200, QJsonObject{{"status", "delivered"}});
        });
        m_backend.onRpc(QStringLiteral("approve_exporter_consignment_dds"), [this](const QJsonObject &) {
            // The role is enforced on the backend side as well, not just by hiding the button.
            // 42501 is the PostgreSQL code for insufficient privilege.
            if (acting != manager.get())
                return FakeReply::json(403, QJsonObject{{"code", "42501"}, {"message", "Only an organisation manager may approve"}});
            // Approval sets the time and leaves the lineage and its hash alone, so the hash in the
            // shared bundle can be compared with the one generated by staff.
            snapshot.insert("approved_at", "2026-03-20T09:02:00.000Z");
            return FakeReply::json(200, QJsonObject{{"approved", true}});
        });
    }

    // A window for `account` whose root page is built by `root`.
    template <typename Screen, typename Build>
    Screen *openAs(AppState *account, int width, Build root)
    {
        // Must come before any screen is built, because the page factories and the role and
        // approval handlers read it.
        acting = account;
        // Assigning the new window deletes the previous one with its navigator and pages. Screen
        // pointers taken from an earlier window are dead from here on and must be fetched again.
        host = std::make_unique<QWidget>();
        host->resize(width, 900);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window owns the navigator as its Qt child, so this raw pointer is good only until
        // the next openAs or TearDown.
        navigator = new Navigator(host.get());
        layout->addWidget(navigator);
        Screen *screen = nullptr;
        // The builder writes through a reference to the local `screen`, so it has to run inside
        // pushPage. The pointer it leaves there is what the caller gets back.
        navigator->pushPage(QStringLiteral("root"), [&screen, account, root](QWidget *parent) {
            screen = root(*account, parent);
            return screen;
        });
        host->show();
        settle();
        return screen;
    }
    static void settle()
    {
        // processEvents alone can leave objects waiting for deleteLater, so those deletions are
        // sent by hand. Several rounds are run because handling one event may post others, such as
        // a reply that rebuilds a page. The QPointer checks on closed screens rely on this.
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    bool click(const QString &name)
    {
        // The result is taken before settling, because the click may close the page that held the
        // button. Callers wrap this in ASSERT_TRUE so that a missing button stops the step.
        const bool clicked = Ui::click(host.get(), name);
        settle();
        return clicked;
    }
    // The consignment list of the window's account, with its one consignment tapped open.
    ExporterDdsScreen *openDdsFromTheList(AppState *account, int width)
    {
        // Used after the review has approved the consignment, once for each account. It returns a
        // non-void value, so the fatal ASSERT macros can't be used inside it; failures are
        // recorded with EXPECT and signalled by a null result.
        ExporterConsignmentsScreen *list = openAs<ExporterConsignmentsScreen>(
            account, width, [](AppState &s, QWidget *parent) { return new ExporterConsignmentsScreen(s, parent); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isLoading(); }, 5000));
        settle();
        auto *cards = Ui::waitFor<ConsignmentCardListView>(host.get(), QStringLiteral("consignmentCardList"));
        EXPECT_TRUE(cards && cards->model()->rowCount() > 0);
        // EXPECT lets the code run on after a failure, so this guard keeps the click below from
        // using a missing list or a card that isn't there.
        if (!cards || cards->model()->rowCount() == 0)
            return nullptr;
        // Cards are items of a list view, not widgets with names, so the click goes to the
        // viewport at the card's place. The offset of 24 pixels from the corner lands inside the
        // card, clear of its edge.
        QTest::mouseClick(cards->viewport(), Qt::LeftButton, {},
                          cards->cardRect(cards->model()->index(0, 0)).topLeft() + QPoint(24, 24));
        auto *dds = Ui::waitFor<ExporterDdsScreen>(host.get(), QStringLiteral("exporterDdsScreen"));
        EXPECT_NE(dds, nullptr);
        if (dds)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dds->state().loading; }, 5000));
        settle();
        return dds;
    }

    // The text of the snack bar the window shows, empty with none.
    QString snackText() const
    {
        // Looks through the whole window and skips toasts that exist but are hidden. The text is
        // mainly added to failure messages, where it shows why a form refused to go on.
        for (ToastWidget *toast : host->findChildren<ToastWidget *>())
            if (toast->isVisible())
                return toast->fullMessage();
        return {};
    }

    // The draft step on the form itself: staff open the consignment list, which offers a
    // first draft, name the buyer, tick the received line (its reserve starts as the whole
    // line), fill the terms and create the draft; its dialog opens the readiness screen in
    // the form's place.
    void draftTheReceivedStock(int width)
    {
        auto *list = openAs<ExporterConsignmentsScreen>(
            staff.get(), width, [](AppState &s, QWidget *parent) { return new ExporterConsignmentsScreen(s, parent); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isLoading(); }, 5000));
        settle();
        // This button is there because the backend still answers with an empty consignment list; a
        // consignment left over from before would take it away.
        ASSERT_TRUE(click(QStringLiteral("consignmentsEmptyAction")));
        // Held as a QPointer because the page is deleted when the readiness screen takes its
        // place, and the last line of this step checks that it has become null.
        QPointer<ExporterDraftConsignmentScreen> draft =
            Ui::waitFor<ExporterDraftConsignmentScreen>(host.get(), QStringLiteral("exporterDraftConsignmentScreen"));
        ASSERT_TRUE(draft);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !draft->isLoading(); }, 5000));
        settle();
        // Finds the button again on each press, as one name serves all steps: it moves the form on
        // and, on the confirm step, creates the draft. The step is checked after each press, since
        // a form that rejects its input stays where it is.
        auto press = [this] {
            Ui::find<QPushButton>(host.get(), QStringLiteral("draftPrimaryButton"))->click();
            settle();
        };

        consignDraftEntry(host.get(), QStringLiteral("draftBuyer"), QStringLiteral("Nordic Roasters AB"));
        press();
        ASSERT_EQ(draft->step(), ExporterDraftConsignmentScreen::stockStep) << snackText().toStdString();
        // The key joins the kind of stock and its lot id, and the names of the reserve fields
        // below are built from the same key.
        consignDraftTick(host.get(), QStringLiteral("inventory:EXP-PIL-7"), true);
        EXPECT_EQ(Ui::find<QLineEdit>(host.get(), QStringLiteral("draftReserveKg_inventory:EXP-PIL-7"))->text(),
                  QStringLiteral("1200"));
        EXPECT_EQ(Ui::find<QLineEdit>(host.get(), QStringLiteral("draftReserveBags_inventory:EXP-PIL-7"))->text(),
                  QStringLiteral("20"));
        press();
        ASSERT_EQ(draft->step(), ExporterDraftConsignmentScreen::termsStep) << snackText().toStdString();
        consignDraftEntry(host.get(), QStringLiteral("draftUnitPrice"), QStringLiteral("6.4"));
        // Typed in lower case on purpose: the stored consignment is later expected to hold USD.
        consignDraftEntry(host.get(), QStringLiteral("draftCurrency"), QStringLiteral("usd"));
        consignDraftEntry(host.get(), QStringLiteral("draftDeliveryDate"), QStringLiteral("2026-06-01"));
        consignDraftEntry(host.get(), QStringLiteral("draftPaymentDeadline"), QStringLiteral("2026-07-01"));
        press();
        ASSERT_EQ(draft->step(), ExporterDraftConsignmentScreen::confirmStep) << snackText().toStdString();
        saveSnapshot(host.get(), QStringLiteral("walkthrough_draft_confirm_%1").arg(width));
        press();
        // The dialog comes only after the create procedure has answered, so it is waited for and
        // not looked up at once.
        ASSERT_TRUE(Ui::waitFor(host.get(), QStringLiteral("draftCreatedReadiness")));
        settle();
        saveSnapshot(host.get(), QStringLiteral("walkthrough_draft_created_%1").arg(width));
        ASSERT_TRUE(click(QStringLiteral("draftCreatedReadiness")));
        EXPECT_FALSE(draft);
    }

    // The readiness screen the draft's dialog opened: the contract, the shipping references
    // (typed with stray blanks), the four document references each with its file attached
    // through the file picker, the confirm step and the submit, which closes the screen.
    void submitReadiness(int width)
    {
        // Picks up the page that draftTheReceivedStock left open, so it must follow that step in
        // the same window. `width` doesn't resize anything here and only goes into the names of
        // the saved pictures.
        QPointer<ExporterConsignmentReadinessScreen> screen = Ui::waitFor<ExporterConsignmentReadinessScreen>(
            host.get(), QStringLiteral("exporterConsignmentReadinessScreen"));
        ASSERT_TRUE(screen);
        // This reference lives inside the screen. Once the submit has closed it, only `screen` and
        // the window may be touched.
        ExporterConsignmentReadinessScreenState &state = screen->screenState();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.canPrepare(); }, 5000)) << state.status().toStdString();
        settle();
        // Each move saves a draft, so the wait lets that finish before the next input. `!screen`
        // is tested first because the last move closes the screen and `state` would then be gone.
        // A failed ASSERT leaves only the lambda, which is why the callers check the step
        // afterwards.
        auto next = [&] {
            ASSERT_TRUE(click(QStringLiteral("readinessNextButton")));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !screen || !state.isDraftSaveInFlight(); }, 5000));
            settle();
        };
        next();
        ASSERT_EQ(state.currentStep(), 1) << snackText().toStdString();
        // The blanks around the container number and after the carrier must survive in the drafts
        // and be gone in the submit. The blank inside MSCU 123456-7 stays in both.
        const std::pair<const char *, const char *> shippingTyped[] = {
            {"containerField", " MSCU 123456-7 "}, {"sealField", "SL-889"}, {"carrierField", "Maersk "},
            {"portField", "Hamburg"}, {"customsField", "KRA-55"}};
        for (const auto &[field, text] : shippingTyped)
            consignReadinessType(host.get(), QString::fromLatin1(field), QString::fromLatin1(text));
        next();
        ASSERT_EQ(state.currentStep(), 2) << snackText().toStdString();
        // Documents are attached in the order of the required list, and the test later matches the
        // submitted documents to that list by position.
        for (const ExportDocumentType type : ExportDocumentTypes::kReadinessRequired) {
            const QString name = ExportDocumentTypes::text(type);
            consignReadinessType(host.get(), name + QStringLiteral("Field"), walkDocumentReference(name));
            const QString path = tempPath(walkDocumentReference(name) + QStringLiteral(".pdf"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The type is part of the content, so the four files differ in bytes and in hash. A
            // document paired with another one's file would be noticed.
            file.write("%PDF-1.4 " + name.toUtf8());
            // Closing writes the buffered bytes to disk before the form reads the file.
            file.close();
            // The picker's answer must be in place before the attach button is pressed, since the
            // press is what asks for a file.
            ScriptedFilePicker::installed().scriptFile(path);
            consignReadinessAttach(host.get(), type);
            // Waits for the file to be registered and for the draft save to end, so the next
            // document doesn't start while the previous one is still being sent.
            ASSERT_TRUE(QTest::qWaitFor([&] { return state.files().registered.contains(type) && !state.isDraftSaveInFlight(); },
                                        5000))
                << name.toStdString() << ": " << snackText().toStdString();
            settle();
        }
        EXPECT_TRUE(state.files().pending.isEmpty());
        QStringList attached;
        // findChildren also returns labels that are not on show, so only visible ones are counted
        // as attached.
        for (QLabel *name : host->findChildren<QLabel *>(QStringLiteral("attachedFileName")))
            if (name->isVisible())
                attached.append(name->text());
        EXPECT_EQ(attached, (QStringList{"INV-2025-0117.pdf", "PL-2025-0117.pdf", "KE-CO-88412.pdf", "KRA-EX-55019.pdf"}));
        saveSnapshot(host.get(), QStringLiteral("walkthrough_readiness_documents_%1").arg(width));
        next();
        ASSERT_EQ(state.currentStep(), 3) << snackText().toStdString();
        QTest::qWait(300); // the step indicator's move
        settle();
        saveSnapshot(host.get(), QStringLiteral("walkthrough_readiness_confirm_%1").arg(width));
        // The same button submits on the confirm step, and the screen closes itself when the
        // procedure succeeds.
        next();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen; }, 5000)) << snackText().toStdString();
        settle();
        // The message is still found after the screen is gone, because it is searched for in the
        // window and not in the closed page.
        EXPECT_EQ(snackText(), QStringLiteral("Ready for manager review. Buyer approval is still required before shipping."));
    }

    std::unique_ptr<AppState> staff;
    std::unique_ptr<AppState> manager;
    // Not owning: points at `staff` or `manager`, whichever account the current window was opened
    // for.
    AppState *acting = nullptr;
    std::unique_ptr<QWidget> host;
    Navigator *navigator = nullptr;
    // All readiness drafts in the order they arrived, with the text as typed.
    QList<QJsonObject> readinessDrafts;
    QJsonObject submitted;
    QJsonArray inventory;
    // Warehouse lot id to the harvest batches behind it, each with its plot; the lineage trace
    // reads it to get from stock to land.
    QHash<QString, QJsonArray> lineSources;
    // The one consignment the backend knows. Its status walks from draft through
    // ready_for_approval, approved_for_dispatch and shipped to delivered, and the screens see it
    // through the list and review procedures.
    QJsonObject consignment;
    QJsonArray allocations;
    QJsonArray documents;
    QJsonObject shipping;
    // Empty until staff generate the due-diligence snapshot.
    QJsonObject snapshot;
    QJsonObject shipped;   // the parameters of the shipment record
    QJsonObject delivered; // the parameters of the delivery record
};

} // namespace

// One long test on purpose, as each stage starts from what the previous one left on the backend.
// The stages can't be reordered or run alone.
TEST_F(ConsignmentRoadWalkthrough, TheMappedPlotReachesAnEvidenceBundleReadyForTheEuSystem)
{
    // Dispatch staff reserve the received coffee for the buyer on the draft form, from the
    // consignment list on a phone-width window.
    draftTheReceivedStock(420);
    // A failed ASSERT in the helper ends only the helper, so the test has to stop here by itself;
    // otherwise it would go on with a consignment that was not created.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(inventory.first().toObject().value("inventory_status").toString(), QStringLiteral("reserved"));
    EXPECT_EQ(consignment.value("buyer_organization_name").toString(), QStringLiteral("Nordic Roasters AB"));
    EXPECT_EQ(consignment.value("currency_code").toString(), QStringLiteral("USD"));
    EXPECT_DOUBLE_EQ(consignment.value("contracted_quantity_kg").toDouble(), 1200);
    EXPECT_DOUBLE_EQ(consignment.value("unit_price").toDouble(), 6.4);
    EXPECT_EQ(consignment.value("delivery_date").toString(), QStringLiteral("2026-06-01"));
    EXPECT_EQ(consignment.value("payment_deadline").toString(), QStringLiteral("2026-07-01"));
    // The comparison is exact: the staging lot must be present as null, not left out, and the
    // weight and bags must arrive as numbers.
    EXPECT_EQ(allocations, (QJsonArray{QJsonObject{{"exporter_inventory_lot_id", "EXP-PIL-7"},
                                                   {"exporter_staging_lot_id", QJsonValue::Null},
                                                   {"allocated_weight_kg", 1200}, {"allocated_bag_count", 20}}}));
    // Two pages are expected, not three: the list underneath and the readiness screen, which
    // replaced the draft form.
    EXPECT_EQ(navigator->routeStack().last(), QStringLiteral("ExporterConsignmentReadinessScreen"));
    EXPECT_EQ(navigator->count(), 2);

    // On the readiness screen the draft's dialog opened: the shipping references and the
    // four export documents, submitted for review.
    submitReadiness(420);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(documents.size(), 4);
    // The fake names a stored object by its bucket and path, so the prefix has to be put before
    // the storage_path that the submit carries.
    for (const QJsonValue &d : documents)
        EXPECT_TRUE(m_backend.objects().contains(QStringLiteral("exporter-consignment-documents/")
                                                 + d.toObject().value("storage_path").toString()))
            << d.toObject().value("document_type").toString().toStdString();
    EXPECT_EQ(consignment.value("status").toString(), QStringLiteral("ready_for_approval"));
    // The list under the closed screen (the readiness form took the draft form's place over
    // it) shows the submitted consignment awaiting review, without a pull to refresh.
    auto *list = qobject_cast<ExporterConsignmentsScreen *>(navigator->currentWidget());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([list] {
        return list->model().rowCount() == 1
               && ConsignmentListModel::statusOf(list->model().recordAt(0)) == QLatin1String("ready_for_approval");
    }, 5000));
    // The submit sent the trimmed references and each file as stored, once.
    EXPECT_EQ(submitted.value("p_consignment").toString(), kRoadConsignmentId);
    EXPECT_EQ(shipping, (QJsonObject{{"p_container", "MSCU 123456-7"}, {"p_seal", "SL-889"}, {"p_carrier", "Maersk"},
                                     {"p_port", "Hamburg"}, {"p_customs", "KRA-55"}}));
    ASSERT_FALSE(readinessDrafts.isEmpty());
    EXPECT_EQ(readinessDrafts.last().value("p_container").toString(), QStringLiteral(" MSCU 123456-7 "))
        << "a draft keeps what was typed";
    // Stored objects and upload requests are counted separately. A file sent twice to the same
    // path would still leave four objects, and only the request count would show it.
    int stored = 0;
    for (auto it = m_backend.objects().cbegin(); it != m_backend.objects().cend(); ++it)
        stored += it.key().startsWith(QStringLiteral("exporter-consignment-documents/")) ? 1 : 0;
    EXPECT_EQ(stored, 4);
    int uploadsSent = 0;
    for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/storage/v1/object/exporter-consignment-documents")))
        uploadsSent += r.method == "POST" ? 1 : 0;
    EXPECT_EQ(uploadsSent, 4) << "each file is uploaded once, when attached";
    for (int i = 0; i < documents.size(); ++i) {
        const QJsonObject d = documents.at(i).toObject();
        const QString type = ExportDocumentTypes::text(ExportDocumentTypes::kReadinessRequired.at(std::size_t(i)));
        SCOPED_TRACE(type.toStdString());
        EXPECT_EQ(d.value("document_type").toString(), type);
        EXPECT_EQ(d.value("document_reference").toString(), walkDocumentReference(type));
        EXPECT_EQ(d.value("original_filename").toString(), walkDocumentReference(type) + QStringLiteral(".pdf"));
        EXPECT_EQ(d.value("mime_type").toString(), QStringLiteral("application/pdf"));
        // Builds the bytes again as submitReadiness wrote them, for example %PDF-1.4
        // commercial_invoice, and checks both the stored object and the hash the form sent.
        const QByteArray bytes = "%PDF-1.4 " + type.toUtf8();
        EXPECT_EQ(m_backend.objects().value(QStringLiteral("exporter-consignment-documents/") + d.value("storage_path").toString()),
                  bytes);
        EXPECT_EQ(d.value("sha256").toString(),
                  QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    }
    // The submit closed the readiness screen: back on the list.
    EXPECT_EQ(navigator->count(), 1);
    EXPECT_TRUE(qobject_cast<ExporterConsignmentsScreen *>(navigator->currentWidget()));

    // The manager reviews it and approves it for dispatch.
    auto *review = openAs<ExporterConsignmentReviewScreen>(manager.get(), 1100, [](AppState &s, QWidget *parent) {
        return new ExporterConsignmentReviewScreen(s, kRoadConsignmentId, parent);
    });
    // The buttons and document tiles depend on the loaded review bundle, so nothing is clicked
    // before it has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return review->bundle().has_value(); }, 5000));
    settle();
    EXPECT_EQ(host->findChildren<QWidget *>(QStringLiteral("documentTile")).size(), 4);
    ASSERT_TRUE(click(QStringLiteral("reviewApproveButton")));
    ASSERT_TRUE(click(QStringLiteral("approveConfirmOk")));
    // Watches the backend's own status and not the screen, since that is what the next stage
    // starts from.
    ASSERT_TRUE(QTest::qWaitFor([&] { return consignment.value("status") == QJsonValue("approved_for_dispatch"); }, 5000));
    settle();

    // Staff open it from the list on a phone-width window: the live lineage names the plot.
    ExporterDdsScreen *dds = openDdsFromTheList(staff.get(), 420);
    ASSERT_NE(dds, nullptr);
    EXPECT_EQ(dds->state().phase(), DdsPhase::pending);
    // Both harvest batches lead to the same plot, so one entry is expected, not two.
    ASSERT_EQ(dds->state().plots().size(), 1);
    EXPECT_EQ(dds->state().plots().first().value(QStringLiteral("plot_id")).toString(), kRoadPlotId);
    EXPECT_EQ(Ui::find<QLabel>(host.get(), QStringLiteral("ddsHeroPill"))->text(), QStringLiteral("All plots verified"));
    ASSERT_TRUE(click(QStringLiteral("ddsGenerate")));
    // Waits for both: the snapshot has been read back and the screen is idle again, so the phase
    // checked next is the settled one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dds->state().busy && dds->state().snapshot.has_value(); }, 5000));
    settle();
    EXPECT_EQ(dds->state().phase(), DdsPhase::complete);
    EXPECT_FALSE(Ui::find(host.get(), QStringLiteral("ddsApprove"))) << "staff cannot approve";
    EXPECT_TRUE(Ui::find(host.get(), QStringLiteral("ddsManagerNote")));
    saveSnapshot(host.get(), QStringLiteral("walkthrough_dds_generated_420"));

    // The manager approves the snapshot and shares the bundle.
    dds = openDdsFromTheList(manager.get(), 1100);
    ASSERT_NE(dds, nullptr);
    // The phase is already complete in a new window of the other account, which shows that it was
    // read from the snapshot staff left on the backend.
    ASSERT_EQ(dds->state().phase(), DdsPhase::complete);
    ASSERT_TRUE(click(QStringLiteral("ddsApprove")));
    ASSERT_TRUE(click(QStringLiteral("ddsApproveConfirmOk")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dds->state().phase() == DdsPhase::approved && !dds->state().busy; }, 5000));
    settle();
    RecordingDocumentSink &sink = RecordingDocumentSink::installed();
    // Set before the download, so that the shared ZIP is written to disk and can be read back
    // below.
    sink.writeInto(tempPath(QStringLiteral("road_shared")));
    ASSERT_TRUE(click(QStringLiteral("ddsBundleDownload")));
    // The limit is longer than elsewhere, as the bundle with its PDF has to be built first. The
    // check on `sharing` makes sure the screen has finished too.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return sink.shared().size() == 1 && !dds->state().sharing; }, 20000));
    saveSnapshot(host.get(), QStringLiteral("walkthrough_dds_approved_1100"));

    // The shared ZIP: the GeoJSON, then the summary, the plot's ring as stored and closed.
    const RecordingDocumentSink::Shared &shared = sink.shared().first();
    // The consignment number CN/2025 001 holds a slash and a blank, and both become underscores in
    // the file names.
    EXPECT_EQ(shared.fileName, QStringLiteral("EUDR_CN_2025_001_evidence_bundle.zip"));
    const QList<ConsignZipEntry> entries = consignReadZip(shared.writtenPath);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).name, QStringLiteral("EUDR_CN_2025_001_evidence.geojson"));
    EXPECT_EQ(entries.at(1).name, QStringLiteral("EUDR_CN_2025_001_summary.pdf"));
    const QJsonObject collection = QJsonDocument::fromJson(entries.at(0).bytes).object();
    EXPECT_EQ(collection.value("bundle_status").toString(), QStringLiteral("READY_FOR_EU_SUBMISSION"));
    EXPECT_TRUE(collection.value("evidence_gaps").toArray().isEmpty());
    EXPECT_EQ(collection.value("lineage_sha256"), snapshot.value("lineage_sha256"));
    const QJsonArray features = collection.value("features").toArray();
    ASSERT_EQ(features.size(), 1);
    const QJsonObject feature = features.first().toObject();
    EXPECT_EQ(feature.value("properties").toObject().value("plot_id").toString(), kRoadPlotId);
    EXPECT_GT(feature.value("properties").toObject().value("Area").toDouble(), 0);
    const QJsonArray ring = feature.value("geometry").toObject().value("coordinates").toArray().first().toArray();
    // Four stored points come out as five, the last repeating the first. Longitude stands first
    // and all eight decimals are kept, so rounding or a swapped pair anywhere along the road would
    // fail here.
    EXPECT_EQ(ring, (QJsonArray{QJsonArray{36.95123456, -0.41234567}, QJsonArray{36.95223459, -0.41234567},
                                QJsonArray{36.95223459, -0.41134561}, QJsonArray{36.95123456, -0.41134561},
                                QJsonArray{36.95123456, -0.41234567}}));
    const QString pdf = consignPdfText(entries.at(1).bytes, tempPath(QStringLiteral("road_summary.pdf")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Status: READY_FOR_EU_SUBMISSION"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("Verified plot geometries included: 1")));

    // Approved: on to recording the shipment, in the screen's place.
    ASSERT_TRUE(click(QStringLiteral("ddsRecordShipment")));
    // The shipment form took the due-diligence screen's place over the list, so the count stays at
    // two.
    EXPECT_EQ(navigator->routeStack().last(), QStringLiteral("ExporterConsignmentFulfilmentScreen"));
    EXPECT_EQ(navigator->count(), 2);

    // Dispatch staff hand the container over from the record-shipment workstation: the
    // consignment waits to ship, and its approved statement lets the card open the form.
    ExporterRecordShipmentScreen *shipments = openAs<ExporterRecordShipmentScreen>(
        staff.get(), 420, [](AppState &s, QWidget *parent) { return new ExporterRecordShipmentScreen(s, parent); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shipments->readsInFlight() == 0 && !shipments->isLoading(); }, 5000));
    settle();
    EXPECT_EQ(Ui::find<QPushButton>(host.get(), QStringLiteral("shipmentChipReady"))->text(), QStringLiteral("Ready to ship (1)"));
    ASSERT_EQ(shipments->cardList()->model()->rowCount(), 1);
    EXPECT_EQ(shipments->cardList()->model()->index(0, 0).data(ShipmentQueueModel::NumberRole).toString(),
              QStringLiteral("CN/2025 001"));
    saveSnapshot(host.get(), QStringLiteral("walkthrough_record_shipment_ready_420"));
    // Reads the first card's position on each call, so the same helper opens the card in the ready
    // queue now and in the in-transit queue later.
    auto openCard = [&] {
        const QRect card = shipments->cardList()->cardRect(shipments->cardList()->model()->index(0, 0));
        QTest::mouseClick(shipments->cardList()->viewport(), Qt::LeftButton, {}, card.center());
        return Ui::waitFor<ExporterConsignmentFulfilmentScreen>(host.get(), QStringLiteral("exporterConsignmentFulfilmentScreen"));
    };
    ASSERT_NE(openCard(), nullptr);
    settle();
    // The blanks around the reference are typed on purpose; the shipment record is expected to
    // hold it without them.
    Ui::find<QLineEdit>(host.get(), QStringLiteral("fulfilmentReference"))->setText(QStringLiteral(" BOL-2026-0042 "));
    const QString bill = tempPath(QStringLiteral("bill of lading.pdf"));
    {
        // The file is closed at the end of this block, which puts its content on disk before the
        // picker hands it over.
        QFile file(bill);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 bill of lading");
    }
    ScriptedFilePicker::installed().scriptFile(bill);
    ASSERT_TRUE(click(QStringLiteral("fulfilmentAttach")));
    ASSERT_TRUE(click(QStringLiteral("fulfilmentSave")));
    // One page left means the form has closed, and no reads in flight means the queues were loaded
    // again. Checking the counts sooner could still see the old status.
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->count() == 1 && shipments->readsInFlight() == 0; }, 5000));
    settle();
    ASSERT_EQ(shipments->model().counts().inTransit, 1);
    EXPECT_EQ(shipments->model().counts().ready, 0);
    EXPECT_EQ(consignment.value("status").toString(), QStringLiteral("shipped"));
    EXPECT_EQ(shipped.value("p_bill_of_lading_reference").toString(), QStringLiteral("BOL-2026-0042"));
    EXPECT_TRUE(m_backend.objects().contains(QStringLiteral("exporter-consignment-documents/")
                                             + shipped.value("p_storage_path").toString()));

    // The buyer confirms receipt: the delivery leaves both queues.
    shipments->setQueue(ShipmentQueue::inTransit);
    settle();
    EXPECT_EQ(Ui::find<QPushButton>(host.get(), QStringLiteral("shipmentChipInTransit"))->text(), QStringLiteral("In transit (1)"));
    saveSnapshot(host.get(), QStringLiteral("walkthrough_record_shipment_in_transit_420"));
    ASSERT_NE(openCard(), nullptr);
    settle();
    auto *buyerConfirmed = Ui::find<ConsignmentWidgets::TapCard>(host.get(), QStringLiteral("methodBuyerConfirmed"));
    ASSERT_NE(buyerConfirmed, nullptr);
    // Emits the card's signal directly, so the choice doesn't depend on where the card lies or
    // whether it is scrolled into view on the narrow window.
    Q_EMIT buyerConfirmed->tapped();
    settle();
    ASSERT_TRUE(click(QStringLiteral("fulfilmentSave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->count() == 1 && shipments->readsInFlight() == 0; }, 5000));
    settle();
    EXPECT_EQ(consignment.value("status").toString(), QStringLiteral("delivered"));
    EXPECT_EQ(delivered.value("p_method").toString(), QStringLiteral("buyer_confirmed"));
    // A delivered consignment counts in neither queue, so the in-transit view must fall back to
    // its empty state.
    EXPECT_EQ(shipments->model().counts().inTransit, 0);
    EXPECT_EQ(shipments->model().counts().ready, 0);
    EXPECT_TRUE(Ui::find(host.get(), QStringLiteral("shipmentInTransitEmpty")));
}
