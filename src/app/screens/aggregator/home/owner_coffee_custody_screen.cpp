/*
 * Lists an organization's coffee held at external mills and opens the custody journey of a lot
 * when its card is tapped. A reload, started by the constructor, the refresh button, a pull or
 * Retry, sets the loading, error and row fields, and render() rebuilds the body from them before
 * and after the wait. Both loads are coroutines that can outlast the screen, so each checks a
 * QPointer before it touches the screen again. A failed list load is shown in the body, while a
 * failed journey load leaves the list as it is and shows a snack bar.
 */
#include "screens/aggregator/home/owner_coffee_custody_screen.h"

#include "l10n/shown_dates.h"
#include "l10n/user_error_text.h"
#include "screens/aggregator/home/home_card.h"
#include "services/app_state.h"
#include "services/exporter/exporter_errors.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/modal_dialog.h"
#include "widgets/pill_label.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/toast_widget.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

Q_LOGGING_CATEGORY(lcMillCustody, "kavendu.custody.mills")

namespace {

// An absent key, a null and a text of blanks all come out empty after trimming and give the
// fallback; " A1 " gives "A1".
QString millText(const QVariantMap &row, const char *key, const QString &fallback)
{
    const QString text = row.value(QLatin1String(key)).toString().trimmed();
    return text.isEmpty() ? fallback : text;
}

// Turns a stored state into words, so "in_progress" reads "in progress". A null gives an empty
// text, as there is no fallback here.
QString millState(const QVariant &value)
{
    return value.toString().replace(QLatin1Char('_'), QLatin1Char(' '));
}

} // namespace

OwnerCoffeeCustodyScreen::OwnerCoffeeCustodyScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("ownerCoffeeCustodyScreen"));
    auto *root = Kit::column(this, {16, 12, 16, 12});
    auto *bar = new QHBoxLayout;
    bar->addWidget(Kit::text(QStringLiteral("Coffee at external mills"), {20, 700, AppTheme::Palette::slate900}, this, Kit::TextLook::bare), 1);
    auto *refresh = new QToolButton(this);
    refresh->setObjectName(QStringLiteral("millRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setIcon(AppIcon::icon(QStringLiteral("refresh"), 20, QColor(AppTheme::Palette::slate600)));
    refresh->setAutoRaise(true);
    refresh->setCursor(Qt::PointingHandCursor);
    // The returned task is dropped: a QCoro task starts at once and runs on without being awaited.
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    bar->addWidget(refresh);
    root->addLayout(bar);
    auto *scroll = Kit::scrollArea(this);
    auto *host = new QWidget;
    host->setMaximumWidth(1200);
    m_body = Kit::column(host, 12);
    scroll->setWidget(host);
    root->addWidget(scroll, 1);
    scroll->setObjectName(QStringLiteral("millList"));
    PullToRefresh::attach(scroll, [this] { return reload(); });
    // This must come after m_body is set, because reload() calls render() before it first waits.
    reload();
}

// Fetches up to 50 holdings and renders twice, first with the spinner and then with the outcome. A
// failure keeps the earlier rows in m_rows, but render() shows the error in their place.
QCoro::Task<> OwnerCoffeeCustodyScreen::reload()
{
    QPointer<OwnerCoffeeCustodyScreen> self(this);
    AppState *state = &m_state;
    m_loading = true;
    m_error.clear();
    render();
    // The result lands in the coroutine's own frame, not in a member, so the load can finish after
    // the screen is gone.
    QList<QVariantMap> rows;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        rows = co_await state->loadOwnerCoffeeCustodyAtMills(50);
    });
    if (!self)
        co_return;
    self->m_loading = false;
    if (failure)
        self->m_error = UserErrorText::loadMessage(failure, QStringLiteral("Coffee at mills"));
    else
        self->m_rows = rows;
    self->render();
}

// Takes the holding by value, so the coroutine's copy outlives the card that was tapped, even if a
// reload removes that card during the wait. A holding without a lot id opens nothing.
QCoro::Task<> OwnerCoffeeCustodyScreen::openJourney(QVariantMap holding)
{
    const QString lotId = holding.value(QStringLiteral("aggregate_lot_id")).toString().trimmed();
    if (lotId.isEmpty())
        co_return;
    QPointer<OwnerCoffeeCustodyScreen> self(this);
    AppState *state = &m_state;
    std::optional<QVariantMap> journey;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        journey = co_await state->getAggregateLotCustodyJourney(lotId);
    });
    if (!self)
        co_return;
    // Only a thrown failure is logged. A load that ends without a journey and without an exception
    // goes straight to the snack bar below, which both cases share.
    if (failure)
        qCWarning(lcMillCustody).noquote() << "[CustodyJourney] Load failed for lot" << lotId + QLatin1Char(':')
                                           << ExporterErrors::fullText(failure);
    if (!journey) {
        AppSnackBar::showToned(self, QStringLiteral("Could not load custody journey for this lot."), AppSnackBar::Tone::error);
        co_return;
    }
    // An earlier failure to load a journey no longer holds once one opens.
    ToastWidget::dismissAll(self->window());
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(
        millText(*journey, "lot_code", QStringLiteral("Lot journey")), QStringLiteral("route"), 520);
    auto *sheet = new ModalDialog(self, options);
    sheet->setObjectName(QStringLiteral("custodyJourneySheet"));
    auto *col = Kit::column(sheet, {sheet->sideMargin(), 0, sheet->sideMargin(), 24}, 6);
    col->addWidget(Kit::text(QStringLiteral("Origin: ") + millText(*journey, "custody_origin_facility_name", QStringLiteral("—")),
                             {13, 400, AppTheme::Palette::slate600}, sheet, Kit::TextLook::bare));
    col->addWidget(Kit::text(QStringLiteral("Return MW: ") + millText(*journey, "return_custody_facility_name", QStringLiteral("—")),
                             {13, 400, AppTheme::Palette::slate600}, sheet, Kit::TextLook::bare));
    // The dash is chosen here because millState() returns an empty text for a missing state.
    const QString stateText = millState(journey->value(QStringLiteral("processing_state")));
    col->addWidget(Kit::text(QStringLiteral("State: ") + (stateText.isEmpty() ? QStringLiteral("—") : stateText),
                             {13, 400, AppTheme::Palette::slate600}, sheet, Kit::TextLook::bare));
    const QVariant statement = journey->value(QStringLiteral("outturn_statement"));
    // Only a map counts as a statement; a missing, null or differently typed value adds no line to
    // the sheet.
    if (statement.typeId() == QMetaType::QVariantMap) {
        const QVariantMap s = statement.toMap();
        // A value the statement lacks leaves its place empty.
        QLabel *mos = Kit::text(QStringLiteral("MOS ") + s.value(QStringLiteral("statement_number")).toString() + QStringLiteral(" · ")
                                    + s.value(QStringLiteral("total_clean_green_kg")).toString() + QStringLiteral(" kg green"),
                                {13, 700, QColor(AppTheme::Palette::blue600)}, sheet, Kit::TextLook::bare);
        mos->setObjectName(QStringLiteral("journeyOutturn"));
        col->addWidget(mos);
    }
    sheet->open();
}

// Shows exactly one of four states, tested in this order: loading, error, no rows, cards. The
// order matters, since m_rows may still hold earlier rows while a load runs or after it fails.
void OwnerCoffeeCustodyScreen::render()
{
    // The old widgets are deleted once control returns to the event loop, which lets Retry clear
    // the body from within its own click.
    Kit::clearLayoutItems(m_body);
    QWidget *host = m_body->parentWidget();
    if (m_loading) {
        m_body->addWidget(new BusySpinner(28, QColor(AppTheme::Palette::green700), host), 0, Qt::AlignCenter);
        return;
    }
    if (!m_error.isEmpty()) {
        QLabel *error = Kit::text(m_error, {14, 400, AppTheme::Palette::slate600}, host, Kit::TextLook::bare);
        error->setObjectName(QStringLiteral("millError"));
        error->setAlignment(Qt::AlignCenter);
        m_body->addWidget(error);
        auto *retry = new QPushButton(AppIcon::icon(QStringLiteral("refresh"), 16, QColor(AppTheme::Palette::green700)), QStringLiteral("Retry"), host);
        retry->setObjectName(QStringLiteral("millRetry"));
        connect(retry, &QPushButton::clicked, this, [this] { reload(); });
        m_body->addWidget(retry, 0, Qt::AlignHCenter);
        m_body->addStretch(1);
        return;
    }
    if (m_rows.isEmpty()) {
        m_body->addWidget(Kit::text(QStringLiteral("No coffee is currently at external dry mills under your organization."),
                                    {14, 400, AppTheme::Palette::slate500}, host, Kit::TextLook::bare));
        m_body->addStretch(1);
        return;
    }
    // The const view keeps the loop from detaching the implicitly shared list.
    for (const QVariantMap &row : std::as_const(m_rows)) {
        QBoxLayout *box = nullptr;
        QFrame *card = homeCard(host, &box);
        card->setObjectName(QStringLiteral("custodyAtMillCard"));
        box->addWidget(Kit::text(millText(row, "lot_code", QStringLiteral("Lot")),
                                 {16, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::bare));
        box->addWidget(Kit::text(QStringLiteral("At mill: ") + millText(row, "dry_mill_name", QStringLiteral("Dry mill")),
                                 {13, 400, AppTheme::Palette::slate600}, card, Kit::TextLook::bare));
        box->addWidget(Kit::text(QStringLiteral("Origin: ") + millText(row, "origin_facility_name", QStringLiteral("Origin hub")),
                                 {13, 400, AppTheme::Palette::slate600}, card, Kit::TextLook::bare));
        box->addWidget(Kit::text(QStringLiteral("Return MW: ") + millText(row, "return_custody_facility_name", QStringLiteral("—")),
                                 {13, 400, AppTheme::Palette::slate600}, card, Kit::TextLook::bare));
        box->addWidget(Kit::text(QStringLiteral("Processing: ") + millState(row.value(QStringLiteral("processing_state"))),
                                 {13, 400, AppTheme::Palette::slate600}, card, Kit::TextLook::bare));
        auto *chips = new QHBoxLayout;
        // One decimal is shown, so 1234.56 reads "1234.6 kg released"; a missing amount converts
        // to 0 and reads "0.0 kg released".
        chips->addWidget(new PillLabel(QString::number(row.value(QStringLiteral("released_green_kg")).toDouble(), 'f', 1) + QStringLiteral(" kg released"),
                                       QColor(AppTheme::Palette::green700), QColor(AppTheme::Palette::green100), 12, card));
        const QVariant outturn = row.value(QStringLiteral("has_outturn"));
        // The type is tested before the value, so a number 1 or the text "true" brings up no pill.
        if (outturn.typeId() == QMetaType::Bool && outturn.toBool())
            chips->addWidget(new PillLabel(QStringLiteral("MOS issued"), QColor(AppTheme::Palette::blue600), QColor(AppTheme::Palette::blue100), 12, card));
        chips->addStretch(1);
        box->addLayout(chips);
        // The whole card opens the lot's journey.
        const QVariantMap copy = row;
        // The click handler lives on with the card, so it holds its own copy of the row and a
        // guarded pointer instead of references into this loop.
        QPointer<OwnerCoffeeCustodyScreen> self(this);
        Kit::makeTappable(card, [self, copy] {
            if (self)
                self->openJourney(copy);
        }, "homeTappable");
        m_body->addWidget(card);
    }
    // The stretch takes up the spare height, so a few cards stay at the top instead of spreading
    // out.
    m_body->addStretch(1);
}
