/*
 * Lists open disputes as cards and lets a person resolve one in a modal dialog. Rows come from
 * AppState through fetchRows, and render turns the current m_rows into either a load state, an
 * empty notice or one card per row. A card's button leads through resolve to runResolve, which
 * opens the form; its Save handler sends the resolution and then reloads the list. The dialog, the
 * form and the screen can each disappear while a call is running, so the asynchronous code holds
 * them through QPointer and checks before use.
 */
#include "screens/facility_admin/dispute_queue_screen.h"

#include "screens/facility_admin/staff_floor_widgets.h"
#include "services/app_state.h"
#include "services/facility_admin/facility_admin_rules.h"
#include "services/facility_admin/facility_staff_errors.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_text_area.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace {

// Row values are looked up by key, and a missing key gives an invalid QVariant; that and a null
// value both become an empty string.
QString disputeQueueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString();
}

// The resolve form: the basis, the accept switch, "Cancel" and "Save". Save stays
// disabled while the call runs, so one press records one resolution.
class DisputeResolveForm : public QWidget
{
public:
    explicit DisputeResolveForm(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("disputeResolveForm"));
        auto *column = Kit::column(this, {24, 4, 24, 20}, 12);
        resolution = Kit::addTextArea(column, QStringLiteral("Resolution and adjustment basis"),
                                      QStringLiteral("disputeResolutionField"), 3, this);
        accept = new QCheckBox(QStringLiteral("Accept resolution"), this);
        accept->setObjectName(QStringLiteral("disputeAcceptSwitch"));
        // Starts ticked, so saving without touching the switch sends an acceptance.
        accept->setChecked(true);
        column->addWidget(accept);
        cancel = StaffFloorWidgets::dismissButton(QStringLiteral("Cancel"), QStringLiteral("disputeResolveCancel"), this);
        save = new Kit::BusyButton(QStringLiteral("Save"), this);
        save->setObjectName(QStringLiteral("disputeResolveSave"));
        StaffFloorWidgets::addButtonRow(column, cancel, save);
    }

    // Public so that the dialog's handlers can wire and read them directly. The widgets are
    // children of the form, so these pointers are valid only while the form lives.
    QPlainTextEdit *resolution = nullptr;
    QCheckBox *accept = nullptr;
    QPushButton *cancel = nullptr;
    Kit::BusyButton *save = nullptr;
};

} // namespace

DisputeQueueScreen::DisputeQueueScreen(QWidget *parent)
    : DisputeQueueScreen(AppState::instance(), parent)
{
}

DisputeQueueScreen::DisputeQueueScreen(AppState &state, QWidget *parent)
    : StaffRowsPage(state, QStringLiteral("disputeQueueScreen"), QStringLiteral("Dispute queue"), parent)
{
    enablePullToRefresh();
    // The first load begins on construction; the same call refreshes the list after a resolution
    // is saved.
    reload();
}

QCoro::Task<QList<QVariantMap>> DisputeQueueScreen::fetchRows()
{
    return m_state.loadFacilityDisputes();
}


void DisputeQueueScreen::render()
{
    QWidget *content = clearBody();
    // Checked before the empty case, so a list that is still loading or failed to load is not
    // reported as having no disputes.
    if (renderLoadState({QStringLiteral("disputeQueueSpinner"), QStringLiteral("disputeQueueError"),
                         QStringLiteral("disputeQueueRetry"), QStringLiteral("Failed to load disputes: ")}))
        return;
    if (m_rows.isEmpty()) {
        // Equal stretches above and below keep the notice vertically centred.
        m_body->addStretch(1);
        QLabel *empty = Kit::text(QStringLiteral("No open disputes."), {15, 500, AppTheme::Palette::slate500}, content, Kit::TextLook::plain);
        empty->setObjectName(QStringLiteral("disputeQueueEmpty"));
        m_body->addWidget(empty, 0, Qt::AlignHCenter);
        m_body->addStretch(1);
        return;
    }
    for (const QVariantMap &row : m_rows) {
        QFrame *card = Kit::card(content, QStringLiteral("disputeCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
        auto *line = Kit::row(card, {16, 14, 16, 14}, 12);
        auto *icon = new QLabel(card);
        icon->setPixmap(AppIcon::pixmap(QStringLiteral("warning"), 24, QColor::fromRgba(AppTheme::Color::warningText)));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = Kit::column(nullptr, 4);
        // An object_type of "batch" with an object_id of "42" reads "batch • 42"; the separator
        // stays even when either value is missing.
        QLabel *title = Kit::text(disputeQueueText(row.value(QStringLiteral("object_type"))) + QStringLiteral(" • ")
                                      + disputeQueueText(row.value(QStringLiteral("object_id"))),
                                  {15, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
        title->setObjectName(QStringLiteral("disputeTitle"));
        // The disputed record's type as the backend gives it.
        AppTheme::setVerbatim(title);
        title->setWordWrap(true);
        texts->addWidget(title);
        QLabel *reason = Kit::text(disputeQueueText(row.value(QStringLiteral("reason"))),
                                   {13, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
        reason->setObjectName(QStringLiteral("disputeReason"));
        reason->setWordWrap(true);
        texts->addWidget(reason);
        line->addLayout(texts, 1);
        auto *resolveButton = new QPushButton(buttonCaption(QStringLiteral("Resolve")), card);
        resolveButton->setObjectName(QStringLiteral("disputeResolveButton"));
        resolveButton->setProperty("kvRole", QStringLiteral("secondary"));
        // The row is captured by value, because a reload replaces m_rows while the handler needs
        // the dispute this card was drawn for.
        connect(resolveButton, &QPushButton::clicked, this, [this, row] { resolve(row); });
        line->addWidget(resolveButton, 0, Qt::AlignVCenter);
        m_body->addWidget(card);
    }
    m_body->addStretch(1);
}

void DisputeQueueScreen::resolve(const QVariantMap &row)
{
    // The returned task is not awaited: a QCoro task starts at once and carries on after its
    // handle is dropped.
    runResolve(row);
}

// Takes the row by value so the coroutine keeps its own copy; a reference could dangle once the
// clicked card is rebuilt.
QCoro::Task<> DisputeQueueScreen::runResolve(QVariantMap row)
{
    QPointer<DisputeQueueScreen> self(this);
    // Lets the save handler reach the state without going through the screen, which may be gone by
    // then. The pointer is unguarded, so the state must outlive the dialog and its call.
    AppState *state = &m_state;
    const QString disputeId = disputeQueueText(row.value(QStringLiteral("dispute_id")));
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Resolve dispute");
    options.titleIcon = QStringLiteral("warning");
    options.iconColor = QColor::fromRgba(AppTheme::Color::warningText);
    options.expandBody = false;
    ResponsiveModal::BodyBuilder body = [self, state, disputeId](ResponsiveModal *modal) -> QWidget * {
        auto *form = new DisputeResolveForm;
        QPointer<ResponsiveModal> guard(modal);
        QPointer<DisputeResolveForm> formGuard(form);
        QObject::connect(form->cancel, &QPushButton::clicked, form, [guard] {
            if (guard)
                guard->dismiss();
        });
        // Once a basis is typed, a press beside the dialog no longer throws it away.
        QObject::connect(form->resolution, &QPlainTextEdit::textChanged, form, [guard] {
            // Any edit triggers this and nothing here reverts it, so clearing the text again
            // leaves the setting in place.
            if (guard)
                guard->setDismissible(false);
        });
        QObject::connect(form->save, &QPushButton::clicked, form, [self, state, disputeId, guard, formGuard] {
            // A second press during a running call ends here, in addition to the button being
            // disabled.
            if (!formGuard || formGuard->save->isBusy())
                return;
            formGuard->save->setBusy(true);
            formGuard->save->setEnabled(false);
            // Both values are read before the call starts, so later edits to the form do not
            // change what is sent.
            const bool accept = formGuard->accept->isChecked();
            const QString resolution = formGuard->resolution->toPlainText();
            // Everything is passed as a parameter and nothing is captured: parameters are copied
            // into the coroutine frame, while captures would die with this closure when the click
            // handler returns, before the call finishes.
            auto run = [](AppState *appState, bool acceptFlag, QString id, QString text, QPointer<ResponsiveModal> modalGuard,
                          QPointer<DisputeResolveForm> form, QPointer<DisputeQueueScreen> screen) -> QCoro::Task<> {
                // A failure arrives as an exception pointer instead of being thrown; an empty one
                // means the resolution was recorded.
                std::exception_ptr failure = co_await Awaited::failureOf(
                    appState->resolveTraceabilityDispute(acceptFlag, id, text));
                if (failure) {
                    // The dialog stays open with its text after a failure, and Save is enabled
                    // again for another try.
                    if (form) {
                        form->save->setBusy(false);
                        form->save->setEnabled(true);
                        Kit::colouredNotice(form, FacilityStaffErrors::shownText(failure), AppTheme::Color::dangerText);
                    }
                    co_return;
                }
                if (modalGuard)
                    modalGuard->closeWith(QVariant(true));
                // Independent of the dialog check above, so the list is refreshed even if the
                // dialog has already closed.
                if (screen)
                    screen->reload();
            };
            run(state, accept, disputeId, resolution, guard, formGuard, self);
        });
        return form;
    };
    co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    // The screen may have been destroyed while the dialog was open, so members must not be touched
    // after the await without this check.
    if (!self)
        co_return;
}
