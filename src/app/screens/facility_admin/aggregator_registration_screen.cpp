/*
 * Runs a four-step wizard that gathers an aggregator facility's registration and sends it through
 * AppState. The constructor builds the four pages together and showStep makes one of them visible,
 * so entries survive moving between steps. Going forward passes through validateStep, going back
 * does not. Fields the user changes are noted in m_touched, because the stored application is
 * loaded by a coroutine that may finish after typing has begun and must fill just the untouched
 * ones. Loading and submitting both keep a QPointer to the screen and stop if it was destroyed
 * during the wait.
 */
#include "screens/facility_admin/aggregator_registration_screen.h"

#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/pressable_frame.h"
#include "services/app_state.h"
#include "services/facility_admin/aggregator_registration_rules.h"
#include "services/facility_admin/facility_admin_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/animated_steps.h"
#include "widgets/app_icon.h"
#include "widgets/button_caption.h"
#include "widgets/centring_row.h"
#include "widgets/field_errors.h"
#include "widgets/kit/kit.h"
#include "widgets/notice_space.h"
#include "widgets/system_back.h"
#include "widgets/toast_widget.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <functional>

namespace R = AggregatorRegistrationRules;

namespace {

constexpr QRgb kRegistrationGreen = AppTheme::Palette::green600;
constexpr QRgb kRegistrationGrey = AppTheme::Palette::slate300;
constexpr QRgb kRegistrationFill = AppTheme::Palette::green50;
// Strip width in pixels from which titles are painted under the circles. resizeEvent adds 32 for
// the indicator's side margins (16 + 16), so the step chip disappears at a screen width of 552,
// just where the strip reaches 520 and paints the titles itself.
constexpr int kRegistrationNarrow = 520;

// Indexed by step number, so the order has to match the pages in m_stepPages and the strip, which
// paints entries 0 to 3.
const QStringList &registrationStepIcons()
{
    static const QStringList icons{QStringLiteral("business"), QStringLiteral("location"), QStringLiteral("warehouse"),
                                   QStringLiteral("gavel")};
    return icons;
}

// The text a failed submission shows: a backend function's refusal or a state error in its
// own words, anything else in the classification's (never a database's own wording or an
// exception's text).
QString registrationFailureText(const std::exception_ptr &error)
{
    return UserErrorText::ownWordsOrClassified(error, QStringLiteral("Aggregator registration"));
}

void registrationLog(const QString &line)
{
    // noquote keeps QDebug from putting quotation marks around the line and escaping its
    // characters.
    qCInfo(lcAggregatorVerification).noquote() << line;
}

// A facility-type card: the radio mark, the title and the description; a tap selects it.
class FacilityTypeCard : public PressableFrame
{
public:
    FacilityTypeCard(const R::FacilityType &type, std::function<void()> onTap, QWidget *parent)
        : PressableFrame(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("facilityTypeCard"));
        // selectFacilityType compares this property with the chosen value to find the card to
        // mark, so it has to hold the same value that the tap callback passes on.
        setProperty("facilityType", type.value);
        auto *row = Kit::row(this, {14, 12, 14, 12}, 12);
        m_mark = new QLabel(this);
        m_mark->setFixedSize(22, 22);
        row->addWidget(m_mark, 0, Qt::AlignTop);
        // Made without a parent because addLayout below hands the column to the row.
        auto *texts = Kit::column(nullptr, 2);
        QLabel *title = Kit::text(type.title, {15, 700, AppTheme::Palette::slate900}, this, Kit::TextLook::plain);
        title->setObjectName(QStringLiteral("facilityTypeTitle"));
        texts->addWidget(title);
        QLabel *description = Kit::text(type.description, {13, 400, AppTheme::Palette::slate500}, this, Kit::TextLook::plain);
        description->setWordWrap(true);
        texts->addWidget(description);
        row->addLayout(texts, 1);
        // Comes last because it draws into m_mark. The card starts unselected and the screen marks
        // the right one once the cards exist.
        setSelected(false);
    }

    // Switches the mark and the frame together. Both style sheets address the card by object name,
    // because QLabel is itself a QFrame and a plain QFrame rule would draw the border around the
    // labels inside as well.
    void setSelected(bool selected)
    {
        setProperty("selected", selected);
        m_mark->setPixmap(AppIcon::pixmap(selected ? QStringLiteral("check_circle") : QStringLiteral("radio_unchecked"), 22,
                                          QColor::fromRgba(selected ? kRegistrationGreen : AppTheme::Palette::slate500)));
        setStyleSheet(selected ? QStringLiteral("QFrame#facilityTypeCard { background: %1; border: 2px solid %2; "
                                                "border-radius: 14px; }")
                                     .arg(AppTheme::cssColor(AppTheme::Color::selectedFill), AppTheme::cssColor(AppTheme::Color::accent))
                               : AppTheme::sheet(QStringLiteral("QFrame#facilityTypeCard { background: %white; border: 1px solid %slate200; "
                                                "border-radius: 14px; }")));
    }

private:
    QLabel *m_mark = nullptr;
};

} // namespace

// The step indicator: four circles with their icons joined by short bars, the titles under
// them while the strip is wide enough. Done steps show a white check on green, the current
// one is larger and green, later ones grey; sizes change over 250 ms.
class FacilityRegistrationStepStrip : public AnimatedSteps
{
public:
    explicit FacilityRegistrationStepStrip(QWidget *parent)
        : AnimatedSteps(250, parent)
    {
        setObjectName(QStringLiteral("registrationStepStrip"));
        // Its step marks are painted, not labels: a notice keeps clear of them.
        NoticeSpace::markRead(this);
        setCursor(Qt::PointingHandCursor);
    }

    // Replaces the handler that receives the tapped step number. With an empty function taps do
    // nothing, since mouseReleaseEvent tests it before the call.
    void setOnTap(std::function<void(int)> onTap) { m_onTap = std::move(onTap); }
    bool showsTitles() const { return width() >= kRegistrationNarrow; }
    // Gives the middle of a circle in the strip's own coordinates, using the same quarter-width
    // slots as paintEvent. At width 600 a slot is 150, so step 2 lies at 150 * 2 + 75 = 375.
    // Change both places together, or the returned points no longer match what is painted.
    QPoint circleCentre(int step) const
    {
        const qreal slot = width() / 4.0;
        return QPoint(int(slot * step + slot / 2), 26);
    }
    // The height of 74 takes in the title row, painted from 48 to 70. The minimum of 56 still
    // holds the largest circle with its halo, which ends at 26 + 18 + 4 = 48.
    QSize sizeHint() const override { return {600, 74}; }
    QSize minimumSizeHint() const override { return {240, 56}; }

protected:
    // Paints bars first and circles over them, from the state kept by AnimatedSteps: m_current,
    // m_previous and the m_progress of the change between them.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal slot = width() / 4.0;
        for (int i = 0; i < 3; ++i) {
            // Each bar stays 22 pixels away from both centres, the radius of the largest circle
            // (18) plus its halo (4). At width 600 the first bar runs from 75 + 22 = 97 to 225 -
            // 22 = 203. Bar i is green once step i is done.
            const QPointF from(slot * i + slot / 2 + 22, 26);
            const QPointF to(slot * (i + 1) + slot / 2 - 22, 26);
            painter.setPen(QPen(QColor::fromRgba(i < m_current ? kRegistrationGreen : kRegistrationGrey), 3, Qt::SolidLine,
                                Qt::RoundCap));
            painter.drawLine(from, to);
        }
        QFont titleFont = AppTheme::font(AppTheme::labelLarge());
        titleFont.setPixelSize(12);
        painter.setFont(titleFont);
        for (int i = 0; i < 4; ++i) {
            // The current circle grows from 30 to 36 while the one just left shrinks from 36 to
            // 30; halfway, at m_progress 0.5, both measure 33. The current step is tested first,
            // so it wins when m_previous equals m_current.
            qreal size = 30;
            if (i == m_current)
                size = 30 + 6 * m_progress;
            else if (i == m_previous)
                size = 36 - 6 * m_progress;
            const QPointF centre(slot * i + slot / 2, 26);
            const QRectF circle(centre.x() - size / 2, centre.y() - size / 2, size, size);
            const bool done = i < m_current;
            const bool current = i == m_current;
            // A translucent ring reaching 4 pixels beyond the circle. It is painted before the
            // circle so that the solid disc covers its middle.
            if (current) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(22, 163, 74, 50));
                painter.drawEllipse(circle.adjusted(-4, -4, 4, 4));
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(done || current ? kRegistrationGreen : kRegistrationGrey));
            painter.drawEllipse(circle);
            // The icon scales with the animated circle: 16.5 pixels in a circle of 30, 19.8 in one
            // of 36.
            const qreal icon = size * 0.55;
            AppIcon::paint(painter, QRectF(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon),
                           done ? QStringLiteral("check") : registrationStepIcons().at(i),
                           QColor::fromRgba(done || current ? AppTheme::Palette::white : AppTheme::Palette::slate600));
            if (showsTitles()) {
                painter.setPen(QColor::fromRgba(current ? kRegistrationGreen : (done ? AppTheme::Palette::slate900 : AppTheme::Palette::slate500)));
                painter.drawText(QRectF(slot * i, 48, slot, 22), Qt::AlignHCenter | Qt::AlignVCenter, R::stepTitles().at(i));
            }
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The whole quarter of the strip counts as the step, not just its circle. At width 600 a
        // release at x 310 gives 310 / 150 = 2.07, so step 2. A press that is dragged out of the
        // strip can end at x 640, which gives 4, and the clamp brings that back to 3.
        const int step = std::clamp(int(event->position().x() / (width() / 4.0)), 0, 3);
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap(step);
    }

private:
    std::function<void(int)> m_onTap;
};

AggregatorRegistrationScreen::AggregatorRegistrationScreen(QWidget *parent)
    : AggregatorRegistrationScreen(AppState::instance(), parent)
{
}

AggregatorRegistrationScreen::AggregatorRegistrationScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("aggregatorRegistrationScreen"));
    // The system back gesture leaves the wizard from any step; the app bar's arrow steps back.
    SystemBack::install(this, [this] { SafeNavigation::popOrReplace(this); });
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);

    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("registrationAppBar"));
    AppTheme::setRole(bar, AppTheme::Role::appBar);
    bar->setMinimumHeight(56);
    auto *barRow = Kit::row(bar, {8, 6, 16, 6});
    auto *backButton = new QPushButton(bar);
    backButton->setObjectName(QStringLiteral("aggregatorRegistrationBack"));
    AppTheme::setRole(backButton, AppTheme::Role::textButton);
    backButton->setIcon(AppIcon::icon(QStringLiteral("arrow_back"), 22, QColor::fromRgba(AppTheme::Color::appBarIcon)));
    backButton->setIconSize(QSize(22, 22));
    backButton->setFixedSize(40, 40);
    backButton->setToolTip(QStringLiteral("Back"));
    connect(backButton, &QPushButton::clicked, this, [this] { back(); });
    barRow->addWidget(backButton);
    auto *title = new QLabel(QStringLiteral("Aggregator Facility Registration"), bar);
    title->setObjectName(QStringLiteral("aggregatorRegistrationTitle"));
    AppTheme::setRole(title, AppTheme::Role::appBarTitle);
    barRow->addWidget(title, 1);
    column->addWidget(bar);

    auto *indicator = new QWidget(this);
    auto *indicatorColumn = Kit::column(indicator, {16, 12, 16, 4}, 6);
    m_strip = new FacilityRegistrationStepStrip(indicator);
    // The same limit as the card's below, so that strip and card line up on a wide screen.
    // resizeEvent caps its minimum at 800 too.
    m_strip->setMaximumWidth(800);
    m_strip->setOnTap([this](int step) { tapStep(step); });
    indicatorColumn->addWidget(m_strip, 0, Qt::AlignHCenter);
    m_stepChip = Kit::text(QString(), {12, 600, QColor::fromRgba(kRegistrationGreen)}, indicator, Kit::TextLook::plain);
    m_stepChip->setObjectName(QStringLiteral("registrationStepChip"));
    m_stepChip->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { background: %green50; border: 1px solid %green200; border-radius: 12px; "
                                             "padding: 3px 12px; }")));
    // Stays hidden until resizeEvent finds the screen too narrow for the strip's titles.
    m_stepChip->hide();
    indicatorColumn->addWidget(m_stepChip, 0, Qt::AlignHCenter);
    column->addWidget(indicator);

    auto *content = new QWidget(this);
    auto *contentColumn = Kit::column(content, {16, 8, 16, 24});
    QFrame *card = Kit::card(content, QStringLiteral("registrationStepCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    card->setMaximumWidth(800);
    auto *cardColumn = Kit::column(card, {24, 22, 24, 24});
    // The position in this list is the step number used by showStep and validateStep. Building the
    // pages here also creates the fields and cards that the last lines of the constructor fill, so
    // those lines have to stay below.
    m_stepPages = {buildIdentityStep(), buildLocationStep(), buildCapacityStep(), buildPermitsStep()};
    for (QWidget *stepPage : m_stepPages) {
        stepPage->setParent(card);
        cardColumn->addWidget(stepPage);
    }
    contentColumn->addLayout(centringRow(card));
    // Takes up the spare height, so a short step keeps its card at the top of the scroller.
    contentColumn->addStretch(1);
    column->addWidget(Kit::verticalScroller(content, this, QStringLiteral("policyScrollViewport")), 1);

    m_bottomBar = new QFrame(this);
    m_bottomBar->setObjectName(QStringLiteral("registrationBottomBar"));
    AppTheme::setRole(m_bottomBar, AppTheme::Role::bottomBar);
    auto *bottomRow = Kit::row(m_bottomBar, {20, 12, 20, 12});
    m_previous = new QPushButton(buttonCaption(QStringLiteral("Previous")), m_bottomBar);
    m_previous->setObjectName(QStringLiteral("registrationPrevious"));
    AppTheme::setRole(m_previous, AppTheme::Role::secondaryButton);
    m_previous->setIcon(AppIcon::icon(QStringLiteral("arrow_back"), 18, QColor::fromRgba(AppTheme::Color::primary)));
    connect(m_previous, &QPushButton::clicked, this, [this] { previousStep(); });
    bottomRow->addWidget(m_previous);
    bottomRow->addStretch(1);
    // The caption is a starting value; showStep changes it to Submit on the last step and back
    // again.
    m_primary = new Kit::BusyButton(QStringLiteral("Next Step"), m_bottomBar);
    m_primary->setObjectName(QStringLiteral("registrationPrimary"));
    m_primary->setMinimumWidth(160);
    connect(m_primary, &QPushButton::clicked, this, [this] { nextStep(); });
    bottomRow->addWidget(m_primary);
    column->addWidget(m_bottomBar);
    Kit::setNoticeFloor(this, m_bottomBar);

    // setText does not emit textEdited, so these session values do not count as touched and a name
    // from a stored application may still replace this one.
    m_managerName->setText(m_state.sessionName);
    m_officialPhone->setText(m_state.userPhone());
    // Marks the card of the initial m_facilityType, since the cards are created unselected.
    selectFacilityType(m_facilityType);
    showStep(0);
    // The task is not awaited: the coroutine runs at once up to its first wait and goes on later
    // from the event loop. It therefore has to start after the fields exist.
    // existingApplicationLoaded tells when it has finished.
    loadExistingApplication();
}

AggregatorRegistrationScreen::~AggregatorRegistrationScreen() = default;

// Adds a labelled line edit with a hidden error label in the same box, and registers the pair in
// m_errors so that setFieldError can find the label from the field. Because the label sits inside
// the box, hiding the box hides the message too.
QLineEdit *AggregatorRegistrationScreen::addTextField(QLayout *column, QWidget *parent, const QString &objectName,
                                                      const QString &label, const QString &hint, const QString &suffix)
{
    Kit::LabelledEdit field = Kit::labelledEdit(parent, objectName, label, QString(), QString(), QString(), suffix);
    QLineEdit *edit = field.edit;
    edit->setPlaceholderText(hint);
    auto *error = new QLabel(field.box);
    // Derived from the field's name: registrationRegion gets the label registrationRegionError.
    error->setObjectName(objectName + QStringLiteral("Error"));
    AppTheme::setRole(error, AppTheme::Role::errorText);
    error->setWordWrap(true);
    error->hide();
    field.box->layout()->addWidget(error);
    FieldErrors::clearWhenChanged(edit, error);
    m_errors.insert(edit, error);
    // textEdited fires for the user's typing but not for setText, which is what separates a
    // touched field from one filled by the program.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { m_touched.insert(edit); });
    column->addWidget(field.box);
    return edit;
}

// The combo box counterpart of addTextField. It registers its error label in the same m_errors
// map, but clears the message itself when the user makes a choice.
QComboBox *AggregatorRegistrationScreen::addChoiceField(QLayout *column, QWidget *parent, const QString &objectName,
                                                        const QString &label, const QString &hint, const QStringList &choices)
{
    auto *box = new QWidget(parent);
    auto *boxColumn = Kit::column(box, {0, 0, 0, 0}, 6);
    boxColumn->addWidget(Kit::text(label, {14, 600, AppTheme::Palette::slate600}, box, Kit::TextLook::plain));
    auto *combo = new QComboBox(box);
    combo->setObjectName(objectName);
    combo->setPlaceholderText(hint);
    combo->addItems(choices);
    // Index -1 means nothing chosen: the placeholder shows, and validateStep reports an index
    // below zero as missing.
    combo->setCurrentIndex(-1);
    boxColumn->addWidget(combo);
    auto *error = new QLabel(box);
    error->setObjectName(objectName + QStringLiteral("Error"));
    AppTheme::setRole(error, AppTheme::Role::errorText);
    error->hide();
    boxColumn->addWidget(error);
    m_errors.insert(combo, error);
    // activated fires when the user picks an entry, even the one already shown, and not for
    // setCurrentText. A default or stored choice therefore leaves the field untouched.
    connect(combo, &QComboBox::activated, this, [this, combo] {
        m_touched.insert(combo);
        setFieldError(combo, QString());
    });
    column->addWidget(box);
    return combo;
}

// Shows the message under a field created by addTextField or addChoiceField; an empty message
// clears it. Line edits go through FieldErrors, other fields have their label and error look set
// here.
void AggregatorRegistrationScreen::setFieldError(QWidget *field, const QString &message)
{
    // value returns null for a field that was not registered, hence the test before the label is
    // used in the combo box path.
    QLabel *error = m_errors.value(field);
    if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        FieldErrors::show(edit, error, message);
        return;
    }
    if (error) {
        error->setText(message);
        error->setVisible(!message.isEmpty());
    }
    AppTheme::setError(field, !message.isEmpty());
}

namespace {

// Creates a page with its heading and lead text, and returns the layout through column so the
// caller can add fields below them. column is written without a test and must not be null.
QWidget *registrationStepPage(QWidget *parent, const QString &title, const QString &line, QVBoxLayout **column)
{
    auto *page = new QWidget(parent);
    auto *pageColumn = Kit::column(page, {0, 0, 0, 0}, 16);
    QLabel *heading = Kit::text(title, {20, 700, AppTheme::Palette::slate900}, page, Kit::TextLook::plain);
    heading->setObjectName(QStringLiteral("registrationStepTitle"));
    pageColumn->addWidget(heading);
    QLabel *lead = Kit::text(line, {14, 400, AppTheme::Palette::slate500}, page, Kit::TextLook::plain);
    lead->setWordWrap(true);
    pageColumn->addWidget(lead);
    *column = pageColumn;
    return page;
}

} // namespace

QWidget *AggregatorRegistrationScreen::buildIdentityStep()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = registrationStepPage(
        this, QStringLiteral("Step 1: Business Identity"),
        QStringLiteral("Enter official aggregator facility name, business entity type, and manager contact details."), &column);
    m_businessName = addTextField(column, page, QStringLiteral("registrationBusinessName"),
                                  QStringLiteral("Business / Facility Name *"), QStringLiteral("e.g. Sarunga Produce Aggregators"));
    m_entityType = addChoiceField(column, page, QStringLiteral("registrationEntityType"), QStringLiteral("Business Entity Type *"),
                                  QStringLiteral("Select business entity type"), R::entityTypes());

    auto *types = new QWidget(page);
    auto *typesColumn = Kit::column(types, {0, 0, 0, 0}, 8);
    typesColumn->addWidget(Kit::text(QStringLiteral("Primary facility role *"), {14, 600, AppTheme::Palette::slate600}, types, Kit::TextLook::plain));
    QLabel *typesLine = Kit::text(QStringLiteral("This drives how your site is provisioned after regulatory verification "
                                                 "(collection hub, wet mill, or dry mill)."),
                                  {13, 400, AppTheme::Palette::slate500}, types, Kit::TextLook::plain);
    typesLine->setWordWrap(true);
    typesColumn->addWidget(typesLine);
    for (const R::FacilityType &type : R::facilityTypes()) {
        // The callback outlives this loop, so it captures its own copy of the value rather than
        // the loop's reference.
        const QString value = type.value;
        auto *card = new FacilityTypeCard(type, [this, value] {
            // The first card stands for the whole group in m_touched; loadExistingApplication
            // looks up the same key. The list is read at the tap, when it has been filled, so this
            // works for each card.
            m_touched.insert(m_typeCards.value(0));
            selectFacilityType(value);
        }, types);
        m_typeCards.append(card);
        typesColumn->addWidget(card);
    }
    column->addWidget(types);

    m_managerName = addTextField(column, page, QStringLiteral("registrationManagerName"),
                                 QStringLiteral("Primary Contact / Manager Name *"), QStringLiteral("e.g. Tula Menvik"));
    m_officialPhone = addTextField(column, page, QStringLiteral("registrationOfficialPhone"),
                                   QStringLiteral("Official Phone Number *"),
                                   QStringLiteral("e.g. +254 712 345 678 or international format"));
    // A hint for on-screen keyboards only. It does not stop other characters from being typed or
    // pasted, and validateStep checks no more than that the text is not empty.
    m_officialPhone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    return page;
}

QWidget *AggregatorRegistrationScreen::buildLocationStep()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = registrationStepPage(
        this, QStringLiteral("Step 2: Facility Location"),
        QStringLiteral("Specify country, state/province/region, district/municipality, and physical address."), &column);
    m_country = addChoiceField(column, page, QStringLiteral("registrationCountry"), QStringLiteral("Country *"),
                               QStringLiteral("Select country"), R::countries());
    // Set before the connection below on purpose: the handler uses m_otherCountryBox, which is
    // assigned only after the next field has been built.
    m_country->setCurrentText(R::kDefaultCountry);
    connect(m_country, &QComboBox::currentTextChanged, this, [this](const QString &country) {
        m_otherCountryBox->setVisible(country == R::kOtherCountry);
    });
    m_otherCountry = addTextField(column, page, QStringLiteral("registrationOtherCountry"), QStringLiteral("Specify Country *"),
                                  QStringLiteral("e.g. United Kingdom, Mexico, Vietnam"));
    // The edit's parent is the box made by addTextField, so hiding it removes the label, the edit
    // and any error message together.
    m_otherCountryBox = m_otherCountry->parentWidget();
    m_otherCountryBox->hide();
    m_region = addTextField(column, page, QStringLiteral("registrationRegion"),
                            QStringLiteral("State / Province / Region / County *"),
                            QStringLiteral("e.g. Nakuru, Mukono, Eastern Province, Texas"));
    m_district = addTextField(column, page, QStringLiteral("registrationDistrict"),
                              QStringLiteral("District / Sub-County / Municipality *"),
                              QStringLiteral("e.g. Naivasha, Nakawa, Travis County"));
    m_address = addTextField(column, page, QStringLiteral("registrationAddress"),
                             QStringLiteral("Physical Address / Facility Landmark *"),
                             QStringLiteral("e.g. Plot 44, Mai Mahiu Road or Main Highway"));
    return page;
}

QWidget *AggregatorRegistrationScreen::buildCapacityStep()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = registrationStepPage(this, QStringLiteral("Step 3: Storage Capacity & Commodities"),
                                         QStringLiteral("Specify total warehouse capacity, select agricultural commodities "
                                                        "handled, and indicate cold storage availability."),
                                         &column);
    m_capacity = addTextField(column, page, QStringLiteral("registrationCapacity"),
                              QStringLiteral("Warehouse Capacity (Metric Tons) *"), QStringLiteral("e.g. 500"),
                              QStringLiteral("MT"));
    // Affects on-screen keyboards only; whether the text is an acceptable capacity is decided by
    // R::capacityError in validateStep.
    m_capacity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);

    column->addWidget(Kit::text(QStringLiteral("Commodities Handled * (Select at least one):"),
                                {14, 600, AppTheme::Palette::slate600}, page, Kit::TextLook::plain));
    for (const QString &name : R::commodityChoices()) {
        // Qt reads a single & in a check box text as the mark of a keyboard shortcut and would not
        // show it. Doubled, "A & B" becomes "A && B" and appears as written. The property below
        // keeps the plain name for comparison and submission.
        auto *box = new QCheckBox(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")), page);
        box->setObjectName(QStringLiteral("registrationCommodity"));
        box->setProperty("commodity", name);
        // clicked comes from the user and not from setChecked, so filling the boxes from a stored
        // application neither marks the group touched nor changes m_commodities.
        connect(box, &QCheckBox::clicked, this, [this, name](bool checked) {
            m_touched.insert(m_commodityBoxes.value(0));
            // Removing first serves both cases: an unticked name is gone, and a ticked one is
            // appended without a duplicate. The list ends up in the order of ticking, not the
            // order of the boxes.
            m_commodities.removeAll(name);
            if (checked) {
                m_commodities.append(name);
                // The message goes with the first tick. Unticking the last box does not bring it
                // back until the user tries to go on.
                setCommodityError(false);
            }
        });
        m_commodityBoxes.append(box);
        column->addWidget(box);
    }
    m_commodityError = Kit::text(QStringLiteral("Select at least one commodity to proceed."),
                                 {13, 600, AppTheme::Color::dangerText}, page, Kit::TextLook::plain);
    m_commodityError->setObjectName(QStringLiteral("registrationCommodityError"));
    m_commodityError->hide();
    column->addWidget(m_commodityError);

    auto *cold = new QFrame(page);
    auto *coldRow = Kit::row(cold, {0, 8, 0, 0});
    auto *coldTexts = Kit::column(nullptr, 2);
    coldTexts->addWidget(Kit::text(QStringLiteral("Cold Room / Temperature Controlled Storage"),
                                   {14, 600, AppTheme::Palette::slate900}, cold, Kit::TextLook::plain));
    coldTexts->addWidget(Kit::text(QStringLiteral("Equipped for fresh produce or milk chilling"),
                                   {13, 400, AppTheme::Palette::slate500}, cold, Kit::TextLook::plain));
    coldRow->addLayout(coldTexts, 1);
    m_coldStorage = new QCheckBox(cold);
    m_coldStorage->setObjectName(QStringLiteral("registrationColdStorage"));
    m_coldStorage->setAccessibleName(QStringLiteral("Cold Room / Temperature Controlled Storage"));
    coldRow->addWidget(m_coldStorage, 0, Qt::AlignVCenter);
    column->addWidget(cold);
    return page;
}

QWidget *AggregatorRegistrationScreen::buildPermitsStep()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = registrationStepPage(this, QStringLiteral("Step 4: Compliance & Submission"),
                                         QStringLiteral("Provide business tax identification (TIN / PIN / EIN), trading permit "
                                                        "number, and accept legal declaration."),
                                         &column);
    m_kraPin = addTextField(column, page, QStringLiteral("registrationKraPin"),
                            QStringLiteral("Tax Identification Number (TIN / PIN / EIN) *"),
                            QStringLiteral("e.g. National Tax ID, PIN, or TIN"));
    m_permit = addTextField(column, page, QStringLiteral("registrationPermit"), QStringLiteral("Business / Trading Permit Number *"),
                            QStringLiteral("e.g. Local authority trade permit or license number"));
    auto *declarationRow = new QWidget(page);
    auto *declarationLine = Kit::row(declarationRow, {0, 4, 0, 0}, 10);
    m_declaration = new QCheckBox(declarationRow);
    m_declaration->setObjectName(QStringLiteral("registrationDeclaration"));
    declarationLine->addWidget(m_declaration, 0, Qt::AlignTop);
    // A separate label, because a QCheckBox does not wrap its own text. The tick is tested in
    // submitRegistration, not in validateStep.
    QLabel *declarationText = Kit::text(QStringLiteral("I declare that all business, capacity, and permit details provided "
                                                       "above are true and accurate."),
                                        {14, 500, AppTheme::Palette::slate900}, declarationRow, Kit::TextLook::plain);
    declarationText->setWordWrap(true);
    declarationLine->addWidget(declarationText, 1);
    column->addWidget(declarationRow);
    return page;
}

void AggregatorRegistrationScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_stepChip->setVisible(width() < kRegistrationNarrow + 32);
    // The strip is centred in its layout, which would leave it at its size hint of 600, so its
    // minimum is raised with the screen. A width of 400 gives 368, 1000 gives the cap of 800, and
    // 200 gives the floor of 240.
    m_strip->setMinimumWidth(std::min(800, std::max(240, width() - 32)));
}

// Switches page, strip, chip and buttons to a step from 0 to 3. It checks nothing; callers that go
// forward have to validate first.
void AggregatorRegistrationScreen::showStep(int step)
{
    m_step = step;
    for (int i = 0; i < m_stepPages.size(); ++i)
        m_stepPages.at(i)->setVisible(i == step);
    m_strip->setCurrent(step);
    m_stepChip->setText(R::stepChipText(step));
    m_previous->setVisible(step > 0);
    const bool last = step == 3;
    m_primary->setCaption(last ? QStringLiteral("Submit") : QStringLiteral("Next Step"));
    m_primary->setIcon(AppIcon::icon(last ? QStringLiteral("check") : QStringLiteral("arrow_forward"), 18,
                                     QColor::fromRgba(AppTheme::Palette::white)));
    // Right-to-left layout puts the arrow after the caption for Next Step, while the check mark of
    // Submit stands before it.
    m_primary->setLayoutDirection(last ? Qt::LeftToRight : Qt::RightToLeft);
}

// Checks each required field of one step and shows or clears its message. It does not stop at the
// first failure, so the user sees the step's missing entries together. The commodity choice and
// the declaration are left to advance and submitRegistration.
bool AggregatorRegistrationScreen::validateStep(int step)
{
    bool ok = true;
    // Clears the old message when the field is filled, and lets one failure keep ok false whatever
    // follows.
    auto require = [&](QWidget *field, bool filled, const QString &message) {
        setFieldError(field, filled ? QString() : message);
        ok = ok && filled;
    };
    switch (step) {
    case 0:
        require(m_businessName, !m_businessName->text().isEmpty(), QStringLiteral("Business name required"));
        require(m_entityType, m_entityType->currentIndex() >= 0, QStringLiteral("Business type required"));
        require(m_managerName, !m_managerName->text().isEmpty(), QStringLiteral("Manager name required"));
        require(m_officialPhone, !m_officialPhone->text().isEmpty(), QStringLiteral("Phone number required"));
        break;
    case 1:
        require(m_country, m_country->currentIndex() >= 0, QStringLiteral("Country required"));
        // The free-text country is required just while its box is shown; for a listed country it
        // is hidden and the user could not fill it in.
        if (m_country->currentText() == R::kOtherCountry)
            require(m_otherCountry, !m_otherCountry->text().trimmed().isEmpty(), QStringLiteral("Country required"));
        require(m_region, !m_region->text().trimmed().isEmpty(), QStringLiteral("State, province, or region required"));
        require(m_district, !m_district->text().trimmed().isEmpty(), QStringLiteral("District or sub-county required"));
        require(m_address, !m_address->text().trimmed().isEmpty(), QStringLiteral("Physical address required"));
        break;
    case 2: {
        // An empty optional means the text is acceptable; otherwise it carries the message to
        // show.
        const std::optional<QString> capacity = R::capacityError(m_capacity->text());
        require(m_capacity, !capacity, capacity.value_or(QString()));
        break;
    }
    case 3:
        require(m_kraPin, !m_kraPin->text().trimmed().isEmpty(), QStringLiteral("Tax identification number required"));
        require(m_permit, !m_permit->text().trimmed().isEmpty(), QStringLiteral("Trading permit number required"));
        break;
    default:
        break;
    }
    return ok;
}

void AggregatorRegistrationScreen::setCommodityError(bool shown)
{
    m_commodityError->setVisible(shown);
}

// Moves one step forward if the current one passes. nextStep submits on step 3 instead of calling
// this, and tapStep calls it just for the following step, which the strip limits to 3, so from + 1
// stays within the pages.
void AggregatorRegistrationScreen::advance()
{
    if (!validateStep(m_step))
        return;
    if (m_step == 2) {
        // Reached only once the capacity has passed. With both missing, the capacity message comes
        // first and this one on the next attempt.
        setCommodityError(m_commodities.isEmpty());
        if (m_commodities.isEmpty())
            return;
    }
    const int from = m_step;
    // The log counts from 0 while the page headings count from 1: "moving from step 0 to 1" means
    // leaving Step 1 for Step 2.
    qCInfo(lcAggregatorVerification).noquote() << QStringLiteral("[AggregatorVerification] moving from step ")
                                                       + QString::number(from) + QStringLiteral(" to ")
                                                       + QString::number(from + 1);
    showStep(from + 1);
}

void AggregatorRegistrationScreen::nextStep()
{
    if (m_step == 3) {
        // The task is not awaited here; the outcome shows through the submitted signal or an error
        // notice.
        submitRegistration();
        return;
    }
    advance();
}

void AggregatorRegistrationScreen::previousStep()
{
    if (m_step > 0)
        showStep(m_step - 1);
}

// From step 1, a tap on 0 goes back without a check, a tap on 2 validates like the Next button,
// and taps on 1 or 3 do nothing, so no step can be skipped.
void AggregatorRegistrationScreen::tapStep(int step)
{
    if (step < m_step)
        showStep(step);
    else if (step == m_step + 1)
        advance();
}

void AggregatorRegistrationScreen::back()
{
    if (m_step > 0) {
        previousStep();
        return;
    }
    SafeNavigation::popOrReplace(this);
}

// Stores the value and marks the matching card. It does not touch m_touched, since stored data is
// applied through it as well; the tap callback records the user's choice itself.
void AggregatorRegistrationScreen::selectFacilityType(const QString &value)
{
    m_facilityType = value;
    // The list holds QFrame pointers, but buildIdentityStep appends nothing except
    // FacilityTypeCard objects. The unchecked cast depends on that staying true.
    for (QFrame *card : m_typeCards)
        static_cast<FacilityTypeCard *>(card)->setSelected(card->property("facilityType").toString() == value);
}

void AggregatorRegistrationScreen::selectCountry(const QString &country)
{
    m_country->setCurrentText(country);
    // Set directly as well, because currentTextChanged is not emitted when the country was already
    // the selected one.
    m_otherCountryBox->setVisible(country == R::kOtherCountry);
}

// m_submitting is what refuses a second submission; the button's busy and disabled state shows the
// same thing to the user.
void AggregatorRegistrationScreen::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_primary->setBusy(submitting);
    m_primary->setEnabled(!submitting);
}

// No value leaves the field alone, but a value that is present and empty does clear it. Filling
// does not mark the field as touched.
void AggregatorRegistrationScreen::fillUntouched(QLineEdit *field, const std::optional<QString> &value)
{
    if (value && !m_touched.contains(field))
        field->setText(*value);
}

QCoro::Task<> AggregatorRegistrationScreen::loadExistingApplication()
{
    // The user may leave the screen during the wait. The pointer then turns null and the coroutine
    // ends before it uses a member.
    QPointer<AggregatorRegistrationScreen> self(this);
    AppState *state = &m_state;
    const std::optional<QVariantMap> row = co_await state->loadOwnAggregatorFacilityApplication();
    if (!self)
        co_return;
    if (row) {
        const R::Prefill prefill = R::prefillFrom(*row);
        fillUntouched(m_businessName, prefill.businessName);
        fillUntouched(m_managerName, prefill.managerName);
        fillUntouched(m_capacity, prefill.capacity);
        fillUntouched(m_kraPin, prefill.kraPin);
        fillUntouched(m_permit, prefill.permitNumber);
        fillUntouched(m_region, prefill.region);
        // The two country fields are filled as a pair or not at all. If the user changed either
        // one, a stored value in the other could combine with it into a country nobody chose.
        if (prefill.country && !m_touched.contains(m_country) && !m_touched.contains(m_otherCountry)) {
            selectCountry(*prefill.country);
            if (prefill.otherCountry)
                m_otherCountry->setText(*prefill.otherCountry);
        }
        if (prefill.facilityType && !m_touched.contains(m_typeCards.value(0)))
            selectFacilityType(*prefill.facilityType);
        if (!m_touched.contains(m_commodityBoxes.value(0))) {
            // Replaces the list before ticking the boxes to match. setChecked does not emit
            // clicked, so the loop leaves the list as it is.
            m_commodities = prefill.commodities;
            for (QCheckBox *box : m_commodityBoxes)
                box->setChecked(m_commodities.contains(box->property("commodity").toString()));
        }
    }
    // Also emitted when there is no stored application, so a listener learns that loading is over,
    // not that something was found.
    Q_EMIT existingApplicationLoaded();
}

QCoro::Task<> AggregatorRegistrationScreen::submitRegistration()
{
    // Refuses a second press while the first submission is still waiting for its answer.
    if (m_submitting)
        co_return;
    registrationLog(QStringLiteral("[AggregatorVerification] submit button pressed at step ") + QString::number(m_step));
    // The result is kept rather than acted on at once, so missing fields and an unticked
    // declaration are reported by the same press.
    const bool valid = validateStep(m_step);
    if (!m_declaration->isChecked()) {
        // The reminder goes as soon as the declaration is ticked.
        QPointer<QCheckBox> declaration(m_declaration);
        // The notice may outlive the check box, so the condition holds a QPointer and also counts
        // a destroyed box as a reason to dismiss.
        ToastWidget::dismissWhen(
            Kit::colouredNotice(this, QStringLiteral("Please accept the accuracy declaration before submitting."), AppTheme::Color::dangerText),
            [declaration] { return !declaration || declaration->isChecked(); });
    }
    if (!valid || !m_declaration->isChecked())
        co_return;

    // Step 3 is reached only through advance, which validates each step it leaves, also after the
    // user has gone back. The fields of the earlier steps were therefore checked on the way here.
    AggregatorRegistrationInput input;
    input.businessName = m_businessName->text().trimmed();
    input.commodities = m_commodities;
    // The country has no field of its own in the input; it is combined with the region into
    // county.
    input.county = FacilityAdminRules::composeCounty(m_region->text(), R::chosenCountry(m_country->currentText(),
                                                                                      m_otherCountry->text()));
    input.kraPin = m_kraPin->text().trimmed();
    input.ownerName = m_managerName->text().trimmed();
    input.permitNumber = m_permit->text().trimmed();
    input.officialPhone = m_officialPhone->text().trimmed();
    input.primaryFacilityType = m_facilityType;
    // The capacity step refuses a capacity that is not a number.
    input.storageCapacityMt = R::parseCapacity(m_capacity->text()).value_or(0);

    QPointer<AggregatorRegistrationScreen> self(this);
    AppState *state = &m_state;
    // Set before the wait, so that presses arriving meanwhile meet the guard at the top.
    setSubmitting(true);
    // A failure comes back as a value instead of being thrown, so the lines below serve both
    // outcomes. A null pointer means success.
    std::exception_ptr failure = co_await Awaited::failureOf(state->submitAggregatorRegistration(input));
    // Has to come before setSubmitting, which already uses members of the screen.
    if (!self)
        co_return;
    setSubmitting(false);
    // The wizard stays on the last step with its entries and an enabled button, so the user can
    // submit again.
    if (failure) {
        AppState::logPostgrestFailure(QStringLiteral("submitRegistration"), failure);
        Kit::colouredNotice(this, registrationFailureText(failure), AppTheme::Color::dangerText);
        co_return;
    }
    registrationLog(QStringLiteral("[AggregatorVerification] submission complete; navigating to /dashboard"));
    // Emitted before navigating, because replacing the route may remove this screen. A directly
    // connected slot must not delete the screen either, since the search below starts from its
    // parent.
    Q_EMIT submitted();
    // Looks upwards for the nearest Navigator and stops there, so w is not used again after the
    // route was replaced. Without a Navigator among the parents nothing is navigated and the
    // signal is the whole result.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            navigator->pushReplacementNamed(QStringLiteral("/dashboard"));
            break;
        }
    }
}
