/*
 * Runs the last two stages of a consignment: a form that records the shipment, a form that
 * confirms the delivery, and a view of the finished journey. The status in the record picks one of
 * these faces in the constructor, and the builders read that choice. In the forms the chosen
 * method and the attachment path are the state, refreshEntry() brings the widgets in line with
 * them, and save() checks, uploads, records and leaves with a result for the opener. DeliveredView
 * loads its data itself and redraws when the data is there or has failed. m_busy keeps the user
 * from editing or leaving through the page's buttons during a save.
 */
#include "screens/consignments/fulfilment_screen.h"

#include "navigation/safe_navigation.h"
#include "platform/files/file_picker.h"
#include "screens/consignments/consignment_widgets.h"
#include "screens/consignments/fulfilment_parts.h"
#include "screens/consignments/passport_card.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "services/app_state.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_values.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/elided_label.h"
#include "widgets/exporter/exporter_notice.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/toast_widget.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

const QString kFulfilDash = QStringLiteral("\u2014");

QString fulfilText(const QVariantMap &map, const char *key)
{
    return ExporterValues::plainText(map.value(QString::fromLatin1(key)));
}

// A missing key gives an invalid variant and a stored null a null one; both count as absent. An
// empty, non-null text counts as present.
bool fulfilPresent(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    return value.isValid() && !value.isNull();
}

// The first present value of `key` in `maps`.
QVariant fulfilFirst(std::initializer_list<const QVariantMap *> maps, const char *key)
{
    // The order of the maps is their precedence, so callers name the loaded data first and the
    // record from the list second. The pointers are followed unchecked and must not be null.
    for (const QVariantMap *map : maps)
        if (fulfilPresent(*map, key))
            return map->value(QString::fromLatin1(key));
    return {};
}

// The fallback covers the case in which no map holds the key, as fulfilFirst() then returns an
// invalid variant.
QString fulfilFirstText(std::initializer_list<const QVariantMap *> maps, const char *key, const QString &fallback)
{
    return ExporterValues::textOr(fulfilFirst(maps, key), fallback);
}

// A pale green note: icon and text.
QFrame *fulfilNote(const QString &name, const QString &icon, const QString &text)
{
    // sheet() fills in the colour names and arg() the object name afterwards. The selector names
    // the frame itself, so its border and background don't spread to the labels inside it.
    auto *note = Kit::styledFrame(nullptr, name, AppTheme::sheet(QStringLiteral("QFrame#%1 { background: %green50; border: 1px solid %green200; border-radius: 12px; }")).arg(name));
    auto *row = Kit::row(note, {12, 10, 12, 10}, 10);
    row->addWidget(Kit::iconLabel(icon, 20, QColor::fromRgba(AppTheme::Palette::green700), note), 0, Qt::AlignTop);
    QLabel *label =
        Kit::text(text, {13, 400, QColor::fromRgba(AppTheme::Palette::green700)}, note, Kit::TextLook::body);
    label->setObjectName(name + QStringLiteral("Text"));
    row->addWidget(label, 1);
    return note;
}

} // namespace

// ---- Delivered view ----

DeliveredView::DeliveredView(AppState &state, ConsignmentRecord record, QWidget *parent)
    : QWidget(parent), m_state(state), m_record(std::move(record))
{
    setObjectName(QStringLiteral("deliveredView"));
    auto *layout = Kit::column(this, {0, 0, 0, 0}, 0);
    // There may be no bar to add, so the pointer is tested first; the list then takes the whole
    // height.
    if (ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(this, QStringLiteral("Delivery complete"), {},
                                                                          QStringLiteral("Export journey finished")))
        layout->addWidget(bar);
    m_list = ExporterResponsiveLayout::constrainedListView(this, {});
    layout->addWidget(m_list, 1);
    // Has to come last: start() renders before its first wait and needs m_list for that.
    start();
}

// Loads the review and then the passport, one after the other, and shows the outcome of both
// together. If either one throws, the page shows the error and none of the details.
QCoro::Task<> DeliveredView::start()
{
    QPointer<DeliveredView> self(this);
    AppState *state = &m_state;
    const QString id = ExporterValues::plainText(m_record.value(QStringLiteral("exporter_consignment_id")));
    // Drawn before the first wait, so the page has content while the two requests run.
    render();
    std::exception_ptr failure;
    std::optional<ConsignmentReviewBundle> review;
    QVariantMap passport;
    try {
        review = co_await state->loadExporterConsignmentReview(id);
        passport = co_await state->ensureExporterConsignmentPublicPassport(id);
    } catch (...) {
        failure = std::current_exception();
        // The review may already be loaded when the passport request throws. It is dropped again,
        // because render() goes by the review alone to tell success from failure.
        review.reset();
    }
    if (!self)
        co_return;
    // The four fields change together before the single redraw, so render() doesn't see a
    // half-finished state.
    self->m_loading = false;
    self->m_review = review;
    self->m_passport = passport;
    self->m_error = failure ? ExporterErrors::shortText(failure) : QString();
    self->render();
    // Sent after a failure as well; it says that loading has ended, not that it worked.
    Q_EMIT self->loaded();
}

// Replaces the list's children with one of three contents, in this order: loading, error, details.
// The loading test comes first because the review is also missing while the requests run, and the
// page would otherwise report an error too early.
void DeliveredView::render()
{
    if (m_loading) {
        m_list->setChildren({ConsignmentWidgets::loadingBox(QString())});
        return;
    }
    if (!m_review) {
        QFrame *card = ConsignmentWidgets::sectionCard(QStringLiteral("deliveredUnavailable"), QStringLiteral("Details unavailable"), m_error);
        m_list->setChildren({ExporterResponsiveLayout::wrapFormBody(this, card)});
        return;
    }
    m_list->setChildren(
        {ExporterResponsiveLayout::wrapFormBody(this, ConsignmentWidgets::sectionColumn(buildSections(), 16))});
}

// Needs a loaded review: m_review is dereferenced without a test, and render() calls this only
// after checking it. The widgets come in reading order, and sections without data are left out.
QList<QWidget *> DeliveredView::buildSections() const
{
    const ConsignmentReviewBundle &review = *m_review;
    const QVariantMap &record = m_record;
    // Here the choice is for a whole map: if the review carries a consignment, the logistics come
    // from it alone. The texts that go through fulfilFirst() fall back key by key instead. Both
    // operands outlive this function, so holding a reference is enough.
    const QVariantMap &consignment = review.consignment.isEmpty() ? record : review.consignment;
    QList<QWidget *> sections;
    sections.append(FulfilmentParts::journeyStepper(true, true));

    QFrame *done = Kit::columnCard(nullptr, QStringLiteral("exporterCard"), 8, QMargins(20, 20, 20, 20));
    done->setObjectName(QStringLiteral("deliveredCompletion"));
    Kit::columnOf(done)->addWidget(
        Kit::iconLabel(QStringLiteral("check_circle"), 48, QColor::fromRgba(AppTheme::Palette::green700), done), 0,
        Qt::AlignHCenter);
    QLabel *number =
        Kit::text(fulfilFirstText({&review.consignment, &record}, "consignment_number", QStringLiteral("Consignment")),
                  {18, 700}, done, Kit::TextLook::body);
    number->setObjectName(QStringLiteral("deliveredNumber"));
    number->setAlignment(Qt::AlignHCenter);
    Kit::columnOf(done)->addWidget(number);
    QLabel *line = Kit::text(QStringLiteral("Delivery has been confirmed and the export journey is complete."),
                             {13, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, done, Kit::TextLook::body);
    line->setAlignment(Qt::AlignHCenter);
    Kit::columnOf(done)->addWidget(line);
    sections.append(done);

    QFrame *contract = ConsignmentWidgets::sectionCard(QStringLiteral("deliveredContract"), QStringLiteral("Contract summary"));
    const auto addRow = [](QFrame *section, const QString &label, const QString &value, const QString &icon = {}) {
        Kit::columnOf(section)->addWidget(FulfilmentParts::reviewRow(label, value, icon, section));
    };
    // The contract's own values go before those of the list record, and a fixed text or dash
    // stands in when both lack one, so these rows keep their place.
    addRow(contract, QStringLiteral("Buyer"),
           fulfilFirstText({&review.contract, &record}, "buyer_organization_name", QStringLiteral("Buyer")));
    addRow(contract, QStringLiteral("Grade"), fulfilFirstText({&review.contract, &record}, "coffee_grade", kFulfilDash));
    addRow(contract, QStringLiteral("Quantity"),
           ConsignmentFormats::kilograms(fulfilFirst({&review.contract, &record}, "contracted_quantity_kg")));
    sections.append(contract);

    if (!m_passport.isEmpty()) {
        // The card itself decides whether the token makes a passport, so it has to be built before
        // it can be asked. A card that isn't used has no parent yet, and nothing else would delete
        // it.
        auto *passport = new PublicPassportCard(fulfilText(m_passport, "token"));
        if (passport->hasPassport())
            sections.append(passport);
        else
            delete passport;
    }

    // Adds a row only for a value that is present, so these sections grow with the data and show
    // no dashes. With isTime set the value is shown as a local date and time, otherwise as plain
    // text.
    const auto addPresent = [&addRow](QFrame *section, const QVariantMap &map, const char *key, const QString &label,
                                      const QString &icon, bool isTime = false) {
        if (!fulfilPresent(map, key))
            return;
        const QVariant value = map.value(QString::fromLatin1(key));
        addRow(section, label, isTime ? FulfilmentFormat::timestamp(value) : ExporterValues::plainText(value), icon);
    };
    // Tests the same keys that are added below, so the card has at least one row when it appears.
    if (FulfilmentFormat::hasLogistics(consignment)) {
        QFrame *logistics = ConsignmentWidgets::sectionCard(QStringLiteral("deliveredLogistics"), QStringLiteral("Logistics"));
        addPresent(logistics, consignment, "container_number", QStringLiteral("Container"), QStringLiteral("inventory_box"));
        addPresent(logistics, consignment, "seal_number", QStringLiteral("Seal"), QStringLiteral("lock"));
        addPresent(logistics, consignment, "carrier_name", QStringLiteral("Carrier"), QStringLiteral("local_shipping"));
        addPresent(logistics, consignment, "destination_port", QStringLiteral("Port"), QStringLiteral("place"));
        addPresent(logistics, consignment, "customs_clearance_reference", QStringLiteral("Customs ref."),
                   QStringLiteral("fact_check"));
        addPresent(logistics, consignment, "manager_reviewed_at", QStringLiteral("Approved"), QStringLiteral("verified_user"), true);
        sections.append(logistics);
    }
    // The shipment and delivery records are optional; without one its section is missing
    // altogether and the rest of the page stands.
    if (review.shipping) {
        QFrame *shipping = ConsignmentWidgets::sectionCard(QStringLiteral("deliveredShipment"), QStringLiteral("Shipment record"));
        addPresent(shipping, *review.shipping, "bill_of_lading_reference", QStringLiteral("Bill of lading"),
                   QStringLiteral("description"));
        addPresent(shipping, *review.shipping, "shipped_at", QStringLiteral("Shipped"), QStringLiteral("calendar"), true);
        addPresent(shipping, *review.shipping, "original_filename", QStringLiteral("Attachment"), QStringLiteral("attachment"));
        sections.append(shipping);
    }
    if (review.delivery) {
        const QVariantMap &delivery = *review.delivery;
        QFrame *section = ConsignmentWidgets::sectionCard(QStringLiteral("deliveredDelivery"), QStringLiteral("Delivery confirmation"));
        // Handled apart from addPresent() because the stored method is a code that needs its
        // label: "signed_proof" is shown as "Signed proof uploaded".
        if (fulfilPresent(delivery, "confirmation_method"))
            addRow(section, QStringLiteral("Method"), FulfilmentFormat::deliveryMethodLabel(fulfilText(delivery, "confirmation_method")),
                   QStringLiteral("handshake"));
        addPresent(section, delivery, "proof_reference", QStringLiteral("Proof ref."), QStringLiteral("verified_user"));
        addPresent(section, delivery, "delivered_at", QStringLiteral("Delivered"), QStringLiteral("calendar"), true);
        addPresent(section, delivery, "original_filename", QStringLiteral("Attachment"), QStringLiteral("attachment"));
        sections.append(section);
    }
    return sections;
}

// ---- Fulfilment forms ----

ExporterConsignmentFulfilmentScreen::ExporterConsignmentFulfilmentScreen(AppState &state, ConsignmentRecord record,
                                                                         QWidget *parent)
    : QWidget(parent), m_state(state), m_record(std::move(record))
{
    setObjectName(QStringLiteral("exporterConsignmentFulfilmentScreen"));
    m_id = ExporterValues::plainText(m_record.value(QStringLiteral("exporter_consignment_id")));
    // The face is settled before any widget is built, since the builders below read it. A status
    // that is neither delivered nor shipped leaves m_face at its initial value, which gives the
    // shipment form.
    const QString status = ExporterValues::plainText(m_record.value(QStringLiteral("status")));
    if (status == QLatin1String(ConsignmentStatus::delivered))
        m_face = Face::delivered;
    else if (status == QLatin1String(ConsignmentStatus::shipped))
        m_face = Face::delivery;
    auto *layout = Kit::column(this, {0, 0, 0, 0}, 0);
    // This face has no form: the constructor returns before the entry card and footer exist.
    // refreshEntry(), setBusy() and save() use those widgets unchecked and belong to the two form
    // faces only.
    if (m_face == Face::delivered) {
        layout->addWidget(new DeliveredView(m_state, m_record, this), 1);
        return;
    }
    const bool delivery = m_face == Face::delivery;
    if (ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(
            this, delivery ? QStringLiteral("Confirm delivery") : QStringLiteral("Record shipment"), {},
            ExporterValues::textOr(m_record.value(QStringLiteral("consignment_number")), QStringLiteral("Consignment")))) {
        QPointer<ExporterConsignmentFulfilmentScreen> self(this);
        // Back is ignored while a save runs, so the page is still there to report the outcome and
        // hand back its result.
        bar->setBackHandler([self] {
            if (self && !self->m_busy)
                SafeNavigation::popOrReplace(self);
        });
        // Kept so that setBusy() can disable the bar's back button; it is set only when there is a
        // bar, which is why setBusy() tests it.
        m_appBar = bar;
        layout->addWidget(bar);
    }
    // On the delivery form the goods have been shipped, so the first two steps are reached; on the
    // shipment form only "Approved" is.
    QList<QWidget *> sections{FulfilmentParts::journeyStepper(delivery, false), buildHeaderCard()};
    if (QWidget *logistics = buildLogisticsSummary())
        sections.append(logistics);
    sections.append(buildEntryCard());
    ExporterListView *list = ExporterResponsiveLayout::constrainedListView(this, {});
    list->setChildren({ExporterResponsiveLayout::wrapFormBody(this, ConsignmentWidgets::sectionColumn(sections, 16))});
    layout->addWidget(list, 1);
    layout->addWidget(buildFooter());
    // Sets the first visibility of the note, the reference box and the attachment parts, so it has
    // to follow buildEntryCard(), which creates them.
    refreshEntry();
}

// Shows whose consignment this is, from the record alone, without any loading. Blue marks goods
// that are under way and green goods still to be shipped; the same tone colours the border, the
// icon and the grade.
QWidget *ExporterConsignmentFulfilmentScreen::buildHeaderCard() const
{
    const bool shipped = m_face == Face::delivery;
    const QColor tone =
        shipped ? QColor::fromRgba(AppTheme::Palette::blue700) : QColor::fromRgba(AppTheme::Palette::green700);
    const QColor fill =
        shipped ? QColor::fromRgba(AppTheme::Palette::blue100) : QColor::fromRgba(AppTheme::Palette::green100);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("fulfilmentHeader"));
    card->setProperty("tone", shipped ? QStringLiteral("blue") : QStringLiteral("green"));
    // One tone gives both shades: 6 % opacity for the background and 25 % for the border.
    card->setStyleSheet(QStringLiteral("QFrame#fulfilmentHeader { background: %1; border: 1px solid %2; border-radius: 16px; }")
                            .arg(ConsignmentWidgets::cssAlpha(tone, 0.06), ConsignmentWidgets::cssAlpha(tone, 0.25)));
    auto *row = Kit::row(card, {16, 16, 16, 16}, 14);
    auto *tile = new QLabel(card);
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(ShellIcon::pixmap(shipped ? QStringLiteral("local_shipping") : QStringLiteral("north_east"), 22, tone));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(fill.name(QColor::HexArgb)));
    row->addWidget(tile, 0, Qt::AlignTop);
    auto *names = Kit::column(nullptr, 4);
    QLabel *buyer = Kit::text(
        ExporterValues::textOr(m_record.value(QStringLiteral("buyer_organization_name")), QStringLiteral("Buyer")),
        {16, 700}, card, Kit::TextLook::body);
    buyer->setObjectName(QStringLiteral("fulfilmentBuyer"));
    names->addWidget(buyer);
    QLabel *number = Kit::text(
        ExporterValues::textOr(m_record.value(QStringLiteral("consignment_number")), QStringLiteral("Consignment")),
        {12, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, card, Kit::TextLook::body);
    number->setObjectName(QStringLiteral("fulfilmentNumber"));
    names->addWidget(number);
    auto *facts = Kit::row(nullptr, 8);
    QLabel *grade = Kit::pill(ExporterValues::textOr(m_record.value(QStringLiteral("coffee_grade")), kFulfilDash), tone,
                              fill, card);
    grade->setObjectName(QStringLiteral("fulfilmentGrade"));
    facts->addWidget(grade);
    QLabel *quantity =
        Kit::text(ConsignmentFormats::kilograms(m_record.value(QStringLiteral("contracted_quantity_kg"))), {13, 700},
                  card, Kit::TextLook::bodyLine);
    quantity->setObjectName(QStringLiteral("fulfilmentQuantity"));
    facts->addWidget(quantity);
    facts->addStretch(1);
    names->addLayout(facts);
    row->addLayout(names, 1);
    return card;
}

// Returns null when none of the four fields is present, and the constructor then leaves the
// section out.
QWidget *ExporterConsignmentFulfilmentScreen::buildLogisticsSummary() const
{
    struct Field
    {
        const char *key;
        const char *label;
        const char *icon;
    };
    static constexpr Field fields[] = {{"container_number", "Container", "inventory_box"},
                                       {"seal_number", "Seal", "lock"},
                                       {"carrier_name", "Carrier", "local_shipping"},
                                       {"destination_port", "Port", "place"}};
    QFrame *card = nullptr;
    for (const Field &field : fields) {
        if (!fulfilPresent(m_record, field.key))
            continue;
        // The card is made at the first present field, so a record without logistics creates no
        // widget that would have to be deleted.
        if (!card)
            card = ConsignmentWidgets::sectionCard(QStringLiteral("fulfilmentLogistics"), QStringLiteral("Logistics summary"),
                                                QStringLiteral("Shipping details from the readiness submission."));
        Kit::columnOf(card)->addWidget(FulfilmentParts::reviewRow(
            QString::fromLatin1(field.label), fulfilText(m_record, field.key), QString::fromLatin1(field.icon), card));
    }
    return card;
}

// Makes one of the two choices, true for "Buyer confirmed" and false for "Signed proof". The tile
// holds no selection of its own: a tap goes to chooseMethod(), and refreshEntry() restyles both
// tiles.
QWidget *ExporterConsignmentFulfilmentScreen::buildMethodTile(bool buyerConfirmedTile)
{
    auto *tile = new ConsignmentWidgets::TapCard;
    // The name is more than a label: refreshEntry() compares it to tell the two tiles apart and
    // uses it in the style selector. Renaming it here alone would mark the wrong tile.
    tile->setObjectName(buyerConfirmedTile ? QStringLiteral("methodBuyerConfirmed") : QStringLiteral("methodSignedProof"));
    tile->setFocusPolicy(Qt::StrongFocus);
    auto *column = Kit::column(tile, {14, 12, 14, 12}, 4);
    column->addWidget(Kit::iconLabel(buyerConfirmedTile ? QStringLiteral("handshake") : QStringLiteral("upload"), 22,
                                     QColor::fromRgba(AppTheme::Palette::green700), tile));
    column->addWidget(Kit::text(buyerConfirmedTile ? QStringLiteral("Buyer confirmed") : QStringLiteral("Signed proof"),
                                {14, 700}, tile, Kit::TextLook::body));
    column->addWidget(Kit::text(buyerConfirmedTile ? QStringLiteral("Verbal or email confirmation")
                                                   : QStringLiteral("Upload POD or receipt"),
                                {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, tile, Kit::TextLook::body));
    QPointer<ExporterConsignmentFulfilmentScreen> self(this);
    connect(tile, &ConsignmentWidgets::TapCard::tapped, this, [self, buyerConfirmedTile] {
        if (self && !self->m_busy)
            self->chooseMethod(buyerConfirmedTile);
    });
    // Kept for refreshEntry() and setBusy(), which go through the tiles; on the shipment form the
    // list stays empty.
    m_tiles.append(tile);
    return tile;
}

// Builds the parts for every state of the form at once, including those that start hidden.
// refreshEntry() then shows what fits, so switching the method or the file creates no widgets.
QWidget *ExporterConsignmentFulfilmentScreen::buildEntryCard()
{
    const bool delivery = m_face == Face::delivery;
    QFrame *card = delivery ? ConsignmentWidgets::sectionCard(QStringLiteral("fulfilmentEntry"), QStringLiteral("Delivery confirmation"),
                                                           QStringLiteral("Record how the overseas buyer received this consignment."))
                            : ConsignmentWidgets::sectionCard(QStringLiteral("fulfilmentEntry"), QStringLiteral("Bill of lading"));
    QVBoxLayout *column = Kit::columnOf(card);
    if (delivery) {
        column->addWidget(Kit::text(QStringLiteral("How was delivery confirmed?"),
                                    {13, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, card,
                                    Kit::TextLook::body));
        auto *tiles = Kit::row(nullptr, 12);
        tiles->addWidget(buildMethodTile(true), 1);
        tiles->addWidget(buildMethodTile(false), 1);
        column->addLayout(tiles);
        // Exists on the delivery form only, so refreshEntry() tests the pointer before using it.
        m_buyerNote = fulfilNote(QStringLiteral("buyerConfirmedNote"), QStringLiteral("check_circle"),
                                 QStringLiteral("Buyer confirmation will be recorded without uploading a signed proof document."));
        column->addWidget(m_buyerNote);
    }

    // The reference, the attach button and the attachment line share this box, so a single call
    // hides them together when the buyer's confirmation is enough.
    m_referenceBox = new QWidget(card);
    auto *box = Kit::column(m_referenceBox, {0, 4, 0, 0}, 8);
    box->addWidget(
        Kit::text(delivery ? QStringLiteral("Signed proof reference") : QStringLiteral("Bill of lading reference"),
                  {12, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, m_referenceBox, Kit::TextLook::body));
    m_reference = new QLineEdit(m_referenceBox);
    m_reference->setObjectName(QStringLiteral("fulfilmentReference"));
    m_reference->addAction(ShellIcon::icon(delivery ? QStringLiteral("verified_user") : QStringLiteral("description"),
                                           18, QColor::fromRgba(AppTheme::Palette::slate500)),
                           QLineEdit::LeadingPosition);
    m_reference->setPlaceholderText(delivery ? QStringLiteral("e.g. POD-2026-0042 or carrier receipt number")
                                             : QStringLiteral("e.g. BOL-2026-0042 or carrier document number"));
    box->addWidget(m_reference);

    m_attachButton = Kit::secondaryButton(QStringLiteral("Attach PDF or image"), m_referenceBox);
    m_attachButton->setObjectName(QStringLiteral("fulfilmentAttach"));
    m_attachButton->setIcon(
        ShellIcon::icon(QStringLiteral("attachment"), 18, QColor::fromRgba(AppTheme::Palette::green700)));
    box->addWidget(m_attachButton);
    QPointer<ExporterConsignmentFulfilmentScreen> self(this);
    connect(m_attachButton, &QPushButton::clicked, this, [self] {
        if (self)
            self->pick();
    });

    // Takes the attach button's place once a file is chosen. Both are children of the box, and
    // refreshEntry() shows one or the other.
    auto *ready = Kit::styledFrame(m_referenceBox, QStringLiteral("fulfilmentAttachmentReady"), AppTheme::sheet(QStringLiteral("QFrame#fulfilmentAttachmentReady { background: %green50; border: 1px solid %green200; border-radius: 12px; }")));
    auto *readyRow = Kit::row(ready, {12, 8, 6, 8}, 10);
    readyRow->addWidget(
        Kit::iconLabel(QStringLiteral("description"), 22, QColor::fromRgba(AppTheme::Palette::green700), ready));
    auto *readyTexts = Kit::column(nullptr, 2);
    readyTexts->addWidget(Kit::text(QStringLiteral("Attachment ready"),
                                    {13, 700, QColor::fromRgba(AppTheme::Palette::green700)}, ready,
                                    Kit::TextLook::body));
    m_attachmentName = new ElidedLabel(QString(), ready);
    m_attachmentName->setObjectName(QStringLiteral("fulfilmentAttachmentName"));
    m_attachmentName->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;")
                                        .arg(QColor::fromRgba(AppTheme::Palette::slate600).name(QColor::HexArgb)));
    readyTexts->addWidget(m_attachmentName);
    readyRow->addLayout(readyTexts, 1);
    m_attachmentClear = new QToolButton(ready);
    m_attachmentClear->setObjectName(QStringLiteral("fulfilmentAttachmentClear"));
    m_attachmentClear->setToolTip(QStringLiteral("Remove attachment"));
    m_attachmentClear->setAutoRaise(true);
    m_attachmentClear->setIcon(
        ShellIcon::icon(QStringLiteral("close"), 18, QColor::fromRgba(AppTheme::Palette::slate600)));
    readyRow->addWidget(m_attachmentClear, 0, Qt::AlignVCenter);
    connect(m_attachmentClear, &QToolButton::clicked, this, [self] {
        if (self && !self->m_busy)
            self->clearAttachment();
    });
    m_attachmentReady = ready;
    box->addWidget(ready);
    column->addWidget(m_referenceBox);
    return card;
}

// Holds Back and the save button, outside the scrolling list, so both stay in view however long
// the form is. With stretches of 1 and 2 the save button gets twice the share of the width.
QWidget *ExporterConsignmentFulfilmentScreen::buildFooter()
{
    auto *footer = ExporterResponsiveLayout::footerBar(QStringLiteral("fulfilmentFooter"), this);
    // Snack bars sit above the footer, never over Back or the save button.
    ToastWidget::keepClear(footer);
    auto *row = Kit::row(footer, {24, 12, 24, 12}, 12);
    m_back = Kit::secondaryButton(QStringLiteral("Back"), footer);
    m_back->setObjectName(QStringLiteral("fulfilmentBack"));
    const bool delivery = m_face == Face::delivery;
    m_primary =
        Kit::primaryButton(delivery ? QStringLiteral("Confirm delivery") : QStringLiteral("Record shipment"), footer);
    m_primary->setObjectName(QStringLiteral("fulfilmentSave"));
    m_primary->setIcon(ShellIcon::icon(delivery ? QStringLiteral("flag") : QStringLiteral("sailing"), 18, Qt::white));
    m_primarySpinner = ConsignmentWidgets::savingSpinner(m_primary, QStringLiteral("fulfilmentSaveSpinner"));
    row->addWidget(m_back, 1);
    row->addWidget(m_primary, 2);
    QPointer<ExporterConsignmentFulfilmentScreen> self(this);
    // Tests m_busy itself and does not rely on the disabled button alone, so this way out is
    // closed during a save as well.
    connect(m_back, &QPushButton::clicked, this, [self] {
        if (self && !self->m_busy)
            SafeNavigation::popOrReplace(self);
    });
    connect(m_primary, &QPushButton::clicked, this, [self] {
        if (self)
            self->save();
    });
    return footer;
}

// Derives the visible parts from m_face, m_buyerConfirmed and m_attachment, and has to be called
// after a change to any of them. It leaves enabling and disabling to setBusy().
void ExporterConsignmentFulfilmentScreen::refreshEntry()
{
    // Only on the delivery form can the note replace the entry; a shipment needs its reference and
    // file in any case.
    const bool noteOnly = m_face == Face::delivery && m_buyerConfirmed;
    if (m_buyerNote)
        m_buyerNote->setVisible(noteOnly);
    m_referenceBox->setVisible(!noteOnly);
    m_attachButton->setVisible(m_attachment.isEmpty());
    m_attachmentReady->setVisible(!m_attachment.isEmpty());
    // Shows the last part of the path: "/tmp/pod.pdf" gives "pod.pdf", and an empty path gives an
    // empty name.
    const QString name = QFileInfo(m_attachment).fileName();
    m_attachmentName->setFullText(name);
    for (ConsignmentWidgets::TapCard *tile : m_tiles) {
        // Compares two booleans: is this the buyer tile, and is the buyer's confirmation chosen?
        // With m_buyerConfirmed false the buyer tile gives true == false, not selected, and the
        // proof tile gives false == false, selected.
        const bool selected = (tile->objectName() == QLatin1String("methodBuyerConfirmed")) == m_buyerConfirmed;
        tile->setProperty("selected", selected);
        tile->setStyleSheet(
            QStringLiteral("QFrame#%1 { background: %2; border: %3px solid %4; border-radius: 14px; }")
                .arg(tile->objectName(),
                     selected ? AppTheme::sheet(QStringLiteral("%green50")) : AppTheme::sheet(QStringLiteral("%white")),
                     selected ? QStringLiteral("2") : QStringLiteral("1"),
                     selected ? QColor::fromRgba(AppTheme::Palette::green700).name(QColor::HexArgb)
                              : AppTheme::sheet(QStringLiteral("%slate200"))));
    }
}

// Empties the reference and the attachment whenever a tile is tapped, even the one already
// selected. save() uploads whatever path is held, so a file picked for the signed proof must not
// remain when the buyer's confirmation is chosen.
void ExporterConsignmentFulfilmentScreen::chooseMethod(bool buyerConfirmed)
{
    if (m_busy)
        return;
    m_buyerConfirmed = buyerConfirmed;
    m_reference->clear();
    m_attachment.clear();
    refreshEntry();
}

// Forgets the path and brings the attach button back; the file on disk is not touched.
void ExporterConsignmentFulfilmentScreen::clearAttachment()
{
    if (m_busy)
        return;
    m_attachment.clear();
    refreshEntry();
}

// Switches the form between editing and saving. m_busy is what the handlers test, and the widgets
// are set to match it. Each call with true needs one with false on every path where the page lives
// on, or the form stays locked.
void ExporterConsignmentFulfilmentScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_back->setEnabled(!busy);
    if (m_appBar && m_appBar->backButton())
        m_appBar->backButton()->setEnabled(!busy);
    m_primary->setEnabled(!busy);
    const bool delivery = m_face == Face::delivery;
    // The label and icon are worked out again from the face when the save ends, so nothing has to
    // be remembered from before. The icon gives way to the spinner in the meantime.
    m_primary->setText(busy ? QStringLiteral("Saving...") : delivery ? QStringLiteral("Confirm delivery") : QStringLiteral("Record shipment"));
    m_primary->setIcon(busy ? QIcon()
                            : ShellIcon::icon(delivery ? QStringLiteral("flag") : QStringLiteral("sailing"), 18, Qt::white));
    m_primarySpinner->setVisible(busy);
    // Read-only and not disabled, so the text being saved stays readable.
    m_reference->setReadOnly(busy);
    m_attachButton->setEnabled(!busy);
    m_attachmentClear->setEnabled(!busy);
    for (ConsignmentWidgets::TapCard *tile : m_tiles)
        tile->setEnabled(!busy);
}

// Lets the user choose a file and keeps only its path; the upload waits for save(). Cancelling
// leaves an attachment chosen earlier as it was.
QCoro::Task<> ExporterConsignmentFulfilmentScreen::pick()
{
    if (m_busy)
        co_return;
    QPointer<ExporterConsignmentFulfilmentScreen> self(this);
    std::optional<QString> picked;
    try {
        const QStringList extensions{QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
        QCoro::Task<std::optional<QString>> picking = FilePicker::current().pickFile(QStringLiteral("Attach PDF or image"), extensions);
        picked = co_await picking;
    } catch (...) {
        // The page may have closed while the picker was open, and a notice needs a page to belong
        // to, so the error is dropped in that case.
        if (self)
            exporterNotice(self, ExporterErrors::shortText(std::current_exception()), Kit::Tone::error);
        co_return;
    }
    // The wait can be long, so the state is tested again: the page may be gone or a save may have
    // begun, and a path set now would differ from the one being uploaded. An empty answer means
    // that nothing was picked.
    if (!self || self->m_busy || !picked || picked->isEmpty())
        co_return;
    self->m_attachment = *picked;
    self->refreshEntry();
}

// Checks the entry, stores the file, records the shipment or delivery, then reports and leaves the
// page. After a failure the page stays open with its entries, so the user can try again.
QCoro::Task<> ExporterConsignmentFulfilmentScreen::save()
{
    if (m_busy)
        co_return;
    const bool delivery = m_face == Face::delivery;
    const bool buyerConfirmed = delivery && m_buyerConfirmed;
    // The reference and path are copied before the first wait, and the work below uses these
    // copies. Neither a change in the form nor the end of the page can alter what is being
    // recorded.
    const QString reference = m_reference->text();
    const QString file = m_attachment;
    // Blanks at the ends don't count towards the three characters: " AB " has two and is refused,
    // "B-1" has three and passes. With the buyer's confirmation neither the reference nor the file
    // is asked for.
    if (!buyerConfirmed && (reference.trimmed().size() < 3 || file.isEmpty())) {
        QWidget *notice =
            exporterNotice(this,
                           delivery ? QStringLiteral("Add the signed proof reference and attachment.")
                                    : QStringLiteral("Add the bill of lading reference and attachment."),
                           Kit::Tone::error);
        // The message goes once the form holds what it asked for (or no longer needs it).
        QPointer<ExporterConsignmentFulfilmentScreen> self(this);
        // The condition repeats the check above on the form's present state, so the two must be
        // changed together. It is also true once the page is gone, so the message doesn't outlast
        // it.
        ToastWidget::dismissWhen(notice, [self] {
            return !self || (self->m_face == Face::delivery && self->m_buyerConfirmed)
                   || (self->m_reference->text().trimmed().size() >= 3 && !self->m_attachment.isEmpty());
        });
        co_return;
    }
    QPointer<ExporterConsignmentFulfilmentScreen> self(this);
    AppState *state = &m_state;
    const QString id = m_id;
    // Set before the first wait, so a second click finds m_busy and returns at the top instead of
    // recording twice.
    setBusy(true);
    // Turns an exception from any step into a value, so the code below handles success and failure
    // in one place. The lambda uses only locals of save(), not members, so it can finish after the
    // page has been deleted; the references hold because save() waits for it.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        std::optional<ExportDocumentAttachment> stored;
        // The file is stored before the record is made, because the record refers to the stored
        // attachment. If the upload throws, nothing is recorded. Only a buyer's confirmation gets
        // here without a file.
        if (!file.isEmpty()) {
            const ExportDocumentType type = delivery ? ExportDocumentType::proofOfDelivery : ExportDocumentType::billOfLading;
            // Every try stores the file again, under a new path.
            ExportDocumentAttachment attachment = co_await state->uploadExporterConsignmentDocument(id, type, file);
            stored = attachment;
        }
        if (delivery) {
            std::optional<QString> proofReference;
            // Left unset for a buyer's confirmation, so the record shows no reference at all
            // instead of an empty one.
            if (!buyerConfirmed)
                proofReference = reference;
            co_await state->recordExporterConsignmentDelivery(id, buyerConfirmed, proofReference, stored);
        } else {
            // The attachment is set here: on the shipment form buyerConfirmed is false, so the
            // check at the top has refused an empty path, and a failed upload would have left the
            // lambda before this line.
            co_await state->recordExporterConsignmentShipment(id, reference, *stored);
        }
    });
    // With the page gone there is no form to unlock and nothing to leave, so the coroutine ends
    // here whatever the outcome.
    if (!self)
        co_return;
    if (failure) {
        exporterNotice(self, ExporterErrors::shortText(failure), Kit::Tone::error);
        // Unlocks the form with the reference and file still in place. chooseMethod() and
        // clearAttachment() are what empty them, not a failed save.
        self->setBusy(false);
        co_return;
    }
    // Done once the record has succeeded and before the page closes. The result below reaches only
    // the page's opener, so other pages depend on this call to learn of the change.
    ExporterWorkflowRefresh::instance().refresh();
    exporterNotice(
     self, delivery ? QStringLiteral("Delivery confirmation recorded.") : QStringLiteral("Shipment recorded."),
     Kit::Tone::success);
    self->setBusy(false);
    // These are the keys that the consignment list hands to applyConsignmentUpdate(), which can
    // then change the card's status ahead of its reload. Leaving through Back passes no such map.
    const QVariantMap result{{QStringLiteral("exporter_consignment_id"), id},
                             {QStringLiteral("status"), delivery ? QStringLiteral("delivered") : QStringLiteral("shipped")}};
    SafeNavigation::popOrReplace(self, QStringLiteral("/dashboard"), result);
}
