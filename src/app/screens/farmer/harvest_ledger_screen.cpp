// The harvest form: plot and crop, weight and quality, packaging and the bag
// calculation, and the seal.
#include "screens/farmer/harvest_ledger_screen.h"

#include "l10n/l10n.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "navigation/screen_navigation.h"
#include "screens/auth/gate_dialogs.h"
#include "screens/farmer/farmer_form_fields.h"
#include "services/app_state.h"
#include "services/farmer/harvest_form_rules.h"
#include "services/plots/plot_item.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

// Creates a section card with heading and subtitle and hands its column back through body, where
// the caller adds its rows. body is written without a check, so it must point to a real pointer.
QFrame *harvestSection(const QString &title, const QString &subtitle, QWidget *parent, QVBoxLayout **body)
{
    QFrame *card = Kit::card(parent, QStringLiteral("harvestSectionCard"), Kit::CardLooks::misty(), Kit::CardScope::objectName);
    auto *column = Kit::column(card, {18, 16, 18, 18}, 12);
    QLabel *heading = Kit::text(title, {16, 700, QColor(AppTheme::Palette::slate900)}, card, Kit::TextLook::bodyRich);
    heading->setObjectName(QStringLiteral("harvestSectionTitle"));
    column->addWidget(heading);
    QLabel *sub = Kit::text(subtitle, {12, 400, QColor(AppTheme::Palette::slate500)}, card, Kit::TextLook::bodyRich);
    sub->setWordWrap(true);
    column->addWidget(sub);
    *body = column;
    return card;
}

QComboBox *harvestCombo(const char *name, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setMinimumHeight(44);
    // Sizes the combo for about eight characters instead of its longest entry. Otherwise a long
    // plot or bag name would set the minimum width of the whole form and keep it from shrinking on
    // a narrow window.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
    return combo;
}

QLineEdit *harvestEdit(const char *name, const QString &hint, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(44);
    return edit;
}

// A field with a unit written after it ("KG", "%").
QWidget *harvestSuffixed(QLineEdit *edit, const QString &suffix, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = Kit::row(box, {0, 0, 0, 0}, 8);
    // Moving the edit to the new box also takes it out of the layout it was in, so a caller that
    // wants the box in the same place must find that place first.
    edit->setParent(box);
    row->addWidget(edit, 1);
    QLabel *unit = Kit::text(suffix, {13, 700, QColor(AppTheme::Palette::slate500)}, box, Kit::TextLook::bodyRich);
    unit->setObjectName(QStringLiteral("harvestFieldSuffix"));
    row->addWidget(unit);
    return box;
}

// Fields side by side that stand under one another on a narrow window (applyWidth turns
// every row kept in `pairs`).
QBoxLayout *harvestPair(QList<QBoxLayout *> &pairs)
{
    auto *pair = new QBoxLayout(QBoxLayout::LeftToRight);
    pair->setSpacing(12);
    // The position in this list matters as well: renderCoffeeFields picks two rows by index, so
    // rows must be created in a steady order.
    pairs.append(pair);
    return pair;
}

} // namespace

// Starts with a complete set of coffee choices, so the first render has something to select. The
// pages are built before the bag types are requested and before the listener is added, because
// both lead to render methods that use the widgets without checking for null.
HarvestLedgerScreen::HarvestLedgerScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
    , m_commodity(QStringLiteral("Coffee"))
    , m_productForm(QStringLiteral("coffee_cherry"))
    , m_variety(QStringLiteral("Arabica"))
    , m_warehouse(QStringLiteral("Warehouse A"))
{
    setObjectName(QStringLiteral("HarvestLedgerScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    // An embedded screen has no bar of its own, so m_title is not assigned here; render tests it
    // before use.
    if (!embedded) {
        QPushButton *back = nullptr;
        const Kit::TopBar top = Kit::topBar(QStringLiteral("Log Harvest Batch"), this,
                                            {.objectName = QStringLiteral("kycTopBar"), .back = Kit::BackButton::icon});
        QFrame *bar = top.bar;
        m_title = top.title;
        back = top.back;
        bar->setObjectName(QStringLiteral("harvestAppBar"));
        back->setObjectName(QStringLiteral("harvestBackButton"));
        // A page opened on top of another goes back to it. One with nothing below, such as a
        // screen that replaced its predecessor, goes to the dashboard instead, so the arrow always
        // has somewhere to lead.
        connect(back, &QPushButton::clicked, this, [this] {
            if (SafeNavigation::navigatorOf(this) && SafeNavigation::navigatorOf(this)->canPop())
                ScreenNavigation::popIfPossible(this);
            else
                ScreenNavigation::replaceRoute(this, QStringLiteral("/dashboard"));
        });
        column->addWidget(bar);
    }
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);
    m_noPlots = buildNoPlots();
    m_pages->addWidget(m_noPlots);
    QWidget *form = buildForm();
    m_formScroll = Kit::scroll(form, m_pages);
    m_formScroll->setObjectName(QStringLiteral("harvestFormScroll"));
    m_pages->addWidget(m_formScroll);

    // The load may finish before this call returns, if nothing in it has to wait, and would then
    // fill the bag combo right away. So it may only start once buildForm has run.
    startBagTypes();
    m_listener = state.addListener([this] { render(); });
    render();
}

HarvestLedgerScreen::~HarvestLedgerScreen()
{
    // The listener captures this screen, so it must be removed before the screen is gone;
    // otherwise the next state change would call render on a destroyed object.
    m_state.removeListener(m_listener);
}

// ---- Derived values ----------------------------------------------------------------------

bool HarvestLedgerScreen::isCoffee() const
{
    return HarvestForm::isCoffee(m_commodity);
}

bool HarvestLedgerScreen::coffeeFormAllowsMoisture() const
{
    return HarvestForm::formAllowsMoisture(m_productForm);
}

// Gives the trimmed moisture text only when it counts as a declaration: the crop is coffee, the
// chosen form allows moisture and something was typed. The text is not parsed here, so callers
// still have to handle one that is not a number.
std::optional<QString> HarvestLedgerScreen::declaredMoisturePercent() const
{
    if (isCoffee() && coffeeFormAllowsMoisture() && !m_moisture->text().trimmed().isEmpty())
        return m_moisture->text().trimmed();
    return std::nullopt;
}

// The variety to store. "Other" is replaced by the trimmed custom name, so " Batian " becomes
// "Batian"; if the custom field is blank, "Other" itself is stored.
QString HarvestLedgerScreen::resolvedVariety() const
{
    if (m_variety != QLatin1String("Other"))
        return m_variety;
    const QString custom = m_customVariety->text().trimmed();
    return custom.isEmpty() ? QStringLiteral("Other") : custom;
}

// Worked out afresh from the weight field and the chosen bag on each call, so there is no cached
// result to keep up to date. Unreadable weight and a missing bag type both go in as 0; with "1250"
// typed and a 60 kg bag, fromNetWeight gets 1250 and 60.
BagCalculation HarvestLedgerScreen::bagCalculation() const
{
    const double weight = HarvestForm::readNumber(m_weight->text()).value_or(0);
    const double capacity = m_bagType ? m_bagType->standardWeightKg : 0;
    return BagCalculation::fromNetWeight(weight, capacity);
}

// ---- Building ----------------------------------------------------------------------------

QWidget *HarvestLedgerScreen::buildNoPlots()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("harvestNoPlots"));
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(Kit::iconTile(QStringLiteral("map"), 64, AppTheme::color(AppTheme::Color::primary),
                                    Kit::tint(AppTheme::color(AppTheme::Color::primary)), page, true),
                      0, Qt::AlignHCenter);
    QLabel *title = Kit::text(QStringLiteral("No plots mapped"), {18, 700, QColor(AppTheme::Palette::slate900)}, page, Kit::TextLook::bodyRich);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *line = Kit::text(QStringLiteral("Map a plot before logging harvest."), {14, 400, QColor(AppTheme::Palette::slate500)}, page,
                             Kit::TextLook::bodyRich);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    QPushButton *map = Kit::iconCaptionButton(QStringLiteral("Map plot"), AppTheme::Role::primaryButton, QStringLiteral("map"), page);
    map->setObjectName(QStringLiteral("harvestMapPlotButton"));
    connect(map, &QPushButton::clicked, this,
            [this] { leaveTo(int(FarmerDesktopView::gisMapping), QStringLiteral("/gis_mapping")); });
    column->addWidget(map, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return page;
}

// Builds the form once; afterwards the render methods only refill and rearrange it. The sections
// must be built in this order, because each adds its rows to m_pairs and renderCoffeeFields finds
// its two rows there by position.
QWidget *HarvestLedgerScreen::buildForm()
{
    auto *outer = new QWidget;
    outer->setObjectName(QStringLiteral("harvestForm"));
    QVBoxLayout *column = Kit::centredColumn(outer, 860, QMargins(16, 16, 16, 24));
    QWidget *content = column->parentWidget();

    QLabel *heading =
        Kit::text(QStringLiteral("Record Harvest Batch"), {22, 800, QColor(AppTheme::Palette::slate900)}, content, Kit::TextLook::bodyRich);
    heading->setObjectName(QStringLiteral("harvestHeading"));
    column->addWidget(heading);
    QLabel *line = Kit::text(QStringLiteral("Enter harvest origin, weight, quality, and packaging to generate an EUDR "
                                            "traceability batch."),
                             {13, 400, QColor(AppTheme::Palette::slate500)}, content, Kit::TextLook::bodyRich);
    line->setWordWrap(true);
    column->addWidget(line);
    column->addWidget(buildPlotSection(content));
    column->addWidget(buildWeightSection(content));
    column->addWidget(buildBagSection(content));

    m_seal = Kit::iconCaptionButton(QStringLiteral("Seal Batch & Generate QR"), AppTheme::Role::primaryButton,
                                    QStringLiteral("qr_code"), content);
    m_seal->setObjectName(QStringLiteral("harvestSealButton"));
    m_seal->setMinimumHeight(52);
    // The task is not kept: the coroutine runs on by itself and refuses a second start while one
    // is under way.
    connect(m_seal, &QPushButton::clicked, this, [this] { submitHarvestForm(); });
    column->addWidget(m_seal, 0, Qt::AlignLeft);
    column->addStretch(1);
    return outer;
}

QWidget *HarvestLedgerScreen::buildPlotSection(QWidget *parent)
{
    QVBoxLayout *body = nullptr;
    QFrame *card = harvestSection(QStringLiteral("Plot & Crop Specification"),
                                  QStringLiteral("Select the mapped shamba plot and harvested commodity variety"), parent, &body);

    m_plotCombo = harvestCombo("harvestPlotCombo", card);
    // The combos listen to activated, which Qt sends only when the user picks an entry. The render
    // methods can therefore clear and refill them without triggering these handlers and changing
    // the stored choice.
    connect(m_plotCombo, &QComboBox::activated, this, [this](int index) {
        m_plotId = m_plotCombo->itemData(index).toString();
    });
    m_commodityCombo = harvestCombo("harvestCommodityCombo", card);
    m_commodityCombo->addItems(HarvestForm::commodities());
    connect(m_commodityCombo, &QComboBox::activated, this,
            [this](int index) { changeCommodity(m_commodityCombo->itemText(index)); });
    QBoxLayout *plotPair = harvestPair(m_pairs);
    plotPair->addWidget(FarmerFields::labelled(QStringLiteral("Farm Plot"), m_plotCombo, card), 1);
    plotPair->addWidget(FarmerFields::labelled(QStringLiteral("Commodity"), m_commodityCombo, card), 1);
    body->addLayout(plotPair);

    m_formCombo = harvestCombo("harvestCoffeeFormCombo", card);
    connect(m_formCombo, &QComboBox::activated, this,
            [this](int index) { changeProductForm(m_formCombo->itemData(index).toString()); });
    m_formBlock = FarmerFields::labelled(L10n::tr(QStringLiteral("coffee_form")), m_formCombo, card);
    m_varietyCombo = harvestCombo("harvestVarietyCombo", card);
    connect(m_varietyCombo, &QComboBox::activated, this, [this](int index) {
        m_variety = m_varietyCombo->itemText(index);
        // Redrawing after a pick is what shows or hides the custom name field when "Other" is
        // chosen or left.
        renderVarieties();
    });
    QWidget *varietyBlock = FarmerFields::labelled(QStringLiteral("Crop Variety"), m_varietyCombo, card);
    m_warehouseCombo = harvestCombo("harvestWarehouseCombo", card);
    m_warehouseCombo->addItems(HarvestForm::warehouses());
    connect(m_warehouseCombo, &QComboBox::activated, this,
            [this](int index) { m_warehouse = m_warehouseCombo->itemText(index); });
    QWidget *warehouseBlock = FarmerFields::labelled(QStringLiteral("Intake Warehouse"), m_warehouseCombo, card);

    m_customVariety = harvestEdit("harvestCustomVarietyField", QString(), card);
    m_customVarietyError = FarmerFields::errorLabel(QStringLiteral("harvestCustomVarietyError"), card);
    // Built with an empty caption because the wording depends on the commodity. The caption label
    // is then looked up by its object name, and renderCoffeeFields writes its text without a null
    // check, so that name must match the one used by FarmerFields.
    m_customVarietyBlock = FarmerFields::labelled(QString(), m_customVariety, m_customVarietyError, card);
    m_customVarietyCaption = m_customVarietyBlock->findChild<QLabel *>(QStringLiteral("farmerFieldCaption"));

    // Coffee: form with variety, warehouse with the custom variety; other commodities:
    // variety with warehouse, the custom variety below. The pairs are filled in
    // renderCoffeeFields.
    QBoxLayout *first = harvestPair(m_pairs);
    QBoxLayout *second = harvestPair(m_pairs);
    body->addLayout(first);
    body->addLayout(second);
    first->addWidget(m_formBlock, 1);
    first->addWidget(varietyBlock, 1);
    second->addWidget(warehouseBlock, 1);
    second->addWidget(m_customVarietyBlock, 1);
    return card;
}

QWidget *HarvestLedgerScreen::buildWeightSection(QWidget *parent)
{
    QVBoxLayout *body = nullptr;
    QFrame *card = harvestSection(QStringLiteral("Harvest Weight & Quality"),
                                  QStringLiteral("Record net delivered weight and measured moisture reading"), parent, &body);
    m_weight = harvestEdit("harvestWeightField", QStringLiteral("0.00"), card);
    m_weight->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_weightError = FarmerFields::errorLabel(QStringLiteral("harvestWeightError"), card);
    // Each change to the weight updates the bag line at once. That label is created later, in
    // buildBagSection, so the weight must not be set while the form is still being built.
    connect(m_weight, &QLineEdit::textChanged, this, [this] { renderBagLine(); });
    QWidget *weightBlock = FarmerFields::labelled(QStringLiteral("Net Weight"), m_weight, m_weightError, card);
    // The unit after the field.
    auto *weightColumn = qobject_cast<QVBoxLayout *>(weightBlock->layout());
    // The place is noted before harvestSuffixed takes the edit out of this column. Asked
    // afterwards, indexOf would give -1 and the box would be appended below the error label
    // instead of standing where the field was.
    const int at = weightColumn->indexOf(m_weight);
    weightColumn->insertWidget(at, harvestSuffixed(m_weight, QStringLiteral("KG"), weightBlock));

    m_moisture = harvestEdit("harvestMoistureField", QString(), card);
    m_moisture->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_moistureError = FarmerFields::errorLabel(QStringLiteral("harvestMoistureError"), card);
    m_moistureBlock = FarmerFields::labelled(QString(), m_moisture, m_moistureError, card);
    m_moistureCaption = m_moistureBlock->findChild<QLabel *>(QStringLiteral("farmerFieldCaption"));
    auto *moistureColumn = qobject_cast<QVBoxLayout *>(m_moistureBlock->layout());
    moistureColumn->insertWidget(moistureColumn->indexOf(m_moisture), harvestSuffixed(m_moisture, QStringLiteral("%"), m_moistureBlock));

    // Takes the place of the moisture field for coffee forms that do not allow one. Both sit in
    // the same row, and renderCoffeeFields shows exactly one of them.
    m_cherryInfo = Kit::styledFrame(card, QStringLiteral("harvestCherryInfo"), AppTheme::sheet(QStringLiteral("QFrame#harvestCherryInfo { background: %blue50; border: 1px solid %blue200; border-radius: 12px; }")));
    auto *infoRow = Kit::row(m_cherryInfo, {12, 10, 12, 10});
    infoRow->addWidget(Kit::iconTile(QStringLiteral("info"), 24, QColor(AppTheme::Palette::blue600), Qt::transparent, m_cherryInfo));
    QLabel *info = Kit::text(QStringLiteral("Fresh cherry moisture is evaluated during wet milling, not at intake."),
                             {13, 500, QColor(AppTheme::Palette::blue900)}, m_cherryInfo, Kit::TextLook::bodyRich);
    info->setWordWrap(true);
    infoRow->addWidget(info, 1);

    QBoxLayout *pair = harvestPair(m_pairs);
    pair->addWidget(weightBlock, 1, Qt::AlignTop);
    pair->addWidget(m_moistureBlock, 1, Qt::AlignTop);
    pair->addWidget(m_cherryInfo, 1, Qt::AlignTop);
    body->addLayout(pair);
    return card;
}

QWidget *HarvestLedgerScreen::buildBagSection(QWidget *parent)
{
    QVBoxLayout *body = nullptr;
    QFrame *card = harvestSection(QStringLiteral("Packaging Standard & Bag Calculation"),
                                  QStringLiteral("Define standardized packaging container and calculate physical bags"), parent, &body);
    m_bagCombo = harvestCombo("harvestBagTypeCombo", card);
    connect(m_bagCombo, &QComboBox::activated, this, [this](int index) {
        // Each entry carries its index in m_bagTypes, not the bag type itself. The range check
        // covers an index that no longer fits the list; the previous choice then stays.
        const int option = m_bagCombo->itemData(index).toInt();
        if (option >= 0 && option < m_bagTypes.size())
            m_bagType = m_bagTypes.at(option);
        renderBagLine();
    });
    QWidget *bagBlock = FarmerFields::labelled(QStringLiteral("Standard Bag Type"), m_bagCombo, card);
    m_bagLine = Kit::text(QString(), {14, 700, QColor(AppTheme::Palette::green700)}, card, Kit::TextLook::bodyRich);
    m_bagLine->setObjectName(QStringLiteral("harvestBagLine"));
    m_bagLine->setWordWrap(true);
    QBoxLayout *pair = harvestPair(m_pairs);
    pair->addWidget(bagBlock, 1);
    pair->addWidget(m_bagLine, 1, Qt::AlignBottom);
    body->addLayout(pair);

    m_override = new QCheckBox(QStringLiteral("Actual physical count differs from calculated standard"), card);
    m_override->setObjectName(QStringLiteral("harvestOverrideCheck"));
    body->addWidget(m_override);

    // This row is laid out directly on its own widget so that both fields can be hidden together.
    // It does not come from harvestPair, so it is added to m_pairs by hand below; without that it
    // would stay side by side on a narrow window.
    m_overrideFields = new QWidget(card);
    auto *overridePair = new QBoxLayout(QBoxLayout::LeftToRight, m_overrideFields);
    overridePair->setContentsMargins(0, 0, 0, 0);
    overridePair->setSpacing(12);
    m_count = harvestEdit("harvestPhysicalCountField", QString(), m_overrideFields);
    m_count->setInputMethodHints(Qt::ImhDigitsOnly);
    m_countError = FarmerFields::errorLabel(QStringLiteral("harvestPhysicalCountError"), m_overrideFields);
    m_reason = harvestEdit("harvestOverrideReasonField", QString(), m_overrideFields);
    m_reasonError = FarmerFields::errorLabel(QStringLiteral("harvestOverrideReasonError"), m_overrideFields);
    overridePair->addWidget(FarmerFields::labelled(QStringLiteral("Physical Bag Count"), m_count, m_countError, m_overrideFields), 1);
    overridePair->addWidget(FarmerFields::labelled(QStringLiteral("Reason for Difference"), m_reason, m_reasonError, m_overrideFields), 1);
    m_pairs.append(overridePair);
    // The toggled signal comes only when the box changes, so the hidden start has to be set here
    // to match the unticked box.
    m_overrideFields->hide();
    body->addWidget(m_overrideFields);
    connect(m_override, &QCheckBox::toggled, m_overrideFields, &QWidget::setVisible);
    return card;
}

// ---- State changes -------------------------------------------------------------------------

void HarvestLedgerScreen::changeCommodity(const QString &commodity)
{
    m_commodity = commodity;
    // Coffee starts again as cherry with no moisture, so a reading for another crop is not taken
    // for a farmer's declaration. In the other direction an empty field is filled with 12.5, while
    // a typed value is kept: 11 stays 11.
    if (commodity == QLatin1String("Coffee")) {
        m_productForm = QStringLiteral("coffee_cherry");
        m_moisture->clear();
    } else if (m_moisture->text().trimmed().isEmpty()) {
        m_moisture->setText(QStringLiteral("12.5"));
    }
    // Bag types are loaded for each commodity, so the old choice may not exist for the new one and
    // must be picked again. Until then bagCalculation works with a capacity of 0.
    m_bagType.reset();
    const QStringList choices = HarvestForm::commonVarieties(commodity);
    // A variety that the new crop also has, such as a shared "Other", is kept; otherwise the first
    // on the list is taken. The list must not be empty, since first has no fallback.
    if (!choices.contains(m_variety))
        m_variety = choices.first();
    startBagTypes();
    renderCoffeeFields();
    renderVarieties();
    renderBagTypes();
}

void HarvestLedgerScreen::changeProductForm(const QString &form)
{
    m_productForm = form;
    // Text left in the field would be hidden with it and come back when a form that allows
    // moisture is chosen again. Clearing it means a declaration is always typed for the form now
    // selected.
    if (!HarvestForm::formAllowsMoisture(form))
        m_moisture->clear();
    renderCoffeeFields();
}

// Requests the bag types for the current commodity and returns without waiting. Until the answer
// comes, the loading flag keeps the bag combo empty and disabled, so an entry from the previous
// crop's list cannot be picked.
void HarvestLedgerScreen::startBagTypes()
{
    // Each request gets the next number. If the crop is changed while request 1 is open, request 2
    // is started; a late answer to 1 then finds 2 in the member and is dropped, so it cannot
    // overwrite the newer list.
    const int request = ++m_bagTypesRequest;
    m_bagTypesLoading = true;
    QPointer<HarvestLedgerScreen> guard(this);
    const QString commodity = m_commodity;
    // Everything the coroutine reads after its first suspension is a parameter: a capture
    // would live in the lambda object, which is gone by the time the backend answers.
    auto load = [](QPointer<HarvestLedgerScreen> screen, int ticket, QString crop, AppState *state) -> QCoro::Task<> {
        const QList<BagTypeOption> options = co_await state->loadHarvestBagTypes(crop);
        // The screen is tested first because the counter is one of its members and the screen may
        // be gone by now.
        if (!screen || screen->m_bagTypesRequest != ticket)
            co_return;
        screen->m_bagTypes = options;
        screen->m_bagTypesLoading = false;
        screen->renderBagTypes();
    };
    load(guard, request, commodity, &m_state);
}

// ---- Rendering -----------------------------------------------------------------------------

void HarvestLedgerScreen::render()
{
    if (m_title)
        m_title->setText(m_showingCertificate ? QStringLiteral("Batch sealed") : QStringLiteral("Log Harvest Batch"));
    if (m_showingCertificate && m_certificateScroll) {
        showPage(m_certificateScroll);
        return;
    }
    if (m_state.plotList.isEmpty()) {
        showPage(m_noPlots);
        return;
    }
    renderPlots();
    renderCoffeeFields();
    renderVarieties();
    renderBagTypes();
    showPage(m_formScroll);
}

void HarvestLedgerScreen::showPage(QWidget *page)
{
    if (m_pages->currentWidget() != page)
        m_pages->setCurrentWidget(page);
}

void HarvestLedgerScreen::renderPlots()
{
    const QList<PlotItem> plots = m_state.plots();
    m_plotCombo->clear();
    m_plotCombo->setPlaceholderText(QStringLiteral("Select a plot"));
    // An index of -1 selects nothing and lets the placeholder show. That happens before a choice
    // is made and when the chosen plot has gone; m_plotId keeps its old value then, and
    // submitHarvestForm rejects it because the plot is not found.
    int current = -1;
    for (const PlotItem &plot : plots) {
        m_plotCombo->addItem(HarvestForm::plotOptionLabel(plot.name, plot.area), plot.id);
        if (plot.id == m_plotId)
            current = m_plotCombo->count() - 1;
    }
    m_plotCombo->setCurrentIndex(current);
}

// Adapts the form to the commodity and coffee form: which fields are shown, their captions and
// hints, and how four blocks are spread over two rows. It can be repeated freely, since it sets
// each of these anew and does not depend on the earlier arrangement.
void HarvestLedgerScreen::renderCoffeeFields()
{
    const bool coffee = isCoffee();
    const int commodity = m_commodityCombo->findText(m_commodity);
    m_commodityCombo->setCurrentIndex(commodity);
    m_formBlock->setVisible(coffee);
    // The choice is redrawn afresh whenever its code changes from elsewhere.
    m_formCombo->clear();
    for (const QString &code : HarvestForm::coffeeForms())
        m_formCombo->addItem(L10n::tr(HarvestForm::coffeeFormKey(code)), code);
    m_formCombo->setCurrentIndex(m_formCombo->findData(m_productForm));

    // These two conditions are exact opposites. A crop other than coffee always has the moisture
    // field; coffee has it only for forms that allow it and otherwise shows the cherry note.
    const bool moistureShown = !coffee || coffeeFormAllowsMoisture();
    m_moistureBlock->setVisible(moistureShown);
    m_cherryInfo->setVisible(coffee && !coffeeFormAllowsMoisture());
    if (coffee) {
        m_moistureCaption->setText(L10n::tr(QStringLiteral("farmer_declared_moisture")) + QStringLiteral(" (%)"));
        m_moisture->setPlaceholderText(QStringLiteral("Optional"));
        m_customVarietyCaption->setText(QStringLiteral("Specify Variety Name"));
        m_customVariety->setPlaceholderText(QStringLiteral("e.g. SL28, Batian, Local"));
    } else {
        m_moistureCaption->setText(L10n::tr(QStringLiteral("moisture_content")));
        m_moisture->setPlaceholderText(QStringLiteral("e.g. 12.5"));
        m_customVarietyCaption->setText(QStringLiteral("Specify Crop Variety"));
        m_customVariety->setPlaceholderText(QStringLiteral("e.g. Improved Hybrid, Local Graft"));
    }

    // Pairs: coffee form | variety, warehouse | custom variety; others variety | warehouse,
    // custom variety below.
    QBoxLayout *first = m_pairs.at(1);
    QBoxLayout *second = m_pairs.at(2);
    // The blocks are reached through their combos, which relies on FarmerFields::labelled placing
    // a combo directly inside the block it returns.
    QWidget *variety = m_varietyCombo->parentWidget();
    QWidget *warehouse = m_warehouseCombo->parentWidget();
    // Which row holds a block depends on the commodity drawn last, so each is taken out of both.
    // Removing a widget from a layout that does not hold it does nothing, and emptying both rows
    // first lets the order below be built from scratch.
    for (QWidget *w : {m_formBlock, variety, warehouse, m_customVarietyBlock}) {
        first->removeWidget(w);
        second->removeWidget(w);
    }
    if (coffee) {
        first->addWidget(m_formBlock, 1);
        first->addWidget(variety, 1);
        second->addWidget(warehouse, 1);
        second->addWidget(m_customVarietyBlock, 1);
    } else {
        first->addWidget(variety, 1);
        first->addWidget(warehouse, 1);
        // Hidden for these crops, the form block still stays in a layout, without stretch, so it
        // takes no room and is ready when coffee is chosen again.
        first->addWidget(m_formBlock, 0);
        second->addWidget(m_customVarietyBlock, 1);
    }
    applyWidth();
}

// Refills the variety list for the commodity, selects the stored variety and shows the custom name
// field only for "Other". If the stored one is not listed, the first entry is displayed but
// m_variety is not changed; changeCommodity corrects the member beforehand.
void HarvestLedgerScreen::renderVarieties()
{
    const QStringList choices = HarvestForm::commonVarieties(m_commodity);
    m_varietyCombo->clear();
    m_varietyCombo->addItems(choices);
    const int index = choices.indexOf(m_variety);
    m_varietyCombo->setCurrentIndex(index >= 0 ? index : 0);
    m_customVarietyBlock->setVisible(m_variety == QLatin1String("Other"));
    const int warehouse = m_warehouseCombo->findText(m_warehouse);
    m_warehouseCombo->setCurrentIndex(warehouse);
}

// Redraws the bag combo from m_bagTypes, or leaves it empty and disabled during a load, when that
// list may still belong to the previous crop.
void HarvestLedgerScreen::renderBagTypes()
{
    m_bagCombo->clear();
    m_bagCombo->setPlaceholderText(QStringLiteral("Select a bag type"));
    m_bagCombo->setEnabled(!m_bagTypesLoading);
    int current = -1;
    if (!m_bagTypesLoading) {
        for (int i = 0; i < m_bagTypes.size(); ++i) {
            m_bagCombo->addItem(HarvestForm::bagOptionLabel(m_bagTypes.at(i)), i);
            // The choice is matched by value and not by position, so it survives a reload that
            // brings the same type at another index.
            if (m_bagType && m_bagTypes.at(i) == *m_bagType)
                current = i;
        }
    }
    m_bagCombo->setCurrentIndex(current);
    // The line depends on the bag type as well as the weight, so it must follow here, for example
    // after changeCommodity has reset the choice.
    renderBagLine();
}

void HarvestLedgerScreen::renderBagLine()
{
    m_bagLine->setText(HarvestForm::bagLine(m_bagType, bagCalculation()));
}

void HarvestLedgerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

// Turns all paired rows, the seal button and the certificate cards for the current width: side by
// side from kPairedWidth on, stacked below it. It runs on resize and also after rows are
// rearranged or a certificate is built, as neither of those causes a resize by itself.
void HarvestLedgerScreen::applyWidth()
{
    const bool paired = width() >= kPairedWidth;
    m_paired = paired;
    for (QBoxLayout *pair : std::as_const(m_pairs))
        pair->setDirection(paired ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (m_seal) {
        if (paired) {
            m_seal->setFixedWidth(360);
        } else {
            // setFixedWidth sets both the minimum and the maximum, so both must be released here.
            // Dropping the alignment as well then lets the button fill the width.
            m_seal->setMinimumWidth(0);
            m_seal->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        if (auto *layout = m_seal->parentWidget()->layout())
            layout->setAlignment(m_seal, paired ? Qt::AlignLeft : Qt::Alignment());
    }
    // There is no certificate row until the first batch has been sealed.
    if (m_certificateRow)
        m_certificateRow->setDirection(paired ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// ---- Submission ----------------------------------------------------------------------------

bool HarvestLedgerScreen::runFieldRules()
{
    bool ok = FarmerFields::setError(m_weight, m_weightError, HarvestForm::weightError(m_weight->text()));
    // Asks whether the block is hidden within this screen, so the answer does not depend on the
    // window itself being on show.
    if (m_moistureBlock->isVisibleTo(this))
        ok &= FarmerFields::setError(m_moisture, m_moistureError, HarvestForm::moistureError(m_moisture->text(), isCoffee()));
    if (m_variety == QLatin1String("Other"))
        ok &= FarmerFields::setError(m_customVariety, m_customVarietyError, HarvestForm::customVarietyError(m_customVariety->text()));
    if (m_override->isChecked()) {
        ok &= FarmerFields::setError(m_count, m_countError, HarvestForm::countError(m_count->text()));
        ok &= FarmerFields::setError(m_reason, m_reasonError, HarvestForm::reasonError(m_reason->text()));
    }
    return ok;
}

// Keeps flag and button in step. The flag is what submitHarvestForm tests; the button tells the
// farmer that work is going on.
void HarvestLedgerScreen::setSealing(bool sealing)
{
    m_sealing = sealing;
    m_seal->setEnabled(!sealing);
    m_seal->setText(sealing ? QStringLiteral("Sealing Batch…") : QStringLiteral("Seal Batch && Generate QR"));
}

// The last check before the confirmation, run after the field rules have passed. It gives one
// message for the whole group, or an empty string when the batch may go on.
QString HarvestLedgerScreen::sealWarning()
{
    // Step 5 of the submission: every value the batch needs.
    const double weight = HarvestForm::readNumber(m_weight->text()).value_or(0);
    // For coffee this stays 0 and so passes the range test below, as coffee moisture is optional.
    // Other crops get -1 for an unreadable text, which fails it.
    double moisture = 0;
    if (!isCoffee())
        moisture = HarvestForm::readNumber(m_moisture->text()).value_or(-1);
    std::optional<double> declared;
    if (const std::optional<QString> text = declaredMoisturePercent())
        declared = HarvestForm::readNumber(*text);
    const BagCalculation calculation = bagCalculation();
    const int bags = m_override->isChecked() ? HarvestForm::readCount(m_count->text()) : calculation.calculatedPhysicalBags();
    // All conditions must hold together. A declared percentage is tested only if there is one, and
    // a reason is required only with the override on, with at least three characters after
    // trimming: a count of 12 with the reason "ok" is refused, with "wet" it passes.
    const bool valid = weight > 0 && moisture >= 0 && moisture <= 100 && (!declared || (*declared >= 0 && *declared <= 100))
        && m_bagType.has_value() && bags >= 1 && (!m_override->isChecked() || m_reason->text().trimmed().size() >= 3);
    if (valid)
        return {};
    return QStringLiteral("Select a bag type, enter a valid count, and explain any bag-count difference.");
}
