/*
 * Takes an agrovet operator through a four-step form and hands the answers to the registration
 * service, as a new registration or as an update of a known store. User actions change a few
 * fields such as the step, the radius, the categories and the busy flags, and a render pass then
 * copies those into the widgets, so the widgets of the chrome must be built before the first
 * render. Typed text lives in the line edits alone and is gathered only on submit. Two coroutines,
 * the submit and the location read, outlive a closed screen and check for it after each of their
 * waits.
 */
#include "screens/agrovet/agrovet_operator_registration_screen.h"

#include "l10n/money_format.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/geolocation.h"
#include "platform/time_limit.h"
#include "services/agrovet/agrovet_operator_registration.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/toast_widget.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <cmath>

Q_LOGGING_CATEGORY(lcAgrovetRegistrationScreen, "kavendu.agrovet.registration")

namespace {

const QColor kRegistrationInk(AppTheme::Palette::slate900);
const QColor kRegistrationMuted(AppTheme::Palette::slate500);
const QColor kRegistrationGreen(AppTheme::Palette::green700);

// One position request: the first fix with coordinates, or nothing.
struct RegistrationPendingFix {
    // Stays empty when the wait ends without a fix, so `settled` and not this field tells whether
    // the request is over.
    std::optional<PositionFix> answer;
    // Goes from false to true once. Whoever sets it emits the notifier's signal right after, so a
    // waiter woken by the signal finds the final answer.
    bool settled = false;
    // Wakes the waiting coroutine. It also serves as the context object of the stream's
    // connection, which ties that connection to the lifetime of this struct.
    TimeLimitNotifier notifier;
};

// A wizard step's page: its title and subtitle over the column the step fills.
QWidget *agrovetRegistrationStepPage(const QString &title, const QString &subtitle, QWidget *parent,
                                     QVBoxLayout **column)
{
    // `column` is an out parameter and must not be null: the caller adds its fields to it and ends
    // it with a stretch, which keeps short steps at the top of the stack's common height.
    auto *page = new QWidget(parent);
    *column = new QVBoxLayout(page);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(4);
    (*column)->addWidget(Kit::text(title, {17, 800, kRegistrationInk}, page, Kit::TextLook::measured));
    (*column)->addWidget(Kit::text(subtitle, {13, 500, kRegistrationMuted}, page, Kit::TextLook::measured));
    (*column)->addSpacing(10);
    return page;
}

// A stepped slider of the wizard (1 to `steps`, one tick a step) under its heading, named
// `objectName` + "Label", and a caption line.
QSlider *agrovetRegistrationSlider(const QString &objectName, const QString &caption, int steps, int value,
                                   QWidget *page, QVBoxLayout *column, QLabel **heading)
{
    *heading = Kit::text(QString(), {14, 700, kRegistrationInk}, page, Kit::TextLook::measured);
    (*heading)->setObjectName(objectName + QStringLiteral("Label"));
    // The heading is still empty here. render() writes it together with the current value, for
    // example "Farmer Service Radius: 15 km".
    column->addWidget(*heading);
    column->addWidget(Kit::text(caption, {12, 500, kRegistrationMuted}, page, Kit::TextLook::measured));
    auto *slider = new QSlider(Qt::Horizontal, page);
    slider->setObjectName(objectName);
    // Positions count from 1, so the value a caller derives by multiplying with its unit cannot be
    // zero: with 5 km a step the smallest radius is 5 km.
    slider->setRange(1, steps);
    // Qt's default page step is 10, which would carry the ten-step radius slider from one end to
    // the other on a single click in the groove.
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    // Set before the caller connects to valueChanged. The starting position therefore triggers no
    // render() while the later steps and the footer do not exist yet.
    slider->setValue(value);
    column->addWidget(slider);
    return slider;
}

} // namespace

// Waits for the pending request to be answered (named: coroutine frames keep no
// file-local lambdas).
QCoro::Task<std::optional<PositionFix>> agrovetRegistrationAwaitFix(std::shared_ptr<RegistrationPendingFix> pending)
{
    // A fix may have arrived before this coroutine began to wait. The signal is not repeated, so
    // waiting without this test would last until the time limit. The shared pointer, taken by
    // value, keeps the notifier alive in this frame even after the reader has returned.
    if (!pending->settled)
        co_await qCoro(&pending->notifier, &TimeLimitNotifier::settled);
    std::optional<PositionFix> fix = pending->answer;
    co_return fix;
}

// One fix of the device's location within the limit; none when location services are
// off, the permission is refused, no layer is installed or no fix came in time.
QCoro::Task<std::optional<PositionFix>> agrovetRegistrationReadFix(std::chrono::milliseconds limit)
{
    Geolocation *geo = Geolocation::current();
    if (!geo)
        co_return std::nullopt;
    // The order matters: the location service first, then the permission, then the stream. The
    // time limit covers only the wait for a fix further down, so the time a user spends on a
    // permission prompt is not counted against it.
    const bool enabled = co_await geo->isLocationServiceEnabled();
    if (!enabled)
        co_return std::nullopt;
    LocationPermission permission = co_await geo->checkPermission();
    // Only a plain refusal is worth another prompt. `deniedForever` skips the request and ends at
    // the next test, which also catches a prompt that was just refused.
    if (permission == LocationPermission::denied)
        permission = co_await geo->requestPermission();
    if (permission == LocationPermission::denied || permission == LocationPermission::deniedForever)
        co_return std::nullopt;
    PositionStreamSettings settings;
    settings.accuracy = LocationAccuracy::high;
    std::unique_ptr<PositionStream> stream = geo->positionStream(settings);
    if (!stream)
        co_return std::nullopt;
    // Shared between this frame and the waiter, because the waiter may still be suspended when the
    // limit runs out.
    auto pending = std::make_shared<RegistrationPendingFix>();
    RegistrationPendingFix *raw = pending.get();
    // Fixes without coordinates are passed over and the wait goes on; the first usable one wins
    // and later ones are ignored. The raw pointer is enough because the notifier, a member of the
    // same struct, is the connection's context: when the struct goes, so does the connection.
    QObject::connect(stream.get(), &PositionStream::positionReceived, &pending->notifier, [raw](const PositionFix &fix) {
        if (raw->settled || !fix.hasCoordinates())
            return;
        raw->answer = fix;
        raw->settled = true;
        Q_EMIT raw->notifier.settled();
    });
    // Two layers of optional: the outer one is empty when the limit ran out, the inner one when
    // the waiter ended without a fix.
    const std::optional<std::optional<PositionFix>> result = co_await TimeLimit::await(agrovetRegistrationAwaitFix(pending), limit);
    // Reached unsettled only when the limit won. Setting the flag before the signal also makes the
    // position handler drop a fix that comes in late.
    if (!pending->settled) {
        // Lets the waiter end: its answer is dropped.
        pending->settled = true;
        Q_EMIT pending->notifier.settled();
    }
    if (!result)
        co_return std::nullopt;
    std::optional<PositionFix> fix = *result;
    co_return fix;
}

const QStringList &AgrovetOperatorRegistrationScreen::storeCategories()
{
    // The order carries meaning: it fixes the places of the chips in the grid, and the first four
    // entries are the preselection of a new form. The same strings are what the payload sends and
    // what saved categories are compared with, so rewording one changes more than a label.
    static const QStringList categories{QStringLiteral("Fertilizers"),     QStringLiteral("Seeds"),
                                        QStringLiteral("Crop Protection"), QStringLiteral("Animal Feed"),
                                        QStringLiteral("Equipment & Tools"), QStringLiteral("Veterinary Supplies")};
    return categories;
}

AgrovetOperatorRegistrationScreen::AgrovetOperatorRegistrationScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("agrovetOperatorRegistrationScreen"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the slate colour below would not show.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#agrovetOperatorRegistrationScreen { background: %slate50; }")));
    // Preselects Fertilizers, Seeds, Crop Protection and Animal Feed. A saved selection replaces
    // this list later in fillFromState().
    m_categories = storeCategories().mid(0, 4);
    // Has to come before the listener and the first render(), since render() uses the labels,
    // buttons and sliders without null checks.
    buildChrome();
    m_listener = m_state.addListener([this] { render(); });
    render();
    // After the first frame the form takes what the application state knows, once.
    QPointer<AgrovetOperatorRegistrationScreen> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->fillFromState();
    }, Qt::QueuedConnection);
}

AgrovetOperatorRegistrationScreen::~AgrovetOperatorRegistrationScreen()
{
    // The listener captured `this`; left registered, the next state notification would render a
    // destroyed screen.
    m_state.removeListener(m_listener);
}

bool AgrovetOperatorRegistrationScreen::isEditMode() const
{
    // A store id in the application state means there is a store to update. The value is read
    // afresh on each call, so titles and captions follow the state at the next render().
    return !m_state.operatorStoreId.isEmpty();
}

QLineEdit *AgrovetOperatorRegistrationScreen::addField(QWidget *page, QVBoxLayout *column, const QString &label,
                                                       const QString &hint, const QString &name, QLabel **error)
{
    column->addWidget(Kit::text(label, {13, 700, kRegistrationInk}, page, Kit::TextLook::measured));
    QLineEdit *edit = Kit::lineField(hint, name, page);
    column->addWidget(edit);
    // Passing null for `error` marks an optional field: it gets no message line, and
    // validateStep() has nothing to show for it. The landmark is added this way.
    if (error) {
        *error = Kit::errorLine(name + QStringLiteral("Error"), page);
        column->addWidget(*error);
        // The lambda needs its own copy of the label pointer, as the parameter `error` is gone
        // once this method returns.
        QLabel *line = *error;
        // Editing hides the message at once, also when the text is set by code such as an hours
        // chip. The field is not checked again until the next validateStep().
        connect(edit, &QLineEdit::textChanged, line, [line] { line->hide(); });
        m_errors.append(*error);
    }
    column->addSpacing(4);
    return edit;
}

void AgrovetOperatorRegistrationScreen::buildChrome()
{
    auto *root = Kit::column(this, {0, 0, 0, 0}, 0);

    auto *bar = Kit::styledFrame(this, QStringLiteral("registrationAppBar"), AppTheme::sheet(QStringLiteral("QFrame#registrationAppBar { background: white; border-bottom: 1px solid %slate100; }")));
    auto *barRow = Kit::row(bar, {8, 8, 16, 8});
    auto *backArrow = new QToolButton(bar);
    backArrow->setObjectName(QStringLiteral("registrationBackArrow"));
    backArrow->setIcon(ShellIcon::icon(QStringLiteral("arrow_back"), 22, kRegistrationInk));
    backArrow->setAutoRaise(true);
    // The bar's plain arrow, as on every other page: no stock button frame around it.
    backArrow->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"));
    connect(backArrow, &QToolButton::clicked, this, &AgrovetOperatorRegistrationScreen::back);
    barRow->addWidget(backArrow);
    m_title = Kit::text(QString(), {17, 800, kRegistrationInk}, bar, Kit::TextLook::measured);
    m_title->setObjectName(QStringLiteral("registrationTitle"));
    barRow->addWidget(m_title, 1);
    root->addWidget(bar);

    auto *scroll = Kit::scrollArea(this, QStringLiteral("registrationScroll"));
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *host = new QWidget(scroll);
    host->setObjectName(QStringLiteral("registrationContent"));
    host->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#registrationContent { background: %slate50; }")));
    QVBoxLayout *column = Kit::centredColumn(host, 720, {16, 16, 16, 16}, 8);
    // The centred column sits in a widget of its own inside `host`. The step row, the progress bar
    // and the card are parented to that widget, not to the full-width host.
    QWidget *content = column->parentWidget();
    auto *stepRow = new QHBoxLayout;
    m_stepCount = Kit::text(QString(), {13, 700, kRegistrationGreen}, content, Kit::TextLook::measured);
    m_stepCount->setObjectName(QStringLiteral("registrationStepCount"));
    m_stepCount->setWordWrap(false);
    m_stepName = Kit::text(QString(), {13, 600, kRegistrationMuted}, content, Kit::TextLook::measured);
    m_stepName->setObjectName(QStringLiteral("registrationStepName"));
    m_stepName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stepRow->addWidget(m_stepCount);
    stepRow->addWidget(m_stepName, 1);
    column->addLayout(stepRow);
    m_progress = new QProgressBar(content);
    m_progress->setObjectName(QStringLiteral("registrationProgress"));
    // Counts steps reached, not steps finished: the first page already shows 1 of 4, a quarter of
    // the bar.
    m_progress->setRange(0, 4);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setStyleSheet(AppTheme::sheet(QStringLiteral("QProgressBar { background: %slate200; border: none; border-radius: 3px; }"
                                             "QProgressBar::chunk { background: %green700; border-radius: 3px; }")));
    column->addWidget(m_progress);
    column->addSpacing(8);

    auto *card = Kit::styledFrame(content, QStringLiteral("registrationCard"), AppTheme::sheet(QStringLiteral("QFrame#registrationCard { background: white; border: 1px solid %slate200; border-radius: 18px; }")));
    auto *cardColumn = Kit::column(card, {20, 18, 20, 18});
    // Must exist before the four builders run, because they create their pages as children of it.
    // The order of the addWidget() calls is the step numbering: render() uses `m_step` directly as
    // the page index, and validateStep() and nextStep() rely on the same numbers.
    m_pages = new QStackedWidget(card);
    m_pages->addWidget(buildManagerStep());
    m_pages->addWidget(buildStoreStep());
    m_pages->addWidget(buildCatalogStep());
    m_pages->addWidget(buildPinStep());
    cardColumn->addWidget(m_pages);
    column->addWidget(card);
    column->addStretch(1);
    scroll->setWidget(host);
    root->addWidget(scroll, 1);

    auto *footer = Kit::styledFrame(this, QStringLiteral("registrationFooter"), AppTheme::sheet(QStringLiteral("QFrame#registrationFooter { background: white; border-top: 1px solid %slate200; }")));
    auto *footerRow = Kit::row(footer, {16, 10, 16, 10}, 10);
    m_back = Kit::outlineButton(QStringLiteral("Back"), QColor(AppTheme::Palette::slate600), footer);
    m_back->setObjectName(QStringLiteral("registrationBack"));
    m_back->setFixedHeight(46);
    connect(m_back, &QPushButton::clicked, this, &AgrovetOperatorRegistrationScreen::prevStep);
    m_main = Kit::solidButton(QString(), footer);
    m_main->setObjectName(QStringLiteral("registrationMain"));
    m_main->setFixedHeight(46);
    auto *mainStack = new QStackedLayout(m_main);
    // StackAll keeps the spinner's host laid over the whole button, so the spinner can take the
    // place of the caption without changing the button's size rules or swapping widgets.
    mainStack->setStackingMode(QStackedLayout::StackAll);
    auto *spinnerHost = new QWidget(m_main);
    // The host covers the button, so without this it would take the clicks meant for the button
    // beneath.
    spinnerHost->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *spinnerRow = new QHBoxLayout(spinnerHost);
    m_mainSpinner = new BusySpinner(22, QColor(AppTheme::Palette::green700), spinnerHost);
    m_mainSpinner->setObjectName(QStringLiteral("registrationSpinner"));
    spinnerRow->addWidget(m_mainSpinner, 0, Qt::AlignCenter);
    mainStack->addWidget(spinnerHost);
    // One button serves all steps: steps 0 to 2 move on, step 3 submits. The task returned by
    // submitRegistration() is dropped on purpose; a QCoro task starts at once and runs on without
    // its handle.
    connect(m_main, &QPushButton::clicked, this, [this] {
        if (m_step < 3)
            nextStep();
        else
            submitRegistration();
    });
    footerRow->addWidget(m_back, 1);
    footerRow->addWidget(m_main, 2);
    root->addWidget(footer);
}

QWidget *AgrovetOperatorRegistrationScreen::buildManagerStep()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = agrovetRegistrationStepPage(QStringLiteral("Manager & Owner Details"),
                                                QStringLiteral("Basic verification info for shop manager and point of contact."),
                                                m_pages, &column);
    // Each field's error label comes back through the last argument and is kept as a member,
    // because validateStep() fills and shows it.
    m_managerName = addField(page, column, QStringLiteral("Full Manager Name"), QStringLiteral("e.g. Delan Morusi"),
                             QStringLiteral("registrationManagerName"), &m_managerNameError);
    m_mobile = addField(page, column, QStringLiteral("Store Mobile Number"), QStringLiteral("+254 7XX XXX XXX"),
                        QStringLiteral("registrationMobile"), &m_mobileError);
    m_mobile->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_nationalId = addField(page, column, QStringLiteral("National ID / Passport Number"), QStringLiteral("e.g. 31245678"),
                            QStringLiteral("registrationNationalId"), &m_nationalIdError);
    m_nationalId->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addStretch(1);
    return page;
}

QWidget *AgrovetOperatorRegistrationScreen::buildStoreStep()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = agrovetRegistrationStepPage(QStringLiteral("Store Identity & Coverage"),
                                                QStringLiteral("Set up your store name, town, and farmer delivery radius."),
                                                m_pages, &column);
    m_storeName = addField(page, column, QStringLiteral("Agrovet Store Name"), QStringLiteral("e.g. Veltora Agrovet Store"),
                           QStringLiteral("registrationStoreName"), &m_storeNameError);
    m_town = addField(page, column, QStringLiteral("Sub-County / Town"), QStringLiteral("e.g. Nakuru Central"),
                      QStringLiteral("registrationTown"), &m_townError);
    m_landmark = addField(page, column, QStringLiteral("Street Address / Landmark (Optional)"),
                          QStringLiteral("e.g. Opposite Central Market"), QStringLiteral("registrationLandmark"), nullptr);
    m_hours = addField(page, column, QStringLiteral("Store Operating Hours *"), QStringLiteral("e.g. 8:00 AM - 6:00 PM"),
                       QStringLiteral("registrationHours"), &m_hoursError);
    // A starting value that satisfies validateStep() as it stands. fillFromState() overwrites it
    // only when the state holds saved hours.
    m_hours->setText(QStringLiteral("8:00 AM - 6:00 PM"));
    auto *hourChips = Kit::row(nullptr, 8);
    for (const char *hours : {"8:00 AM - 6:00 PM", "7:00 AM - 7:00 PM", "6:00 AM - 8:00 PM", "24/7 (Always Open)"}) {
        QPushButton *chip = Kit::choiceChip(QString::fromLatin1(hours), page);
        chip->setObjectName(QStringLiteral("registrationHoursChip"));
        // The chips are shortcuts that write into the field, not a selection, so they keep the
        // unselected look whatever the field holds.
        Kit::styleChoiceChip(chip, false, kRegistrationGreen);
        const QString text = QString::fromLatin1(hours);
        connect(chip, &QPushButton::clicked, m_hours, [this, text] { m_hours->setText(text); });
        hourChips->addWidget(chip);
    }
    hourChips->addStretch(1);
    auto *chipScroll = Kit::scrollArea(page);
    // The strip scrolls sideways only: four chips can be wider than a phone, and a vertical bar
    // would take space from a row that has a fixed height.
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(46);
    chipScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *chipHost = new QWidget(chipScroll);
    chipHost->setStyleSheet(QStringLiteral("background: white;"));
    // The row was made without a parent. Installing it here also moves the chips, created as
    // children of the page, over to `chipHost`, which is what lets them scroll.
    chipHost->setLayout(hourChips);
    hourChips->setContentsMargins(0, 2, 0, 10);
    chipScroll->setWidget(chipHost);
    column->addWidget(chipScroll);
    column->addSpacing(8);

    auto *gps = Kit::styledFrame(page, QStringLiteral("registrationGpsCard"), AppTheme::sheet(QStringLiteral("QFrame#registrationGpsCard { background: %green50; border: 1px solid %green200; border-radius: 14px; }")));
    auto *gpsRow = Kit::row(gps, {14, 12, 14, 12}, 10);
    auto *pin = new QLabel(gps);
    pin->setPixmap(ShellIcon::pixmap(QStringLiteral("my_location"), 22, kRegistrationGreen));
    gpsRow->addWidget(pin);
    auto *gpsTexts = Kit::column(nullptr, 2);
    m_gpsTitle = Kit::text(QString(), {14, 800, kRegistrationInk}, gps, Kit::TextLook::measured);
    m_gpsTitle->setObjectName(QStringLiteral("registrationGpsTitle"));
    m_gpsCoordinates = Kit::text(QString(), {12, 500, kRegistrationMuted}, gps, Kit::TextLook::measured);
    m_gpsCoordinates->setObjectName(QStringLiteral("registrationGpsCoordinates"));
    gpsTexts->addWidget(m_gpsTitle);
    gpsTexts->addWidget(m_gpsCoordinates);
    gpsRow->addLayout(gpsTexts, 1);
    m_capture = Kit::solidButton(QString(), gps);
    m_capture->setObjectName(QStringLiteral("registrationCapture"));
    // Wrapped in a lambda so that the returned task is dropped; captureLocation() itself ignores a
    // call while a read is running.
    connect(m_capture, &QPushButton::clicked, this, [this] { captureLocation(); });
    gpsRow->addWidget(m_capture);
    column->addWidget(gps);
    column->addSpacing(8);

    // Ten steps of 5 km, from 5 to 50 km, with the handle starting at step 3, which is 15 km.
    m_radius = agrovetRegistrationSlider(QStringLiteral("registrationRadius"),
                                         QStringLiteral("Duvevor within this distance can discover your shop & request credit."),
                                         10, 3, page, column, &m_radiusLabel);
    // The slider is only an input: `m_radiusKm` is the value that is shown and sent. Step 4, for
    // example, stores 20.0 and render() rewrites the heading to "20 km".
    connect(m_radius, &QSlider::valueChanged, this, [this](int step) {
        m_radiusKm = step * 5.0;
        render();
    });
    column->addStretch(1);
    return page;
}

QWidget *AgrovetOperatorRegistrationScreen::buildCatalogStep()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = agrovetRegistrationStepPage(QStringLiteral("Catalog & Credit Setup"),
                                                QStringLiteral("Select supported input categories & default farmer credit line."),
                                                m_pages, &column);
    column->addWidget(
        Kit::text(QStringLiteral("Supported Inventory Categories"), {13, 700, kRegistrationInk}, page, Kit::TextLook::measured));
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    int index = 0;
    for (const QString &category : storeCategories()) {
        QPushButton *chip = Kit::choiceChip(category, page);
        chip->setObjectName(QStringLiteral("registrationCategoryChip"));
        connect(chip, &QPushButton::clicked, this, [this, category] { toggleCategory(category); });
        // Fills two columns row by row: index 3, Animal Feed, goes to row 1, column 1, and six
        // categories take three rows.
        grid->addWidget(chip, index / 2, index % 2);
        m_categoryChips.append(chip);
        ++index;
    }
    column->addLayout(grid);
    column->addSpacing(12);
    // Twenty steps of 5,000, from 5,000 to 100,000, with the handle starting at step 5, which is
    // 25,000.
    m_credit = agrovetRegistrationSlider(QStringLiteral("registrationCredit"),
                                         QStringLiteral("Initial maximum credit line allocated to verified local farmers."),
                                         20, 5, page, column, &m_creditLabel);
    connect(m_credit, &QSlider::valueChanged, this, [this](int step) {
        m_creditLimit = step * 5000.0;
        render();
    });
    column->addStretch(1);
    return page;
}

QWidget *AgrovetOperatorRegistrationScreen::buildPinStep()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = agrovetRegistrationStepPage(QStringLiteral("Security PIN & Terms"),
                                                QStringLiteral("Set a 4-digit PIN for approving credit requests & payouts."),
                                                m_pages, &column);
    m_pin = addField(page, column, QStringLiteral("Create 4-Digit Security PIN"), QStringLiteral("••••"),
                     QStringLiteral("registrationPin"), &m_pinError);
    m_pinConfirm = addField(page, column, QStringLiteral("Confirm Security PIN"), QStringLiteral("••••"),
                            QStringLiteral("registrationPinConfirm"), &m_pinConfirmError);
    for (QLineEdit *field : {m_pin, m_pinConfirm}) {
        field->setEchoMode(QLineEdit::Password);
        // Matches the length of exactly 4 that validateStep() asks for, so a longer entry cannot
        // be typed in the first place.
        field->setMaxLength(4);
        field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    }
    m_terms = new QCheckBox(QStringLiteral("I agree to the Kavendu Partner Operator Terms and Farmer Credit Risk Guidelines."), page);
    m_terms->setObjectName(QStringLiteral("registrationTerms"));
    m_terms->setStyleSheet(AppTheme::sheet(QStringLiteral("QCheckBox { font-size: 13px; color: %slate700; }")));
    column->addSpacing(6);
    column->addWidget(m_terms);
    column->addStretch(1);
    return page;
}

// Copies the state's values into the form. The constructor queues it a single time; running it on
// each notification would overwrite what the operator has typed since, which is why the listener
// calls render() instead.
void AgrovetOperatorRegistrationScreen::fillFromState()
{
    const AppState &s = m_state;
    m_managerName->setText(s.sessionName);
    // The phone has three sources: the session's number, else the last remembered one, and a saved
    // store phone further down replaces either of them.
    m_mobile->setText(!s.sessionPhone.isEmpty() ? s.sessionPhone : s.lastRememberedPhone);
    m_nationalId->setText(!s.operatorNationalId.isEmpty() ? s.operatorNationalId : s.nationalId);
    // From here on empty values are skipped, so a new operator keeps the defaults already in the
    // form.
    if (!s.operatorStoreName.isEmpty())
        m_storeName->setText(s.operatorStoreName);
    if (!s.operatorStoreLocation.isEmpty())
        m_town->setText(s.operatorStoreLocation);
    if (!s.operatorLandmark.isEmpty())
        m_landmark->setText(s.operatorLandmark);
    if (!s.operatorStoreHours.isEmpty())
        m_hours->setText(s.operatorStoreHours);
    if (!s.operatorStorePhone.isEmpty())
        m_mobile->setText(s.operatorStorePhone);
    if (s.operatorCoverageRadiusKm > 0) {
        m_radiusKm = s.operatorCoverageRadiusKm;
        // Without the blocker, setValue() would run the slider's handler and round the stored
        // radius to a slider step. A saved 12 km gives lround(2.4) = 2, and the handler would turn
        // it into 10 km. A saved 60 km gives 12, held at position 10, and would become 50 km.
        // Blocked, only the handle is approximate.
        const QSignalBlocker blocker(m_radius);
        m_radius->setValue(std::clamp(int(std::lround(m_radiusKm / 5.0)), 1, 10));
    }
    // Replaces the preselection as a whole instead of adding to it, so a category the store had
    // left out does not come back.
    if (!s.operatorStoreCategories.isEmpty())
        m_categories = s.operatorStoreCategories;
    render();
}

// Safe to repeat at any moment: it derives labels, visibility and enabled states from the fields
// and leaves line edits, slider positions and error messages alone, so a state notification in the
// middle of typing loses nothing.
void AgrovetOperatorRegistrationScreen::render()
{
    const bool edit = isEditMode();
    m_title->setText(edit ? QStringLiteral("Update Agrovet Details") : QStringLiteral("Agrovet Operator Registration"));
    static const char *const names[] = {"Manager Profile", "Store & Location", "Catalog & Terms", "Security PIN"};
    static const char *const editNames[] = {"Update Manager Profile", "Update Store & Location", "Update Catalog Settings",
                                            "Security PIN & Save"};
    m_stepCount->setText(QStringLiteral("Step %1 of 4").arg(m_step + 1));
    // `m_step` indexes both arrays without a check. nextStep() and prevStep() keep it within 0 to
    // 3.
    m_stepName->setText(QString::fromUtf8(edit ? editNames[m_step] : names[m_step]));
    m_progress->setValue(m_step + 1);
    m_pages->setCurrentIndex(m_step);
    m_back->setVisible(m_step > 0);
    const QString mainText = m_step < 3 ? QStringLiteral("Continue")
                             : edit     ? QStringLiteral("Save & Update Details")
                                        : QStringLiteral("Complete Registration");
    // A button reads a single & as a shortcut mark, so "Save & Update Details" needs it doubled to
    // show one. The text is empty during a submit to leave the spot to the spinner, while the
    // "caption" property keeps the plain wording. The copy is there because replace() edits in
    // place and `mainText` is const.
    m_main->setText(m_submitting ? QString() : QString(mainText).replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_main->setProperty("caption", mainText);
    m_main->setEnabled(!m_submitting);
    m_mainSpinner->setVisible(m_submitting);
    m_radiusLabel->setText(QStringLiteral("Farmer Service Radius: ") + QString::number(std::lround(m_radiusKm)) + QStringLiteral(" km"));
    m_radius->setToolTip(QString::number(std::lround(m_radiusKm)) + QStringLiteral(" km"));
    // The limit in thousands, compact: "KES 35k".
    const QString limit = currencyDisplayPrefix(QStringLiteral("KES"))
                          + Money::fromDouble(m_creditLimit).value_or(Money()).toFixed(0, 3) + QLatin1Char('k');
    m_creditLabel->setText(QStringLiteral("Default Farmer Credit Limit: ") + limit);
    m_credit->setToolTip(limit);
    renderCategories();
    renderGps();
}

void AgrovetOperatorRegistrationScreen::renderCategories()
{
    for (QPushButton *chip : std::as_const(m_categoryChips)) {
        // Compares through the chip's "label" property, which has to equal the category string
        // exactly for the chip to show as selected.
        const bool selected = m_categories.contains(chip->property("label").toString());
        Kit::styleChoiceChip(chip, selected, kRegistrationGreen);
        chip->setIcon(selected ? ShellIcon::icon(QStringLiteral("check"), 14, Qt::white) : QIcon());
    }
}

void AgrovetOperatorRegistrationScreen::renderGps()
{
    // During a repeated read the title and the "Re-pin" caption stay, because `m_pinCaptured` is
    // not reset; only the coordinates line gives way to the progress text, and it returns to the
    // earlier pair if the read fails.
    m_gpsTitle->setText(m_pinCaptured ? QStringLiteral("GPS Location Captured") : QStringLiteral("Set GPS Store Pin"));
    m_gpsCoordinates->setText(m_capturing ? QStringLiteral("Reading the device's location…") : m_coordinates);
    m_capture->setText(m_pinCaptured ? QStringLiteral("Re-pin") : QStringLiteral("Capture"));
    m_capture->setEnabled(!m_capturing);
}

// The list keeps the order of choosing, which is also the order sent. A category switched off and
// on again moves to the end.
void AgrovetOperatorRegistrationScreen::toggleCategory(const QString &category)
{
    if (m_categories.contains(category))
        m_categories.removeAll(category);
    else
        m_categories.append(category);
    renderCategories();
}

// Checks one step and shows or hides the message of each field it covers. Step 2 has no text
// fields and passes here; its rule of at least one category is in nextStep().
bool AgrovetOperatorRegistrationScreen::validateStep(int step)
{
    bool valid = true;
    // Each field is checked even after an earlier one failed, so the operator sees all the
    // messages of a step together.
    const auto check = [&valid](QLineEdit *field, QLabel *error, bool ok, const char *message) {
        error->setText(QString::fromUtf8(message));
        error->setVisible(!ok);
        valid = valid && ok;
        Q_UNUSED(field);
    };
    if (step == 0) {
        check(m_managerName, m_managerNameError, !m_managerName->text().trimmed().isEmpty(), "Please enter full manager name");
        // The length is measured after trimming: 9 characters pass, 8 do not.
        check(m_mobile, m_mobileError, m_mobile->text().trimmed().size() >= 9, "Please enter a valid phone number");
        check(m_nationalId, m_nationalIdError, !m_nationalId->text().trimmed().isEmpty(),
              "Please enter National ID / Passport number");
    } else if (step == 1) {
        check(m_storeName, m_storeNameError, !m_storeName->text().trimmed().isEmpty(), "Please enter store name");
        check(m_town, m_townError, !m_town->text().trimmed().isEmpty(), "Please enter sub-county or town");
        check(m_hours, m_hoursError, !m_hours->text().trimmed().isEmpty(), "Please enter store operating hours");
    } else if (step == 3) {
        check(m_pin, m_pinError, m_pin->text().trimmed().size() == 4, "Please enter a 4-digit security PIN");
        check(m_pinConfirm, m_pinConfirmError, m_pinConfirm->text().trimmed().size() == 4, "Please confirm 4-digit security PIN");
    }
    return valid;
}

void AgrovetOperatorRegistrationScreen::nextStep()
{
    // The only way forward runs through this check, so a later step is reached only after the ones
    // before it passed. Going back and changing a field means passing its step again.
    if (!validateStep(m_step))
        return;
    if (m_step == 2 && m_categories.isEmpty()) {
        // The message goes as soon as a category is chosen, or the step is left.
        QPointer<AgrovetOperatorRegistrationScreen> self(this);
        // The toast belongs to the window and can outlast this screen, so the condition tests the
        // guarded pointer before it reads any member.
        ToastWidget::dismissWhen(AppSnackBar::showToned(window(), QStringLiteral("Please select at least one inventory category."),
                                                        AppSnackBar::Tone::warning, std::chrono::milliseconds(4000),
                                                        QStringLiteral("appSnackBar"), 70),
                                 [self] { return !self || self->m_step != 2 || !self->m_categories.isEmpty(); });
        return;
    }
    m_step = std::min(3, m_step + 1);
    render();
}

void AgrovetOperatorRegistrationScreen::prevStep()
{
    // Going back checks nothing and loses nothing: the pages stay alive in the stack with their
    // contents.
    m_step = std::max(0, m_step - 1);
    render();
}

void AgrovetOperatorRegistrationScreen::back()
{
    // The bar's arrow leaves the screen from the first step and acts as the footer's Back button
    // on the others; that button is hidden on the first step.
    if (m_step == 0) {
        SafeNavigation::popOrReplace(this);
        return;
    }
    prevStep();
}

QVariantMap AgrovetOperatorRegistrationScreen::registrationPayload() const
{
    // A snapshot of the form, with typed texts trimmed. The coordinates are whatever the label
    // text was last set to by a capture, and the radius goes out as whole kilometres, so 12.5
    // becomes 13. The map includes the PIN, which a caller has to remove before writing it
    // anywhere but to the service.
    return {
        {QStringLiteral("manager_name"), m_managerName->text().trimmed()},
        {QStringLiteral("phone"), m_mobile->text().trimmed()},
        {QStringLiteral("national_id"), m_nationalId->text().trimmed()},
        {QStringLiteral("store_name"), m_storeName->text().trimmed()},
        {QStringLiteral("town"), m_town->text().trimmed()},
        {QStringLiteral("landmark"), m_landmark->text().trimmed()},
        {QStringLiteral("operating_hours"), m_hours->text().trimmed()},
        {QStringLiteral("gps_coordinates"), m_coordinates},
        {QStringLiteral("coverage_radius_km"), qint64(std::llround(m_radiusKm))},
        {QStringLiteral("categories"), m_categories},
        {QStringLiteral("default_credit_limit"), m_creditLimit},
        {QStringLiteral("security_pin"), m_pin->text().trimmed()},
    };
}

QCoro::Task<> AgrovetOperatorRegistrationScreen::submitRegistration()
{
    // The flag turns away a second submit while one is running. Only the last step is checked
    // here, since nextStep() let the others through.
    if (m_submitting || !validateStep(3))
        co_return;
    const auto notice = [this](const QString &text, AppSnackBar::Tone tone) {
        AppSnackBar::showToned(window(), text, tone, std::chrono::milliseconds(4000), QStringLiteral("appSnackBar"), 70);
    };
    // This and the PIN comparison return before `m_submitting` is set, so after either message the
    // button is usable again straight away.
    if (!m_terms->isChecked()) {
        notice(QStringLiteral("Please agree to the Farmer Credit Policy Terms."), AppSnackBar::Tone::warning);
        co_return;
    }
    if (m_pin->text() != m_pinConfirm->text()) {
        notice(QStringLiteral("Security PINs do not match."), AppSnackBar::Tone::error);
        co_return;
    }
    QPointer<AgrovetOperatorRegistrationScreen> self(this);
    // Taken as a local reference so that the service call does not go through `this`. The
    // application state has to outlive the running task.
    AppState &state = m_state;
    m_submitting = true;
    // Read before the wait, so the closing message fits the kind of submit that was started even
    // if the store id changes in the meantime.
    const bool edit = isEditMode();
    const QVariantMap payload = registrationPayload();
    render();
    // The PIN is taken out of this copy only; `payload` keeps it for the service.
    QVariantMap logged = payload;
    logged.remove(QStringLiteral("security_pin"));
    qCInfo(lcAgrovetRegistrationScreen).noquote()
        << QStringLiteral("🚀 [Agrovet Submit] Sending registration/update payload: ")
               + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(logged)).toJson(QJsonDocument::Compact));

    // The event loop runs during this wait, so the screen may be closed. `notice` holds a bare
    // `this`, which is why nothing below may run before the guard.
    const bool saved = co_await AgrovetOperatorRegistration::registerAgrovetOperator(state, payload);
    if (!self)
        co_return;
    // Cleared for success and failure alike. After a failure the wizard stays on the last step
    // with its entries, ready for another try.
    m_submitting = false;
    render();
    if (!saved) {
        qCWarning(lcAgrovetRegistrationScreen).noquote()
            << "❌ [Agrovet Submit] Save and update details operation failed. See terminal stack trace above.";
        notice(edit ? QStringLiteral("Failed to update details. Please try again.") : QStringLiteral("Registration failed. Please try again."),
               AppSnackBar::Tone::error);
        co_return;
    }
    qCInfo(lcAgrovetRegistrationScreen).noquote() << "✅ [Agrovet Submit] Successfully completed save and update details.";
    // Shown before navigating, because it needs the window this screen sits in, and the
    // replacement takes the screen out of it.
    notice(edit ? QStringLiteral("Store and operator details updated successfully.")
                : QStringLiteral("Registration submitted for cooperative-admin review."),
           AppSnackBar::Tone::success);
    // Without a navigator around the screen there is no move to the dashboard, and the form stays
    // open.
    if (Navigator *navigator = SafeNavigation::navigatorOf(this))
        navigator->pushReplacementNamed(QStringLiteral("/dashboard"));
}

QCoro::Task<> AgrovetOperatorRegistrationScreen::captureLocation()
{
    // Keeps a second read from starting. The button is disabled too, but only from the renderGps()
    // call below.
    if (m_capturing)
        co_return;
    QPointer<AgrovetOperatorRegistrationScreen> self(this);
    m_capturing = true;
    renderGps();
    const std::optional<PositionFix> fix = co_await agrovetRegistrationReadFix(kLocationLimit);
    if (!self)
        co_return;
    m_capturing = false;
    // A failed read leaves `m_pinCaptured` and `m_coordinates` as they were, so an earlier pin
    // survives a failed new attempt.
    if (!fix) {
        renderGps();
        AppSnackBar::showToned(window(),
                               QStringLiteral("The store's location could not be read. Turn on location services and try again."),
                               AppSnackBar::Tone::warning, std::chrono::milliseconds(4000), QStringLiteral("appSnackBar"), 70);
        co_return;
    }
    m_pinCaptured = true;
    // Always six decimals, about a tenth of a metre: -0.3031 and 36.08 become "-0.303100,
    // 36.080000". The same string is shown on the card and sent in the payload.
    m_coordinates = QStringLiteral("%1, %2").arg(fix->latitude, 0, 'f', 6).arg(fix->longitude, 0, 'f', 6);
    renderGps();
    AppSnackBar::showToned(window(), QStringLiteral("Store GPS location pinned successfully."), AppSnackBar::Tone::success,
                           std::chrono::milliseconds(4000), QStringLiteral("appSnackBar"), 70);
}
