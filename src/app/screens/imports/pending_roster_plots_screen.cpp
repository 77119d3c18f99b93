/*
 * Lists plots that await approval and lets the user select some and approve them in bulk under a
 * typed reference. A reload starts a numbered request; its answer sets the phase and build()
 * redraws the body for it. Cards, checkboxes and the select-all button change only the shared list
 * of selected ids, and the cards and the approval bar are then brought into line with that list. A
 * successful approval clears the selection and loads the list again. The approval bar sits outside
 * the rebuilt body, so the typed reference outlives each redraw.
 */
#include "screens/imports/pending_roster_plots_screen.h"

#include "l10n/key_labels.h"
#include "l10n/user_error_text.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/flow_layout.h"
#include "widgets/imports/column_stack_grid.h"
#include "widgets/kit/kit.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

namespace {

using namespace RosterScreenParts;

constexpr int kPendingPlotsMaxWidth = 1200;
constexpr QRgb kPendingPlotSelectedGround = AppTheme::Palette::green50;
constexpr QRgb kPendingPlotBorder = AppTheme::Palette::slate200;

// A plot card: a tap anywhere but on its checkbox toggles the plot.
class PendingRosterPlotCard : public QFrame
{
public:
    // The tap action comes in as a std::function instead of a signal, so this class needs no
    // Q_OBJECT and can live in the anonymous namespace of a .cpp file.
    PendingRosterPlotCard(std::function<void()> onTap, QWidget *parent)
        : QFrame(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the card and released outside it does not count as a tap.
        // The checkbox handles its own mouse events, so one click there does not toggle the plot a
        // second time through the card.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
        // The base handler still runs on this card after the tap action, so the action must not
        // delete the card. setSelected() keeps to this: it restyles cards and does not rebuild
        // them.
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// Sets the look of a card and records the state it was drawn for. The rule is bound to the object
// name pendingPlotCard, because QLabel is also a QFrame and a plain QFrame rule would put the
// border round the labels inside. The card needs that object name for the style to apply.
void pendingPlotStyle(QFrame *card, bool selected)
{
    card->setStyleSheet(QStringLiteral("QFrame#pendingPlotCard { background: %1; border: %2px solid %3; border-radius: 12px; }")
                            .arg(QColor::fromRgba(selected ? kPendingPlotSelectedGround : AppTheme::Palette::white).name())
                            .arg(selected ? 2 : 1)
                            .arg(QColor::fromRgba(selected ? kGreen : kPendingPlotBorder).name()));
    // updateCards() reads this property to skip cards that already have the right look, so the
    // style and the property must change together.
    card->setProperty("selected", selected);
}

QLabel *pendingPlotsWrapped(const QString &text, int size, int weight, QRgb colour, QWidget *parent, const char *name)
{
    QLabel *label = Kit::text(text, {size, weight, QColor::fromRgba(colour)}, parent, Kit::TextLook::plain);
    label->setWordWrap(true);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

PendingRosterPlotsScreen::PendingRosterPlotsScreen(QWidget *parent)
    : PendingRosterPlotsScreen(AppState::instance(), parent)
{
}

PendingRosterPlotsScreen::PendingRosterPlotsScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("pendingRosterPlotsScreen"));
    m_page = buildPage(this, QStringLiteral("Pending plots (reception & roster)"), kPendingPlotsMaxWidth,
                       QStringLiteral("pendingPlots"));
    // The bar and the body are parented to the widget that owns the content layout, the same
    // widget they are laid out in.
    QWidget *content = m_page.content->parentWidget();
    m_approvalBar = buildApprovalBar(content);
    m_page.content->addWidget(m_approvalBar);
    auto *body = new QWidget(content);
    body->setObjectName(QStringLiteral("pendingPlotsBody"));
    m_body = Kit::column(body, {0, 0, 0, 0}, 12);
    m_page.content->addWidget(body, 1);
    // Comes last because reload() calls build() at once, which uses both m_approvalBar and m_body.
    reload();
}

// Maps a width to a number of card columns; the lower bounds are inclusive. For example, 649 gives
// 1, 650 and 1049 give 2, and 1050 gives 3. It is static so that the grid can take it as a plain
// function pointer.
int PendingRosterPlotsScreen::columnsForWidth(int width)
{
    if (width >= 1050)
        return 3;
    if (width >= 650)
        return 2;
    return 1;
}

// Turns the stored source code into the short word on the chip. An unknown code falls through to
// "Other". buildPlotCard() compares the result with "Desk" to pick the colour, so a change of that
// word has to be made in both places.
QString PendingRosterPlotsScreen::sourceLabel(const QVariant &source)
{
    const QString code = text(source);
    if (code == QLatin1String("reception_desk"))
        return QStringLiteral("Desk");
    if (code == QLatin1String("roster_import"))
        return QStringLiteral("Import");
    return QStringLiteral("Other");
}

void PendingRosterPlotsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Margins and the layout of the approval controls follow the width of the whole window, not
    // that of this widget.
    fitMargins(m_page, window()->width());
    placeApprovalControls();
}

// ---- Loading ----

void PendingRosterPlotsScreen::reload()
{
    // Each reload takes a new number, which makes the answers to earlier requests stale.
    const int generation = ++m_generation;
    m_phase = Phase::loading;
    build();
    // The returned task is not kept: a QCoro coroutine starts at once and runs on without its task
    // object.
    load(generation);
}

QCoro::Task<> PendingRosterPlotsScreen::load(int generation)
{
    // The screen can be closed while the request runs, so this guarded pointer is checked before
    // any member is touched after the wait.
    QPointer<PendingRosterPlotsScreen> self(this);
    AppState *state = &m_state;
    QList<QVariantMap> rows;
    // A failure comes back as a value, not as a throw; a null pointer means success, with the
    // answer in rows.
    const std::exception_ptr failure = co_await Awaited::failureOf(state->listPendingRosterPlots(), rows);
    // The pointer is tested first, because m_generation is itself a member. If reload() runs
    // twice, the answer to request 1 finds m_generation at 2 and is dropped, so it cannot
    // overwrite the newer list.
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        m_failure = UserErrorText::loadMessage(failure, QStringLiteral("Pending roster plots"));
        m_phase = Phase::failed;
    } else {
        m_plots = rows;
        m_phase = Phase::loaded;
    }
    build();
}

// ---- Selection and approval ----

void PendingRosterPlotsScreen::setSelected(const QString &plotId, bool selected)
{
    // A plot without an id cannot be named in an approval request, so it does not enter the
    // selection.
    if (plotId.isEmpty())
        return;
    // The contains() test keeps an id from being listed twice, which matters because the size of
    // the list is the count on the button and is compared with the number of plots.
    if (selected && !m_selected.contains(plotId))
        m_selected.append(plotId);
    else if (!selected)
        m_selected.removeAll(plotId);
    updateCards();
    updateApprovalBar();
}

// Clears the selection when its size equals the number of plots, and otherwise adds what is not
// yet selected. With 2 of 5 plots selected, a click adds the other 3; the next click clears all 5.
void PendingRosterPlotsScreen::toggleSelectAll()
{
    if (!m_plots.isEmpty() && m_selected.size() == m_plots.size()) {
        m_selected.clear();
    } else {
        for (const QVariantMap &plot : std::as_const(m_plots)) {
            const QString id = text(plot.value(QStringLiteral("plot_id")));
            if (!id.isEmpty() && !m_selected.contains(id))
                m_selected.append(id);
        }
    }
    updateCards();
    updateApprovalBar();
}

QCoro::Task<> PendingRosterPlotsScreen::approveSelected()
{
    // The busy check stops a second approval from starting while one is still under way.
    if (m_selected.isEmpty() || m_busy)
        co_return;
    const QString reference = m_reference->text().trimmed();
    // The length is counted after trimming: " AB " has 2 characters left and is refused, while
    // "A-1" passes.
    if (reference.size() < 3) {
        Kit::colouredNotice(this, QStringLiteral("Enter a resolution reference."), AppTheme::Color::dangerText);
        co_return;
    }
    QPointer<PendingRosterPlotsScreen> self(this);
    AppState *state = &m_state;
    // Works on a copy, so the request keeps the ids that were selected when it began.
    const QStringList ids = m_selected;
    setBusy(true);
    const std::exception_ptr failure = co_await Awaited::failureOf(state->approveLegacyRosterPlotsBulk(ids, reference));
    if (!self)
        co_return;
    // After a failure the selection and the reference stay as they are, so the user can try again
    // without entering them anew.
    if (failure) {
        Kit::colouredNotice(this, shownFailure(failure), AppTheme::Color::dangerText);
    } else {
        // Cleared before the reload, so the new cards are not drawn as selected and the button
        // count starts again at 0.
        m_selected.clear();
        reload();
        Kit::colouredNotice(this, QStringLiteral("Plots approved for reception intake."), AppTheme::Color::successText);
    }
    // Runs on success and on failure, or the progress page would stay up and the button disabled.
    // After a success the reload is still waiting at this point, so the body shows its own
    // spinner.
    setBusy(false);
}

// Switches the page stack to index 1 while busy and back to 0 afterwards. The bar is refreshed
// too, because the approve button depends on m_busy.
void PendingRosterPlotsScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_page.pages->setCurrentIndex(busy ? 1 : 0);
    updateApprovalBar();
}

// ---- Builders ----

void PendingRosterPlotsScreen::build()
{
    Kit::clearLayout(m_body);
    // The entries hold bare pointers to cards of the body just cleared, so they must go with it;
    // otherwise updateCards() would reach old cards.
    m_cards.clear();
    QWidget *parent = m_body->parentWidget();
    // The bar shows only after a successful load, so nothing can be approved from it during
    // loading or after a failed load.
    m_approvalBar->setVisible(m_phase == Phase::loaded);
    if (m_phase == Phase::loading) {
        auto *spinner = new BusySpinner(32, QColor::fromRgba(AppTheme::Palette::green700), parent);
        spinner->setObjectName(QStringLiteral("pendingPlotsSpinner"));
        m_body->addSpacing(48);
        m_body->addWidget(spinner, 0, Qt::AlignHCenter);
        m_body->addStretch(1);
        return;
    }
    if (m_phase == Phase::failed) {
        m_body->addSpacing(48);
        auto *icon = new QLabel(parent);
        icon->setPixmap(AppIcon::pixmap(QStringLiteral("error"), 40, QColor::fromRgba(kRed)));
        m_body->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *message = pendingPlotsWrapped(QStringLiteral("Could not load plots: ") + m_failure, 14, 500,
                                              AppTheme::Palette::slate600, parent, "pendingPlotsError");
        message->setAlignment(Qt::AlignHCenter);
        m_body->addWidget(message);
        auto *retry = new QPushButton(buttonCaption(QStringLiteral("Try Again")), parent);
        retry->setObjectName(QStringLiteral("pendingPlotsRetry"));
        retry->setProperty("kvRole", QStringLiteral("secondary"));
        connect(retry, &QPushButton::clicked, this, [this] { reload(); });
        m_body->addWidget(retry, 0, Qt::AlignHCenter);
        m_body->addStretch(1);
        return;
    }
    // The list may have a new length, so the count, the button state and the select-all caption
    // are worked out afresh, also when the list is empty.
    updateApprovalBar();
    if (m_plots.isEmpty()) {
        m_body->addSpacing(40);
        auto *tick = new QLabel(parent);
        tick->setPixmap(AppIcon::pixmap(QStringLiteral("check_circle"), 48, QColor::fromRgba(kGreen)));
        m_body->addWidget(tick, 0, Qt::AlignHCenter);
        QLabel *title = pendingPlotsWrapped(QStringLiteral("No pending plots"), 17, 700, AppTheme::Palette::slate900, parent,
                                            "pendingPlotsEmpty");
        title->setAlignment(Qt::AlignHCenter);
        m_body->addWidget(title);
        QLabel *note =
            pendingPlotsWrapped(QStringLiteral("All roster plots have been reviewed and approved for reception intake."), 13, 400,
                                AppTheme::Palette::slate500, parent, "pendingPlotsEmptyNote");
        note->setAlignment(Qt::AlignHCenter);
        m_body->addWidget(note);
        m_body->addStretch(1);
        return;
    }
    m_body->addWidget(buildPlotsGrid(parent));
    m_body->addStretch(1);
}

// Builds the bar once, from the constructor, and stores the widgets that the later updates work
// on.
QWidget *PendingRosterPlotsScreen::buildApprovalBar(QWidget *parent)
{
    QFrame *bar =
        Kit::card(parent, QStringLiteral("pendingPlotsApprovalBar"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    auto *column = Kit::column(bar, {18, 16, 18, 16}, 10);
    auto *head = Kit::row(nullptr, 12);
    auto *titles = Kit::column(nullptr, 2);
    titles->addWidget(pendingPlotsWrapped(QStringLiteral("Legacy Plot Intake Eligibility"), 16, 700, AppTheme::Palette::slate900,
                                          bar, "pendingPlotsBarTitle"));
    titles->addWidget(
        pendingPlotsWrapped(QStringLiteral("Manager attestation required for legacy roster plot EUDR intake eligibility."), 12,
                            400, AppTheme::Palette::slate500, bar, "pendingPlotsBarSubtitle"));
    head->addLayout(titles, 1);
    m_toggle = new QPushButton(buttonCaption(QStringLiteral("Select all")), bar);
    m_toggle->setObjectName(QStringLiteral("pendingPlotsToggle"));
    m_toggle->setProperty("kvRole", QStringLiteral("text"));
    connect(m_toggle, &QPushButton::clicked, this, [this] { toggleSelectAll(); });
    head->addWidget(m_toggle, 0, Qt::AlignTop);
    column->addLayout(head);

    Kit::LabelledEdit field = Kit::labelledEdit(bar, QStringLiteral("pendingPlotsReference"),
                                              QStringLiteral("Resolution reference"), QString(),
                                              QStringLiteral("Enter board or manager attestation reference."));
    field.edit->setPlaceholderText(QStringLiteral("e.g. COOP-ATTEST-2026-08"));
    m_reference = field.edit;
    m_referenceBox = field.box;
    m_approve = new QPushButton(bar);
    m_approve->setObjectName(QStringLiteral("pendingPlotsApprove"));
    m_approve->setIcon(AppIcon::pixmap(QStringLiteral("verified_user"), 18, Qt::white));
    connect(m_approve, &QPushButton::clicked, this, [this] { approveSelected(); });
    // Starts out stacked, the state that placeApprovalControls() compares against. Its early
    // return is right only because the items are added here with their stacked settings.
    m_approvalControls = new QBoxLayout(QBoxLayout::TopToBottom);
    m_approvalControls->setSpacing(12);
    m_approveHolder = new QWidget(bar);
    auto *holderColumn = Kit::column(m_approveHolder, {0, 0, 0, 0});
    holderColumn->addWidget(m_approve);
    m_approvalControls->addWidget(m_referenceBox);
    m_approvalControls->addWidget(m_approveHolder);
    // This spacer must stay the third item: placeApprovalControls() fetches it by index 2 to open
    // or close the free room at the end.
    m_approvalControls->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    column->addLayout(m_approvalControls);
    placeApprovalControls();
    return bar;
}

// Places the field and the button side by side from a window width of 800 up, and stacks them
// below that. Called once when the bar is built and then on each resize.
void PendingRosterPlotsScreen::placeApprovalControls()
{
    if (!m_approvalControls)
        return;
    const bool wide = window()->width() >= 800;
    const QBoxLayout::Direction direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Most resizes do not cross the threshold, and then nothing needs to be laid out again.
    if (m_approvalControls->direction() == direction)
        return;
    m_approvalControls->setDirection(direction);
    // Side by side: the compact field, the button on its line, free room after them.
    // Stacked: the field above a button as wide as the bar.
    m_referenceBox->setMaximumWidth(wide ? 500 : QWIDGETSIZE_MAX);
    m_approvalControls->setStretchFactor(m_referenceBox, wide ? 1 : 0);
    // With no alignment set, the holder fills the width it is given, which makes the stacked
    // button as wide as the bar.
    m_approvalControls->setAlignment(m_approveHolder, wide ? Qt::AlignTop : Qt::Alignment());
    // Beside the field the button stands level with the text box, below its label.
    const QLayoutItem *fieldLabel = m_referenceBox->layout()->itemAt(0);
    // Height of the label plus the gap under it. For example, a 16 pixel label and a 6 pixel gap
    // give 22, and the top margin below becomes 19.
    const int labelRoom = fieldLabel ? fieldLabel->sizeHint().height() + m_referenceBox->layout()->spacing() : 0;
    m_approveHolder->layout()->setContentsMargins(0, wide ? labelRoom - 3 : 0, 0, 0);
    if (QSpacerItem *tail = m_approvalControls->itemAt(2)->spacerItem()) {
        if (wide)
            tail->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
        else
            tail->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    }
    // changeSize() does not make the layout recompute by itself, so the layout has to be
    // invalidated after it.
    m_approvalControls->invalidate();
}

void PendingRosterPlotsScreen::updateApprovalBar()
{
    // m_approve is created after m_toggle, so this one check covers both buttons.
    if (!m_approve)
        return;
    m_approve->setText(buttonCaption(QStringLiteral("Approve selected (%1)").arg(m_selected.size())));
    // Mirrors the first check in approveSelected(): a disabled button means there is nothing to
    // send or a request is under way.
    m_approve->setEnabled(!m_busy && !m_selected.isEmpty());
    m_toggle->setVisible(!m_plots.isEmpty());
    const bool allSelected = !m_plots.isEmpty() && m_selected.size() == m_plots.size();
    m_toggle->setText(buttonCaption(allSelected ? QStringLiteral("Deselect all") : QStringLiteral("Select all")));
}

QWidget *PendingRosterPlotsScreen::buildPlotsGrid(QWidget *parent)
{
    auto *grid = new ColumnStackGrid(&PendingRosterPlotsScreen::columnsForWidth, 12, parent);
    grid->setObjectName(QStringLiteral("pendingPlotsGrid"));
    QList<QWidget *> cards;
    // The cards are built in the order in which the backend listed the plots.
    for (const QVariantMap &plot : std::as_const(m_plots))
        cards.append(buildPlotCard(plot, grid));
    grid->setCards(cards);
    return grid;
}

// Builds one card and registers it in m_cards. A missing name falls back to the plot id, a missing
// farmer to "Unknown Farmer" and a missing area to a dash, while a missing member number just
// leaves its chip out.
QWidget *PendingRosterPlotsScreen::buildPlotCard(const QVariantMap &plot, QWidget *parent)
{
    const QString plotId = text(plot.value(QStringLiteral("plot_id")));
    QPointer<PendingRosterPlotsScreen> self(this);
    auto *card = new PendingRosterPlotCard(
        [self, plotId] {
            // The card as last built decides: a selected plot is removed, any other added.
            if (self)
                self->setSelected(plotId, !self->m_selected.contains(plotId));
        },
        parent);
    card->setObjectName(QStringLiteral("pendingPlotCard"));
    card->setProperty("plotId", plotId);
    auto *column = Kit::column(card, {12, 12, 14, 12}, 10);

    auto *head = Kit::row(nullptr, 10);
    auto *check = new QCheckBox(card);
    check->setObjectName(QStringLiteral("pendingPlotCheck"));
    // Uses clicked and not toggled: clicked comes from the user, while setChecked() does not emit
    // it. updateCards() can therefore set the box without calling back into setSelected().
    connect(check, &QCheckBox::clicked, this, [self, plotId](bool on) {
        if (self)
            self->setSelected(plotId, on);
    });
    head->addWidget(check, 0, Qt::AlignTop);
    auto *titles = Kit::column(nullptr, 2);
    QString title = text(plot.value(QStringLiteral("plot_name")));
    if (title.isEmpty())
        title = plotId;
    QLabel *titleLabel = Kit::text(title, {15, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
    titleLabel->setObjectName(QStringLiteral("pendingPlotTitle"));
    titles->addWidget(titleLabel);
    QString farmer = text(plot.value(QStringLiteral("farmer_name")));
    if (farmer.isEmpty())
        farmer = QStringLiteral("Unknown Farmer");
    titles->addWidget(pendingPlotsWrapped(farmer, 12, 500, AppTheme::Palette::slate500, card, "pendingPlotFarmer"));
    head->addLayout(titles, 1);
    column->addLayout(head);

    auto *chips = new QWidget(card);
    chips->setObjectName(QStringLiteral("pendingPlotChips"));
    auto *flow = new FlowLayout(chips, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    const QString source = sourceLabel(plot.value(QStringLiteral("roster_creation_source")));
    const QRgb sourceColour = source == QLatin1String("Desk") ? kViolet : kGreen;
    flow->addWidget(chip(QString(), source, sourceColour, sourceColour, chips, QStringLiteral("pendingPlotSource")));
    const QString memberNo = text(plot.value(QStringLiteral("coop_member_no")));
    if (!memberNo.isEmpty())
        flow->addWidget(chip(QString(), QStringLiteral("Member ") + memberNo, AppTheme::Palette::slate600, kGrey, chips,
                             QStringLiteral("pendingPlotMember")));
    QString area = text(plot.value(QStringLiteral("area_ha")));
    if (area.isEmpty())
        area = QStringLiteral("—");
    flow->addWidget(chip(QStringLiteral("landscape"), area + QStringLiteral(" ha"), AppTheme::Palette::slate600, kGrey, chips,
                         QStringLiteral("pendingPlotArea")));
    // A missing value converts to an empty list, so such a plot simply gets no crop chips.
    for (const QVariant &commodity : plot.value(QStringLiteral("commodities")).toList()) {
        const QString name = text(commodity);
        // The crop in words ("Coffee"), never as its stored key ("coffee").
        if (!name.isEmpty())
            flow->addWidget(chip(QString(), KeyLabels::label({}, name), AppTheme::Palette::amber800, kAmber, chips, QStringLiteral("pendingPlotCommodity")));
    }
    column->addWidget(chips);
    m_cards.append({plotId, card, check});
    // Takes the state from m_selected, so a card that is built again shows a selection made before
    // the rebuild.
    check->setChecked(m_selected.contains(plotId));
    pendingPlotStyle(card, m_selected.contains(plotId));
    return card;
}

// Brings the existing cards into line with m_selected without rebuilding them. Boxes and styles
// are touched only where they differ, so one tap in a long list restyles one card.
void PendingRosterPlotsScreen::updateCards()
{
    for (const CardParts &parts : std::as_const(m_cards)) {
        const bool selected = m_selected.contains(parts.plotId);
        if (parts.check->isChecked() != selected)
            parts.check->setChecked(selected);
        if (parts.card->property("selected").toBool() != selected)
            pendingPlotStyle(parts.card, selected);
    }
}
