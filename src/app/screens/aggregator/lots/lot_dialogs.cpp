/*
 * Builds the bodies of the lot dialogs from LotForm widgets stacked in one column with a
 * right-aligned button row at the end. The dialogs differ in who does the work: creating a lot
 * awaits its request here, blending just hands the typed values back through the modal, and
 * sharing a waybill awaits a coroutine given by the caller. A dialog or its modal can be destroyed
 * while such a wait lasts, so the coroutines take what they need into locals first and check
 * QPointers afterwards.
 */
#include "screens/aggregator/lots/lot_dialogs.h"

#include "l10n/l10n.h"
#include "platform/clipboard.h"
#include "screens/aggregator/lots/lot_form_widgets.h"
#include "services/app_state.h"
#include "services/coffee_product_form.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/lots/lot_desk_rules.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <QtCore/QLoggingCategory>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcLots)

namespace {

QVBoxLayout *lotDialogColumn(QWidget *body)
{
    auto *column = Kit::column(body, {24, 20, 24, 20}, 10);
    return column;
}

// Appends to the end of the column, so call it after the fields are in. The stretch comes first in
// the row and pushes the buttons added later to the right.
QHBoxLayout *lotDialogButtons(QVBoxLayout *column)
{
    // Made without a parent; addLayout below gives it to the column, which then owns it.
    auto *row = Kit::row(nullptr, 10);
    row->addStretch(1);
    column->addSpacing(6);
    column->addLayout(row);
    return row;
}

// One entry of the location list. A code A1 with 1249.6 of 5000 reads "A1 - 1250 / 5000 kg".
QString lotLocationEntry(const QVariantMap &location)
{
    // Rounds to whole kilograms. Text that is not a number, a missing value, NaN and infinity all
    // become 0; the finite check has to come before llround, which has no defined result for the
    // last two.
    const auto whole = [](const QVariant &value) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        return QString::number(ok && std::isfinite(d) ? std::llround(d) : 0);
    };
    return LotDesk::text(location.value(QStringLiteral("location_code"))) + QStringLiteral(" - ")
           + whole(location.value(QStringLiteral("current_occupancy_kg"))) + QStringLiteral(" / ")
           + whole(location.value(QStringLiteral("capacity_kg"))) + QStringLiteral(" kg");
}

} // namespace

CreateLotDialog::CreateLotDialog(AppState &state, const QList<QVariantMap> &locations, std::function<void()> onCreated,
                                 ResponsiveModal *modal)
    : QWidget(modal)
    , m_state(state)
    , m_onCreated(std::move(onCreated))
    , m_modal(modal)
{
    setObjectName(QStringLiteral("createLotDialog"));
    QVBoxLayout *column = lotDialogColumn(this);
    column->addWidget(LotForm::caption(QStringLiteral("Lot code"), this));
    m_code = LotForm::line(QStringLiteral("Lot code"), "createLotCode", this);
    column->addWidget(m_code);
    column->addWidget(LotForm::caption(QStringLiteral("Specification (optional)"), this));
    m_buyerTerms = LotForm::line(QStringLiteral("Specification (optional)"), "createLotBuyerTerms", this);
    column->addWidget(m_buyerTerms);
    column->addWidget(LotForm::caption(QStringLiteral("Active storage location"), this));
    m_location = new QComboBox(this);
    m_location->setObjectName(QStringLiteral("createLotLocation"));
    m_location->setMinimumHeight(42);
    // The visible text is for reading; the bare location code travels as item data, and submit()
    // reads that, so the wording of an entry can change without touching the request.
    for (const QVariantMap &location : locations)
        m_location->addItem(lotLocationEntry(location), LotDesk::text(location.value(QStringLiteral("location_code"))));
    column->addWidget(m_location);
    QHBoxLayout *buttons = lotDialogButtons(column);
    m_cancel = LotForm::secondary(QStringLiteral("Cancel"), "createLotCancel", this);
    m_create = LotForm::primary(QStringLiteral("Create"), "createLotCreate", this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_create);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_modal)
            m_modal->dismiss();
    });
    // The returned task is dropped here, so submit() has to deal with success and failure itself.
    connect(m_create, &QPushButton::clicked, this, [this] { submit(); });
}

// Copies the callback, the modal pointer and the typed values before the wait, and touches no
// member after it, since the user may close the dialog meanwhile. The AppState is held by
// reference and must outlive the request. With no location to choose, currentData() is invalid and
// the location sent is an empty string.
QCoro::Task<> CreateLotDialog::submit()
{
    QPointer<CreateLotDialog> self(this);
    QPointer<ResponsiveModal> modal = m_modal;
    const std::function<void()> onCreated = m_onCreated;
    AppState &state = m_state;
    const QString code = m_code->text();
    const QString buyerTerms = m_buyerTerms->text();
    const QString location = m_location->currentData().toString();
    // The failure comes back as an exception pointer, null on success, so both outcomes continue
    // below. Capturing by reference works because the locals live in this coroutine's frame, which
    // stays in place during the wait.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await state.createAggregateLot(code, buyerTerms, location);
    });
    if (failure) {
        // Logged whether or not the dialog still exists; the bar needs the widget and is skipped
        // without it.
        qCWarning(lcLots).noquote() << QStringLiteral("[AggregateLots] Lot creation failed: ") + DispatchErrorText::full(failure);
        if (self)
            AppSnackBar::showToned(self, DispatchErrorText::message(failure), AppSnackBar::Tone::error);
        co_return;
    }
    // Closing may take the dialog and its m_onCreated along, so the callback runs from the local
    // copy. It runs even if the dialog was closed during the request, because the lot exists all
    // the same.
    if (modal)
        modal->closeWith(true);
    if (onCreated)
        onCreated();
}

BlendLotsDialog::BlendLotsDialog(const QVariantMap &lot, ResponsiveModal *modal)
    : QWidget(modal)
    , m_modal(modal)
{
    setObjectName(QStringLiteral("blendLotsDialog"));
    QVBoxLayout *column = lotDialogColumn(this);
    column->addWidget(LotForm::text(QStringLiteral("Primary lot: ") + LotDesk::text(lot.value(QStringLiteral("lot_code")))
                                        + QStringLiteral(" (")
                                        + localizedCoffeeProductFormLabel(L10n::current(), lot.value(QStringLiteral("product_form")))
                                        + QLatin1Char(')'),
                                    "blendPrimary", this, 14, AppTheme::Css::slate900));
    column->addWidget(LotForm::caption(QStringLiteral("Other lot codes (comma-separated)"), this));
    auto *codes = LotForm::line(QStringLiteral("Lot-KER-Coffee-..."), "blendCodes", this);
    column->addWidget(codes);
    column->addWidget(LotForm::caption(QStringLiteral("Target storage location"), this));
    auto *storage = LotForm::line(QString(), "blendStorage", this);
    // Starts with the primary lot's own location, so leaving the field alone keeps the blend
    // there.
    storage->setText(LotDesk::text(lot.value(QStringLiteral("storage_location"))));
    column->addWidget(storage);
    column->addWidget(LotForm::caption(QStringLiteral("Blend reason"), this));
    auto *reason = LotForm::lines(QString(), "blendReason", 2, this);
    column->addWidget(reason);
    column->addWidget(LotForm::text(
        QStringLiteral("Only product form must match; mixed variety or intake grade triggers a warning on the server."),
        "blendNote", this, 12, AppTheme::Css::slate500));
    QHBoxLayout *buttons = lotDialogButtons(column);
    auto *cancel = LotForm::secondary(QStringLiteral("Cancel"), "blendCancel", this);
    auto *blend = LotForm::primary(QStringLiteral("Blend"), "blendConfirm", this);
    buttons->addWidget(cancel);
    buttons->addWidget(blend);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_modal)
            m_modal->dismiss();
    });
    // The field pointers stay valid as long as the dialog does, and the connection ends with it
    // because the dialog is the context object.
    connect(blend, &QPushButton::clicked, this, [this, codes, storage, reason] {
        if (!m_modal)
            return;
        // Values go out as typed: "A, B" arrives as that one string, and an empty reason is passed
        // on too. Splitting and checking are left to whoever receives the map.
        m_modal->closeWith(QVariantMap{{QStringLiteral("other_codes"), codes->text()},
                                       {QStringLiteral("target_storage"), storage->text()},
                                       {QStringLiteral("reason"), reason->toPlainText()}});
    });
}

IssuedWaybillDialog::IssuedWaybillDialog(const QVariantMap &dispatch, std::function<QCoro::Task<>()> share,
                                         ResponsiveModal *modal)
    : QWidget(modal)
    , m_share(std::move(share))
{
    setObjectName(QStringLiteral("issuedWaybillDialog"));
    QVBoxLayout *column = lotDialogColumn(this);
    QString number = LotDesk::text(dispatch.value(QStringLiteral("waybill_number")));
    // Without a waybill number the dispatch id is shown, so the sentence still names the dispatch.
    if (number.isEmpty())
        number = LotDesk::text(dispatch.value(QStringLiteral("dispatch_id")));
    column->addWidget(LotForm::text(QStringLiteral("Waybill ") + number + QStringLiteral(" is ready to print or share."),
                                    "issuedWaybillText", this, 14, AppTheme::Css::slate900));
    QHBoxLayout *buttons = lotDialogButtons(column);
    auto *done = LotForm::secondary(QStringLiteral("Done"), "issuedWaybillDone", this);
    m_print = LotForm::primary(QStringLiteral("Print / Share PDF"), "issuedWaybillPrint", this);
    m_print->setIcon(AppIcon::icon(QStringLiteral("picture_as_pdf"), 18, Qt::white));
    buttons->addWidget(done);
    buttons->addWidget(m_print);
    // This class keeps no modal member, so the lambda carries its own guarded pointer, which turns
    // null if the modal goes first.
    QPointer<ResponsiveModal> guard = modal;
    connect(done, &QPushButton::clicked, this, [guard] {
        if (guard)
            guard->closeWith(true);
    });
    connect(m_print, &QPushButton::clicked, this, [this] { runShare(); });
}

// Allows one share at a time. The first click sets the flag before waiting, so a second call
// during the wait returns at once. An empty callback also returns here, since calling an empty
// std::function throws.
QCoro::Task<> IssuedWaybillDialog::runShare()
{
    if (m_sharing || !m_share)
        co_return;
    QPointer<IssuedWaybillDialog> self(this);
    m_sharing = true;
    m_print->setEnabled(false);
    // A coroutine made from a lambda reads its captures from the lambda object. This copy keeps
    // that object alive until the share ends, even if the dialog and m_share are gone by then.
    const std::function<QCoro::Task<>()> share = m_share;
    co_await share();
    // The flag and the button belong to the dialog, so they are reset just when it still exists.
    if (!self)
        co_return;
    m_sharing = false;
    m_print->setEnabled(true);
}

GeoJsonDialog::GeoJsonDialog(const QString &json, ResponsiveModal *modal)
    : QWidget(modal)
{
    setObjectName(QStringLiteral("geoJsonDialog"));
    QVBoxLayout *column = lotDialogColumn(this);
    column->addWidget(LotForm::caption(QStringLiteral("Compiled Farm Polygons & Provenance Dataset:"), this));
    auto *text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("geoJsonText"));
    text->setReadOnly(true);
    text->setPlainText(json);
    // The fixed-pitch family goes in the field's own sheet: the application sheet's family
    // would otherwise win over a font set on the widget.
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    text->setFont(mono);
    text->setMinimumHeight(280);
    // The colour name is handled by the sheet helper first; arg() then fills %1 with the family,
    // quoted because family names can contain spaces.
    text->setStyleSheet(AppTheme::sheet(QStringLiteral("QPlainTextEdit { font-family: \"%1\"; background: %slate100; border: none;"
                                       " border-radius: 10px; padding: 8px; }"))
                            .arg(mono.family()));
    // The stretch gives spare height to the text and not to the button row.
    column->addWidget(text, 1);
    QHBoxLayout *buttons = lotDialogButtons(column);
    auto *close = LotForm::secondary(QStringLiteral("Close"), "geoJsonClose", this);
    auto *copy = LotForm::primary(QStringLiteral("Copy JSON"), "geoJsonCopy", this);
    copy->setIcon(AppIcon::icon(QStringLiteral("content_copy"), 18, Qt::white));
    buttons->addWidget(copy);
    buttons->addWidget(close);
    QPointer<ResponsiveModal> guard = modal;
    connect(close, &QPushButton::clicked, this, [guard] {
        if (guard)
            guard->closeWith(true);
    });
    // The string is captured by value because the constructor's reference may be gone by the time
    // of a click. The copy is taken from this string, not from the text field.
    connect(copy, &QPushButton::clicked, this, [this, json] {
        Clipboard::current().setText(json);
        // A copy is no record: the plain bar, not the green of a completed record.
        AppSnackBar::showToned(this, QStringLiteral("Copied EUDR GeoJSON dataset to clipboard!"), AppSnackBar::Tone::neutral);
    });
}
