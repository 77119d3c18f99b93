/*
 * Runs the receipt printer settings page: it loads this device's printer config, lets the user
 * edit it, scan for paired printers and send a test print. Edits go from a control through save()
 * into ReceiptPrinterConfigSaveQueue, and its saved signal brings the config back into m_shown and
 * calls render(), which writes state into the widgets. Loading, scanning and printing are
 * coroutines that set a flag, render, wait, and touch the screen again only if it still exists.
 * The widgets must be built before the first render(), since it uses them without null checks.
 */
#include "screens/aggregator/receipt_printer_settings_screen.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/receipt_printer_icons.h"
#include "screens/more/more_components.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/responsive_content_wrapper.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>

namespace {

using Icon = ReceiptPrinterIcon::Kind;

// Used twice: as the limit of the content wrapper and in the width sum of
// updateResponsiveLayout(). Both have to use the same value or the rows would change direction at
// the wrong width.
constexpr int settingsMaxContentWidth = 860;

QString settingsTimeToSecond(const QDateTime &time)
{
    // Converted to the machine's zone first, so a time held in UTC is shown as local wall-clock
    // time.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QPushButton *settingsSegment(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // Checkable without a button group, so a click flips only this button. Keeping exactly one
    // segment checked is the job of render().
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(44);
    // Two steps fill the sheet: AppTheme::sheet() gets the named colours such as %slate700, then
    // arg() replaces %1 to %3. The numbered places therefore have to survive the first step.
    button->setStyleSheet(AppTheme::sheet(QStringLiteral(
        "QPushButton { min-height: 0; background: %white; color: %slate700; border: 1px solid %slate300; padding: 8px 14px;"
        " font-weight: 600; border-radius: 0; }"
        "QPushButton:checked { background: %1; color: %2; border-color: %3; }"))
                              .arg(AppTheme::cssColor(AppTheme::Color::successFill), AppTheme::cssColor(AppTheme::Color::successInk), AppTheme::cssColor(AppTheme::Color::accent)));
    return button;
}

// One switch row of the preferences card.
QWidget *settingsSwitchRow(const QString &title, const QString &subtitle, MoreSwitch *toggle, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = Kit::row(row, {0, 6, 0, 6}, 16);
    auto *texts = Kit::column(nullptr, 2);
    texts->addWidget(Kit::text(title, {15, 600, QColor::fromRgba(AppTheme::Palette::slate900)}, row));
    QLabel *sub = Kit::text(subtitle, {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, row);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    // The switch is created without a parent, so this line gives it an owner that will delete it.
    toggle->setParent(row);
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

QLineEdit *settingsField(const char *name, const QString &hint, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setPlaceholderText(hint);
    field->setMinimumHeight(44);
    return field;
}

QFrame *settingsDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate200;")));
    return line;
}

} // namespace

// Builds both pages, then starts loading. The order at the end matters: buildContent() creates the
// widgets, render() fills them, and load() renders again itself. The queue is made before all of
// these because render() reads its latest config.
ReceiptPrinterSettingsScreen::ReceiptPrinterSettingsScreen(AppState &state, bool embedded, QWidget *parent,
                                                           FacilityIdSource facilityId)
    : QWidget(parent)
    , m_embedded(embedded)
    , m_service(std::make_shared<ReceiptPrinterService>())
{
    setObjectName(QStringLiteral("ReceiptPrinterSettingsScreen"));
    if (!facilityId) {
        // The lambda captures a pointer to the AppState and not this screen, since load() can keep
        // the queue alive after the screen is gone. The AppState must outlive the queue.
        AppState *appState = &state;
        facilityId = [appState] { return appState->loadCurrentPrimaryFacilityId(); };
    }
    m_queue = ReceiptPrinterConfigSaveQueue::create(std::move(facilityId));
    // The only place where a finished write becomes visible. With this as context object the
    // connection ends with the screen, even if a running load() still holds the queue.
    connect(m_queue.get(), &ReceiptPrinterConfigSaveQueue::saved, this, [this](const ReceiptPrinterConfig &config) {
        m_shown = config;
        render();
    });

    auto *column = Kit::column(this, {0, 0, 0, 0});
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    // While loading: only a centred progress indicator, no app bar.
    auto *loadingPage = new QWidget(m_pages);
    auto *loadingColumn = new QVBoxLayout(loadingPage);
    auto *progress = new QProgressBar(loadingPage);
    progress->setObjectName(QStringLiteral("receiptPrinterLoading"));
    // An empty range makes QProgressBar show an indeterminate busy state, as the length of the
    // load isn't known.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(160);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(progress, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    // Added first and so index 0; buildContent() adds the settings page as index 1. render()
    // switches by these numbers, so the order must stay.
    m_pages->addWidget(loadingPage);

    buildContent();
    render();
    // The returned task isn't awaited. The coroutine runs at once up to its first suspension and
    // finishes later, with loadFinished as its signal.
    load();
}

ReceiptPrinterSettingsScreen::~ReceiptPrinterSettingsScreen() = default;

QWidget *ReceiptPrinterSettingsScreen::buildSectionHeader(Icon icon, const QString &title, const QString &subtitle,
                                                          QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *row = Kit::row(header, {0, 0, 0, 0}, 12);
    auto *square = new QLabel(header);
    square->setFixedSize(40, 40);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(ReceiptPrinterIcon::pixmap(icon, 22, QColor::fromRgba(AppTheme::Palette::green700)));
    square->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %green100; border-radius: 10px;")));
    row->addWidget(square, 0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 2);
    texts->addWidget(Kit::text(title, {16, 700, QColor::fromRgba(AppTheme::Palette::slate900)}, header));
    QLabel *sub = Kit::text(subtitle, {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, header);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    return header;
}

// Builds the settings page once, from the app bar down to the two cards, and adds it as the second
// page of the stack. There are two ways back, the app bar arrow and the text button, and both end
// in leave(). Everything that depends on the config is left blank or at a default here for
// render() and load() to fill.
void ReceiptPrinterSettingsScreen::buildContent()
{
    auto *page = new QWidget(m_pages);
    auto *pageColumn = Kit::column(page, {0, 0, 0, 0}, 0);
    const Kit::TopBar top = Kit::topBar(QStringLiteral("Intake Receipt Printer"), page,
                                        {.objectName = QStringLiteral("kycTopBar"), .back = Kit::BackButton::icon});
    m_appBarBack = top.back;
    QFrame *bar = top.bar;
    bar->setObjectName(QStringLiteral("receiptPrinterAppBar"));
    m_appBarBack->setObjectName(QStringLiteral("receiptPrinterBackButton"));
    m_appBarBack->setToolTip(QStringLiteral("Back"));
    connect(m_appBarBack, &QPushButton::clicked, this, [this] { leave(); });
    pageColumn->addWidget(bar);

    auto *scroll = Kit::scrollArea(page, QStringLiteral("receiptPrinterScroll"));
    m_contentColumn = new QWidget;
    m_contentColumn->setObjectName(QStringLiteral("receiptPrinterBody"));
    // Fills the wrapper up to the maximum content width.
    m_contentColumn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *body = Kit::column(m_contentColumn, {0, 0, 0, 0}, 16);

    m_backToWorkstation = Kit::textButton(QStringLiteral("Back to workstation"), m_contentColumn);
    m_backToWorkstation->setObjectName(QStringLiteral("receiptPrinterBackToWorkstation"));
    m_backToWorkstation->setIcon(ReceiptPrinterIcon::icon(Icon::back, 18, QColor::fromRgba(AppTheme::Palette::green700)));
    connect(m_backToWorkstation, &QPushButton::clicked, this, [this] { leave(); });
    body->addWidget(m_backToWorkstation, 0, Qt::AlignLeft);

    // Banner.
    auto *banner = Kit::styledFrame(m_contentColumn, QStringLiteral("receiptPrinterBanner"), AppTheme::sheet(QStringLiteral(
        "QFrame#receiptPrinterBanner { background: %green50; border: 1px solid %green200; border-radius: 16px; }"
        "QFrame#receiptPrinterBanner QLabel { background: transparent; border: none; }")));
    auto *bannerRow = Kit::row(banner, {18, 16, 18, 16}, 14);
    auto *bannerIcon = new QLabel(banner);
    bannerIcon->setPixmap(ReceiptPrinterIcon::pixmap(Icon::printer, 36, QColor::fromRgba(AppTheme::Palette::green700)));
    bannerRow->addWidget(bannerIcon, 0, Qt::AlignTop);
    auto *bannerTexts = new QVBoxLayout;
    bannerTexts->addWidget(Kit::text(QStringLiteral("Thermal Receipt Printer Setup"),
                                     {18, 700, QColor::fromRgba(AppTheme::Palette::slate900)}, banner));
    QLabel *bannerText = Kit::text(QStringLiteral("Pair thermal printer via Bluetooth in Windows Settings or enter "
                                                  "TCP network host (port 9100)."),
                                   {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, banner);
    bannerText->setWordWrap(true);
    bannerTexts->addWidget(bannerText);
    bannerRow->addLayout(bannerTexts, 1);
    body->addWidget(banner);

    body->addWidget(buildPreferencesCard(m_contentColumn));
    body->addWidget(buildConnectionCard(m_contentColumn));
    // Takes up spare height, so the cards stay at the top of a tall window and aren't spread out.
    body->addStretch(1);

    auto *wrapper = new ResponsiveContentWrapper(m_contentColumn, settingsMaxContentWidth, QMargins(16, 20, 16, 20));
    // The cast gives null if the wrapper's layout isn't a box layout, and updateResponsiveLayout()
    // then leaves the margins as they are.
    m_contentMargins = qobject_cast<QBoxLayout *>(wrapper->layout());
    scroll->setWidget(wrapper);
    pageColumn->addWidget(scroll, 1);
    m_pages->addWidget(page);
}

QFrame *ReceiptPrinterSettingsScreen::buildPreferencesCard(QWidget *parent)
{
    QFrame *card = Kit::card(parent, QStringLiteral("kycCard"));
    card->setObjectName(QStringLiteral("receiptPrinterPreferencesCard"));
    auto *column = Kit::column(card, {20, 18, 20, 18}, 10);
    column->addWidget(buildSectionHeader(Icon::tune, QStringLiteral("Device & Automation Preferences"),
                                         QStringLiteral("Control whether printing is active on this specific machine."),
                                         card));
    column->addWidget(settingsDivider(card));

    // The starting position is only a default; render() sets the real one from m_shown.
    m_enabledSwitch = new MoreSwitch(false);
    m_enabledSwitch->setObjectName(QStringLiteral("receiptPrinterEnabledSwitch"));
    connect(m_enabledSwitch, &MoreSwitch::toggled, this, [this] {
        ReceiptPrinterConfigChanges changes;
        // Negates the queue's latest value and not the switch position or m_shown, because m_shown
        // changes only after a write has completed and may lag behind. The handler of the
        // auto-print switch works the same way.
        changes.enabled = !m_queue->latest().enabled();
        save(changes);
    });
    column->addWidget(settingsSwitchRow(QStringLiteral("Enable receipt printer on this device"),
                                        QStringLiteral("Allow this workstation to dispatch print jobs to the receipt printer."),
                                        m_enabledSwitch, card));

    m_autoPrintSwitch = new MoreSwitch(true);
    m_autoPrintSwitch->setObjectName(QStringLiteral("receiptPrinterAutoPrintSwitch"));
    connect(m_autoPrintSwitch, &MoreSwitch::toggled, this, [this] {
        ReceiptPrinterConfigChanges changes;
        changes.autoPrintOnIntake = !m_queue->latest().autoPrintOnIntake();
        save(changes);
    });
    column->addWidget(settingsSwitchRow(
        QStringLiteral("Auto-print after intake (this device)"),
        QStringLiteral("Automatically print intake slip when farmer delivery is recorded. Requires facility "
                       "\"Auto-print intake receipt\" in Facility Readiness."),
        m_autoPrintSwitch, card));
    return card;
}

// Builds the card that picks the transport, paper width and test print. The Bluetooth and network
// panels are both created here and stay in the layout; render() shows the one that matches the
// connection kind, so switching back and forth loses no typed text.
QFrame *ReceiptPrinterSettingsScreen::buildConnectionCard(QWidget *parent)
{
    QFrame *card = Kit::card(parent, QStringLiteral("kycCard"));
    card->setObjectName(QStringLiteral("receiptPrinterConnectionCard"));
    auto *column = Kit::column(card, {20, 18, 20, 18}, 14);
    column->addWidget(buildSectionHeader(Icon::lan, QStringLiteral("Printer Connection & Specs"),
                                         QStringLiteral("Select interface mode and configure paper format."), card));

    // Segmented choice of the transport.
    auto *segments = new QWidget(card);
    segments->setObjectName(QStringLiteral("receiptPrinterTransportChoice"));
    segments->setMaximumWidth(420);
    auto *segmentRow = Kit::row(segments, {0, 0, 0, 0}, 0);
    m_bluetoothSegment = settingsSegment(QStringLiteral("Bluetooth"), "receiptPrinterBluetoothSegment", segments);
    m_bluetoothSegment->setIcon(ReceiptPrinterIcon::icon(Icon::bluetooth, 18, QColor(AppTheme::Palette::slate700)));
    m_networkSegment = settingsSegment(QStringLiteral("Network (LAN)"), "receiptPrinterNetworkSegment", segments);
    m_networkSegment->setIcon(ReceiptPrinterIcon::icon(Icon::lan, 18, QColor(AppTheme::Palette::slate700)));
    // Appended to the shared segment style, so that only the outer corners are rounded and the two
    // buttons read as one control.
    m_bluetoothSegment->setStyleSheet(m_bluetoothSegment->styleSheet()
                                      + QStringLiteral("QPushButton { border-top-left-radius: 12px; border-bottom-left-radius: 12px; }"));
    m_networkSegment->setStyleSheet(m_networkSegment->styleSheet()
                                    + QStringLiteral("QPushButton { border-top-right-radius: 12px; border-bottom-right-radius: 12px; border-left: none; }"));
    segmentRow->addWidget(m_bluetoothSegment, 1);
    segmentRow->addWidget(m_networkSegment, 1);
    auto choose = [this](ReceiptPrinterConnectionKind kind) {
        // Choosing the segment already selected changes nothing.
        if (m_queue->latest().connectionKind() == kind) {
            // The click has already unchecked the checkable button. Clicking Bluetooth while it is
            // selected would leave no segment checked without this call.
            render();
            return;
        }
        ReceiptPrinterConfigChanges changes;
        // Only the kind is put into the change. The address of the other transport isn't
        // mentioned, so it isn't part of this edit.
        changes.connectionKind = kind;
        save(changes);
    };
    connect(m_bluetoothSegment, &QPushButton::clicked, this, [choose] { choose(ReceiptPrinterConnectionKind::bluetooth); });
    connect(m_networkSegment, &QPushButton::clicked, this, [choose] { choose(ReceiptPrinterConnectionKind::network); });
    column->addWidget(segments);

    m_bluetoothPanel = buildBluetoothPanel(card);
    column->addWidget(m_bluetoothPanel);
    m_networkPanel = buildNetworkPanel(card);
    column->addWidget(m_networkPanel);

    // Paper width, with the badge of the last verified print beside or below it.
    m_paperRowHost = new QWidget(card);
    // A plain QBoxLayout, because updateResponsiveLayout() turns its direction between side by
    // side and stacked.
    m_paperRow = new QBoxLayout(QBoxLayout::LeftToRight, m_paperRowHost);
    m_paperRow->setContentsMargins(0, 0, 0, 0);
    m_paperRow->setSpacing(12);
    auto *paperColumn = Kit::column(nullptr, 6);
    QLabel *paperLabel = Kit::text(QStringLiteral("Thermal Paper Width"), Kit::TextRole::fieldLabel(), m_paperRowHost);
    paperLabel->setWordWrap(false);
    paperColumn->addWidget(paperLabel, 0, Qt::AlignLeft);
    m_paperWidth = new QComboBox(m_paperRowHost);
    m_paperWidth->setObjectName(QStringLiteral("receiptPrinterPaperWidth"));
    m_paperWidth->setMaximumWidth(380);
    m_paperWidth->setMinimumWidth(300);
    m_paperWidth->setMinimumHeight(42);
    // The order is fixed by render(), which selects index 1 for 58 mm and index 0 for everything
    // else. The number stored with each entry is what gets saved.
    m_paperWidth->addItem(QStringLiteral("80 mm standard thermal (wide)"), 80);
    m_paperWidth->addItem(QStringLiteral("58 mm compact thermal (narrow)"), 58);
    // activated() comes from the user only, so the setCurrentIndex() call in render() can't start
    // another save.
    connect(m_paperWidth, &QComboBox::activated, this, [this](int index) {
        ReceiptPrinterConfigChanges changes;
        changes.paperWidthMm = m_paperWidth->itemData(index).toInt();
        save(changes);
    });
    paperColumn->addWidget(m_paperWidth, 0, Qt::AlignLeft);
    m_paperRow->addLayout(paperColumn, 0);
    // The badge's check mark is the bundled icon, not a character of whatever font the system has.
    m_lastVerifiedBadge = Kit::styledFrame(m_paperRowHost, QStringLiteral("receiptPrinterLastVerifiedBadge"), AppTheme::sheet(QStringLiteral("#receiptPrinterLastVerifiedBadge { background: %green100; border-radius: 12px; }")));
    auto *badgeRow = Kit::row(m_lastVerifiedBadge, {10, 6, 12, 6}, 6);
    QLabel *check = AppIcon::label(QStringLiteral("check"), 14, QColor(AppTheme::Palette::green800), m_lastVerifiedBadge);
    check->setObjectName(QStringLiteral("receiptPrinterLastVerifiedIcon"));
    badgeRow->addWidget(check);
    m_lastVerified = new QLabel(m_lastVerifiedBadge);
    m_lastVerified->setObjectName(QStringLiteral("receiptPrinterLastVerified"));
    m_lastVerified->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { color: %green800; font-size: 12px; font-weight: 600; background: transparent; }")));
    badgeRow->addWidget(m_lastVerified);
    m_paperRow->addWidget(m_lastVerifiedBadge, 0, Qt::AlignBottom | Qt::AlignLeft);
    m_paperRow->addStretch(1);
    column->addWidget(m_paperRowHost);

    column->addWidget(settingsDivider(card));
    auto *testRow = Kit::row(nullptr, 12);
    m_testButton = Kit::primaryButton(QStringLiteral("Print Test Receipt"), card);
    m_testButton->setObjectName(QStringLiteral("receiptPrinterTestButton"));
    // The busy indicator takes its frame size from the button's icon size, so 20 here matches the
    // 20 of the idle icon and the caption doesn't shift when printing starts.
    m_testButton->setIconSize(QSize(20, 20));
    m_testBusy = new ButtonBusyIndicator(m_testButton, ReceiptPrinterIcon::icon(Icon::printer, 20, Qt::white), Qt::white);
    connect(m_testButton, &QPushButton::clicked, this, [this] { testPrint(); });
    testRow->addWidget(m_testButton);
    m_testHint = Kit::text(QStringLiteral("Configure connection above to enable test print"),
                           {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, card);
    m_testHint->setObjectName(QStringLiteral("receiptPrinterTestHint"));
    m_testHint->setWordWrap(true);
    testRow->addWidget(m_testHint, 1);
    column->addLayout(testRow);

    // Built without style or text; renderStatus() gives it both and hides it while there is no
    // message. Test print and scan share this one box.
    m_statusBox = new QFrame(card);
    m_statusBox->setObjectName(QStringLiteral("receiptPrinterStatusBox"));
    auto *statusRow = Kit::row(m_statusBox, {14, 10, 14, 10}, 10);
    m_statusIcon = new QLabel(m_statusBox);
    statusRow->addWidget(m_statusIcon, 0, Qt::AlignTop);
    m_statusText = new QLabel(m_statusBox);
    m_statusText->setObjectName(QStringLiteral("receiptPrinterStatusText"));
    m_statusText->setWordWrap(true);
    statusRow->addWidget(m_statusText, 1);
    column->addWidget(m_statusBox);
    return card;
}

// Shows the chosen device at the top and, after a scan has found something, the list of devices to
// choose from. Name, address and icon colour are left for render(), the rows for renderDevices().
QWidget *ReceiptPrinterSettingsScreen::buildBluetoothPanel(QWidget *parent)
{
    auto *panel = Kit::styledFrame(parent, QStringLiteral("receiptPrinterBluetoothPanel"), AppTheme::sheet(QStringLiteral(
        "QFrame#receiptPrinterBluetoothPanel { background: %slate50; border: 1px solid %slate200; border-radius: 14px; }"
        "QFrame#receiptPrinterBluetoothPanel QLabel { background: transparent; border: none; }")));
    auto *column = Kit::column(panel, {16, 14, 16, 14}, 10);
    auto *top = Kit::row(nullptr, 12);
    m_bluetoothIcon = new QLabel(panel);
    m_bluetoothIcon->setFixedSize(40, 40);
    m_bluetoothIcon->setAlignment(Qt::AlignCenter);
    top->addWidget(m_bluetoothIcon);
    auto *texts = Kit::column(nullptr, 2);
    m_deviceName = Kit::text(QString(), {15, 700, QColor::fromRgba(AppTheme::Palette::slate900)}, panel);
    m_deviceName->setObjectName(QStringLiteral("receiptPrinterDeviceName"));
    texts->addWidget(m_deviceName);
    m_deviceMac = Kit::text(QString(), Kit::TextRole::help(), panel);
    m_deviceMac->setObjectName(QStringLiteral("receiptPrinterDeviceMac"));
    texts->addWidget(m_deviceMac);
    top->addLayout(texts, 1);
    m_scanButton = Kit::secondaryButton(QStringLiteral("Scan paired"), panel);
    m_scanButton->setObjectName(QStringLiteral("receiptPrinterScanButton"));
    m_scanButton->setIconSize(QSize(18, 18));
    m_scanBusy = new ButtonBusyIndicator(m_scanButton,
                                         ReceiptPrinterIcon::icon(Icon::search, 18, QColor::fromRgba(AppTheme::Palette::green700)),
                                         QColor::fromRgba(AppTheme::Palette::green700));
    connect(m_scanButton, &QPushButton::clicked, this, [this] { scanBluetooth(); });
    top->addWidget(m_scanButton);
    column->addLayout(top);

    m_deviceList = new QWidget(panel);
    m_deviceList->setObjectName(QStringLiteral("receiptPrinterDeviceList"));
    auto *listColumn = Kit::column(m_deviceList, {0, 0, 0, 0}, 8);
    listColumn->addWidget(settingsDivider(m_deviceList));
    listColumn->addWidget(Kit::text(QStringLiteral("AVAILABLE PAIRED PRINTERS"),
                                    {11, 700, QColor::fromRgba(AppTheme::Palette::slate500)}, m_deviceList));
    // The rows have a layout of their own, so renderDevices() can clear it without removing the
    // divider and the heading above.
    m_deviceRows = Kit::column(nullptr, 8);
    listColumn->addLayout(m_deviceRows);
    column->addWidget(m_deviceList);
    return panel;
}

QWidget *ReceiptPrinterSettingsScreen::buildNetworkPanel(QWidget *parent)
{
    // The host widget is returned as well as kept, so m_networkPanel and m_addressRowHost are the
    // same widget: one name is used for showing it, the other for arranging its fields.
    m_addressRowHost = new QWidget(parent);
    m_addressRowHost->setObjectName(QStringLiteral("receiptPrinterNetworkPanel"));
    m_addressRow = new QBoxLayout(QBoxLayout::LeftToRight, m_addressRowHost);
    m_addressRow->setContentsMargins(0, 0, 0, 0);
    m_addressRow->setSpacing(12);

    auto *hostColumn = Kit::column(nullptr, 6);
    hostColumn->addWidget(Kit::text(QStringLiteral("Printer IP or Hostname"), Kit::TextRole::fieldLabel(), m_addressRowHost));
    m_hostField = settingsField("receiptPrinterHostField", QStringLiteral("e.g. 192.168.1.100"), m_addressRowHost);
    // textEdited() fires for typing but not for setText(), so filling the field in load() doesn't
    // save. Every edit queues a change; surrounding blanks are dropped, so "printer-1 " is stored
    // as "printer-1".
    connect(m_hostField, &QLineEdit::textEdited, this, [this](const QString &text) {
        ReceiptPrinterConfigChanges changes;
        changes.networkHost = text.trimmed();
        save(changes);
    });
    hostColumn->addWidget(m_hostField);
    // The port column has a help line below its field and this one doesn't. The stretch takes up
    // that difference and keeps both fields level.
    hostColumn->addStretch(1);

    auto *portColumn = Kit::column(nullptr, 6);
    portColumn->addWidget(Kit::text(QStringLiteral("TCP Port"), Kit::TextRole::fieldLabel(), m_addressRowHost));
    m_portField = settingsField("receiptPrinterPortField", QStringLiteral("9100"), m_addressRowHost);
    // Only a hint for on-screen keyboards. Letters can still be typed or pasted, which is why the
    // handler checks the conversion.
    m_portField->setInputMethodHints(Qt::ImhDigitsOnly);
    m_portField->setText(QStringLiteral("9100"));
    connect(m_portField, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const int port = text.trimmed().toInt(&ok);
        ReceiptPrinterConfigChanges changes;
        // Text that isn't a whole number, including an empty field, falls back to 9100: "9101"
        // saves 9101, "91x" saves 9100. The field keeps what was typed.
        changes.networkPort = ok ? port : 9100;
        save(changes);
    });
    portColumn->addWidget(m_portField);
    portColumn->addWidget(Kit::text(QStringLiteral("Usually 9100 for RAW printing"), Kit::TextRole::help(), m_addressRowHost));

    // Host and port share the width 3 to 2. Of 460 pixels, less 12 of spacing, the host gets about
    // 269 and the port about 179.
    m_addressRow->addLayout(hostColumn, 3);
    m_addressRow->addLayout(portColumn, 2);
    return m_addressRowHost;
}

// Reads the stored config for the current facility and makes it the base for display and edits
// alike. The loading page covers the controls until m_loading is cleared, so the user can't edit a
// config that is about to be replaced.
QCoro::Task<> ReceiptPrinterSettingsScreen::load()
{
    // The screen can be deleted during either wait. The guarded pointer then turns null and shows
    // that members may no longer be touched.
    QPointer<ReceiptPrinterSettingsScreen> self(this);
    m_loading = true;
    render();
    // A local copy keeps the queue alive while its coroutine runs, even if the screen and its
    // m_queue are gone by then.
    const std::shared_ptr<ReceiptPrinterConfigSaveQueue> queue = m_queue;
    const std::optional<QString> facilityId = co_await queue->currentFacilityId();
    ReceiptPrinterConfigStore store = co_await ReceiptPrinterConfigStore::open();
    const ReceiptPrinterConfig config = store.load(facilityId);
    // Comes after the last wait and before the first use of a member. Any co_await added below
    // needs a check of its own.
    if (!self)
        co_return;
    m_shown = config;
    // The queue has to start from the loaded config as well: render() asks it whether a printer is
    // configured, and the switch handlers negate its values.
    m_queue->reset(config);
    // Host and port are written only here and not in render(). Refreshing them after each save
    // would move the cursor and could put older text back while the user is typing.
    m_hostField->setText(config.networkHost());
    m_portField->setText(QString::number(config.networkPort()));
    m_loading = false;
    render();
    Q_EMIT loadFinished();
}

// The single way from a control to storage. Callers fill in just the fields they change and leave
// the rest of the object untouched.
void ReceiptPrinterSettingsScreen::save(const ReceiptPrinterConfigChanges &changes)
{
    // Controls show the new value once its write has completed (the queue's saved signal).
    m_queue->change(changes);
}

QCoro::Task<> ReceiptPrinterSettingsScreen::testPrint()
{
    // render() disables the button during a print, and this guard also stops a call that arrives
    // any other way.
    if (m_printing)
        co_return;
    QPointer<ReceiptPrinterSettingsScreen> self(this);
    m_printing = true;
    // Clears the message of the previous action, which may have been a scan, so that an old result
    // isn't taken for the new one.
    m_status.reset();
    render();
    const std::shared_ptr<ReceiptPrinterService> service = m_service;
    // Takes the queue's latest config and not m_shown, so an edit whose write is still running is
    // already used. It is a copy, so edits made during the print don't affect it.
    const ReceiptPrinterConfig config = m_queue->latest();
    const bool printed = co_await service->testPrint(config);
    if (!self)
        co_return;
    if (printed) {
        ReceiptPrinterConfigChanges changes;
        // The time is saved like any other change, so the badge appears once the queue reports the
        // write and not in the render() below.
        changes.lastSuccessfulTestAt = Clock::current().now();
        save(changes);
        m_status = QStringLiteral("Test receipt sent to the printer.");
        m_statusTone = StatusTone::success;
    } else {
        QString message = QStringLiteral("Test print failed.");
        // The general text stays when the service reports failure without giving a reason.
        if (service->lastError())
            message = *service->lastError();
        m_status = message;
        // The box follows the outcome, whatever the failure's wording.
        m_statusTone = StatusTone::error;
    }
    // Cleared before render(), otherwise the button would stay disabled with its busy icon
    // turning.
    m_printing = false;
    render();
    // Emitted last, so listeners find the flag, the message and the widgets already settled.
    Q_EMIT testPrintFinished();
}

// Fetches the paired devices and replaces the list with the result. It follows the same steps as
// testPrint(): guard, flag, render, wait, check, then show the outcome. Finding a device selects
// nothing; that takes a click on its row.
QCoro::Task<> ReceiptPrinterSettingsScreen::scanBluetooth()
{
    if (m_scanning)
        co_return;
    QPointer<ReceiptPrinterSettingsScreen> self(this);
    m_scanning = true;
    m_status.reset();
    render();
    const std::shared_ptr<ReceiptPrinterService> service = m_service;
    const QList<ReceiptPrinterDiscoveryDevice> devices = co_await service->discoverBluetoothDevices();
    if (!self)
        co_return;
    // Replaced even by an empty result, so devices from an earlier scan disappear. Until this
    // point they stay visible and can be chosen while the new scan runs.
    m_devices = devices;
    m_scanning = false;
    if (devices.isEmpty()) {
        m_status = QStringLiteral("No paired Bluetooth printers found. Pair the printer in system settings first.");
        m_statusTone = StatusTone::error;
    } else {
        m_status = QStringLiteral("Found ") + QString::number(devices.size()) + QStringLiteral(" paired device(s).");
        m_statusTone = StatusTone::success;
    }
    render();
    Q_EMIT scanFinished();
}

// Brings the widgets in line with the members and can be called at any time after construction.
// Values come from m_shown, the last config loaded or written, while the test button follows the
// queue's latest. It ends with the status box and the arrangement, which depend on the same state.
void ReceiptPrinterSettingsScreen::render()
{
    m_pages->setCurrentIndex(m_loading ? 0 : 1);
    const ReceiptPrinterConfig &c = m_shown;

    m_enabledSwitch->setOn(c.enabled());
    m_autoPrintSwitch->setOn(c.autoPrintOnIntake());

    const bool bluetooth = c.connectionKind() == ReceiptPrinterConnectionKind::bluetooth;
    m_bluetoothSegment->setChecked(bluetooth);
    m_networkSegment->setChecked(!bluetooth);
    m_bluetoothPanel->setVisible(bluetooth);
    m_networkPanel->setVisible(!bluetooth);

    // The address and not the name decides whether a printer counts as chosen here: without an
    // address the icon is grey and the address line hidden, even if a name is stored.
    const bool hasMac = !c.bluetoothMacAddress().isEmpty();
    const QColor iconColour =
        hasMac ? QColor::fromRgba(AppTheme::Palette::blue600) : QColor::fromRgba(AppTheme::Palette::slate500);
    m_bluetoothIcon->setPixmap(ReceiptPrinterIcon::pixmap(Icon::bluetooth, 24, iconColour));
    m_bluetoothIcon->setStyleSheet(hasMac ? AppTheme::sheet(QStringLiteral("background: %blue100; border-radius: 20px;"))
                                          : AppTheme::sheet(QStringLiteral("background: %slate100; border-radius: 20px;")));
    m_deviceName->setText(c.bluetoothDeviceName().isEmpty() ? QStringLiteral("No printer selected")
                                                            : c.bluetoothDeviceName());
    m_deviceMac->setText(c.bluetoothMacAddress());
    m_deviceMac->setVisible(hasMac);
    m_scanBusy->setBusy(m_scanning);
    m_scanButton->setEnabled(!m_scanning);
    m_deviceList->setVisible(!m_devices.isEmpty());
    // With no devices the whole list is hidden, so rows left over from before can stay until the
    // next scan finds something.
    if (!m_devices.isEmpty())
        renderDevices();

    // Index 1 is the 58 mm entry. Any other stored width shows as 80 mm, but showing it doesn't
    // change what is stored.
    m_paperWidth->setCurrentIndex(c.paperWidthMm() == 58 ? 1 : 0);
    if (c.lastSuccessfulTestAt())
        m_lastVerified->setText(QStringLiteral("Last verified test: ") + settingsTimeToSecond(*c.lastSuccessfulTestAt()));
    m_lastVerifiedBadge->setVisible(c.lastSuccessfulTestAt().has_value());

    // Asks the queue because testPrint() prints with the same config. Reading m_shown could leave
    // the button disabled for a setup that is complete but still being written.
    const bool configured = m_queue->latest().isConfigured();
    m_testButton->setText(m_printing ? QStringLiteral("Printing…") : QStringLiteral("Print Test Receipt"));
    m_testBusy->setBusy(m_printing);
    m_testButton->setEnabled(!m_printing && configured);
    m_testHint->setVisible(!configured);

    renderStatus();
    updateResponsiveLayout();
}

// Builds a button row for each device anew, as the selection affects border, mark and font weight.
// Runs on every render() with a non-empty list, so row widgets must not be kept.
void ReceiptPrinterSettingsScreen::renderDevices()
{
    Kit::clearLayout(m_deviceRows);
    const QString selected = m_shown.bluetoothMacAddress();
    for (int i = 0; i < m_devices.size(); ++i) {
        // A copy, because the click handler captures it and may run after a later scan has
        // replaced m_devices.
        const ReceiptPrinterDiscoveryDevice device = m_devices.at(i);
        // The test for an empty selection matters: with nothing chosen, a device that reports no
        // address would otherwise match and appear selected.
        const bool isSelected = !selected.isEmpty() && device.macAddress == selected;
        auto *row = new QPushButton(m_deviceList);
        row->setObjectName(QStringLiteral("receiptPrinterDeviceRow_%1").arg(i));
        row->setProperty("selected", isSelected);
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(56);
        row->setStyleSheet(isSelected
                               ? QStringLiteral("QPushButton { background: %1; border: 2px solid %2; border-radius: 12px; }")
                                     .arg(AppTheme::cssColor(AppTheme::Color::selectedFill), AppTheme::cssColor(AppTheme::Color::accent))
                               : AppTheme::sheet(QStringLiteral("QPushButton { background: %white; border: 1px solid %slate200; border-radius: 12px; }")));
        auto *line = Kit::row(row, {12, 8, 12, 8}, 12);
        auto *mark = new QLabel(row);
        mark->setObjectName(QStringLiteral("receiptPrinterDeviceMark"));
        mark->setProperty("checked", isSelected);
        mark->setPixmap(isSelected ? ReceiptPrinterIcon::pixmap(Icon::check, 22, QColor::fromRgba(AppTheme::Palette::green700))
                                   : ReceiptPrinterIcon::pixmap(Icon::radio, 22, QColor::fromRgba(AppTheme::Palette::slate500)));
        // Mouse events pass through the mark and the labels to the row button, so its whole area
        // behaves as one target.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        line->addWidget(mark);
        auto *texts = Kit::column(nullptr, 1);
        QLabel *name = Kit::text(device.name.isEmpty() ? QStringLiteral("Unknown device") : device.name,
                                 {14, isSelected ? 700 : 500, QColor::fromRgba(AppTheme::Palette::slate900)}, row);
        QLabel *mac = Kit::text(device.macAddress, Kit::TextRole::help(), row);
        for (QLabel *label : {name, mac}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            label->setStyleSheet(label->styleSheet() + QStringLiteral("background: transparent; border: none;"));
            texts->addWidget(label);
        }
        line->addLayout(texts, 1);
        connect(row, &QPushButton::clicked, this, [this, device] {
            ReceiptPrinterConfigChanges changes;
            // Address and name go into one change, so the stored name can't belong to a different
            // device. The highlight moves when the saved signal triggers the next render().
            changes.bluetoothMacAddress = device.macAddress;
            changes.bluetoothDeviceName = device.name;
            save(changes);
        });
        m_deviceRows->addWidget(row);
    }
}

void ReceiptPrinterSettingsScreen::renderStatus()
{
    m_statusBox->setVisible(m_status.has_value());
    // Leaves the old text and style in place, which doesn't show because the box has just been
    // hidden.
    if (!m_status)
        return;
    const bool error = m_statusTone == StatusTone::error;
    // Holds the tone as a property too, so it can be read from the widget without looking at
    // colours.
    m_statusBox->setProperty("tone", error ? QStringLiteral("error") : QStringLiteral("success"));
    m_statusBox->setStyleSheet(
        error ? AppTheme::sheet(QStringLiteral("QFrame#receiptPrinterStatusBox { background: %red50; border: 1px solid %red200; border-radius: 12px; }"
                               "QFrame#receiptPrinterStatusBox QLabel { color: %red700; background: transparent; border: none; }"))
              : AppTheme::sheet(QStringLiteral("QFrame#receiptPrinterStatusBox { background: %green50; border: 1px solid %green200; border-radius: 12px; }"
                               "QFrame#receiptPrinterStatusBox QLabel { color: %green800; background: transparent; border: none; }")));
    m_statusIcon->setPixmap(error ? ReceiptPrinterIcon::pixmap(Icon::error, 20, QColor::fromRgba(AppTheme::Palette::red600))
                                  : ReceiptPrinterIcon::pixmap(Icon::check, 20, QColor::fromRgba(AppTheme::Palette::green700)));
    m_statusText->setText(*m_status);
}

void ReceiptPrinterSettingsScreen::updateResponsiveLayout()
{
    if (m_contentMargins) {
        // Wide windows get side margins of 24 pixels, narrower ones 16. The sum below repeats this
        // choice and has to change with it.
        const int side = width() >= 768 ? 24 : 16;
        m_contentMargins->setContentsMargins(side, 20, side, 20);
    }
    // The card's inner width decides the arrangement of the address and paper rows.
    const int available = qMin(width(), settingsMaxContentWidth) - 2 * (width() >= 768 ? 24 : 16) - 40;
    // The sum takes the margins and the card's 20 pixels of padding on both sides off the width. A
    // 540 pixel screen leaves 540 - 32 - 40 = 468: enough for host and port side by side, but the
    // paper row, which needs 480, is stacked. At 1000 pixels the limit of 860 applies and 772
    // remain, so both are side by side.
    m_addressRow->setDirection(available >= 460 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_paperRow->setDirection(available >= 480 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void ReceiptPrinterSettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Looked up on showing and not in the constructor, since the screen may not be placed in a
    // navigator yet at that time. Without a navigator, or with no page to go back to, both back
    // controls are hidden.
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    const bool canGoBack = navigator && navigator->canPop();
    m_appBarBack->setVisible(canGoBack);
    m_backToWorkstation->setVisible(canGoBack);
}

void ReceiptPrinterSettingsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Needed besides the call in render(), as a change of size alone triggers no render.
    updateResponsiveLayout();
}

void ReceiptPrinterSettingsScreen::leave()
{
    SafeNavigation::popOrReplace(this);
}
