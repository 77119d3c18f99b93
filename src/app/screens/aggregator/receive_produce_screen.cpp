// The receive-produce workstation: layouts, mode, lookups and hand-offs. The summary
// card and the telemetry pane are in receive_produce_telemetry.cpp.
#include "screens/aggregator/receive_produce_screen.h"

#include "l10n/l10n.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/receipt_printer_settings_screen.h"
#include "screens/aggregator/reception_harvest_intake_screen.h"
#include "screens/auth/gate_dialogs.h"
#include "screens/intake/intake_navigation.h"
#include "services/app_state.h"
#include "services/intake/intake_errors.h"
#include "services/intake/intake_local_batches.h"
#include "services/intake/receive_produce_texts.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/button_caption.h"
#include "widgets/intake/intake_slots.h"
#include "widgets/kit/kit.h"
#include "widgets/scroll_slack.h"
#include "widgets/stack_page.h"
#include "widgets/wedge_entry_field.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>

namespace {

// The three widths are compared with different widgets. The first two are held against the screen:
// below 900 px a screen that is not embedded shows the phone page, from 900 to 959 px the
// workstation with its panes stacked, from 960 px the panes side by side. The third is held
// against the header's own width, so a screen 1000 px wide has its panes side by side while its
// header still uses two rows.
constexpr int kDesktopWidth = 900;
constexpr int kSideBySideWidth = 960;
constexpr int kHeaderOneRowWidth = 1040;
constexpr int kWalkinFixedHeight = 760;

// Builds a rounded card and hands its column back through the out parameter, which is written
// without a test and so must not be null. The frame is returned separately because callers need it
// as the parent of the widgets they put into the column.
QFrame *receiveCard(QWidget *parent, const QString &objectName, QVBoxLayout **column, QRgb background = AppTheme::Palette::white)
{
    // The selector names the frame's object name, so the border and background stay on this frame
    // and are not inherited by frames nested inside it. The named colours are resolved by sheet()
    // first; %1 and %2 are filled afterwards.
    auto *frame = Kit::styledFrame(parent, objectName, AppTheme::sheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %slate200; border-radius: 14px; }"))
                             .arg(objectName, QColor::fromRgba(background).name()));
    auto *layout = Kit::column(frame, {16, 14, 16, 14}, 10);
    *column = layout;
    return frame;
}

QScrollArea *receiveScroller(QWidget *content, QWidget *parent)
{
    QScrollArea *area = Kit::verticalScroller(content, parent, QStringLiteral("policyScrollViewport"));
    return area;
}

// Two lines cut after their second line.
QLabel *receiveTwoLines(const QString &text, int size, int weight, QRgb colour, QWidget *parent)
{
    QLabel *label = Kit::text(text, {size, weight, QColor::fromRgba(colour)}, parent);
    // Caps the label at two line spacings plus 4 px of room. With a line spacing of 19 px the
    // limit is 42 px. The height is measured with the label's own font, so the label has to be
    // created with its size and weight first.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 4);
    return label;
}

} // namespace

// Creates the frame that lasts for the screen's whole life: the app bar, the page stack and the
// two animations. The pages themselves are made in rebuildForFacility(), which also renders them.
// Both animations must exist before that call, because rendering reads their running state.
ReceiveProduceScreen::ReceiveProduceScreen(AppState &state, bool embedded, ReceiveProduceMode mode, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("ReceiveProduceScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    // An embedded screen has no app bar of its own. The title pointer is then never assigned here,
    // which is why render() tests it before setting the text.
    if (!m_embedded) {
        const Kit::TopBar top = Kit::topBar(QString(), this,
                                            {.objectName = QStringLiteral("kycTopBar"), .back = Kit::BackButton::icon});
        m_appBarTitle = top.title;
        QPushButton *back = top.back;
        m_appBar = top.bar;
        connect(back, &QPushButton::clicked, this, [this] {
            // Goes back only if there is a navigator and it has a page to return to; otherwise the
            // press does nothing.
            if (Navigator *navigator = SafeNavigation::navigatorOf(this); navigator && navigator->canPop())
                SafeNavigation::popOrReplace(this);
        });
        column->addWidget(m_appBar);
    }
    m_layouts = new QStackedWidget(this);
    column->addWidget(m_layouts, 1);
    m_expand = new QVariantAnimation(this);
    m_expand->setStartValue(0.0);
    m_expand->setEndValue(1.0);
    m_expand->setDuration(260);
    m_expand->setEasingCurve(QEasingCurve::InOutCubic);
    // Each step of the motion redraws only the phone page, since the height of the manual entry
    // body is all that depends on it.
    connect(m_expand, &QVariantAnimation::valueChanged, this, [this] { renderPhone(); });
    // During the last valueChanged the animation still counts as running, so the body would keep
    // its height limit or stay shown at zero height. The finished signal arrives once it has
    // stopped, and this last pass then lifts the limit or hides the body.
    connect(m_expand, &QVariantAnimation::finished, this, [this] { renderPhone(); });
    // Only the duration is fixed here. The start and end values are set in renderDesktop() each
    // time the mode changes, because the motion begins from whatever fill the buttons have at that
    // moment.
    m_modeChange = new QVariantAnimation(this);
    m_modeChange->setDuration(180);
    connect(m_modeChange, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_modeFill = value.toReal();
        paintModeOptions();
    });
    // The fill runs from 0 (scan chosen) to 1 (walk-in chosen). It starts at the end that belongs
    // to the given mode, so the first paint shows the choice without any motion.
    m_modeFill = m_mode == ReceiveProduceMode::walkin ? 1.0 : 0.0;
    rebuildForFacility();
    // A change of facility kind alters which widgets exist, not only their texts, so it needs new
    // pages. For other state changes a render over the existing widgets is enough, and it keeps
    // the focus and scroll position that a rebuild would lose.
    connect(&m_state, &AppState::changed, this, [this] {
        if (m_state.isPrimaryDryMillFacility() != m_dryMill)
            rebuildForFacility();
        else
            render();
    });

    // After the first frame: a dry mill always scans; then the figures and the printer.
    QPointer<ReceiveProduceScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->m_state.isPrimaryDryMillFacility() && self->m_mode != ReceiveProduceMode::scan) {
            self->m_mode = ReceiveProduceMode::scan;
            self->render();
        }
        self->refreshReceptionSummary();
        self->loadReceiptPrinterConfig();
    });
}

ReceiveProduceScreen::~ReceiveProduceScreen() = default;

// Sets the mode from outside. Unlike selectMode() it asks no gate, does not force scan for a dry
// mill and does not write the view back to AppState; a dry mill still shows the scan content,
// because renderDesktop() checks for that itself.
void ReceiveProduceScreen::setMode(ReceiveProduceMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    render();
}

// An embedded screen shows the workstation at every width, so the phone page is reached only by a
// standalone screen. At 899 px standalone gives the phone page, while embedded at 899 px gives the
// workstation with stacked panes.
bool ReceiveProduceScreen::showsDesktopWorkstation() const
{
    return m_embedded || width() >= kDesktopWidth;
}

void ReceiveProduceScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Throws away both pages and builds them again for the current kind of facility. The typed
// reference, the busy flag and the open state of the manual card are kept in members outside the
// pages, so the closing render() puts them back into the new widgets.
void ReceiveProduceScreen::rebuildForFacility()
{
    m_dryMill = m_state.isPrimaryDryMillFacility();
    // A dry mill has no walk-in intake, so the mode is corrected before the pages are built.
    if (m_dryMill)
        m_mode = ReceiveProduceMode::scan;
    // Removing a page moves the next one down to index 0, so index 0 is taken until the stack is
    // empty. removeWidget() does not delete the page. The deletion is deferred because this can
    // run inside a signal handler, while events for the old widgets may still be under way.
    while (m_layouts->count() > 0) {
        QWidget *page = m_layouts->widget(0);
        m_layouts->removeWidget(page);
        page->deleteLater();
    }
    // These lists hold plain pointers into the pages just discarded. They are emptied before the
    // new pages are built, because the build functions append to them and render() walks through
    // them; an old entry would soon point to a deleted widget.
    m_referenceFields.clear();
    m_submitButtons.clear();
    m_summaryDeliveryValues.clear();
    m_summaryDeliveryCaptions.clear();
    m_summaryWeightValues.clear();
    m_summaryBagValues.clear();
    m_summaryBagCaptions.clear();
    // buildDesktopLayout() assigns this only when the facility is not a dry mill, so a pointer
    // from the former pages has to be cleared here. relayout() and renderDesktop() take null to
    // mean that there is no walk-in page.
    m_walkin = nullptr;
    m_phonePage = new QWidget(m_layouts);
    m_phonePage->setObjectName(QStringLiteral("receiveProducePhone"));
    buildPhoneLayout(m_phonePage);
    // The order of adding matters: relayout() selects the phone page as index 0 and the
    // workstation as index 1. Building the phone page first also makes its entry the first one in
    // m_referenceFields, which toggleManualEntry() relies on.
    m_layouts->addWidget(receiveScroller(m_phonePage, m_layouts));
    // Only while it is shown does the workstation hold the screen to its width: its header
    // does not keep a narrow window wide.
    m_desktopPage = new StackPage(m_layouts);
    m_desktopPage->setObjectName(QStringLiteral("receiveProduceDesktop"));
    buildDesktopLayout(m_desktopPage);
    m_layouts->addWidget(m_desktopPage);
    relayout();
    render();
}

// Chooses the page by width and arranges the workstation's panes. It runs on each resize as well
// as after a rebuild, so it only changes properties of existing widgets and can be repeated
// freely.
void ReceiveProduceScreen::relayout()
{
    const bool desktop = showsDesktopWorkstation();
    m_layouts->setCurrentIndex(desktop ? 1 : 0);
    // Without a built workstation there is no body, divider or walk-in page to arrange.
    if (!m_bodyLayout)
        return;
    // The body spans the screen, and the screen's width is already final here while the
    // body's may still be the one of the last layout pass.
    const bool sideBySide = width() >= kSideBySideWidth;
    m_bodyLayout->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The layout holds the left area at 0, the divider at 1 and the telemetry pane at 2. Side by
    // side the spare width is shared 11 to 8: of 1900 px the left gets about 1100 and the right
    // about 800, as far as their minimum sizes allow. Stacked, neither is stretched, so each keeps
    // the height its content asks for.
    m_bodyLayout->setStretch(0, sideBySide ? 11 : 0);
    m_bodyLayout->setStretch(2, sideBySide ? 8 : 0);
    // The line has to run across the direction of the layout: upright between two columns, level
    // between two stacked panes.
    m_bodyDivider->setFrameShape(sideBySide ? QFrame::VLine : QFrame::HLine);
    if (m_walkin) {
        if (sideBySide) {
            // setFixedHeight() in the other branch sets both the minimum and the maximum height.
            // Both have to be undone here, or the intake would stay 760 px high after the window
            // is widened again.
            m_walkin->setMinimumHeight(0);
            m_walkin->setMaximumHeight(QWIDGETSIZE_MAX);
        } else {
            m_walkin->setFixedHeight(kWalkinFixedHeight);
        }
    }
}

// ---- Phone layouts ----

QWidget *ReceiveProduceScreen::buildActionCard(QWidget *parent, const QString &objectName, const QString &icon,
                                               const QString &title, const QString &subtitle)
{
    // The whole card is one button, which gives it click, hover and keyboard handling at once. The
    // function returns it as a QWidget, and the callers cast it back to QPushButton to connect
    // clicked; the cast holds as long as a QPushButton is created here.
    auto *card = new QPushButton(parent);
    card->setObjectName(objectName);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton#%1 { background: white; border: 1px solid %slate200; border-radius: 14px;"
                                       " text-align: left; padding: 0; }"
                                       "QPushButton#%1:hover { border-color: %green300; }"))
                            .arg(objectName));
    auto *row = Kit::row(card, {14, 12, 14, 12}, 12);
    row->addWidget(Kit::iconBadge(icon, QColor::fromRgba(AppTheme::Palette::green700),
                                  QColor::fromRgba(AppTheme::Palette::green100), 40, card));
    auto *texts = Kit::column(nullptr, 2);
    QLabel *t = Kit::text(title, {15, 700}, card);
    QLabel *s = Kit::text(subtitle, {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, card);
    // The labels lie on top of the button. Letting mouse events pass through them means that a
    // press on the text counts as a press on the card.
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    s->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(t);
    texts->addWidget(s);
    row->addLayout(texts, 1);
    row->addWidget(
        AppIcon::label(QStringLiteral("chevron_right"), 20, QColor::fromRgba(AppTheme::Palette::slate500), card));
    // A button does not size itself by its layout: the card takes the height its lines need.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // 76 px is the least height. A row that needs 64 px still gives a card of 76 px, and one that
    // needs 90 px gives 90 px.
    card->setMinimumHeight(std::max(76, row->sizeHint().height()));
    return card;
}

// Fills the scrolling phone page from top to bottom. A dry mill gets one waybill card and the list
// of checks; other facilities get the cards for direct harvest and scanning, and the quality note.
// The manual entry card is common to both.
void ReceiveProduceScreen::buildPhoneLayout(QWidget *page)
{
    auto *column = Kit::column(page, {16, 16, 16, 24}, 14);
    column->addWidget(buildIntakeSummaryCard(page));
    if (m_dryMill) {
        QWidget *waybill = buildActionCard(page, QStringLiteral("receiveScanWaybillCard"), QStringLiteral("qr_scanner"),
                                           QStringLiteral("Scan parchment waybill"),
                                           QStringLiteral("Scan the dispatch QR at the weighbridge, reconcile gross weight, "
                                                          "and confirm seal condition."));
        connect(static_cast<QPushButton *>(waybill), &QPushButton::clicked, this, [this] { navigateToScanQr(); });
        column->addWidget(waybill);
    } else {
        QWidget *create = buildActionCard(page, QStringLiteral("receiveCreateHarvestCard"), QStringLiteral("add_circle"),
                                          L10n::tr(QStringLiteral("create_harvest_direct_title")),
                                          L10n::tr(QStringLiteral("create_harvest_direct_desc")));
        connect(static_cast<QPushButton *>(create), &QPushButton::clicked, this, [this] { navigateToCreateHarvest(); });
        column->addWidget(create);
        QWidget *scan = buildActionCard(page, QStringLiteral("receiveScanCard"), QStringLiteral("qr_scanner"),
                                        L10n::tr(QStringLiteral("scan_batch_qr_title")),
                                        L10n::tr(QStringLiteral("scan_batch_qr_desc")));
        connect(static_cast<QPushButton *>(scan), &QPushButton::clicked, this, [this] { navigateToScanQr(); });
        column->addWidget(scan);
    }
    QLabel *divider = Kit::text(QStringLiteral("or enter Batch ID manually"),
                                {12, 500, QColor::fromRgba(AppTheme::Palette::slate500)}, page);
    divider->setAlignment(Qt::AlignCenter);
    column->addWidget(divider);
    column->addWidget(buildManualBatchCard(page));
    if (m_dryMill) {
        column->addWidget(buildChecklistCard(page));
    } else {
        QVBoxLayout *bannerColumn = nullptr;
        QFrame *banner = receiveCard(page, QStringLiteral("receiveQualityBanner"), &bannerColumn, AppTheme::Palette::green50);
        auto *row = new QHBoxLayout;
        row->addWidget(
            AppIcon::label(QStringLiteral("check_circle"), 18, QColor::fromRgba(AppTheme::Palette::green700), banner),
            0, Qt::AlignTop);
        row->addWidget(Kit::text(L10n::tr(QStringLiteral("quality_inspection_integrated_note")),
                                 {13, 500, QColor::fromRgba(AppTheme::Palette::green700)}, banner),
                       1);
        bannerColumn->addLayout(row);
        column->addWidget(banner);
    }
    column->addStretch(1);
}

// Builds the collapsible entry card. Its field and button join the shared lists, so render() keeps
// them in step with the workstation's field and button: text typed on one page is already there
// when a resize shows the other.
QWidget *ReceiveProduceScreen::buildManualBatchCard(QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    QFrame *card = receiveCard(parent, QStringLiteral("receiveManualCard"), &column);
    auto *header = new QPushButton(card);
    header->setObjectName(QStringLiteral("receiveManualToggle"));
    header->setFlat(true);
    header->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; min-height: 0; padding: 0; }"));
    auto *headerRow = Kit::row(header, {0, 0, 0, 0});
    headerRow->addWidget(
        AppIcon::label(QStringLiteral("edit"), 18, QColor::fromRgba(AppTheme::Palette::green700), header));
    QLabel *title = Kit::text(L10n::tr(QStringLiteral("or_enter_batch_id")), {14, 700}, header);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(title, 1);
    m_manualArrow =
        AppIcon::label(QStringLiteral("chevron_down"), 18, QColor::fromRgba(AppTheme::Palette::slate500), header);
    headerRow->addWidget(m_manualArrow);
    header->setMinimumHeight(32);
    // The header only flips the flag and starts the motion. The visibility of the body, the
    // direction of the arrow and the card's border all follow from the flag in renderPhone().
    connect(header, &QPushButton::clicked, this, [this] { toggleManualEntry(); });
    column->addWidget(header);

    m_manualBody = new QWidget(card);
    m_manualBody->setObjectName(QStringLiteral("receiveManualBody"));
    auto *body = Kit::column(m_manualBody, {0, 4, 0, 0}, 10);
    auto *field = new WedgeEntryField;
    Kit::EntryField entry = Kit::entryField(
        m_manualBody, QStringLiteral("receivePhoneReference"), L10n::tr(QStringLiteral("enter_batch_id")),
        L10n::tr(QStringLiteral("batch_id_hint")), QStringLiteral("qr_code"), field);
    body->addWidget(entry.box);
    auto *proceed = new Kit::BusyButton(L10n::tr(QStringLiteral("proceed_with_batch")), m_manualBody);
    proceed->setObjectName(QStringLiteral("receivePhoneProceed"));
    proceed->setMinimumHeight(44);
    body->addWidget(proceed);
    column->addWidget(m_manualBody);
    // The body starts hidden so that it does not show before the first render; from then on
    // renderPhone() decides, including after a rebuild with the card open.
    m_manualBody->hide();
    m_referenceFields.append(field);
    m_submitButtons.append(proceed);
    // textEdited is emitted for typing only, not for setText(). When render() copies the reference
    // into the fields, it therefore does not call setReference() again, and the two do not chase
    // each other.
    connect(field, &QLineEdit::textEdited, this, [this](const QString &text) { setReference(text); });
    connect(field, &WedgeEntryField::submitted, this, [this] { proceedWithBatchId(); });
    // A blank submission takes the same way as a filled one, because proceedWithBatchId() is where
    // the warning about a missing reference is shown.
    connect(field, &WedgeEntryField::blankSubmitted, this, [this] { proceedWithBatchId(); });
    connect(proceed, &QPushButton::clicked, this, [this] { proceedWithBatchId(); });
    return card;
}

QWidget *ReceiveProduceScreen::buildChecklistCard(QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    QFrame *card = receiveCard(parent, QStringLiteral("receiveChecklistCard"), &column);
    auto *head = new QHBoxLayout;
    head->addWidget(AppIcon::label(QStringLiteral("shield"), 18, QColor::fromRgba(AppTheme::Palette::green700), card));
    head->addWidget(Kit::text(m_dryMill ? QStringLiteral("PRE-MILLING RECEPTION CHECKS")
                                        : QStringLiteral("MANDATORY RECEPTION SAFETIES"),
                              {12, 800, QColor::fromRgba(AppTheme::Palette::green700)}, card),
                    1);
    column->addLayout(head);
    struct Check {
        const char *title;
        const char *text;
    };
    static const Check dryMillChecks[] = {
        {"Weighbridge reconciliation",
         "Gross weight on the waybill must match the bridge reading within facility tolerance before lot open."},
        {"Moisture gate (≤12% at milling)",
         "Sample and record reception moisture; hold or reject lots above milling threshold."},
        {"Seal & custody verification",
         "Confirm dispatch seal, transporter, and upstream lot custody before releasing to the reception floor."},
    };
    static const Check otherChecks[] = {
        {"EUDR Geolocation Binding", "Every accepted batch must trace to an authorized farm polygon before lot aggregation."},
        {"Moisture Cutoff Gate (13.5%)", "Reject moisture > 13.5% or flag for specialized solar drying yard quarantine."},
        {"Weighbridge Tare Calibration", "Automatic calibration active. Weight deviation tolerance strictly capped at 2.5%."},
    };
    // The phone page calls for this card only at a dry mill, while the workstation always does, so
    // the second set of checks is seen on the workstation alone.
    const Check *checks = m_dryMill ? dryMillChecks : otherChecks;
    // The count is written out and serves both arrays, which have three entries each. A check
    // added to either array also needs this limit changed, and a shorter array would be read past
    // its end.
    for (int i = 0; i < 3; ++i) {
        auto *row = Kit::row(nullptr, 10);
        row->addWidget(
            AppIcon::label(QStringLiteral("check_circle"), 16, QColor::fromRgba(AppTheme::Palette::green700), card), 0,
            Qt::AlignTop);
        auto *texts = Kit::column(nullptr, 2);
        // The texts are decoded as UTF-8 because one of the titles contains the character ≤, which
        // a Latin-1 conversion would turn into several wrong characters.
        texts->addWidget(Kit::text(QString::fromUtf8(checks[i].title), {13, 700}, card));
        texts->addWidget(Kit::text(QString::fromUtf8(checks[i].text),
                                   {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, card));
        row->addLayout(texts, 1);
        column->addLayout(row);
    }
    return card;
}

// ---- Desktop workstation ----

QWidget *ReceiveProduceScreen::buildDesktopHeader(QWidget *parent)
{
    auto *header = Kit::styledFrame(parent, QStringLiteral("receiveDesktopHeader"), AppTheme::sheet(QStringLiteral("QFrame#receiveDesktopHeader { background: white; border-bottom: 1px solid %slate200; }")));
    auto *outer = new QBoxLayout(QBoxLayout::LeftToRight, header);
    outer->setContentsMargins(20, 14, 20, 14);
    outer->setSpacing(14);
    auto *titleBlock = new QWidget(header);
    auto *titleRow = Kit::row(titleBlock, {0, 0, 0, 0}, 12);
    titleRow->addWidget(Kit::iconBadge(m_dryMill ? QStringLiteral("scale") : QStringLiteral("move_to_inbox"),
                                       QColor::fromRgba(AppTheme::Palette::green700),
                                       QColor::fromRgba(AppTheme::Palette::green100), 44, titleBlock),
                        0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 2);
    auto *titleLine = new QHBoxLayout;
    QLabel *title = receiveTwoLines(m_dryMill ? QStringLiteral("PARCHMENT WAYBILL RECEPTION")
                                              : QStringLiteral("PRODUCE RECEPTION WORKSTATION"),
                                    16, 800, AppTheme::Palette::slate900, titleBlock);
    title->setObjectName(QStringLiteral("receiveDesktopTitle"));
    titleLine->addWidget(title);
    if (!m_dryMill)
        titleLine->addWidget(Kit::chip(QStringLiteral("DUAL-CHANNEL"), QColor::fromRgba(AppTheme::Palette::blue600),
                                       QColor::fromRgba(AppTheme::Palette::blue100), titleBlock));
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    texts->addWidget(
        receiveTwoLines(m_dryMill ? QStringLiteral("Scan dispatch QR or enter waybill reference — weighbridge "
                                                   "reconciliation at receipt")
                                  : QStringLiteral("Simultaneous QR tag verification, weighbridge telemetry, and "
                                                   "walk-in farmer intake"),
                        12, 400, AppTheme::Palette::slate500, titleBlock));
    titleRow->addLayout(texts, 1);
    outer->addWidget(titleBlock, 1);

    auto *controls = new QWidget(header);
    auto *controlRow = Kit::row(controls, {0, 0, 0, 0}, 8);
    // Cleared first because a dry mill creates neither button, and after a change of facility the
    // members would still point to those of the discarded header. renderDesktop() and
    // paintModeOptions() test m_walkinOption and take null to mean that there is no choice of
    // mode.
    m_walkinOption = nullptr;
    m_scanOption = nullptr;
    if (!m_dryMill) {
        const auto option = [controls](const QString &text, const char *name) {
            auto *button = new QPushButton(buttonCaption(text), controls);
            button->setObjectName(QLatin1String(name));
            // A checkable button flips its own checked state on a click, before selectMode() runs.
            // The two buttons are not in an exclusive group, so the render that follows is what
            // sets both to match the mode.
            button->setCheckable(true);
            button->setCursor(Qt::PointingHandCursor);
            return button;
        };
        m_walkinOption = option(QStringLiteral("Walk-in Farmer Intake"), "receiveModeWalkin");
        m_scanOption = option(QStringLiteral("Scan QR Ticket"), "receiveModeScan");
        connect(m_walkinOption, &QPushButton::clicked, this, [this] { selectMode(ReceiveProduceMode::walkin); });
        connect(m_scanOption, &QPushButton::clicked, this, [this] { selectMode(ReceiveProduceMode::scan); });
        controlRow->addWidget(m_walkinOption);
        controlRow->addWidget(m_scanOption);
    }
    controlRow->addStretch(1);
    QPushButton *refresh = Kit::iconButton(QStringLiteral("refresh"), QColor::fromRgba(AppTheme::Palette::green700),
                                           QStringLiteral("Refresh Telemetry"), controls);
    refresh->setObjectName(QStringLiteral("receiveRefreshTelemetry"));
    connect(refresh, &QPushButton::clicked, this, [this] { refreshReceptionSummary(); });
    controlRow->addWidget(refresh);
    outer->addWidget(controls);

    // One row from 1040 px of width; narrower, the title above the options.
    Kit::onResize(header, header, [header, outer] {
        outer->setDirection(header->width() >= kHeaderOneRowWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    });
    return header;
}

QWidget *ReceiveProduceScreen::buildScanContent(QWidget *parent)
{
    auto *content = new QWidget(parent);
    content->setObjectName(QStringLiteral("receiveScanContent"));
    auto *column = Kit::column(content, {20, 16, 20, 20}, 14);

    // The scanner viewport: fixed texts; no camera is opened and no port probed here.
    QVBoxLayout *viewportColumn = nullptr;
    QFrame *viewport = receiveCard(content, QStringLiteral("receiveScannerViewport"), &viewportColumn, AppTheme::Palette::slate900);
    auto *strip = new QHBoxLayout;
    strip->addWidget(AppIcon::label(QStringLiteral("dot"), 10, QColor(AppTheme::Palette::green500), viewport));
    strip->addWidget(Kit::text(QStringLiteral("WEBCAM / OPTICAL SCANNER ACTIVE"),
                               {11, 700, QColor::fromRgba(AppTheme::Palette::slate200)}, viewport),
                     1);
    strip->addWidget(Kit::chip(QStringLiteral("PORT: AUTO-DETECT"), QColor(AppTheme::Palette::green300), QColor(AppTheme::Palette::slate800), viewport));
    viewportColumn->addLayout(strip);
    QLabel *finder = AppIcon::label(QStringLiteral("qr_code"), 72, QColor(AppTheme::Palette::green300), viewport);
    finder->setFixedSize(140, 140);
    finder->setAlignment(Qt::AlignCenter);
    finder->setStyleSheet(AppTheme::sheet(QStringLiteral("border: 2px dashed %green500; border-radius: 12px; background: transparent;")));
    // The scan line across the viewfinder.
    auto *scanLine = Kit::styledFrame(finder, QStringLiteral("receiveScanLine"), AppTheme::sheet(QStringLiteral("QFrame#receiveScanLine { background: %green500; border: none; border-radius: 1px; }")));
    // The line is centred in the 140 px viewfinder: 14 px from the left plus 112 px of width
    // leaves 14 px on the right, and 69 px from the top plus 2 px of height leaves 69 px below. A
    // different finder size needs these numbers worked out again.
    scanLine->setGeometry(14, 69, 112, 2);
    viewportColumn->addWidget(finder, 0, Qt::AlignHCenter);
    viewportColumn->addWidget(Kit::text(m_dryMill
                                            ? QStringLiteral("Align parchment dispatch waybill QR with the "
                                                             "optical viewfinder")
                                            : QStringLiteral("Align QR dispatch ticket or bag tag with the optical "
                                                             "viewfinder"),
                                        {14, 700, QColor::fromRgba(AppTheme::Palette::white)}, viewport));
    viewportColumn->addWidget(Kit::text(m_dryMill
                                            ? QStringLiteral("Supports mill dispatch printouts and mobile waybill "
                                                             "tickets from wet mills or co-ops")
                                            : QStringLiteral("Supports physical printouts, farmer mobile tickets, "
                                                             "and sisal sack RFID/QR tags"),
                                        {12, 400, QColor::fromRgba(AppTheme::Palette::slate400)}, viewport));
    auto *buttons = new QHBoxLayout;
    QPushButton *launch =
        Kit::formButton(QStringLiteral("Launch Camera Screen"), viewport, QStringLiteral("receiveLaunchCamera"));
    QPushButton *simulate = Kit::formButton(QStringLiteral("Simulate Quick Scan"), viewport,
                                            QStringLiteral("receiveSimulateScan"), AppTheme::Role::secondaryButton);
    // As high as the launch button beside it: 52 px inside its 1 px border.
    simulate->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { color: white; border: 1px solid %slate600; background: transparent;"
                                           " border-radius: 10px; padding: 0 14px; min-height: 52px; }")));
    connect(launch, &QPushButton::clicked, this, [this] { navigateToScanQr(); });
    // Picks a reference from the local batches and today's date, puts it into the entry fields and
    // then takes the same way as a typed one. The reference has to be set first, since
    // proceedWithBatchId() reads it from m_reference.
    connect(simulate, &QPushButton::clicked, this, [this] {
        setReference(ReceiveProduceTexts::quickScanReference(IntakeLocalBatches::all(m_state), Clock::current().now().date()));
        proceedWithBatchId();
    });
    buttons->addWidget(launch);
    buttons->addWidget(simulate);
    buttons->addStretch(1);
    viewportColumn->addLayout(buttons);
    column->addWidget(viewport);

    QVBoxLayout *manualColumn = nullptr;
    QFrame *manual = receiveCard(content, QStringLiteral("receiveManualLookup"), &manualColumn);
    manualColumn->addWidget(Kit::text(m_dryMill ? QStringLiteral("MANUAL WAYBILL / DISPATCH ID")
                                                : QStringLiteral("MANUAL BATCH / TICKET VERIFICATION"),
                                      {12, 800, QColor::fromRgba(AppTheme::Palette::green700)}, manual));
    manualColumn->addWidget(Kit::text(m_dryMill
                                          ? QStringLiteral("Enter dispatch or lot reference from the lorry waybill "
                                                           "(USB scanner supported)")
                                          : QStringLiteral("Direct entry or USB barcode gun input (auto-submits on "
                                                           "carriage return)"),
                                      {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, manual));
    auto *entryRow = Kit::row(nullptr, 8);
    auto *field = new WedgeEntryField;
    Kit::EntryField entry = Kit::entryField(
        manual, QStringLiteral("receiveReferenceInput"),
        m_dryMill ? QStringLiteral("Dispatch / lot reference") : QStringLiteral("Sealed Batch Tracking ID"),
        m_dryMill ? QStringLiteral("e.g. DSP-2026-0142") : QStringLiteral("e.g. BTC-COF-2026-081"),
        QStringLiteral("qr_code"), field);
    m_clearReference = Kit::iconButton(QStringLiteral("close"), QColor::fromRgba(AppTheme::Palette::slate500),
                                       QStringLiteral("Clear"), manual);
    m_clearReference->setObjectName(QStringLiteral("receiveClearReference"));
    // Clearing goes through setReference(), so the phone field is emptied as well and the render
    // that follows hides this button.
    connect(m_clearReference, &QPushButton::clicked, this, [this] { setReference(QString()); });
    entryRow->addWidget(entry.box, 1);
    entryRow->addWidget(m_clearReference, 0, Qt::AlignBottom);
    auto *verify = new Kit::BusyButton(QStringLiteral("Verify & Inspect"), manual);
    verify->setObjectName(QStringLiteral("receiveVerifyButton"));
    verify->setIcon(AppIcon::icon(QStringLiteral("verified_user"), 18, Qt::white));
    verify->setMinimumHeight(44);
    entryRow->addWidget(verify, 0, Qt::AlignBottom);
    manualColumn->addLayout(entryRow);
    // This is the second entry in the list, after the phone's. The signals below are wired just as
    // they are there, so both pages end in the same lookup and the same busy state.
    m_referenceFields.append(field);
    m_submitButtons.append(verify);
    connect(field, &QLineEdit::textEdited, this, [this](const QString &text) { setReference(text); });
    connect(field, &WedgeEntryField::submitted, this, [this] { proceedWithBatchId(); });
    connect(field, &WedgeEntryField::blankSubmitted, this, [this] { proceedWithBatchId(); });
    connect(verify, &QPushButton::clicked, this, [this] { proceedWithBatchId(); });
    // The quick test chips scroll sideways when they do not fit.
    auto *chipScroll = Kit::scrollArea(manual, QStringLiteral("receiveQuickChipsScroll"));
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_quickChips = new QWidget(chipScroll);
    m_quickChips->setObjectName(QStringLiteral("receiveQuickChips"));
    m_quickChips->setStyleSheet(QStringLiteral("QWidget#receiveQuickChips { background: transparent; }"));
    // The row starts empty. renderDesktop() fills it from the current batches, so a newly arrived
    // batch appears without a rebuild.
    m_quickChipRow = Kit::row(m_quickChips, {0, 0, 0, 0}, 6);
    chipScroll->setWidget(m_quickChips);
    chipScroll->setFixedHeight(44);
    m_quickChipsArea = chipScroll;
    manualColumn->addWidget(chipScroll);
    column->addWidget(manual);
    column->addWidget(buildChecklistCard(content));
    column->addStretch(1);
    return content;
}

// Sets the header above a scrolling body that holds the left area, the divider and the telemetry
// pane. The three are added in this order because relayout() addresses their stretch by index. The
// direction given to the body here is provisional; relayout() settles it by width.
void ReceiveProduceScreen::buildDesktopLayout(QWidget *page)
{
    auto *column = Kit::column(page, {0, 0, 0, 0}, 0);
    column->addWidget(buildDesktopHeader(page));
    m_body = new QWidget(page);
    m_body->setObjectName(QStringLiteral("receiveDesktopBody"));
    m_bodyLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    m_leftArea = new QStackedWidget(m_body);
    m_leftArea->setObjectName(QStringLiteral("receiveLeftArea"));
    m_scanContent = buildScanContent(m_leftArea);
    // The scan content is page 0 and the walk-in intake, where there is one, page 1.
    // renderDesktop() switches between them by these numbers.
    m_leftArea->addWidget(m_scanContent);
    if (!m_dryMill) {
        QPointer<ReceiveProduceScreen> self(this);
        // The callback reloads the figures and then, once that task has finished, the printer
        // configuration. It holds a QPointer instead of the bare screen, and checks it again after
        // the reload, because the screen can be closed while the figures are still being fetched.
        m_walkin = new ReceptionHarvestIntakeScreen(m_state, true, [self] {
            if (!self)
                return;
            QCoro::connect(self->refreshReceptionSummary(), self.data(), [self] {
                if (self)
                    self->loadReceiptPrinterConfig();
            });
        }, m_leftArea);
        m_leftArea->addWidget(m_walkin);
    }
    m_bodyLayout->addWidget(m_leftArea);
    m_bodyDivider = new QFrame(m_body);
    m_bodyDivider->setFrameShape(QFrame::VLine);
    m_bodyDivider->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate200;")));
    m_bodyLayout->addWidget(m_bodyDivider);
    m_rightPane = buildPersistentTelemetryRightPane(m_body);
    m_bodyLayout->addWidget(m_rightPane);
    QScrollArea *scroll = receiveScroller(m_body, page);
    ScrollSlack::absorb(scroll, m_scanContent->layout());
    column->addWidget(scroll, 1);
}

// ---- State ----

void ReceiveProduceScreen::render()
{
    if (m_appBarTitle)
        m_appBarTitle->setText(m_dryMill ? QStringLiteral("Scan waybill QR") : L10n::tr(QStringLiteral("receive_produce")));
    for (WedgeEntryField *field : std::as_const(m_referenceFields)) {
        // The field being typed in already holds this text and is left alone. Setting it again
        // would throw the cursor to the end at each keystroke made in the middle of the text.
        if (field->text() != m_reference)
            field->setText(m_reference);
    }
    for (Kit::BusyButton *button : std::as_const(m_submitButtons)) {
        button->setBusy(m_busy);
        // The buttons are disabled during a lookup, but Enter in a field does not pass through
        // them. That is why proceedWithBatchId() tests m_busy as well.
        button->setEnabled(!m_busy);
    }
    if (m_clearReference)
        m_clearReference->setVisible(!m_reference.isEmpty());
    renderPhone();
    renderDesktop();
    renderSummaryAndTelemetry();
}

void ReceiveProduceScreen::renderPhone()
{
    if (m_manualBody) {
        // The body is there while the card is open or still closing; while it moves it shows
        // the part of its height the motion has reached.
        const bool moving = m_expand->state() == QAbstractAnimation::Running;
        m_manualBody->setVisible(m_manualExpanded || moving);
        if (moving) {
            // The height is taken from the size hint because the widget's actual height is the one
            // being limited. With a hint of 120 px and the motion at 0.5 the limit is 60 px; when
            // closing, the value runs from 1 down to 0.
            const int full = m_manualBody->sizeHint().height();
            m_manualBody->setMaximumHeight(int(std::lround(full * m_expand->currentValue().toReal())));
        } else {
            // Once the motion is over the limit is removed altogether, so the body can grow later,
            // for instance when its texts need more lines.
            m_manualBody->setMaximumHeight(QWIDGETSIZE_MAX);
        }
    }
    if (m_manualArrow)
        m_manualArrow->setPixmap(
            AppIcon::pixmap(m_manualExpanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"), 18,
                            QColor::fromRgba(AppTheme::Palette::slate500)));
    if (auto *card = m_phonePage ? m_phonePage->findChild<QFrame *>(QStringLiteral("receiveManualCard")) : nullptr)
        card->setStyleSheet(QStringLiteral("QFrame#receiveManualCard { background: white; border: %1; border-radius: 14px; }")
                                .arg(m_manualExpanded ? QStringLiteral("2px solid ") + AppTheme::cssColor(AppTheme::Color::accent) : AppTheme::sheet(QStringLiteral("1px solid %slate200"))));
}

void ReceiveProduceScreen::renderDesktop()
{
    // Three conditions must hold for the walk-in page, as page 1 exists only when m_walkin was
    // created. With any of them unmet the scan content is shown, even if the mode says walk-in.
    const bool walkin = !m_dryMill && m_mode == ReceiveProduceMode::walkin && m_walkin;
    m_leftArea->setCurrentIndex(walkin ? 1 : 0);
    if (m_walkinOption) {
        m_walkinOption->setChecked(m_mode == ReceiveProduceMode::walkin);
        m_scanOption->setChecked(m_mode == ReceiveProduceMode::scan);
        const qreal target = m_mode == ReceiveProduceMode::walkin ? 1.0 : 0.0;
        // render() is called for many reasons, also during the 180 ms of this motion. A motion
        // already heading for the right end is left to run; restarting it each time would hold it
        // back. The end value is read only while it is running, so the unset value before the
        // first motion is not consulted.
        if (m_modeChange->state() != QAbstractAnimation::Running || m_modeChange->endValue().toReal() != target) {
            m_modeChange->stop();
            if (Kit::motionWanted() && isVisible() && m_modeFill != target) {
                // Starting from the present fill keeps a reversal smooth. If scan is chosen while
                // the fill is at 0.6 on its way to 1, the new motion runs from 0.6 to 0 without a
                // jump.
                m_modeChange->setStartValue(m_modeFill);
                m_modeChange->setEndValue(target);
                m_modeChange->start();
            } else {
                // With motion not wanted, the screen hidden or the fill already at its end, the
                // final colours are taken at once.
                m_modeFill = target;
            }
        }
        paintModeOptions();
    }
    // Quick test chips: the first three batches of the list.
    Kit::clearLayoutItems(m_quickChipRow, Kit::Removed::leftShown);
    const QList<IntakeLocalBatch> batches = IntakeLocalBatches::all(m_state);
    m_quickChipsArea->setVisible(!batches.isEmpty());
    if (!batches.isEmpty()) {
        m_quickChipRow->addWidget(Kit::text(QStringLiteral("Quick test batches: "),
                                            {12, 600, QColor::fromRgba(AppTheme::Palette::slate500)}, m_quickChips));
        // The smaller of three and the list's length is the limit: five batches give three chips,
        // two batches give two.
        for (qsizetype i = 0; i < std::min<qsizetype>(3, batches.size()); ++i) {
            const QString id = batches.at(i).id;
            auto *chip = new QPushButton(buttonCaption(id), m_quickChips);
            chip->setObjectName(QStringLiteral("receiveQuickBatch"));
            chip->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { min-height: 0; padding: 4px 10px; border-radius: 12px;"
                                               " background: %slate100; border: 1px solid %slate300; font-size: 12px; }")));
            // The id is copied into the handler because the list it comes from is local to this
            // render and gone by the time of the click.
            connect(chip, &QPushButton::clicked, this, [this, id] {
                setReference(id);
                proceedWithBatchId();
            });
            m_quickChipRow->addWidget(chip);
        }
        m_quickChipRow->addStretch(1);
    }
}

void ReceiveProduceScreen::paintModeOptions()
{
    if (!m_walkinOption)
        return;
    // Filled green for the chosen mode, white with a grey border for the other; in between
    // while the choice changes.
    const auto paint = [](QPushButton *button, qreal fill) {
        const auto mix = [fill](const QColor &from, const QColor &to) {
            return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * fill,
                                    from.greenF() + (to.greenF() - from.greenF()) * fill,
                                    from.blueF() + (to.blueF() - from.blueF()) * fill);
        };
        const QColor green(AppTheme::Palette::green700);
        button->setProperty("fill", fill);
        button->setStyleSheet(QStringLiteral("QPushButton { min-height: 0; padding: 8px 14px; border-radius: 10px;"
                                             " background: %1; color: %2; border: 1px solid %3; font-weight: 600; }")
                                  .arg(mix(Qt::white, green).name(), mix(QColor(AppTheme::Palette::slate700), Qt::white).name(),
                                       mix(QColor(AppTheme::Palette::slate300), green).name()));
    };
    paint(m_walkinOption, m_modeFill);
    // The two fills always add up to 1, so one button gains colour as the other loses it. At a
    // fill of 0.25 the walk-in button is a quarter of the way to green and the scan button three
    // quarters.
    paint(m_scanOption, 1.0 - m_modeFill);
}

// The one way in which typing, the chips, the clear button and the simulated scan change the
// reference. The render copies it into both fields and shows or hides the clear button. The text
// is stored as typed; spaces at its ends are cut only at the lookup.
void ReceiveProduceScreen::setReference(const QString &text)
{
    m_reference = text;
    render();
}

// ---- Actions ----

bool ReceiveProduceScreen::gated()
{
    if (!m_state.isAggregatorActivityRestricted())
        return false;
    showAggregatorGateDialog(this, m_state);
    return true;
}

void ReceiveProduceScreen::selectMode(ReceiveProduceMode mode)
{
    if (gated()) {
        // The click has already flipped the pressed button's checked state. Rendering with the
        // unchanged mode sets both buttons back to the choice that still applies.
        render();
        return;
    }
    if (m_state.isPrimaryDryMillFacility())
        mode = ReceiveProduceMode::scan;
    m_mode = mode;
    render();
    // The mode is stored before AppState is told, so if this call makes it emit changed, the
    // handler already renders the new mode.
    m_state.setAggregatorDesktopView(mode == ReceiveProduceMode::scan ? AggregatorDesktopView::receiveProduceScan
                                                                      : AggregatorDesktopView::receiveProduceWalkin);
}

void ReceiveProduceScreen::toggleManualEntry()
{
    m_manualExpanded = !m_manualExpanded;
    // start() does nothing on a running animation, so it is stopped first. After a stop it plays
    // from the end that belongs to its direction: from 0 when opening, from 1 when closing.
    m_expand->stop();
    if (Kit::motionWanted() && isVisible()) {
        m_expand->setDirection(m_manualExpanded ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        m_expand->start();
    }
    render();
    if (m_manualExpanded && !m_referenceFields.isEmpty()) {
        QPointer<WedgeEntryField> field(m_referenceFields.first());
        // The wait is a little longer than the 260 ms of the opening motion, so the field has its
        // full height when it receives the focus. The first field is the phone's own. It is held
        // by QPointer because a change of facility within that time replaces the pages.
        QTimer::singleShot(280, this, [field] {
            if (field)
                field->setFocus();
        });
    }
}

// A dry mill goes on to the scanner route and reloads the figures afterwards. Elsewhere this opens
// no page: it shows a hint and puts the cursor into the entry field, ready for a USB scanner that
// types like a keyboard.
QCoro::Task<> ReceiveProduceScreen::navigateToScanQr()
{
    if (gated())
        co_return;
    QPointer<ReceiveProduceScreen> self(this);
    if (m_state.isPrimaryDryMillFacility()) {
        co_await IntakeNavigation::openRoute(this, QStringLiteral("/qr_scanner"));
        if (self)
            co_await refreshReceptionSummary();
        co_return;
    }
    AppToast::info(this,
                   QStringLiteral("Camera scanner is active on mobile. On Desktop, use a USB Barcode Scanner Gun or enter "
                                  "the Batch ID in the field below."),
                   QStringLiteral("Optical Barcode Terminal"));
    for (WedgeEntryField *field : std::as_const(m_referenceFields)) {
        // Both pages have a field, but at most one is on view. With the phone card closed or the
        // walk-in page showing there is none, and the focus stays where it is.
        if (field->isVisible())
            field->setFocus();
    }
}

QCoro::Task<> ReceiveProduceScreen::navigateToCreateHarvest()
{
    // The kind of facility is tested before the gate here, so a dry mill gets the explanation and
    // not the gate dialog.
    if (m_state.isPrimaryDryMillFacility()) {
        AppToast::info(this, QStringLiteral("Scan the parchment waybill QR or enter the dispatch reference. Farmer walk-in "
                                            "cherry intake is not used at dry mills."));
        co_return;
    }
    if (gated())
        co_return;
    // The screen may be destroyed while the other page is open, and the coroutine still resumes.
    // After each co_await the pointer is therefore tested before a member is used.
    QPointer<ReceiveProduceScreen> self(this);
    co_await IntakeNavigation::openRoute(this, QStringLiteral("/aggregator/reception-harvest"));
    if (self)
        co_await refreshReceptionSummary();
}

QCoro::Task<> ReceiveProduceScreen::proceedWithBatchId()
{
    const QString text = m_reference.trimmed();
    // A blank reference is reported before the gate and the busy test, so the hint appears in
    // either case. Spaces alone count as blank because the text has been trimmed.
    if (text.isEmpty()) {
        AppToast::warning(this, m_state.isPrimaryDryMillFacility() ? QStringLiteral("Enter a waybill or dispatch reference first.")
                                                                   : QStringLiteral("Please enter a sealed batch ID first."));
        co_return;
    }
    // The busy test comes first, so a second Enter during a lookup ends here silently and does not
    // bring up the gate dialog. Nothing is awaited between this test and the setting of m_busy, so
    // two lookups cannot start together.
    if (m_busy || gated())
        co_return;
    if (m_state.isPrimaryDryMillFacility()) {
        co_await proceedWithWaybillReference(text);
        co_return;
    }
    QPointer<ReceiveProduceScreen> self(this);
    m_busy = true;
    render();
    std::exception_ptr failure;
    bool opened = false;
    QVariantMap row;
    // The typed text is the batch id as it stands: label texts are read by the QR terminal.
    const QString batchId = text;
    try {
        row = co_await m_state.loadBatchForInspection(batchId);
        opened = true;
    } catch (...) {
        // The exception is only kept here and dealt with below, because C++ does not allow
        // co_await inside a catch handler and the offline case goes on to open a page.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Three outcomes are sorted here. A loaded row opens the intake with that row; a failure while
    // offline opens it with a map holding just batch_id; a failure while online falls through to
    // the error message and leaves the reference in the field for another try.
    if (opened || !m_state.isOnline) {
        // Offline the intake works from the typed id alone.
        QVariantMap idOnly;
        idOnly.insert(QStringLiteral("batch_id"), batchId);
        const QVariant outcome =
            co_await IntakeNavigation::openRoute(this, QStringLiteral("/aggregator/coop-intake"), opened ? row : idOnly);
        if (!self)
            co_return;
        // The lookup is over once the intake page has closed: the button rests while the figures
        // reload, and a batch the intake received leaves the field, which asks for the next one.
        m_busy = false;
        // Only a map with content counts as a received batch. If the page was left without a
        // result, the reference stays in the field.
        if (outcome.typeId() == QMetaType::QVariantMap && !outcome.toMap().isEmpty())
            m_reference.clear();
        render();
        co_await refreshReceptionSummary();
        co_return;
    }
    IntakeErrors::log(QStringLiteral("RECEIVE PRODUCE BATCH LOOKUP"), failure);
    AppToast::error(this, IntakeErrors::userMessage(failure));
    m_busy = false;
    render();
}

// Looks up a waybill for a dry mill and hands it to the reception slot. The reference is taken by
// value so that the coroutine keeps its own copy across the awaits. Unlike the batch lookup it
// does not clear the field afterwards.
QCoro::Task<> ReceiveProduceScreen::proceedWithWaybillReference(QString reference)
{
    QPointer<ReceiveProduceScreen> self(this);
    m_busy = true;
    render();
    std::optional<QVariantMap> dispatch;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        // The typed text is first tried as a dispatch id. If that finds nothing, the second lookup
        // may know it under another reference and supply the dispatch_id to load with: a typed lot
        // reference might lead to DSP-2026-0142, which is then loaded. A row without an id falls
        // back to the typed text.
        dispatch = co_await m_state.loadParchmentDispatchForDryMillReception(reference);
        if (!dispatch) {
            const std::optional<QVariantMap> found = co_await m_state.lookupDispatchForDestinationReceipt(reference);
            if (found) {
                QString id = found->value(QStringLiteral("dispatch_id")).toString();
                if (id.isEmpty())
                    id = reference;
                dispatch = co_await m_state.loadParchmentDispatchForDryMillReception(id);
            }
        }
    });
    if (!self)
        co_return;
    // The result has three levels: an exception is logged and shown, an empty dispatch means that
    // nothing was found for this mill, and only a found one reaches the slot. If no reception is
    // registered in the slot, the lookup ends without opening anything.
    if (failure) {
        IntakeErrors::log(QStringLiteral("DRY MILL WAYBILL LOOKUP"), failure);
        AppToast::error(this, IntakeErrors::userMessage(failure));
    } else if (!dispatch) {
        AppToast::error(this, QStringLiteral("No parchment waybill found for your active dry mill. Set active hub to the "
                                             "receiving mill and verify the ID."));
    } else if (IntakeSlots::parchmentReception()) {
        co_await IntakeSlots::parchmentReception()(this, *dispatch);
        if (!self)
            co_return;
        co_await refreshReceptionSummary();
    }
    if (!self)
        co_return;
    // All the ways through the branches above meet here as long as the screen exists, so the
    // buttons are released after an error as well as after a reception. Here they stay busy until
    // the figures have been reloaded, unlike in the batch lookup.
    m_busy = false;
    render();
}

QCoro::Task<> ReceiveProduceScreen::openReceiptPrinterSettings()
{
    QPointer<ReceiveProduceScreen> self(this);
    AppState *state = &m_state;
    // The page builder captures the state pointer and not the screen, so building the settings
    // page does not depend on this widget. When the page has been left, the configuration is read
    // again so that a change made there shows on the workstation.
    co_await IntakeNavigation::openPage(this, QStringLiteral("ReceiptPrinterSettingsScreen"), [state](QWidget *parent) -> QWidget * {
        return new ReceiptPrinterSettingsScreen(*state, false, parent);
    });
    if (self)
        co_await loadReceiptPrinterConfig();
}

QCoro::Task<> ReceiveProduceScreen::loadReceiptPrinterConfig()
{
    QPointer<ReceiveProduceScreen> self(this);
    // The configuration is kept per facility, so the id is needed before the store can be read. It
    // may be absent; the empty value is then passed on to load() as it is.
    const std::optional<QString> facilityId = co_await m_state.loadCurrentPrimaryFacilityId();
    if (!self)
        co_return;
    std::optional<ReceiptPrinterConfig> loaded;
    try {
        ReceiptPrinterConfigStore store = co_await ReceiptPrinterConfigStore::open();
        loaded = store.load(facilityId);
    } catch (const std::exception &) {
        loaded.reset(); // the shown configuration stays as it was
    }
    if (!self || !loaded)
        co_return;
    // Reached only with a configuration that was read in full, so a failed read does not overwrite
    // the one on show.
    m_printerConfig = *loaded;
    render();
}

// Refreshes the batches first and the delivery figures after them. If the screen has been closed
// in the meantime, the second part is left out.
QCoro::Task<> ReceiveProduceScreen::refreshReceptionSummary()
{
    QPointer<ReceiveProduceScreen> self(this);
    AppState *state = &m_state;
    co_await state->refreshBatches();
    if (!self)
        co_return;
    co_await self->reloadDeliveries();
}

QCoro::Task<> ReceiveProduceScreen::reloadDeliveries()
{
    // The day's figures and the recent deliveries come from the same receipts and are read
    // together: a list read after the figures would show a delivery the figures leave out.
    QPointer<ReceiveProduceScreen> self(this);
    // The state is reached through a local pointer because after the first await the screen may be
    // gone, and m_state could then no longer be read through it. The second load still runs in
    // that case; only the render is skipped.
    AppState *state = &m_state;
    co_await state->loadTodayAggregatorDeliveryCount();
    co_await state->loadRecentFacilityReceipts(true);
    if (self)
        render();
}
