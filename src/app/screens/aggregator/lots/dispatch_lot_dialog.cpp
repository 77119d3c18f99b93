/*
 * Builds the form that sends one aggregate lot out by truck, checks it and returns the reply
 * through the modal. The constructor lays out the card, route and transport fields, then starts
 * loadOrigin, whose later answer reaches the destination field through pushInputs. The chosen
 * destination is held by the dialog: the field's callbacks write it and pushInputs hands it back.
 * submit validates, locks the form, awaits the dispatch, then either shows the failure in the
 * banner or closes the modal with the result. Both coroutines can outlive the dialog, so after a
 * wait they reach members through a QPointer.
 */
#include "screens/aggregator/lots/dispatch_lot_dialog.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/user_error_text.h"
#include "screens/aggregator/lots/lot_form_widgets.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/lots/lot_desk_rules.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "utils/state_error.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/dispatch_destination_search_field.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_resize.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcLots)

namespace {

// One transport field: the constructor builds the input from it, and submit takes the length rule
// and error text from the same row.
struct DispatchLotFieldSpec {
    const char *caption;
    const char *hint;
    const char *name;
    // Fewest characters left after trimming: " KC " counts as 2 and fails a minimum of 3. Only the
    // length is tested.
    int minimum;
    const char *message;
    bool capitals;
};

// The row order is a contract. The constructor takes m_truck, m_seal, m_driver and m_phone from
// positions 0 to 3, and submit reads minimum and message by the same positions. Moving a row
// without changing both would check one field by another's rule.
const DispatchLotFieldSpec kDispatchLotFields[] = {
    {"TRUCK REGISTRATION NO.", "e.g. KCF 890X", "dispatchLotTruck", 3, "Enter valid truck reg", true},
    {"SECURITY SEAL NO.", "e.g. SEAL-984211", "dispatchLotSeal", 3, "Enter seal number", true},
    {"DRIVER FULL NAME", "Full name", "dispatchLotDriver", 3, "Enter driver name", false},
    {"DRIVER PHONE NO.", "0712345678", "dispatchLotPhone", 7, "Enter valid phone", false},
};

QLabel *dispatchLotBadge(const QString &text, const char *name, QWidget *parent)
{
    auto *badge = new QLabel(text, parent);
    badge->setObjectName(QLatin1String(name));
    badge->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate100; color: %slate900; border-radius: 10px; padding: 4px 10px;"
                                        " font-size: 12px; font-weight: 700;")));
    return badge;
}

} // namespace

DispatchLotDialog::DispatchLotDialog(AppState &state, const QVariantMap &lot, QWidget *messenger, ResponsiveModal *modal)
    : QWidget(modal)
    , m_state(state)
    , m_lot(lot)
    , m_messenger(messenger)
    , m_modal(modal)
{
    setObjectName(QStringLiteral("dispatchLotDialog"));
    auto *column = Kit::column(this, {20, 18, 20, 18}, 12);

    m_close = LotForm::dialogHeader(column, QStringLiteral("local_shipping"), AppTheme::Palette::green700,
                                    QStringLiteral("Issue Lot Dispatch"), QStringLiteral("Outbound Chain of Custody & Logistics"),
                                    QStringLiteral("dispatchLot"), this);
    // The flag is tested here as well as in the button's enabled state, so this route does not
    // close the dialog while a dispatch is in flight.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (!m_submitting)
            close();
    });

    m_banner = LotForm::banner("dispatchLotBanner", this);
    column->addWidget(m_banner);

    // The lot card.
    auto *lotCard = Kit::styledFrame(this, QStringLiteral("dispatchLotCard"), AppTheme::sheet(QStringLiteral("QFrame#dispatchLotCard { background: %slate50; border: 1px solid %slate200;"
                                          " border-radius: 14px; }")));
    auto *lotColumn = Kit::column(lotCard, {14, 12, 14, 12}, 6);
    lotColumn->addWidget(LotForm::caption(QStringLiteral("AGGREGATE LOT CODE"), lotCard));
    // The lot code is preferred and the id is the fallback. submit picks its label in the same
    // way, so the card and the success notice name the lot alike.
    QString code = LotDesk::text(lot.value(QStringLiteral("lot_code")));
    if (code.isEmpty())
        code = LotDesk::text(lot.value(QStringLiteral("aggregate_lot_id")));
    auto *codeLabel = LotForm::text(code, "dispatchLotCode", lotCard, 16, AppTheme::Css::slate900);
    codeLabel->setWordWrap(false);
    lotColumn->addWidget(codeLabel);
    // The totals are added up from the allocation rows, not read from a total on the lot; a lot
    // without rows shows 0.0 KG.
    double weight = 0;
    qint64 bags = 0;
    for (const QVariantMap &row : LotDesk::allocationRows(lot)) {
        bool ok = false;
        // A weight that does not convert, or is NaN or infinite, adds 0. A single NaN would
        // otherwise turn the whole sum into NaN.
        const double w = row.value(QStringLiteral("allocated_weight_kg")).toDouble(&ok);
        weight += ok && std::isfinite(w) ? w : 0;
        const double b = row.value(QStringLiteral("allocated_bags")).toDouble(&ok);
        // Bags are cut to whole numbers row by row: 12.7 and 3.6 add 12 and 3, giving 15. The 9e15
        // bound lies below 2^53, so the double still holds whole numbers exactly and the cast to
        // qint64 stays in range.
        bags += ok && std::isfinite(b) && std::fabs(b) < 9e15 ? qint64(std::trunc(b)) : 0;
    }
    auto *badges = Kit::row(nullptr, 8);
    QString commodity = LotDesk::text(lot.value(QStringLiteral("commodity")));
    badges->addWidget(dispatchLotBadge(commodity.isEmpty() ? QStringLiteral("Coffee") : commodity, "dispatchLotCommodity", lotCard));
    badges->addWidget(dispatchLotBadge(QString::number(weight, 'f', 1) + QStringLiteral(" KG"), "dispatchLotWeight", lotCard));
    // The card is written in English: its bag count too.
    badges->addWidget(dispatchLotBadge(L10n::titledCountOf(L10n::forLocale(QStringLiteral("en_KE")), bags, L10n::Noun::bag),
                                       "dispatchLotBags", lotCard));
    badges->addStretch(1);
    lotColumn->addLayout(badges);
    column->addWidget(lotCard);

    // The route.
    column->addWidget(LotForm::caption(QStringLiteral("DISPATCH ROUTE"), this));
    column->addWidget(LotForm::text(QStringLiteral("ORIGIN"), "dispatchLotOriginCaption", this, 11, AppTheme::Css::slate500));
    // The same words as originName() returns and submit adds to the result; the two texts have to
    // change together.
    m_origin = LotForm::text(QStringLiteral("Collection Hub"), "dispatchLotOrigin", this, 14, AppTheme::Css::slate900);
    column->addWidget(m_origin);
    column->addWidget(AppIcon::label(QStringLiteral("chevron_down"), 18, QColor(AppTheme::Palette::slate400), this), 0, Qt::AlignLeft);
    m_destination = new DispatchDestinationSearchField(state, {}, this);
    m_destination->setObjectName(QStringLiteral("dispatchLotDestination"));
    column->addWidget(m_destination);
    // First push, with no destination and no origin known yet. loadOrigin pushes again once it has
    // an answer.
    pushInputs();

    // The transport fields.
    column->addWidget(LotForm::caption(QStringLiteral("LOGISTICS & TRANSIT DETAILS"), this));
    m_logistics = new QWidget(this);
    m_logistics->setObjectName(QStringLiteral("dispatchLotLogistics"));
    m_grid = new QGridLayout(m_logistics);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(10);
    QList<QLineEdit *> edits;
    for (const DispatchLotFieldSpec &spec : kDispatchLotFields) {
        auto *box = new QWidget(m_logistics);
        auto *boxColumn = Kit::column(box, {0, 0, 0, 0}, 4);
        boxColumn->addWidget(LotForm::text(QLatin1String(spec.caption), "dispatchLotFieldCaption", box, 11, AppTheme::Css::slate600));
        QLineEdit *edit = LotForm::line(QLatin1String(spec.hint), spec.name, box);
        if (spec.capitals)
            connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
                // textEdited is emitted for the user's typing and not for setText, so the handler
                // does not call itself. The cursor is read first because setText moves it to the
                // end, which would disturb typing in the middle of the text.
                const int cursor = edit->cursorPosition();
                edit->setText(text.toUpper());
                edit->setCursorPosition(cursor);
            });
        boxColumn->addWidget(edit);
        QLabel *error = LotForm::text(QString(), "dispatchLotFieldError", box, 11, AppTheme::Css::red600);
        error->setVisible(false);
        boxColumn->addWidget(error);
        m_fieldBoxes.append(box);
        m_fieldErrors.append(error);
        edits.append(edit);
    }
    m_truck = edits.at(0);
    m_seal = edits.at(1);
    m_driver = edits.at(2);
    m_phone = edits.at(3);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(m_logistics);
    // The section's own width decides, whatever the dialog's margins.
    Kit::onResize(m_logistics, this, [this] { arrangeFields(m_logistics->width()); });
    // Places the boxes without waiting for a resize, using the dialog's width until the section
    // reports its own. The grid is still empty here, so this call does the layout whichever mode
    // it picks.
    arrangeFields(width());

    // The two buttons stay in view under the scrolling form.
    auto *actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("dispatchLotActions"));
    auto *actionColumn = Kit::column(actions, {0, 0, 0, 0}, 12);
    m_submit = LotForm::primary(QStringLiteral("Issue Dispatch Waybill"), "dispatchLotSubmit", actions);
    m_submit->setIcon(AppIcon::icon(QStringLiteral("local_shipping"), 18, Qt::white));
    actionColumn->addWidget(m_submit);
    // In a button's text Qt reads a single ampersand as a shortcut mark; the doubled one shows as
    // "&".
    m_cancel = LotForm::secondary(QStringLiteral("Cancel && Return"), "dispatchLotCancel", actions);
    actionColumn->addWidget(m_cancel);
    column->addWidget(actions);
    ResponsiveModal::markActions(actions);
    // The returned task is dropped: submit reports through the banner, the modal and the notice,
    // so nothing has to wait for it here.
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_submitting)
            close();
    });
    // Started last because it ends in pushInputs, which needs m_destination. It is not awaited, so
    // the form can be used before the origin is known.
    loadOrigin();
}

QString DispatchLotDialog::originName() const
{
    return QStringLiteral("Collection Hub");
}

// Gives the field a complete new set of inputs made from the members. Every change to
// m_destinationId, m_destinationName or m_originFacilityId has to be followed by this call, or the
// field goes on working with the former values.
void DispatchLotDialog::pushInputs()
{
    DispatchDestinationFieldInputs inputs;
    inputs.selectedFacilityId = m_destinationId;
    if (!m_destinationName.isEmpty())
        inputs.selectedFacilityName = m_destinationName;
    inputs.excludedFacilityId = m_originFacilityId;
    inputs.presentation = DispatchDestinationFieldPresentation::inlineSearch;
    // The callbacks hold a guarded pointer and do nothing once the dialog is gone.
    QPointer<DispatchLotDialog> self(this);
    inputs.onSelected = [self](const DispatchDestinationRecord &record) {
        if (!self)
            return;
        const QString id = LotDesk::text(record.value(QStringLiteral("facility_id")));
        // A record whose facility_id reads as empty counts as no choice, so submit has no
        // destination to send.
        self->m_destinationId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        self->m_destinationName = LotDesk::text(record.value(QStringLiteral("facility_name")));
        // Comes after both members are set, since pushInputs copies them into the new inputs.
        self->pushInputs();
    };
    inputs.onCleared = [self] {
        if (!self)
            return;
        self->m_destinationId.reset();
        self->m_destinationName.clear();
        self->pushInputs();
    };
    inputs.validator = [](const std::optional<QString> &value) -> std::optional<QString> {
        if (!value || value->isEmpty())
            return QStringLiteral("Select destination facility");
        return std::nullopt;
    };
    m_destination->setInputs(std::move(inputs));
}

// Looks up the user's primary facility so that the search can leave it out. Until the answer comes
// nothing is excluded, and a failed lookup ends the same way as having no primary facility: with
// an empty id.
QCoro::Task<> DispatchLotDialog::loadOrigin()
{
    QPointer<DispatchLotDialog> self(this);
    AppState &state = m_state;
    std::optional<QString> id;
    try {
        id = co_await state.loadCurrentPrimaryFacilityId();
    } catch (const std::exception &) {
        // The dispatch works without it: nothing is excluded from the search.
    }
    // The dialog may have been destroyed during the wait, so this test has to come before any
    // member is touched.
    if (!self)
        co_return;
    self->m_originFacilityId = id;
    self->pushInputs();
}

// Puts the field boxes in one column up to and including kSingleColumnWidth, and in two columns
// above it. With two columns, box 2 goes to row 1, column 0 and box 3 to row 1, column 1.
void DispatchLotDialog::arrangeFields(int width)
{
    const bool single = width <= kSingleColumnWidth;
    // Resizes that keep the mode cost nothing. The count test is needed for the first call:
    // m_singleColumn starts as false, so a wide dialog would otherwise return here with an empty
    // grid.
    if (single == m_singleColumn && m_grid->count() == m_fieldBoxes.size())
        return;
    m_singleColumn = single;
    // removeWidget only takes a box out of the grid; the box itself lives on as a child of
    // m_logistics and is placed again below.
    for (QWidget *box : std::as_const(m_fieldBoxes))
        m_grid->removeWidget(box);
    for (int i = 0; i < m_fieldBoxes.size(); ++i) {
        if (single)
            m_grid->addWidget(m_fieldBoxes.at(i), i, 0);
        else
            m_grid->addWidget(m_fieldBoxes.at(i), i / 2, i % 2);
    }
}

// Locks or unlocks the form around a dispatch. The flag matters beyond the look of the buttons:
// submit and both close handlers test it.
void DispatchLotDialog::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    for (QLineEdit *edit : {m_truck, m_seal, m_driver, m_phone})
        edit->setEnabled(!submitting);
    m_submit->setText(submitting ? QStringLiteral("Dispatching...") : QStringLiteral("Issue Dispatch Waybill"));
    m_submit->setEnabled(!submitting);
    LotForm::setWorking(m_submit, submitting);
    m_cancel->setEnabled(!submitting);
    m_close->setEnabled(!submitting);
}

// Leaves without a result. Success takes the other way out, closeWith() in submit.
void DispatchLotDialog::close()
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    if (m_modal)
        m_modal->dismiss();
}

// Runs one dispatch from validation to the closed modal. The flag is set before the first
// co_await, so a second call made during the wait returns at once. After a failure the form is
// unlocked with its entries kept, ready for another try.
QCoro::Task<> DispatchLotDialog::submit()
{
    if (m_submitting)
        co_return;
    // There is no early return here, so a missing destination and all faulty fields are marked in
    // one pass.
    bool valid = m_destination->validate();
    const QList<QLineEdit *> edits{m_truck, m_seal, m_driver, m_phone};
    for (int i = 0; i < edits.size(); ++i) {
        const bool ok = edits.at(i)->text().trimmed().size() >= kDispatchLotFields[i].minimum;
        m_fieldErrors.at(i)->setText(ok ? QString() : QLatin1String(kDispatchLotFields[i].message));
        m_fieldErrors.at(i)->setVisible(!ok);
        valid = valid && ok;
    }
    if (!valid)
        co_return;
    setSubmitting(true);
    LotForm::setBanner(m_banner, QString());
    // What is needed after the wait is copied into locals, which live in the coroutine's frame.
    // The dispatch, the notice and the result therefore speak of the same values, even if the
    // dialog changes or goes away meanwhile.
    QPointer<DispatchLotDialog> self(this);
    AppState &state = m_state;
    QPointer<QWidget> messenger = m_messenger;
    const QString lotId = LotDesk::text(m_lot.value(QStringLiteral("aggregate_lot_id")));
    QString label = LotDesk::text(m_lot.value(QStringLiteral("lot_code")));
    if (label.isEmpty())
        label = lotId;
    const QString destination = m_destinationId.value_or(QString());
    const QString destinationName = m_destinationName;
    const QString origin = originName();
    const QString truck = m_truck->text().trimmed();
    const QString seal = m_seal->text().trimmed();
    const QString driver = m_driver->text().trimmed();
    const QString phone = m_phone->text().trimmed();
    // The driver's name and phone stay out of the log.
    qCInfo(lcLots).noquote() << QStringLiteral("[UI ACTION] Submitting dispatch for lot ") + label + QStringLiteral(". Facility: ")
                                    + destination + QStringLiteral(", Truck: ") + truck + QStringLiteral(", Seal: ") + seal;
    QVariantMap reply;
    // An exception from the block comes back as a pointer, null on success. Capturing by reference
    // holds because this coroutine's frame stays alive while it awaits the block.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        // Checked again at the point of sending; the error takes the same path to the banner as a
        // failed dispatch.
        if (destination.isEmpty())
            throw StateError(QStringLiteral("Select a destination facility"));
        // The argument order differs from the form's: driver, phone, seal, truck. All are strings,
        // so the compiler would not notice a swap.
        reply = co_await state.dispatchAggregateLot(lotId, destination, driver, phone, seal, truck);
        QVariantMap logged = reply;
        // Removed from a copy, so the token stays out of the log while the reply given to the
        // modal keeps it.
        logged.remove(QStringLiteral("qr_token"));
        qCInfo(lcLots).noquote() << QStringLiteral("[UI ACTION SUCCESS] Dispatch waybill generated successfully: ")
                                        + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(logged)).toJson(QJsonDocument::Compact));
    });
    // The failure is logged before the dialog is tested, so it is recorded even when the dialog
    // has gone.
    if (failure) {
        qCWarning(lcLots).noquote() << QStringLiteral("[UI ACTION ERROR] Dispatch failed for lot ") + label + QStringLiteral(": ")
                                           + DispatchErrorText::full(failure);
        qCWarning(lcLots).noquote() << "[UI ACTION ERROR STACK] rethrown to the dialog";
        if (!self)
            co_return;
        self->setSubmitting(false);
        // The guard's, the dialog's and the backend function's own words; a database or
        // transport failure in its classified words.
        LotForm::setBanner(self->m_banner, UserErrorText::ownWordsOrClassified(failure, QStringLiteral("Aggregate lot dispatch")));
        co_return;
    }
    if (!self)
        co_return;
    QVariantMap result = reply;
    // insert replaces any value the reply already has under these two keys. The destination here
    // is the name, not the id that was sent.
    result.insert(QStringLiteral("destination"), destinationName);
    result.insert(QStringLiteral("origin_facility_name"), origin);
    // Only the flag is reset. The buttons stay disabled, so no second dispatch can be clicked
    // while the modal closes.
    self->m_submitting = false;
    if (QWidget *focused = self->focusWidget())
        focused->clearFocus();
    if (self->m_modal)
        self->m_modal->closeWith(result);
    // From here only locals are used, since closing the modal may take the dialog with it. The
    // notice is skipped if its widget is gone.
    if (messenger)
        AppSnackBar::showToned(messenger, QStringLiteral("Dispatched Lot ") + label + QStringLiteral(" successfully! Waybill: ")
                                              + LotDesk::text(reply.value(QStringLiteral("waybill_number"))),
                               AppSnackBar::Tone::success);
}
