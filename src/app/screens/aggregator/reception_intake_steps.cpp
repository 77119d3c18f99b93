// The reception wizard's farmer and origin steps: the national-ID lookup, desk
// registration of an unknown farmer, the approval of a pending plot, and the choice of
// plot, commodity, coffee form and variety with the loads they start.
#include "screens/aggregator/reception_harvest_intake_screen.h"

#include "l10n/l10n.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/intake_step_page.h"
#include "screens/intake/intake_navigation.h"
#include "services/app_state.h"
#include "services/coffee_product_form.h"
#include "services/imports/farmer_import_service.h"
#include "services/intake/intake_errors.h"
#include "services/intake/intake_numbers.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_answer_row.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/wedge_entry_field.h"
#include "widgets/word_capitalization.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

// Category for the warnings loadCoffeePolicy() writes when a policy read fails; the other failures
// in these steps go to the user through message() and are not logged here.
Q_LOGGING_CATEGORY(lcReceptionSteps, "kavendu.intake.reception.steps")

namespace {

// Gives the farmer card and the origin card the same margins and spacing, so the two steps line up
// when the wizard moves between them.
QVBoxLayout *receptionCardColumn(QFrame *card)
{
    auto *column = Kit::column(card, {16, 14, 16, 14}, 12);
    return column;
}

// Reads one value of a lookup or plot map as display text. A missing key and a null value both
// come back as an empty string, so callers test isEmpty() for their fallback, as with a plot
// without a name that is shown by its id. Other values go through IntakeNumbers::valueText, which
// lets an id arrive as a number or as text.
QString receptionText(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (!value.isValid() || value.isNull())
        return QString();
    return IntakeNumbers::valueText(value);
}

// A small dialog header of an icon, a title and a close button.
QWidget *receptionDialogHeader(ResponsiveModal *modal, const QString &icon, const QString &title,
                               const QString &subtitle, const QString &closeTip, QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *row = Kit::row(header, {0, 0, 0, 0}, 10);
    row->addWidget(Kit::iconBadge(icon, QColor::fromRgba(AppTheme::Palette::green700),
                                  QColor::fromRgba(AppTheme::Palette::green100), 36, header),
                   0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 2);
    texts->addWidget(Kit::text(title, {17, 700}, header));
    // The subtitle label is created only when there is text for it, so a header without one, as in
    // the farmer-not-found dialog, leaves no empty line under the title.
    if (!subtitle.isEmpty())
        texts->addWidget(Kit::text(subtitle, {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, header));
    row->addLayout(texts, 1);
    QPushButton *close =
        Kit::iconButton(QStringLiteral("close"), QColor::fromRgba(AppTheme::Palette::slate500), closeTip, header);
    close->setObjectName(QStringLiteral("receptionDialogClose"));
    // Closing from the header answers false. Both callers treat that as a refusal:
    // offerRegisterAtDesk() tests toBool(), and registerAtDesk() accepts nothing but a map. The
    // modal is the connection's context, so the handler cannot run after the modal is gone.
    QObject::connect(close, &QPushButton::clicked, modal, [modal] { modal->closeWith(false); });
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

// Two fields side by side from 440 px of width, one above the other below that.
class ReceptionFieldPair : public QWidget
{
public:
    // Both fields get stretch 1 and so share the row evenly while they stand side by side. Adding
    // them to the layout makes this widget their parent, whatever parent they were built with.
    ReceptionFieldPair(QWidget *left, QWidget *right, QWidget *parent)
        : QWidget(parent)
        , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(12);
        m_layout->addWidget(left, 1);
        m_layout->addWidget(right, 1);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The direction is worked out again on each resize from this widget's own width, not the
        // window's: at 440 px the fields sit side by side, at 439 px they stack. Left always comes
        // first, so it ends up on top.
        const QBoxLayout::Direction wanted = width() >= 440 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_layout->direction() != wanted)
            m_layout->setDirection(wanted);
    }

private:
    QBoxLayout *m_layout;
};

} // namespace

// ---- Step 1: farmer ----

QWidget *ReceptionHarvestIntakeScreen::buildStep1FarmerLookup(QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    QWidget *page = IntakeSteps::page(parent, QStringLiteral("receptionFarmerStep"), &column);
    column->addWidget(Kit::sectionHeader(QStringLiteral("Find Farmer"), QStringLiteral("search"),
                                         QStringLiteral("intakeSectionHeader"), page));
    QFrame *card =
        Kit::namedCard(page, QStringLiteral("intakeCard"), Kit::CardLooks::form(), QStringLiteral("intakeCard"));
    QVBoxLayout *cardColumn = receptionCardColumn(card);
    auto *row = new QHBoxLayout;
    m_nationalIdEdit = new WedgeEntryField;
    Kit::EntryField field =
        Kit::entryField(card, QStringLiteral("receptionNationalIdInput"), QStringLiteral("Farmer National ID"), {},
                        QStringLiteral("badge"), m_nationalIdEdit);
    addErrorTarget(QStringLiteral("nationalId"), field);
    row->addWidget(field.box, 1);
    m_searchButton = new Kit::BusyButton(QString(), card);
    m_searchButton->setObjectName(QStringLiteral("receptionLookupButton"));
    m_searchButton->setToolTip(QStringLiteral("Search"));
    m_searchButton->setIcon(AppIcon::icon(QStringLiteral("search"), 20, Qt::white));
    m_searchButton->setFixedSize(48, 44);
    m_searchButton->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton#receptionLookupButton { background: %1; border: none;"
                                                 " border-radius: 10px; } QPushButton#receptionLookupButton:disabled {"
                                                 " background: %slate400; }"))
                                      .arg(AppTheme::cssColor(AppTheme::Color::filledButton)));
    // Level with the text box under the field's label.
    row->addWidget(m_searchButton, 0, Qt::AlignBottom);
    cardColumn->addLayout(row);
    // Each edit is passed to the form first and the page is refreshed after it, so the refresh
    // shows the state that belongs to the new text. lookup() later takes the ID from m_form rather
    // than from this widget, which makes this connection the path by which typed text reaches the
    // search.
    connect(m_nationalIdEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.nationalIdChanged(text);
        refresh();
    });
    // The field's submitted signal and the search button start the same coroutine. The task it
    // returns is dropped: it runs on by itself, and a failed lookup is reported inside lookup()
    // since nobody here awaits it.
    connect(m_nationalIdEdit, &WedgeEntryField::submitted, this, [this] { lookup(); });
    connect(m_searchButton, &QPushButton::clicked, this, [this] { lookup(); });

    m_farmerPanel = new QFrame(card);
    m_farmerPanel->setObjectName(QStringLiteral("receptionFarmerPanel"));
    auto *panel = Kit::column(m_farmerPanel, {14, 12, 14, 12}, 4);
    m_farmerName = Kit::text(QString(), {15, 700}, m_farmerPanel);
    m_farmerName->setObjectName(QStringLiteral("receptionFarmerName"));
    m_farmerIdLine = Kit::text(QString(), {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, m_farmerPanel);
    m_farmerIdLine->setObjectName(QStringLiteral("receptionFarmerIdLine"));
    m_farmerMemberLine = Kit::text(QString(), {13, 600, QColor::fromRgba(AppTheme::Palette::green700)}, m_farmerPanel);
    m_farmerMemberLine->setObjectName(QStringLiteral("receptionFarmerMemberLine"));
    panel->addWidget(m_farmerName);
    panel->addWidget(m_farmerIdLine);
    panel->addWidget(m_farmerMemberLine);
    // Shown in place of the member line when farmerIntakeEligible() is false. It sits inside the
    // farmer panel, so it also disappears while there is no lookup result.
    m_blockedBox = new QWidget(m_farmerPanel);
    auto *blocked = Kit::column(m_blockedBox, {0, 4, 0, 0});
    blocked->addWidget(Kit::text(QStringLiteral("No cooperative member number — intake blocked until registered on "
                                                "the farmer roster."),
                                 {13, 500, QColor::fromRgba(AppTheme::Palette::amber700)}, m_blockedBox));
    QPushButton *roster = Kit::textButton(QStringLiteral("Open farmer roster"), m_blockedBox);
    roster->setObjectName(QStringLiteral("receptionOpenRoster"));
    connect(roster, &QPushButton::clicked, this, [this] {
        // The navigator is looked up at the moment of the click, and without one the button does
        // nothing.
        if (Navigator *navigator = SafeNavigation::navigatorOf(this))
            navigator->pushNamed(QStringLiteral("/aggregator/duvevor"));
    });
    blocked->addWidget(roster, 0, Qt::AlignLeft);
    panel->addWidget(m_blockedBox);
    cardColumn->addWidget(m_farmerPanel);
    // Banner 0 belongs to this step and banner 1 to the origin step. Both show the same pending
    // plot, so a manager can approve it from either page.
    cardColumn->addWidget(buildPlotApprovalBanner(card, 0));
    column->addWidget(card);
    column->addStretch(1);
    return page;
}

// Creates the widgets of one banner and stores them in m_banners[index]; the title, text and
// visibility come later from refreshApprovalBanner(). The index must be a valid slot of m_banners,
// and each slot must be built before the first refresh, which uses its frame without a null check.
QWidget *ReceptionHarvestIntakeScreen::buildPlotApprovalBanner(QWidget *parent, int index)
{
    ApprovalBanner &banner = m_banners[index];
    banner.frame = new QFrame(parent);
    banner.frame->setObjectName(QStringLiteral("receptionApprovalBanner"));
    banner.frame->setStyleSheet(
        AppTheme::sheet(QStringLiteral("QFrame#receptionApprovalBanner { background: %amber50; border: 1px solid %amber300; border-radius: 12px; }")));
    auto *column = Kit::column(banner.frame, {14, 12, 14, 12}, 6);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(
        AppIcon::label(QStringLiteral("hourglass"), 18, QColor::fromRgba(AppTheme::Palette::amber700), banner.frame), 0,
        Qt::AlignTop);
    banner.title = Kit::text(QString(), {14, 700, QColor::fromRgba(AppTheme::Palette::amber700)}, banner.frame);
    banner.title->setObjectName(QStringLiteral("receptionApprovalTitle"));
    titleRow->addWidget(banner.title, 1);
    column->addLayout(titleRow);
    banner.text = Kit::text(QString(), {13, 400}, banner.frame);
    banner.text->setObjectName(QStringLiteral("receptionApprovalText"));
    column->addWidget(banner.text);
    auto *buttons = new QHBoxLayout;
    banner.approve = new Kit::BusyButton(QStringLiteral("Approve plot for intake"), banner.frame);
    banner.approve->setObjectName(QStringLiteral("receptionApprovePlot"));
    // The banner's own style sheet reaches its children, so the button states its colours.
    banner.approve->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton#receptionApprovePlot { background: %1; color: white;"
                                                 " border: none; border-radius: 10px; padding: 0px 18px;"
                                                 " font-weight: 700; } QPushButton#receptionApprovePlot:hover {"
                                                 " background: %2; } QPushButton#receptionApprovePlot:disabled {"
                                                 " background: %slate400; }"))
                                      .arg(AppTheme::cssColor(AppTheme::Color::filledButton),
                                           AppTheme::cssColor(AppTheme::Color::filledButtonHover)));
    banner.openPending = Kit::formButton(QStringLiteral("Open pending plots"), banner.frame,
                                         QStringLiteral("receptionOpenPendingPlots"), AppTheme::Role::secondaryButton);
    // The approve button has its own style sheet while its neighbour gets its look from a theme
    // role, so their natural heights could differ. Taking the neighbour's size hint keeps the pair
    // level, and it requires openPending to exist by this point.
    banner.approve->setFixedHeight(banner.openPending->sizeHint().height());
    buttons->addWidget(banner.approve);
    buttons->addWidget(banner.openPending);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(banner.approve, &QPushButton::clicked, this, [this] {
        // The pending list is read again on the click instead of being captured when the banner is
        // built, because the banner is created before any farmer is known and a later lookup can
        // change the list. The first entry is taken, the same one refreshApprovalBanner() names in
        // the title.
        const QList<QVariantMap> pending = m_form.pendingPlots();
        if (!pending.isEmpty())
            approvePendingPlotForIntake(receptionText(pending.first(), "plot_id"));
    });
    connect(banner.openPending, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = SafeNavigation::navigatorOf(this))
            navigator->pushNamed(QStringLiteral("/aggregator/pending-roster-plots"));
    });
    return banner.frame;
}

// Shows the banner when the form says approval is required and there is at least one pending plot;
// if either is missing it is hidden and its old texts stay as they were. With several pending
// plots the first is shown, and the next can appear once a new lookup returns a list without it.
void ReceptionHarvestIntakeScreen::refreshApprovalBanner(int index)
{
    ApprovalBanner &banner = m_banners[index];
    const QList<QVariantMap> pending = m_form.pendingPlots();
    const bool shown = m_form.plotApprovalRequired() && !pending.isEmpty();
    banner.frame->setVisible(shown);
    if (!shown)
        return;
    const QVariantMap plot = pending.first();
    const QString id = receptionText(plot, "plot_id");
    QString name = receptionText(plot, "plot_name");
    if (name.isEmpty())
        name = id;
    // Any source other than reception_desk, including a missing one, is labelled as a roster
    // import. A plot called "Lot 1" from the desk reads "Plot approval required: Lot 1 (Reception
    // desk)".
    const QString source = receptionText(plot, "roster_creation_source") == QLatin1String("reception_desk")
        ? QStringLiteral("Reception desk")
        : QStringLiteral("Roster import");
    banner.title->setText(QStringLiteral("Plot approval required: ") + name + QStringLiteral(" (") + source + QStringLiteral(")"));
    const bool manager = m_state.isFacilityManager;
    banner.text->setText(manager ? QStringLiteral("Approve this plot with a board resolution reference to unlock verified "
                                                  "plot selection for intake.")
                                 : QStringLiteral("Waiting for a facility manager to approve this plot before cherry intake "
                                                  "can continue."));
    // The button needs both a manager and a plot id, because the id is what the approval call is
    // given. A manager looking at a plot without an id still gets the button that opens the
    // pending list.
    banner.approve->setVisible(manager && !id.isEmpty());
    banner.approve->setBusy(m_approvingPlot);
    // m_approvingPlot is shared by both banners, so an approval started on one step also disables
    // the button on the other.
    banner.approve->setEnabled(!m_approvingPlot);
    banner.openPending->setVisible(manager);
}

// Looks the farmer up by the ID held in the form, applies the reply and tells the user when no
// plot can be used. When the service reports an unknown farmer it leads on to
// offerRegisterAtDesk(), which may register the farmer and call this method again. So a lookup can
// run inside another one, and the inner one finishes first.
QCoro::Task<> ReceptionHarvestIntakeScreen::lookup()
{
    // A trimmed copy is kept for the whole lookup. The field can be edited while the request runs,
    // and the reply has to be applied together with the ID that was really searched.
    const QString nationalId = m_form.nationalId.trimmed();
    if (nationalId.isEmpty()) {
        message(QStringLiteral("Enter the farmer National ID number first."));
        co_return;
    }
    // The screen can be destroyed while the coroutine is suspended. The guarded pointer turns null
    // in that case, so it must be tested after each co_await before any member is touched. The
    // other coroutines here follow the same rule.
    QPointer<ReceptionHarvestIntakeScreen> self(this);
    m_lookingUp = true;
    refresh();
    bool offerRegistration = false;
    QVariantMap result;
    // failureOf hands an exception back as a value and puts the reply into result. That keeps the
    // self check ahead of both outcomes, so neither the error message nor the form update can
    // touch a destroyed screen.
    const std::exception_ptr failure = co_await Awaited::failureOf(m_state.lookupReceptionFarmer(nationalId), result);
    if (!self)
        co_return;
    if (failure) {
        message(IntakeErrors::userMessage(failure), true);
        // The offer to register depends on the wording of the error: the quoted message, in lower
        // case, must contain "no registered farmer". Another failure, such as a lost connection,
        // shows its message and stops there. If the service's wording changes, this phrase has to
        // change with it, or the dialog will no longer appear.
        offerRegistration = IntakeErrors::quotedMessage(failure).toLower().contains(QLatin1String("no registered farmer"));
    } else {
        m_form.applyLookup(result, nationalId);
        refresh();
        // The farmer was found but has no plot to choose. If approval is required and a plot is
        // pending, a manager can solve it, and the message says so; otherwise the message explains
        // what a plot needs to become eligible. When there are plots, nothing is said and the
        // panel speaks for itself.
        if (m_form.plots().isEmpty()) {
            if (m_form.plotApprovalRequired() && !m_form.pendingPlots().isEmpty())
                message(QStringLiteral("Member registered. A facility manager must approve the pending plot before cherry "
                                       "intake."),
                        true);
            else
                message(QStringLiteral("No intake-eligible plot found. The farmer needs an EUDR-verified plot with the "
                                       "delivery crop (e.g. Coffee) linked on that plot. If GIS already shows verified, ask "
                                       "the farmer to open the app online once so plot commodities sync, then search again."),
                        true);
        }
    }
    // The dialogs open after the failure has been reported and while m_lookingUp is still true, so
    // the search button stays busy behind them. A nested lookup after a registration clears the
    // flag at its own end, and clearing it again below does no harm.
    if (offerRegistration) {
        co_await offerRegisterAtDesk();
        if (!self)
            co_return;
    }
    m_lookingUp = false;
    refresh();
}

// Asks whether the unknown farmer should be registered now and goes on to registerAtDesk() if the
// answer is yes. It is awaited by lookup(), so that lookup does not finish until the dialogs and a
// possible registration are done.
QCoro::Task<> ReceptionHarvestIntakeScreen::offerRegisterAtDesk()
{
    QPointer<ReceptionHarvestIntakeScreen> self(this);
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 480;
    options.isDismissible = true;
    const auto body = [](ResponsiveModal *modal) -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("receptionFarmerNotFound"));
        auto *column = Kit::column(content, 12);
        column->addWidget(receptionDialogHeader(modal, QStringLiteral("search"), QStringLiteral("Farmer Not Found"), QString(),
                                                QStringLiteral("Dismiss"), content));
        QLabel *noticeText = nullptr;
        QFrame *notice = Kit::tintedNote(content, QStringLiteral("receptionNotFoundNotice"),
                                         AppTheme::Palette::amber700, AppTheme::Palette::amber100, &noticeText);
        noticeText->setText(QStringLiteral("No registered member found matching the search criteria."));
        column->addWidget(notice);
        column->addWidget(Kit::text(QStringLiteral("Register this walk-in farmer at the desk now? You will capture "
                                                   "member details and an initial plot stub. A facility manager must "
                                                   "approve the plot before cherry intake can be received."),
                                    {13, 400}, content));
        QPushButton *cancel =
            Kit::formButton(QStringLiteral("Cancel"), content, QStringLiteral("receptionNotFoundCancel"),
                            AppTheme::Role::secondaryButton);
        QPushButton *go =
            Kit::formButton(QStringLiteral("Register at desk"), content, QStringLiteral("receptionRegisterAtDesk"));
        go->setIcon(AppIcon::icon(QStringLiteral("add"), 18, Qt::white));
        Kit::addAnswerRow(column, modal, cancel, go);
        return content;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    // Goes on only with an answer that converts to true. A dialog dismissed without an answer and
    // the false from the header's close button both end here, with nothing registered.
    if (!self || !answer || !answer->toBool())
        co_return;
    co_await registerAtDesk();
}

// Collects the member and first plot in a dialog, sends them to the service and, on success, looks
// the farmer up again so the wizard continues from the service's own data. Cancelling, a failed
// call and an existing_match reply each return before that lookup and leave the form as it was.
QCoro::Task<> ReceptionHarvestIntakeScreen::registerAtDesk()
{
    QPointer<ReceptionHarvestIntakeScreen> self(this);
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 580;
    // Unlike the question before it, this dialog is not dismissible, since a stray click outside
    // would throw away everything typed so far. Cancel and the header's close button remain as
    // ways out.
    options.isDismissible = false;
    // The dialog's values live in the dialog's own widgets and end with it.
    const auto body = [](ResponsiveModal *modal) -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("receptionRegistrationDialog"));
        auto *column = Kit::column(content, 10);
        column->addWidget(receptionDialogHeader(modal, QStringLiteral("add"), QStringLiteral("Register Farmer at Reception Desk"),
                                                QStringLiteral("Capture member details and stub plot for intake validation"),
                                                QStringLiteral("Close"), content));
        QLabel *errorText = nullptr;
        QFrame *error = Kit::tintedNote(content, QStringLiteral("receptionRegistrationError"),
                                        AppTheme::Palette::red600, AppTheme::Palette::red100, &errorText);
        // The error note is built in its place at the top but kept hidden until the submit handler
        // finds a value that fails its check.
        error->hide();
        column->addWidget(error);
        QLabel *greenText = nullptr;
        QFrame *green = Kit::tintedNote(content, QStringLiteral("receptionRegistrationNote"),
                                        AppTheme::Palette::green700, AppTheme::Palette::green100, &greenText);
        greenText->setText(QStringLiteral("Plot details are required for EUDR traceability. A facility manager must approve "
                                          "the registered plot before cherry can be received."));
        column->addWidget(green);
        const auto field = [content](const char *name, const QString &label, const QString &hint) {
            return Kit::entryField(content, QLatin1String(name), label, hint);
        };
        const Kit::EntryField fullName =
            field("registerFullName", QStringLiteral("Full Name *"), QStringLiteral("e.g. Neri Talowa"));
        const Kit::EntryField phone =
            field("registerPhone", QStringLiteral("Mobile Phone *"), QStringLiteral("0712345678 or +254…"));
        phone.edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        const Kit::EntryField member =
            field("registerMemberNo", QStringLiteral("Farmer / Coop Member No *"), QStringLiteral("e.g. KPT-042"));
        const Kit::EntryField county =
            field("registerCounty", QStringLiteral("County (optional)"), QStringLiteral("e.g. Kericho"));
        const Kit::EntryField plot =
            field("registerPlotName", QStringLiteral("Plot Name *"), QStringLiteral("e.g. Upper Shamba Lot 1"));
        const Kit::EntryField area =
            field("registerArea", QStringLiteral("Area (Hectares) *"), QStringLiteral("e.g. 1.2"));
        area.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        Kit::EntryChoice crop =
            Kit::entryChoice(content, QStringLiteral("registerCrop"), QStringLiteral("Primary Crop *"));
        QList<QPair<QString, QString>> crops;
        for (const char *name : {"Coffee", "Cocoa", "Soy", "Palm Oil"})
            crops.append({QLatin1String(name), QLatin1String(name)});
        // Coffee is selected from the start, so the crop counts as answered even if the clerk
        // never opens the list. The names serve as both value and label, and the chosen one is
        // sent to the service as it stands.
        Kit::setComboItems(crop.combo, crops, QStringLiteral("Coffee"));
        const auto pair = [content](QWidget *left, QWidget *right) {
            return new ReceptionFieldPair(left, right, content);
        };
        column->addWidget(Kit::text(QStringLiteral("MEMBER PROFILE"),
                                    {12, 800, QColor::fromRgba(AppTheme::Palette::green700)}, content));
        column->addWidget(pair(fullName.box, phone.box));
        column->addWidget(pair(member.box, county.box));
        column->addWidget(Kit::text(QStringLiteral("INITIAL PLOT & CROP"),
                                    {12, 800, QColor::fromRgba(AppTheme::Palette::green700)}, content));
        column->addWidget(pair(plot.box, area.box));
        column->addWidget(crop.box);
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        QPushButton *cancel = Kit::formButton(QStringLiteral("Cancel"), content, QStringLiteral("registerCancel"),
                                              AppTheme::Role::secondaryButton);
        QPushButton *save =
            Kit::formButton(QStringLiteral("Register Farmer"), content, QStringLiteral("registerSubmit"));
        save->setIcon(AppIcon::icon(QStringLiteral("check"), 18, Qt::white));
        QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->closeWith(false); });
        // The handler captures copies of the small field structs, not the widgets themselves; the
        // widgets they point to belong to the dialog. With the modal as context, the connection
        // ends before those pointers could be used after it.
        QObject::connect(save, &QPushButton::clicked, modal,
                         [modal, fullName, phone, member, county, plot, area, crop, error, errorText] {
                             const std::optional<double> hectares = IntakeNumbers::parseDecimal(area.edit->text());
                             const QString normalized = FarmerImportService::normalizePhone(phone.edit->text());
                             // The hectares test must come first, because the last test
                             // dereferences the optional and relies on the short circuit to be
                             // skipped when the area did not parse. The name needs 3 characters
                             // and the member number 2 after trimming, and an area of 0 fails. A
                             // phone that normalizes to an empty string counts as missing. The
                             // county is not checked, being optional.
                             const bool valid = hectares && fullName.edit->text().trimmed().size() >= 3
                                 && !normalized.isEmpty() && member.edit->text().trimmed().size() >= 2
                                 && !plot.edit->text().trimmed().isEmpty() && *hectares > 0;
                             if (!valid) {
                                 errorText->setText(QStringLiteral("Fill all required fields. Plot area must be greater than zero."));
                                 error->show();
                                 // Returning without closing keeps the dialog and its entries, so
                                 // the clerk can correct one value and submit again.
                                 return;
                             }
                             QString cropName = Kit::comboValue(crop.combo);
                             if (cropName.isEmpty())
                                 cropName = QStringLiteral("Coffee");
                             // The checked values leave the dialog as a map, since its widgets do
                             // not outlive it. The keys are plain strings repeated where the
                             // answer is read back after the dialog; a key changed in just one
                             // place would yield an empty value there without an error.
                             QVariantMap values;
                             values.insert(QStringLiteral("full_name"), fullName.edit->text().trimmed());
                             // The normalized number is sent rather than the typed one, so what
                             // was checked and what is registered are the same.
                             values.insert(QStringLiteral("phone"), normalized);
                             values.insert(QStringLiteral("member_no"), member.edit->text().trimmed());
                             values.insert(QStringLiteral("county"), county.edit->text().trimmed());
                             values.insert(QStringLiteral("plot_name"), plot.edit->text().trimmed());
                             values.insert(QStringLiteral("area"), *hectares);
                             values.insert(QStringLiteral("crop"), cropName);
                             modal->closeWith(values);
                         });
        actions->addWidget(cancel);
        actions->addWidget(save);
        column->addLayout(actions);
        return content;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    // The type tells submit from cancel: submit closes with a map, while Cancel and the header
    // button close with false. A plain toBool() test would not fit here, as a map does not convert
    // to true.
    if (!self || !answer || answer->typeId() != QMetaType::QVariantMap)
        co_return;
    const QVariantMap values = answer->toMap();
    ReceptionFarmerRegistration registration;
    registration.areaHa = values.value(QStringLiteral("area")).toDouble();
    registration.commodities = values.value(QStringLiteral("crop")).toString();
    registration.coopMemberNo = values.value(QStringLiteral("member_no")).toString();
    const QString county = values.value(QStringLiteral("county")).toString();
    // An empty county is left unset instead of being assigned as an empty string, so the
    // registration keeps its default for "not given".
    if (!county.isEmpty())
        registration.county = county;
    registration.fullName = values.value(QStringLiteral("full_name")).toString();
    // The dialog does not ask for the national ID; it is taken from the search field's value in
    // the form, trimmed the same way as in lookup().
    registration.nationalId = m_form.nationalId.trimmed();
    registration.phone = values.value(QStringLiteral("phone")).toString();
    registration.plotName = values.value(QStringLiteral("plot_name")).toString();
    // The single crop chosen in the dialog fills both the commodity list and the primary
    // commodity. Choosing "Cocoa" sends "Cocoa" in both.
    registration.primaryCommodity = values.value(QStringLiteral("crop")).toString();
    QVariantMap reply;
    const std::exception_ptr failure = co_await Awaited::failureOf(m_state.registerFarmerAtReception(registration), reply);
    if (!self)
        co_return;
    if (failure) {
        message(IntakeErrors::userMessage(failure), true);
        co_return;
    }
    // The call succeeded, but the service matched an existing farmer. Its own message is preferred
    // and a fixed text stands in when it is empty. No new lookup follows, because searching the
    // same ID would not be a result of this registration.
    if (reply.value(QStringLiteral("status")).toString() == QLatin1String("existing_match")) {
        QString text = reply.value(QStringLiteral("message")).toString();
        if (text.isEmpty())
            text = QStringLiteral("Farmer already registered under another phone.");
        message(text, true);
        co_return;
    }
    const QVariant pending = reply.value(QStringLiteral("plot_pending_approval"));
    // Only a real boolean true counts as waiting for approval. QVariant::toBool() would also
    // accept a non-empty string or a non-zero number, so the type is tested first; a missing key
    // reads as not waiting.
    const bool waits = pending.typeId() == QMetaType::Bool && pending.toBool();
    if (waits)
        message(QStringLiteral("Farmer registered. Plot pending manager approval before intake."));
    else
        message(QStringLiteral("Farmer registered. Searching again…"));
    // Runs the normal search again, which fills the form and shows the pending-plot banner if
    // approval is needed. It is the last step, so no member is used after it and no further self
    // check is needed.
    co_await lookup();
}

// Asks for the board resolution reference, approves the plot and then repeats the lookup so that
// the plot lists reflect the approval. The plot id is taken by value because the coroutine
// outlives the click handler that called it: a reference to the handler's temporary string would
// dangle after the first suspension.
QCoro::Task<> ReceptionHarvestIntakeScreen::approvePendingPlotForIntake(QString plotId)
{
    QPointer<ReceptionHarvestIntakeScreen> self(this);
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Approve plot for intake");
    options.desktopMaxWidth = 460;
    options.isDismissible = true;
    const auto body = [](ResponsiveModal *modal) -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("receptionApproveDialog"));
        auto *column = new QVBoxLayout(content);
        const Kit::EntryField reference = Kit::entryField(content, QStringLiteral("approveReferenceInput"),
                                                          QStringLiteral("Board resolution reference *"));
        column->addWidget(reference.box);
        column->addWidget(Kit::text(QStringLiteral("Required for EUDR legacy / desk plot approval."),
                                    {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, content));
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        QPushButton *cancel = Kit::formButton(QStringLiteral("Cancel"), content, QStringLiteral("approveCancel"),
                                              AppTheme::Role::secondaryButton);
        QPushButton *approve = Kit::formButton(QStringLiteral("Approve"), content, QStringLiteral("approveConfirm"));
        QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->closeWith(QVariant()); });
        QObject::connect(approve, &QPushButton::clicked, modal, [modal, reference] {
            const QString text = reference.edit->text().trimmed();
            // A reference shorter than 3 characters after trimming leaves the dialog open: "BR"
            // does nothing, "BR7" closes it with the text.
            if (text.size() >= 3)
                modal->closeWith(text);
        });
        actions->addWidget(cancel);
        actions->addWidget(approve);
        column->addLayout(actions);
        return content;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    // The approve button closes with a string and Cancel with an invalid QVariant, so testing for
    // a string lets nothing through but a real reference.
    if (!self || !answer || answer->typeId() != QMetaType::QString)
        co_return;
    const QString reference = answer->toString();
    // Set once the reference is known and shown by refresh() before the call starts, so both
    // banners turn busy and the approval cannot be started a second time from either.
    m_approvingPlot = true;
    refresh();
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await m_state.approveLegacyRosterPlot(plotId, reference);
    });
    if (!self)
        co_return;
    if (failure) {
        message(IntakeErrors::userMessage(failure), true);
    } else {
        message(QStringLiteral("Plot approved. Refreshing farmer…"), false, true);
        // Awaited before m_approvingPlot is cleared. The old pending plot stays in the form until
        // the lookup replaces it, and an approve button enabled in between would offer a plot that
        // is already approved.
        co_await lookup();
        if (!self)
            co_return;
    }
    m_approvingPlot = false;
    refresh();
}

// ---- Step 2: origin ----

QWidget *ReceptionHarvestIntakeScreen::buildStep2PlotSelection(QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    QWidget *page = IntakeSteps::page(parent, QStringLiteral("receptionOriginStep"), &column);
    column->addWidget(Kit::sectionHeader(QStringLiteral("Origin & Commodity"), QStringLiteral("landscape"),
                                         QStringLiteral("intakeSectionHeader"), page));
    column->addWidget(buildPlotApprovalBanner(page, 1));
    m_noVerifiedPlots = Kit::text(QStringLiteral("No verified plots yet. A facility manager must approve the pending "
                                                 "plot before you can select a source plot."),
                                  {13, 500, QColor::fromRgba(AppTheme::Palette::amber700)}, page);
    m_noVerifiedPlots->setObjectName(QStringLiteral("receptionNoVerifiedPlots"));
    column->addWidget(m_noVerifiedPlots);
    QFrame *card =
        Kit::namedCard(page, QStringLiteral("intakeCard"), Kit::CardLooks::form(), QStringLiteral("intakeCard"));
    QVBoxLayout *cardColumn = receptionCardColumn(card);
    m_plotChoice = Kit::entryChoice(card, QStringLiteral("receptionPlot"), QStringLiteral("Verified source plot"), {},
                                    QStringLiteral("landscape"));
    addErrorTarget(QStringLiteral("plot"), m_plotChoice);
    // The combo boxes here listen to activated, which Qt emits for a user's choice and not when
    // code changes the index. That lets refreshFarmerAndOrigin() refill the lists and restore
    // selections without setting off these handlers and looping.
    connect(m_plotChoice.combo, &QComboBox::activated, this, [this] {
        m_form.choosePlot(Kit::comboValue(m_plotChoice.combo));
        refresh();
    });
    m_commodityChoice = Kit::entryChoice(card, QStringLiteral("receptionCommodity"),
                                         QStringLiteral("Delivered commodity"), {}, QStringLiteral("grass"));
    addErrorTarget(QStringLiteral("commodity"), m_commodityChoice);
    connect(m_commodityChoice.combo, &QComboBox::activated, this, [this] {
        m_form.chooseCommodity(Kit::comboValue(m_commodityChoice.combo));
        refresh();
        // Started after the refresh, so the page reacts at once while bag types and storage
        // locations load. The returned task is dropped; the coroutine catches failed reads itself
        // and reports them.
        loadCommodityResources();
    });
    m_productFormChoice = Kit::entryChoice(
        card, QStringLiteral("receptionProductForm"), L10n::tr(QStringLiteral("coffee_form")),
        QStringLiteral("This controls the required reception measurements."), QStringLiteral("coffee"));
    // The list of forms is fixed, so it is filled once here, with the labels of the language
    // current at that moment. Later refreshes only move the selection. The value behind each label
    // is the form's code, which is what m_form.productForm holds.
    QList<QPair<QString, QString>> forms;
    for (const char *form : {CoffeeProductForm::cherry, CoffeeProductForm::wetParchment, CoffeeProductForm::dryParchment,
                             CoffeeProductForm::greenBeans})
        forms.append({QLatin1String(form), localizedCoffeeProductFormLabel(L10n::current(), QString::fromLatin1(form))});
    Kit::setComboItems(m_productFormChoice.combo, forms, m_form.productForm);
    connect(m_productFormChoice.combo, &QComboBox::activated, this, [this] {
        const QString form = Kit::comboValue(m_productFormChoice.combo);
        // An empty value means the combo has no selection. The previous form is kept then, because
        // the policy read that follows needs a form to ask for.
        if (!form.isEmpty())
            m_form.productForm = form;
        refresh();
        loadCoffeePolicy();
    });
    m_varietyChoice = Kit::entryChoice(card, QStringLiteral("receptionVariety"), QStringLiteral("Crop variety"),
                                       QStringLiteral("Select the variety stated by the farmer or representative."),
                                       QStringLiteral("eco"));
    addErrorTarget(QStringLiteral("variety"), m_varietyChoice);
    connect(m_varietyChoice.combo, &QComboBox::activated, this, [this] {
        m_form.chooseVariety(Kit::comboValue(m_varietyChoice.combo));
        refresh();
    });
    m_otherVarietyField = wizardField(card, QStringLiteral("otherVariety"), QStringLiteral("receptionOtherVariety"),
                                      QStringLiteral("Specify crop variety"), &ReceptionIntakeForm::otherVariety,
                                      QStringLiteral("edit"));
    WordCapitalization::install(m_otherVarietyField.edit);
    for (QWidget *box : {m_plotChoice.box, m_commodityChoice.box, m_productFormChoice.box, m_varietyChoice.box,
                         m_otherVarietyField.box})
        cardColumn->addWidget(box);
    column->addWidget(card);
    column->addStretch(1);
    return page;
}

// Copies the state of m_form and the busy flags into the widgets of both steps. It reaches into
// the farmer page and the origin page alike, so both must have been built before it is first
// called. It can run after each keystroke, so it only shows state and starts no loading.
void ReceptionHarvestIntakeScreen::refreshFarmerAndOrigin()
{
    m_searchButton->setBusy(m_lookingUp);
    m_searchButton->setEnabled(!m_lookingUp);
    const bool found = m_form.lookupResult.has_value();
    m_farmerPanel->setVisible(found);
    if (found) {
        const QVariantMap &result = *m_form.lookupResult;
        // Eligibility sets the look of the whole panel: green with the member number, or amber
        // with the blocked note and the link to the roster.
        const bool eligible = m_form.farmerIntakeEligible();
        m_farmerPanel->setStyleSheet(
            eligible ? AppTheme::sheet(QStringLiteral("QFrame#receptionFarmerPanel { background: %green50; border: 1px solid %green300; border-radius: 12px; }"))
                     : AppTheme::sheet(QStringLiteral("QFrame#receptionFarmerPanel { background: %amber50; border: 1px solid %amber300; border-radius: 12px; }")));
        QString name = receptionText(result, "farmer_name");
        // A lookup that returns no name or no masked ID still counts as found, so fixed words fill
        // the gaps and the panel shows no bare label. Without a masked ID the line reads "ID:
        // Verified".
        if (name.isEmpty())
            name = QStringLiteral("Registered Farmer");
        m_farmerName->setText(name);
        QString masked = receptionText(result, "masked_national_id");
        if (masked.isEmpty())
            masked = QStringLiteral("Verified");
        m_farmerIdLine->setText(QStringLiteral("ID: ") + masked);
        const QString member = receptionText(result, "coop_member_no");
        m_farmerMemberLine->setVisible(eligible && !member.isEmpty());
        m_farmerMemberLine->setText(QStringLiteral("Farmer #") + member);
        m_blockedBox->setVisible(!eligible);
    }
    refreshApprovalBanner(0);
    refreshApprovalBanner(1);

    const QList<QVariantMap> plots = m_form.plots();
    // The amber line needs both an empty plot list and a required approval. A farmer without plots
    // for another reason does not see it, as approving would not help; lookup() has explained that
    // case in its message.
    m_noVerifiedPlots->setVisible(plots.isEmpty() && m_form.plotApprovalRequired());
    QList<QPair<QString, QString>> plotItems;
    for (const QVariantMap &plot : plots) {
        const QString id = receptionText(plot, "plot_id");
        QString name = receptionText(plot, "plot_name");
        // The id is the entry's value and the name its label. A plot without a name is listed by
        // its id, so it can still be told apart and chosen.
        plotItems.append({id, name.isEmpty() ? id : name});
    }
    // The list is refilled on each refresh and the selection restored from the form. An empty
    // value stands for no chosen plot.
    Kit::setComboItems(m_plotChoice.combo, plotItems,
                       m_form.selectedPlot ? receptionText(*m_form.selectedPlot, "plot_id") : QString());
    m_commodityChoice.box->setVisible(m_form.selectedPlot.has_value());
    QList<QPair<QString, QString>> commodityItems;
    for (const QString &commodity : m_form.commodities())
        commodityItems.append({commodity, commodity});
    Kit::setComboItems(m_commodityChoice.combo, commodityItems, m_form.selectedCommodity.value_or(QString()));
    // Visibility follows the order of the choices. With no plot, just the plot box shows; a plot
    // adds the commodity; a plot and a commodity add the variety, and the coffee form too when
    // isCoffee() holds; the variety "Other" adds the free-text field.
    const bool chosen = m_form.selectedPlot.has_value() && m_form.selectedCommodity.has_value();
    m_productFormChoice.box->setVisible(chosen && m_form.isCoffee());
    // findData returns -1 for a form that is not in the list, and setting that index clears the
    // selection rather than showing a wrong form.
    m_productFormChoice.combo->setCurrentIndex(m_productFormChoice.combo->findData(m_form.productForm));
    m_varietyChoice.box->setVisible(chosen);
    QList<QPair<QString, QString>> varieties;
    for (const QString &variety : m_form.commonVarieties())
        varieties.append({variety, variety});
    Kit::setComboItems(m_varietyChoice.combo, varieties, m_form.selectedVariety.value_or(QString()));
    // Comparing the optional directly is fine without a value: an empty optional is not equal to
    // "Other", so the field stays hidden.
    m_otherVarietyField.box->setVisible(chosen && m_form.selectedVariety == QLatin1String("Other"));
    // The text is written only when it differs. setText moves the cursor to the end, which would
    // disturb someone typing in the middle of the word if it ran on each refresh.
    if (m_otherVarietyField.edit->text() != m_form.otherVariety)
        m_otherVarietyField.edit->setText(m_form.otherVariety);
}

// Loads the bag types and storage locations for the chosen commodity into the form and, for
// coffee, continues with the policy of the current form. Without a commodity it does nothing.
QCoro::Task<> ReceptionHarvestIntakeScreen::loadCommodityResources()
{
    if (!m_form.selectedCommodity)
        co_return;
    QPointer<ReceptionHarvestIntakeScreen> self(this);
    const QString commodity = *m_form.selectedCommodity;
    std::exception_ptr failure;
    try {
        // A QCoro task starts running when it is created, so both reads are under way before the
        // first is awaited and the wait is about as long as the slower one. Awaiting each call
        // directly would run them one after the other.
        QCoro::Task<QList<BagTypeOption>> typesRead = m_state.loadFacilityBagTypes(commodity);
        QCoro::Task<QList<QVariantMap>> locationsRead = m_state.loadFacilityStorageLocations();
        const QList<BagTypeOption> types = co_await std::move(typesRead);
        const QList<QVariantMap> locations = co_await std::move(locationsRead);
        // One check after both reads is enough, because between the two awaits only local
        // variables are used.
        if (!self)
            co_return;
        m_form.applyCommodityResources(types, locations);
        refresh();
        // Comes after the resources are applied. loadCoffeePolicy() reports a failed policy read
        // with its own message, so such a failure is not shown as a problem with bag types or
        // locations.
        if (m_form.isCoffee())
            co_await loadCoffeePolicy();
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested again because an exception thrown by either read jumps past the check inside
    // the try block.
    if (self && failure)
        message(QStringLiteral("Unable to load this facility's bag types or storage locations."), true);
}

// Fetches the active policy for the chosen coffee form and applies it to the form state. It runs
// after the commodity's resources have loaded and whenever the user picks another coffee form; for
// other commodities it returns at once.
QCoro::Task<> ReceptionHarvestIntakeScreen::loadCoffeePolicy()
{
    if (!m_form.isCoffee())
        co_return;
    QPointer<ReceptionHarvestIntakeScreen> self(this);
    // A copy, because the log lines below need the form that was asked for, even if the user has
    // since picked another or the screen is gone.
    const QString form = m_form.productForm;
    std::exception_ptr failure;
    try {
        const std::optional<QVariantMap> policy = co_await m_state.loadActiveCoffeeFormPolicy(form);
        if (!self)
            co_return;
        // The result is applied even when it is empty, so that the form state learns there is no
        // active policy. The message that follows then tells the user what must be enabled.
        m_form.applyCoffeePolicy(policy);
        refresh();
        if (!policy) {
            message(QStringLiteral("Enable this Coffee form and activate its policy before intake."), true);
        } else {
            const QString notice = m_form.shortPolicyNotice();
            if (!notice.isEmpty())
                message(notice);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The log lines use local values alone, so a failure is recorded even when the screen was
    // closed during the read. Only the message to the user needs the screen and its check.
    qCWarning(lcReceptionSteps).noquote() << QStringLiteral("[COFFEE FORM POLICY] Failed to load active policy for productForm=")
                                                 + form + QStringLiteral("; errorType=") + IntakeErrors::typeName(failure)
                                                 + QStringLiteral("; error=") + IntakeErrors::text(failure);
    // A C++ exception carries no stack trace: the line under its label repeats the failure.
    qCWarning(lcReceptionSteps).noquote() << QStringLiteral("[COFFEE FORM POLICY] Stack trace for productForm=") + form;
    qCWarning(lcReceptionSteps).noquote() << IntakeErrors::text(failure);
    if (self)
        message(IntakeErrors::userMessage(failure), true);
}
