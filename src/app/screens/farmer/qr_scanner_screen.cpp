/*
 * Turns a scanned or typed ticket into a live check of its custody record, logs the attempt and
 * shows the result with a fitting follow-up. submitEntry passes the text to processScannedData,
 * which checks a harvest or dispatch token online or sends a waybill reference to
 * verifyDispatchByReference; a found dispatch ends in presentVerifiedDispatch or the dry mill
 * wizard. These steps are coroutines, and the screen may be destroyed during a co_await. They
 * therefore hold a QPointer to it and test that before touching the screen again, and those that
 * log take a plain AppState pointer before their first wait.
 */
#include "screens/farmer/qr_scanner_screen.h"

#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "navigation/screen_navigation.h"
#include "screens/auth/gate_dialogs.h"
#include "services/app_state.h"
#include "services/farmer/scan_payload.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/destination_dispatch_receipt_dialog.h"
#include "widgets/kit/kit.h"
#include "widgets/wedge_entry_field.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace {

// `text` with every run of more than `width` characters without a blank broken into lines
// of `width` characters.
QString breakLongWords(const QString &text, int width)
{
    QString out;
    // Room for the text plus one break per full width: 85 characters at width 40 give 85 + 2 = 87.
    // The division needs a width above zero; the caller here passes 40.
    out.reserve(text.size() + text.size() / width);
    // Counts the characters since the last blank or inserted break. The limit is tested before a
    // character is appended, so 85 unbroken characters at width 40 become lines of 40, 40 and 5,
    // while exactly 40 get no trailing break.
    int run = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (run == width) {
            out += QLatin1Char('\n');
            run = 0;
        }
        // The character that caused a break is itself the first of the new line, so the count goes
        // from 0 to 1 here.
        if (!c.isSpace())
            ++run;
        out += c;
    }
    return out;
}

using Kind = ScanPayload::Form;

// Shown when a token cannot be looked up because the backend is inactive or the device is offline.
// No scan attempt is recorded in that case.
const char kScanTokenOfflineMessage[] =
    "This scan has not been accepted. Connect to the internet so Kavendu can verify the live custody record.";
// The lookup worked and returned no record, as opposed to the error text below.
const char kScanTokenMissingMessage[] = "The ticket is unknown, revoked, or you are not authorized to verify it.";
// The lookup or the presentation of its record threw, so nothing is known about the ticket. Keep
// it distinct from the "unknown or revoked" answer.
const char kScanTokenErrorMessage[] =
    "Kavendu could not confirm this ticket. Do not accept the produce until a live verification succeeds.";

QString scanKindOf(Kind form)
{
    return ScanPayload::kindOf(form);
}

// A scan that verified nothing: the attempt is recorded under `outcome` and, while the
// screen is still shown, the result dialog says why.
QCoro::Task<> recordUnverifiedScan(QPointer<QrScannerScreen> screen, AppState *state, const char *outcome, QString kind,
                                   QString scanned, QString detail, QString message, QString title)
{
    // Recording comes before the check of the screen, so the attempt is logged even when the
    // operator has already left. That is why the callers may come here without testing their own
    // guard first.
    co_await state->recordTraceScanAttempt(QString::fromLatin1(outcome), kind, scanned);
    if (screen)
        screen->showResultDialog(detail, false, message, title);
}

// The general message for a waybill reference whose lookup or presentation threw; the particular
// reason goes into the dialog's detail through waybillFailureText.
const char kWaybillUnavailableMessage[] =
    "Kavendu could not load this waybill. Check active hub and connection, then try again.";

} // namespace

QrScannerScreen::QrScannerScreen(AppState &state, bool isTabRoot, bool isActiveTab, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_isTabRoot(isTabRoot)
    , m_isActiveTab(isActiveTab)
{
    setObjectName(QStringLiteral("QrScannerScreen"));
    AppIcon::ensureResources();
    setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#QrScannerScreen { background: %night900; }")));
    // A plain QWidget subclass does not paint a style sheet background by itself; without this
    // attribute the dark background set above would not appear.
    setAttribute(Qt::WA_StyledBackground);
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);

    auto *bar = Kit::styledFrame(this, QStringLiteral("scannerAppBar"), AppTheme::sheet(QStringLiteral("QFrame#scannerAppBar { background: %slate900; border-bottom: 1px solid %slate800; }")));
    bar->setMinimumHeight(56);
    auto *barRow = Kit::row(bar, {8, 4, 12, 4});
    auto *back = new QPushButton(bar);
    back->setObjectName(QStringLiteral("scannerBackButton"));
    back->setFlat(true);
    back->setFixedSize(40, 40);
    back->setCursor(Qt::PointingHandCursor);
    // The bar's own arrow, not a filled button of the theme.
    back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 20px;"
                                       " min-width: 40px; max-width: 40px; min-height: 40px; max-height: 40px; padding: 0; }"
                                       " QPushButton:hover { background: rgba(255,255,255,0.08); }"));
    back->setIcon(AppIcon::icon(QStringLiteral("arrow_back"), 22, Qt::white));
    back->setIconSize(QSize(22, 22));
    back->setToolTip(QStringLiteral("Back"));
    connect(back, &QPushButton::clicked, this, [this] { leave(); });
    barRow->addWidget(back);
    QLabel *title = Kit::text(QStringLiteral("Scan & Verify Trace Token"), {19, 700, Qt::white}, bar, Kit::TextLook::bodyRich);
    title->setObjectName(QStringLiteral("scannerTitle"));
    barRow->addWidget(title, 1);
    column->addWidget(bar);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("scannerContent"));
    content->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#scannerContent { background: %night900; }")));
    auto *centre = Kit::row(content, {16, 24, 16, 24});
    auto *card = new QFrame(content);
    card->setObjectName(QStringLiteral("scannerTerminalCard"));
    card->setMaximumWidth(540);
    card->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#scannerTerminalCard { background: %gray900; border: 1px solid %gray800; border-radius: 20px; }")));
    // The card has no horizontal alignment, so once the content is wider than 572 (540 plus the
    // two 16 margins) it stays at 540 and sits centred, held to the top.
    centre->addWidget(card, 1, Qt::AlignTop);
    auto *cardColumn = Kit::column(card, {24, 24, 24, 24}, 12);
    cardColumn->addWidget(Kit::iconTile(QStringLiteral("qr_scanner"), 72, QColor(AppTheme::Palette::green400), QColor(AppTheme::Palette::green900), card, true), 0,
                          Qt::AlignHCenter);
    QLabel *heading = Kit::text(QStringLiteral("Desktop Optical Terminal"), {20, 800, Qt::white}, card, Kit::TextLook::bodyRich);
    heading->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(heading);
    QLabel *hint = Kit::text(QStringLiteral("Use a USB barcode/QR scanner gun, or enter the tracking token manually below."),
                             {13, 400, QColor(AppTheme::Palette::slate400)}, card, Kit::TextLook::bodyRich);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    cardColumn->addWidget(hint);
    QLabel *caption =
        Kit::text(QStringLiteral("Ticket Token / Batch ID"), {13, 600, QColor(AppTheme::Palette::slate200)}, card, Kit::TextLook::bodyRich);
    cardColumn->addWidget(caption);
    m_entry = new WedgeEntryField(card);
    m_entry->setObjectName(QStringLiteral("scannerEntryField"));
    m_entry->setPlaceholderText(QStringLiteral("e.g. KV1:H:... or KV1:D:..."));
    m_entry->setMinimumHeight(46);
    m_entry->setStyleSheet(AppTheme::sheet(QStringLiteral("QLineEdit { background: %night900; color: %slate50; border: 1.5px solid %slate700; "
                                          "border-radius: 12px; padding: 0 12px; font-family: 'DejaVu Sans Mono'; }"
                                          "QLineEdit:focus { border-color: %green500; }")));
    // The entry field's signal is the one way into verification from this screen; the button below
    // goes through the field too.
    connect(m_entry, &WedgeEntryField::submitted, this, [this](const QString &text) { submitEntry(text); });
    cardColumn->addWidget(m_entry);
    QPushButton *verify = Kit::iconCaptionButton(QStringLiteral("Verify Ticket Token"), AppTheme::Role::primaryButton,
                                                 QStringLiteral("verified_user"), card);
    verify->setObjectName(QStringLiteral("scannerVerifyButton"));
    verify->setMinimumHeight(50);
    // Connected to the field's own submit rather than to submitEntry, so the button needs no
    // separate reading of the text.
    connect(verify, &QPushButton::clicked, m_entry, &WedgeEntryField::submit);
    cardColumn->addWidget(verify);
    column->addWidget(Kit::scroll(content, this), 1);
}

namespace {

// A waybill lookup's failure as the detail shows it: the backend's own sentence without its
// type prefixes where a person may read it, else the failure in words (never an internal
// text).
QString waybillFailureText(const std::exception_ptr &failure)
{
    // Stays empty when the failure is not a std::exception; quotedOrClassified then has just the
    // failure itself to work from.
    QString quoted;
    try {
        // An exception_ptr cannot be inspected directly; rethrowing it is the way to reach its
        // what() text.
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        quoted = ScanPayload::cleanedErrorText(QString::fromUtf8(error.what()));
    } catch (...) {
    }
    return UserErrorText::quotedOrClassified(failure, quoted, QStringLiteral("verifyWaybill"));
}

} // namespace

// For lookups that succeeded without finding a waybill; a lookup that threw gets
// kWaybillUnavailableMessage instead.
QString QrScannerScreen::noWaybillRecordMessage()
{
    // The facility the operator should pick is the one on the waybill; no facility is
    // named here.
    return QStringLiteral("This waybill is not awaiting receipt at your active dry mill. Set active hub to the destination on the "
                          "waybill and confirm the waybill is still in transit.");
}

void QrScannerScreen::submitEntry(const QString &text)
{
    // Blank input is dropped silently, with no dialog and no recorded attempt.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // The returned task is not awaited. The coroutine takes its text by value, so it keeps its own
    // copy after this function has returned.
    processScannedData(trimmed);
}

// Serves both the back arrow and the Close button of the result dialog. A tab root is left by
// switching to the first tab, a pushed screen by popping it.
void QrScannerScreen::leave()
{
    if (m_isTabRoot)
        m_state.setTabIndex(0);
    else
        ScreenNavigation::popIfPossible(this);
}

QCoro::Task<> QrScannerScreen::processScannedData(QString text)
{
    QPointer<QrScannerScreen> guard(this);
    // Taken before the first wait because m_state is reached through this: once the screen is
    // gone, the member can no longer be read, but the attempt must still be recorded.
    AppState *state = &m_state;
    const ScanPayload::Parsed parsed = ScanPayload::parse(text);
    const QString whole = parsed.text;
    // Waybill references and unrecognised text are sorted out before the connection check below;
    // the reference path does its own check, and a format error can be reported offline.
    if (parsed.form == Kind::waybillReference) {
        co_await verifyDispatchByReference(whole);
        co_return;
    }
    if (parsed.form == Kind::unrecognised) {
        // Not awaited, so the dialog appears without waiting for the recording to finish.
        state->recordTraceScanAttempt(QString::fromLatin1(ScanPayload::Outcome::invalidFormat),
                                      QString::fromLatin1(ScanPayload::Kind::unknown), whole);
        showResultDialog(whole, false,
                         QStringLiteral("Expected KV1:H: (harvest), KV1:D: (dispatch), or a WAYBILL-… reference from a Kavendu waybill."),
                         QStringLiteral("Unrecognized QR Code"));
        co_return;
    }
    const QString tokenDetail = QStringLiteral("Token: ") + parsed.token;
    if (!state->isSupabaseActive() || !state->isOnline) {
        showResultDialog(tokenDetail, false, QString::fromLatin1(kScanTokenOfflineMessage), QStringLiteral("Online Verification Required"));
        co_return;
    }
    const bool dispatchTicket = parsed.form == Kind::dispatchTicket;
    const QString kind = scanKindOf(parsed.form);
    // C++ does not allow co_await inside a catch handler, so the handler just sets this flag and
    // the awaited recording happens after it.
    bool failed = false;
    std::optional<QVariantMap> record;
    try {
        if (dispatchTicket)
            record = co_await state->verifyDispatchQrToken(parsed.token);
        else
            record = co_await state->verifyHarvestQrToken(parsed.token);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        // Placed before the guard test on purpose: the failed attempt is recorded even if the
        // screen has closed, and recordUnverifiedScan makes its own check before the dialog.
        co_await recordUnverifiedScan(guard, state, ScanPayload::Outcome::unavailable, kind, whole, tokenDetail,
                                      QString::fromLatin1(kScanTokenErrorMessage), QStringLiteral("Verification Unavailable"));
        co_return;
    }
    if (!guard)
        co_return;
    // A dispatch ticket may carry a waybill reference as its token. With no record for a token
    // such as "waybill-12", the prefix test ignores case and the token goes to the reference
    // lookup as it was written; from there on the token, not the whole scanned text, is what gets
    // recorded.
    if (!record && dispatchTicket && parsed.token.toUpper().startsWith(QLatin1String("WAYBILL-"))) {
        co_await verifyDispatchByReference(parsed.token);
        co_return;
    }
    if (!record) {
        co_await recordUnverifiedScan(guard, state, ScanPayload::Outcome::notFound, kind, whole, tokenDetail,
                                      QString::fromLatin1(kScanTokenMissingMessage), QStringLiteral("Ticket Not Verified"));
        co_return;
    }
    if (dispatchTicket) {
        // The same flag pattern as above. A dispatch that was found but could not be presented is
        // reported as unavailable, not as verified.
        bool presentFailed = false;
        try {
            co_await presentVerifiedDispatch(*record, whole);
        } catch (...) {
            presentFailed = true;
        }
        if (presentFailed)
            co_await recordUnverifiedScan(guard, state, ScanPayload::Outcome::unavailable, kind, whole, tokenDetail,
                                          QString::fromLatin1(kScanTokenErrorMessage), QStringLiteral("Verification Unavailable"));
        co_return;
    }
    // From here on the record is a harvest; dispatch tickets have returned above.
    const QVariantMap harvest = *record;
    const QString detail = ScanPayload::harvestDetail(harvest);
    // Awaited before the dialog, whose message says that the verification was recorded.
    co_await state->recordTraceScanAttempt(QString::fromLatin1(ScanPayload::Outcome::verified), kind, whole);
    if (!guard)
        co_return;
    // Left empty unless the batch is still "sealed" and the current role is aggregator; an empty
    // action means the dialog has no "Receive at facility" button.
    Action reception;
    if (harvest.value(QStringLiteral("batch_status")).toString() == QLatin1String("sealed")
        && state->currentRole == UserRole::aggregator) {
        // The button is pressed some time after this coroutine has ended, so the action keeps its
        // own QPointer and its own copy of the harvest record.
        QPointer<QrScannerScreen> self(this);
        reception = [self, harvest] {
            if (self)
                ScreenNavigation::openRoute(self, QStringLiteral("/aggregator/coop-intake"), harvest);
        };
    }
    showResultDialog(detail, true, QStringLiteral("The live Kavendu record was found and this verification was recorded."),
                     QStringLiteral("Traceability Verified"), {}, reception);
}

QCoro::Task<> QrScannerScreen::verifyDispatchByReference(QString reference)
{
    QPointer<QrScannerScreen> guard(this);
    AppState *state = &m_state;
    const QString dispatchKind = QString::fromLatin1(ScanPayload::Kind::dispatch);
    // Needed here as well, since a plain waybill reference arrives without having passed the
    // connection check for tokens.
    if (!state->isSupabaseActive() || !state->isOnline) {
        showResultDialog(reference, false, QStringLiteral("Connect to the internet to look up this waybill at your active facility."),
                         QStringLiteral("Online Verification Required"));
        co_return;
    }
    const bool dryMill = state->activePrimaryFacilityType == QLatin1String("dry_mill");
    std::optional<QVariantMap> record;
    // Keeps the exception beyond the handler, where its text can be read and the recording can be
    // awaited.
    std::exception_ptr failure;
    try {
        // An active dry mill tries the parchment lookup first and falls back to the general one
        // when that finds nothing. If the first lookup throws, the second is skipped and the
        // waybill counts as unavailable.
        if (dryMill)
            record = co_await state->loadParchmentDispatchForDryMillReception(reference);
        if (!record)
            record = co_await state->lookupDispatchForDestinationReceipt(reference);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked ahead of the guard so that the failure is recorded even after the screen has closed.
    if (failure) {
        co_await recordUnverifiedScan(guard, state, ScanPayload::Outcome::unavailable, dispatchKind, reference,
                                      waybillFailureText(failure), QString::fromLatin1(kWaybillUnavailableMessage),
                                      QStringLiteral("Verification Unavailable"));
        co_return;
    }
    if (!guard)
        co_return;
    if (!record) {
        co_await recordUnverifiedScan(guard, state, ScanPayload::Outcome::notFound, dispatchKind, reference, reference,
                                      noWaybillRecordMessage(), QStringLiteral("Ticket Not Verified"));
        co_return;
    }
    // The "lines" key decides, whichever of the two lookups supplied the record: with it a dry
    // mill goes straight to the wizard, without it the waybill is presented like other dispatches.
    if (dryMill && record->contains(QStringLiteral("lines"))) {
        co_await openVerifiedDryMillReception(*record, reference);
        co_return;
    }
    // failureOf hands back what the presentation threw as a value, so no handler is needed and the
    // recording can be awaited below.
    const std::exception_ptr presentError = co_await Awaited::failureOf(presentVerifiedDispatch(*record, reference));
    if (presentError)
        co_await recordUnverifiedScan(guard, state, ScanPayload::Outcome::unavailable, dispatchKind, reference,
                                      waybillFailureText(presentError), QString::fromLatin1(kWaybillUnavailableMessage),
                                      QStringLiteral("Verification Unavailable"));
}

QCoro::Task<> QrScannerScreen::presentVerifiedDispatch(QVariantMap dispatch, QString scannedText)
{
    QPointer<QrScannerScreen> guard(this);
    AppState *state = &m_state;
    const QString dispatchKind = QString::fromLatin1(ScanPayload::Kind::dispatch);
    const QString status = dispatch.value(QStringLiteral("status")).toString();
    const QString dispatchId = dispatch.value(QStringLiteral("dispatch_id")).toString();
    // A dispatch found by token may lack the parchment record, so a dry mill loads it by dispatch
    // id and prefers the wizard. An exception from this load is not caught here; both callers turn
    // it into "Verification Unavailable".
    if (state->activePrimaryFacilityType == QLatin1String("dry_mill") && status == QLatin1String("dispatched") && !dispatchId.isEmpty()) {
        const std::optional<QVariantMap> parchment = co_await state->loadParchmentDispatchForDryMillReception(dispatchId);
        if (!guard)
            co_return;
        if (parchment) {
            co_await openVerifiedDryMillReception(*parchment, scannedText);
            co_return;
        }
    }
    const QString detail = ScanPayload::dispatchDetail(dispatch);
    // Asked just for a waybill still in status "dispatched". A failure of this check costs the
    // operator the receipt button but not the verification result, so it is swallowed here.
    bool receivable = false;
    if (status == QLatin1String("dispatched")) {
        try {
            receivable = co_await state->canReceiveDispatchAtDestination(dispatchId);
        } catch (...) {
            receivable = false;
        }
    }
    // Recorded before the guard test, so a verified scan is logged even if the screen closed
    // during the checks above.
    co_await state->recordTraceScanAttempt(QString::fromLatin1(ScanPayload::Outcome::verified), dispatchKind, scannedText);
    if (!guard)
        co_return;
    Action receipt;
    if (receivable) {
        // The dialog's button runs this later, hence the QPointer and the copied dispatch;
        // recordDestinationReceipt then takes its own copy for the time its dialog is open.
        QPointer<QrScannerScreen> self(this);
        receipt = [self, dispatch] {
            if (self)
                self->recordDestinationReceipt(dispatch);
        };
    }
    showResultDialog(detail, true, QStringLiteral("The live Kavendu waybill was found and this verification was recorded."),
                     QStringLiteral("Traceability Verified"), receipt);
}

QCoro::Task<> QrScannerScreen::recordDestinationReceipt(QVariantMap dispatch)
{
    QPointer<QrScannerScreen> guard(this);
    // The answer has three states: empty ends without a notice, true means received under dispute,
    // false means received normally.
    const std::optional<bool> disputed = co_await showDestinationDispatchReceiptDialog(this, dispatch, m_state);
    if (!guard || !disputed)
        co_return;
    if (*disputed)
        Kit::notice(this, QStringLiteral("Receipt recorded as disputed for resolution."), AppSnackBar::Tone::warning,
                    QStringLiteral("farmerSnackBar"));
    else
        Kit::notice(this,
                    QStringLiteral("Destination receipt recorded. Collection hubs can forward received stock from Dispatch."),
                    AppSnackBar::Tone::success, QStringLiteral("farmerSnackBar"));
}

QCoro::Task<> QrScannerScreen::openVerifiedDryMillReception(QVariantMap dispatch, QString scannedText)
{
    QPointer<QrScannerScreen> guard(this);
    AppState *state = &m_state;
    // The scan is logged as verified before the wizard opens, so the log does not depend on
    // whether the reception is completed.
    co_await state->recordTraceScanAttempt(QString::fromLatin1(ScanPayload::Outcome::verified),
                                           QString::fromLatin1(ScanPayload::Kind::dispatch), scannedText);
    if (!guard)
        co_return;
    // Resumes when the wizard is gone. A pushed scanner then removes itself, so the operator does
    // not land on it again; a tab root stays.
    const bool stillShown = co_await openDryMillWizard(dispatch);
    if (stillShown && guard && !m_isTabRoot)
        ScreenNavigation::popIfPossible(this);
}

QCoro::Task<bool> QrScannerScreen::openDryMillWizard(QVariantMap dispatch)
{
    QPointer<QrScannerScreen> guard(this);
    // Without a navigator no wizard is pushed, and the answer is true straight away.
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    if (!navigator)
        co_return true;
    QVariantMap values;
    values.insert(QStringLiteral("dispatch"), dispatch);
    ScreenNavigation::pushRegistered(this, QStringLiteral("DryMillParchmentReceptionWizard"), values);
    // Relies on the push having made the wizard the current page by now; the wait below ends when
    // that widget is destroyed, however the wizard was closed.
    QPointer<QWidget> page = navigator->currentWidget();
    if (page)
        co_await qCoro(page.data(), &QObject::destroyed);
    // The scanner may have been destroyed while the wizard was open, so the answer is read from
    // the guard after the wait.
    co_return bool(guard);
}

void QrScannerScreen::showResultDialog(const QString &detail, bool success, const QString &message, const QString &title,
                                       Action onDestinationReceipt, Action onReception)
{
    // The modal is created on the window, not on this screen, so the Close handler cannot count on
    // the screen still being there.
    QPointer<QrScannerScreen> self(this);
    // Captures by value because the button handlers outlive this call; references to the
    // parameters would dangle by the time a button is pressed. The builder reaches the screen
    // through self, not through this.
    auto card = [=](GateModal *modal) -> QFrame * {
        auto *frame = new QFrame(modal);
        frame->setObjectName(QStringLiteral("scanResultDialog"));
        frame->setProperty("success", success);
        frame->setStyleSheet(QStringLiteral("QFrame#scanResultDialog { background: white; border-radius: 18px; }"));
        auto *column = Kit::column(frame, {20, 18, 20, 16}, 10);
        auto *head = new QHBoxLayout;
        const QColor mark = success ? QColor(AppTheme::Palette::green600) : QColor(AppTheme::Palette::red600);
        head->addWidget(Kit::iconTile(success ? QStringLiteral("check_circle") : QStringLiteral("error"), 32, mark,
                                      Kit::tint(mark, 0.12), frame, true));
        QLabel *t = Kit::text(title, {17, 800, QColor(AppTheme::Palette::slate900)}, frame, Kit::TextLook::bodyRich);
        t->setObjectName(QStringLiteral("scanResultTitle"));
        t->setWordWrap(true);
        head->addWidget(t, 1);
        column->addLayout(head);
        QLabel *m = Kit::text(message, {13, 400, QColor(AppTheme::Palette::slate700)}, frame, Kit::TextLook::bodyRich);
        m->setObjectName(QStringLiteral("scanResultMessage"));
        m->setWordWrap(true);
        column->addWidget(m);
        // A token is one long word: it is broken into lines of its own so that it wraps
        // inside the box instead of running out of it.
        QLabel *d = new QLabel(breakLongWords(detail, 40), frame);
        d->setObjectName(QStringLiteral("scanResultDetail"));
        d->setWordWrap(true);
        d->setTextInteractionFlags(Qt::TextSelectableByMouse);
        d->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { background: %slate100; border-radius: 10px; padding: 10px; color: %slate900; "
                                        "font-family: 'DejaVu Sans Mono'; font-size: 12px; }")));
        column->addWidget(d);
        // Created without a parent; it joins the card's column once the buttons are in.
        auto *buttons = Kit::row(nullptr, 8);
        auto add = [&](const QString &caption, const char *name, const char *role) {
            QPushButton *b = Kit::iconCaptionButton(caption, role, QString(), frame);
            b->setObjectName(QLatin1String(name));
            buttons->addWidget(b);
            return b;
        };
        QPushButton *rescan = add(QStringLiteral("Rescan"), "scanResultRescan", AppTheme::Role::secondaryButton);
        // Rescan dismisses the dialog and leaves the scanner open for the next ticket, whereas
        // Close below also leaves the scanner.
        QObject::connect(rescan, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
        // The two optional buttons follow from the actions passed in: a receivable dispatch brings
        // this one, a sealed harvest the next one, and failure results bring neither.
        if (onDestinationReceipt) {
            QPushButton *confirm = add(QStringLiteral("Confirm receipt"), "scanResultConfirmReceipt", AppTheme::Role::primaryButton);
            // The dialog is dismissed before the action runs, because the action opens a dialog of
            // its own.
            QObject::connect(confirm, &QPushButton::clicked, modal, [modal, onDestinationReceipt] {
                modal->dismiss();
                onDestinationReceipt();
            });
        }
        if (onReception) {
            QPushButton *receive = add(QStringLiteral("Receive at facility"), "scanResultReceive", AppTheme::Role::primaryButton);
            // Dismissed first here too, since the action moves on to the intake route.
            QObject::connect(receive, &QPushButton::clicked, modal, [modal, onReception] {
                modal->dismiss();
                onReception();
            });
        }
        QPushButton *close = add(QStringLiteral("Close"), "scanResultClose", AppTheme::Role::textButton);
        QObject::connect(close, &QPushButton::clicked, modal, [modal, self] {
            modal->dismiss();
            if (self)
                self->leave();
        });
        column->addLayout(buttons);
        return frame;
    };
    GateModalOptions options;
    options.barrierDismissible = false;
    options.maxCardWidth = 520;
    new GateModal(window(), card, options);
}
