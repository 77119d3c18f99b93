/*
 * Lists the grade outputs on hold and runs their release. reload() starts the load, and
 * showLoaded() passes the result to the source model, the header pills and the list, while the
 * cards read the same rows through the filter model. A click on a card's button leads to
 * release(), which opens the dialog, sends what the dialog left in a shared HeldReleaseAttempt and
 * loads the list again on success. While a release runs its row is marked by id in the source
 * model.
 */
#include "screens/processing/held_grade_outputs_screen.h"

#include "l10n/user_error_text.h"
#include "screens/processing/held_output_release_dialog.h"
#include "screens/processing/held_outputs_model.h"
#include "services/app_state.h"
#include "services/processing/held_outputs_view.h"
#include "services/processing/processing_figures.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_snack_bar.h"
#include "widgets/page_state_stack.h"
#include "widgets/processing/header_pill.h"
#include "widgets/processing/processing_list_states.h"
#include "widgets/processing/processing_screen_loads.h"
#include "widgets/shell/desktop_modal_helper.h"

namespace {

namespace Held = HeldOutputsView;

// The record and the attempt are captured by value, so the builder does not depend on the caller's
// locals. The shared attempt carries the notes, references and photo paths back, since the modal's
// own result is just a yes or no.
ResponsiveModal::BodyBuilder heldReleaseBody(AppState *state, QVariantMap record,
                                             std::shared_ptr<HeldReleaseAttempt> attempt)
{
    return [state, record, attempt](ResponsiveModal *modal) -> QWidget * {
        return new HeldOutputReleaseDialog(*state, record, attempt, modal);
    };
}

ResponsiveModalOptions heldReleaseOptions()
{
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 520;
    options.expandBody = false;
    return options;
}

// An empty exception pointer means the release succeeded.
void heldShowOutcome(QWidget *context, const std::exception_ptr &failure)
{
    if (failure)
        AppSnackBar::showToned(context, UserErrorText::actionMessage(failure, QStringLiteral("Processing")), AppSnackBar::Tone::error);
    else
        AppSnackBar::showToned(context, QStringLiteral("Grade output released and available for dispatch."),
                               AppSnackBar::Tone::success, std::chrono::milliseconds(4000));
}

// Its result goes to the base class constructor, before the screen's members exist, so it is a
// free function that uses no screen state.
ProcessingCardListPage::Spec heldPageSpec()
{
    ProcessingCardListPage::Spec spec;
    spec.objectName = QStringLiteral("HeldGradeOutputsScreen");
    spec.prefix = QStringLiteral("held");
    spec.barTitle = QStringLiteral("Held Grade Outputs");
    spec.badgeIcon = QStringLiteral("lock_clock");
    spec.badgeColour = QColor(AppTheme::Palette::amber600);
    spec.badgeFill = QColor(AppTheme::Palette::amber100);
    spec.title = QStringLiteral("Held Grade Inventory");
    spec.refreshTip = QStringLiteral("Refresh Held Lots");
    spec.banner = QStringLiteral("Held Grade Inventory · Releasing an output makes it immediately dispatchable.");
    spec.bannerColour = AppTheme::Css::amber700;
    spec.searchHint = QStringLiteral("Search held outputs by lot code, source lot, or grade...");
    spec.emptyIcon = QStringLiteral("verified_user");
    spec.emptyTitle = QStringLiteral("No grade outputs are currently on hold.");
    spec.emptyLine = QStringLiteral("All processed outputs have been verified and released for dispatch orders.");
    spec.noResultsLine = QStringLiteral("Check for typos or try searching by lot code, source lot, or grade.");
    spec.noMatchLead = QStringLiteral("No held grade outputs match ");
    return spec;
}

} // namespace

HeldGradeOutputsScreen::HeldGradeOutputsScreen(AppState &state, QWidget *parent)
    : ProcessingCardListPage(heldPageSpec(), parent)
    , m_state(state)
    , m_outputs(new ProcessingRowsLoad(this))
    , m_model(new HeldOutputsModel(this))
    , m_filtered(new HeldOutputsFilterModel(this))
    , m_delegate(new HeldOutputDelegate(this))
{
    m_filtered->setSourceModel(m_model);
    setCardModel(m_filtered, m_delegate);
    m_holdPill = addHeaderPill(QColor(AppTheme::Palette::amber50), QColor(AppTheme::Palette::amber700),
                               QStringLiteral("lock_clock"), QStringLiteral("heldHoldPill"));
    m_gradesPill = addHeaderPill(QColor(AppTheme::Palette::blue50), QColor(AppTheme::Palette::blue700),
                                 QStringLiteral("grain"), QStringLiteral("heldGradesPill"));

    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_delegate, &HeldOutputDelegate::releaseRequested, this, [this](const QVariantMap &record) { release(record); });
    // The pills and these callbacks have to be in place before the first reload() below, because
    // showLoaded() writes to both pills.
    pages()->follow(m_outputs,
                    {QStringLiteral("Could not load the held grade outputs."), QStringLiteral("Retry"),
                     [this] { reload(); }, [this] { showLoaded(); }, [this] { Q_EMIT loadFinished(); }});
    reload();
}

HeldGradeOutputsScreen::~HeldGradeOutputsScreen() = default;

void HeldGradeOutputsScreen::reload()
{
    // The loader captures the state and not the screen, so it does not need the screen to be
    // alive.
    AppState *s = &m_state;
    m_outputs->start([s] { return s->loadHeldProcessedInventoryLots(); });
}

void HeldGradeOutputsScreen::showLoaded()
{
    // The model is filled first because renderHeader() summarises the model's records.
    m_model->setRecords(m_outputs->value());
    renderHeader();
    showList();
}

void HeldGradeOutputsScreen::renderHeader()
{
    // The summary covers the source model and not the filtered one, so a search leaves the pills
    // unchanged.
    const Held::Summary summary = Held::summarize(m_model->records());
    m_holdPill->setLabel(Held::holdPill(summary));
    m_gradesPill->setLabel(Held::gradesPill(summary));
}

// The record is taken by value because the coroutine needs it after suspending, when the caller's
// map may be gone.
QCoro::Task<> HeldGradeOutputsScreen::release(QVariantMap record)
{
    // The screen can be destroyed during either wait. `self` detects that, and the state is held
    // as a local so that it is not reached through `this`.
    QPointer<HeldGradeOutputsScreen> self(this);
    AppState &state = m_state;
    const auto attempt = std::make_shared<HeldReleaseAttempt>();
    const ResponsiveModal::BodyBuilder body = heldReleaseBody(&state, record, attempt);
    const ResponsiveModalOptions options = heldReleaseOptions();
    Q_EMIT releaseDialogOpened();
    const std::optional<QVariant> confirmed = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    // A modal closed without a result counts like Cancel: nothing is sent and releaseFinished is
    // not emitted.
    if (!self || !confirmed || !confirmed->toBool())
        co_return;
    // Photos still uploading are not waited for: only those stored by now are sent.
    const QStringList evidence = Held::evidenceList(attempt->references, attempt->photoPaths);
    const QString id = ProcessingFigures::text(record.value(QStringLiteral("processed_inventory_lot_id")));
    HeldOutputsModel *model = m_model;
    model->setReleasing(id, true);
    // The failure comes back as a value and not as a throw, so the mark set above is cleared on
    // both paths.
    std::exception_ptr failure = co_await Awaited::failureOf(
        state.releaseHeldProcessedInventoryLot(id, attempt->notes, evidence));
    // The model is a child of the screen and goes with it, so it must not be touched before this
    // check.
    if (!self)
        co_return;
    model->setReleasing(id, false);
    heldShowOutcome(this, failure);
    // A released output stays listed until this load replaces the records; after a failure the
    // rows are kept as they are.
    if (!failure)
        reload();
    Q_EMIT releaseFinished(id, !failure);
}
