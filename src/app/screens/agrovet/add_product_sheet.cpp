/*
 * Runs a three-page form that adds a product to the catalog or, when opened with a product, edits
 * that one. open() builds the sheet inside a modal; the constructor builds the pages, loads the
 * starting values and calls render(), which shows the current step and copies choices held in
 * members into the widgets. The main button leads through nextStep() and validateStep() to the
 * next page, and on the last page to saveProduct(), which reads the form, uploads a local photo
 * and adds or updates the product through AppState. Photo, preset, scan and date choices change
 * only the form until that save. Work that waits holds the sheet through a QPointer, because the
 * sheet may be gone when it resumes.
 */
#include "screens/agrovet/add_product_sheet.h"

#include "platform/clock.h"
#include "platform/files/file_picker.h"
#include "platform/scanning/code_scanner.h"
#include "screens/agrovet/widgets/barcode_scanner_dialog.h"
#include "services/agrovet/agrovet_product_photo.h"
#include "services/app_state.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_values.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_snack_bar.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/kit/kit.h"
#include "widgets/picture_square.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

Q_LOGGING_CATEGORY(lcAddProductSheet, "kavendu.agrovet.product_sheet")

namespace {

namespace APF = AddProductForm;
namespace FV = FinanceValues;

const QColor kSheetFormInk(AppTheme::Palette::slate900);
const QColor kSheetFormMuted(AppTheme::Palette::slate500);
const QColor kSheetFormGreen(AppTheme::Palette::green700);

// The caption over a field of the sheet.
QLabel *productSheetCaption(const QString &text, QWidget *parent)
{
    return Kit::text(text, {13, 700, kSheetFormInk}, parent, Kit::TextLook::measured);
}

QComboBox *productSheetCombo(const QStringList &items, const QString &name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    for (const QString &item : items)
        box->addItem(item);
    box->setMinimumHeight(40);
    return box;
}

// The photo of a camera still, kept as a JPEG at quality 85.
QString productSheetStillPath(const QImage &image)
{
    // A standard exception is replaced by one fixed message, which pickImage() catches and shows
    // to the user in place of the storage error's own text.
    try {
        return PickedImages::keep(image, 85, QStringLiteral("product"));
    } catch (const std::exception &) {
        throw std::runtime_error("the camera picture could not be kept");
    }
}

} // namespace

AddProductSheet *AddProductSheet::open(QWidget *context, AppState &state, const std::optional<QVariantMap> &product)
{
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 560;
    // Filled in by the callback below. The callback captures by reference, so it has to run before
    // DesktopModalHelper::open() returns; the pointer stays null if it is not called.
    AddProductSheet *sheet = nullptr;
    DesktopModalHelper::open(context, [&](ResponsiveModal *modal) -> QWidget * {
        sheet = new AddProductSheet(state, product, modal);
        return sheet;
    }, options);
    return sheet;
}

// The order matters: the pages create the fields, the error table then copies their pointers,
// fillFromProduct() writes into them, and render() comes last because it touches the pages, the
// step indicators and both buttons.
AddProductSheet::AddProductSheet(AppState &state, std::optional<QVariantMap> product, ResponsiveModal *modal)
    : QWidget(modal)
    , m_state(state)
    , m_product(std::move(product))
    , m_modal(modal)
{
    setObjectName(QStringLiteral("addProductSheet"));
    auto *column = Kit::column(this, {20, 16, 20, 18}, 12);

    auto *header = new QHBoxLayout;
    QLabel *title = Kit::text(isEditMode() ? QStringLiteral("Edit Catalog Product") : QStringLiteral("Add Product to Catalog"),
                              {18, 800, kSheetFormInk}, this, Kit::TextLook::measured);
    title->setObjectName(QStringLiteral("productSheetTitle"));
    header->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("productSheetClose"));
    close->setIcon(ShellIcon::icon(QStringLiteral("close"), 20, kSheetFormMuted));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    // Closing without saving hands back an invalid QVariant, while a successful save closes with
    // the product id, so whoever waits on the modal can tell the two apart.
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_modal)
            m_modal->closeWith(QVariant());
    });
    header->addWidget(close);
    column->addLayout(header);

    auto *steps = Kit::row(nullptr, 6);
    // The number of steps is also built into the icon list in render(), the clamp in goToStep()
    // and the comparisons with 2 in nextStep() and render(). Adding a page means changing them
    // together.
    const QStringList stepNames{QStringLiteral("1. Basic Info"), QStringLiteral("2. Stock & Price"), QStringLiteral("3. SKU & Expiry")};
    for (int i = 0; i < stepNames.size(); ++i) {
        if (i > 0) {
            auto *line = new QFrame(this);
            line->setFixedSize(18, 2);
            line->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate300;")));
            steps->addWidget(line, 0, Qt::AlignVCenter);
        }
        auto *indicator = new QToolButton(this);
        indicator->setObjectName(QStringLiteral("productSheetStep%1").arg(i));
        // Qt reads a single & in button text as a shortcut marker, so "2. Stock & Price" becomes
        // "2. Stock && Price" to show one ampersand. The copy is needed because replace() changes
        // the string it is called on.
        indicator->setText(QString(stepNames.at(i)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        indicator->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        indicator->setAutoRaise(true);
        // Only steps already passed react to a click. Going forward is left to the main button,
        // which checks the required fields first.
        connect(indicator, &QToolButton::clicked, this, [this, i] {
            if (i < m_step)
                goToStep(i);
        });
        steps->addWidget(indicator);
        m_stepIndicators.append(indicator);
    }
    steps->addStretch(1);
    column->addLayout(steps);

    m_pages = new QStackedWidget(this);
    // The order of these calls sets the page indexes, which must match the values of m_step: 0
    // basic info, 1 stock and price, 2 SKU and expiry.
    m_pages->addWidget(buildBasicStep());
    m_pages->addWidget(buildPriceStep());
    m_pages->addWidget(buildSkuStep());
    column->addWidget(m_pages, 1);

    auto *buttons = Kit::row(nullptr, 10);
    m_back = Kit::outlineButton(QStringLiteral("Back"), QColor(AppTheme::Palette::slate600), this);
    m_back->setObjectName(QStringLiteral("productSheetBack"));
    connect(m_back, &QPushButton::clicked, this, &AddProductSheet::previousStep);
    m_main = Kit::solidButton(QString(), this);
    m_main->setObjectName(QStringLiteral("productSheetMain"));
    connect(m_main, &QPushButton::clicked, this, &AddProductSheet::nextStep);
    buttons->addWidget(m_back, 1);
    buttons->addWidget(m_main, 2);
    column->addLayout(buttons);

    // A field's error goes as soon as something is typed into it.
    const std::pair<QLineEdit *, QLabel *> required[] = {
        {m_name, m_nameError}, {m_selling, m_sellingError}, {m_stock, m_stockError}, {m_threshold, m_thresholdError}};
    for (const auto &[field, error] : required) {
        // A plain pointer copy for the lambda to capture. The label is also the connection's
        // context object, so the connection ends when the label is destroyed.
        QLabel *line = error;
        connect(field, &QLineEdit::textChanged, line, [line] { line->hide(); });
    }
    // Values go in before the first render(), because the unit and brand are only stored in
    // members here and reach their combo boxes through render().
    fillFromProduct();
    render();
}

ResponsiveModal *AddProductSheet::modal() const
{
    return m_modal;
}

// Adds a caption with its line edit below to the column and returns the edit, so the caller can
// keep the pointer and place an error line directly beneath it.
QLineEdit *AddProductSheet::addField(QWidget *page, QVBoxLayout *column, const QString &label, const QString &hint,
                                     const QString &name)
{
    column->addWidget(productSheetCaption(label, page));
    QLineEdit *edit = Kit::lineField(hint, name, page);
    column->addWidget(edit);
    return edit;
}

QWidget *AddProductSheet::buildBasicStep()
{
    auto *page = new QWidget(m_pages);
    auto *column = Kit::column(page, {0, 0, 0, 0}, 6);
    column->addWidget(productSheetCaption(QStringLiteral("Product Photo / Icon"), page));
    auto *photoRow = Kit::row(nullptr, 12);
    m_preview = new PictureSquare(84, 14, page);
    m_preview->setObjectName(QStringLiteral("productSheetPreview"));
    photoRow->addWidget(m_preview);
    auto *photoButtons = Kit::column(nullptr, 6);
    const struct {
        const char *label;
        const char *icon;
        const char *name;
    } photoActions[] = {{"Camera", "camera", "productSheetCamera"},
                        {"Gallery", "file_image", "productSheetGallery"},
                        {"Preset", "eco", "productSheetPreset"}};
    auto *photoActionRow = Kit::row(nullptr, 6);
    for (const auto &a : photoActions) {
        QPushButton *button = Kit::outlineButton(QString::fromLatin1(a.label), kSheetFormGreen, page);
        button->setObjectName(QString::fromLatin1(a.name));
        button->setIcon(ShellIcon::icon(QString::fromLatin1(a.icon), 16, kSheetFormGreen));
        photoActionRow->addWidget(button);
        // The visible label also selects the action: "Preset" opens the icon grid, "Camera" takes
        // a still, and anything else opens the file picker. Renaming a button therefore means
        // changing the comparisons below too.
        const QString which = QString::fromLatin1(a.label);
        connect(button, &QPushButton::clicked, this, [this, which] {
            if (which == QLatin1String("Preset"))
                showPresetIconSelector();
            else
                pickImage(which == QLatin1String("Camera"));
        });
    }
    photoActionRow->addStretch(1);
    photoButtons->addStretch(1);
    photoButtons->addLayout(photoActionRow);
    photoButtons->addStretch(1);
    photoRow->addLayout(photoButtons, 1);
    column->addLayout(photoRow);
    column->addSpacing(4);

    m_name = addField(page, column, QStringLiteral("Product Name *"), QStringLiteral("e.g. CAN Fertilizer 50kg"),
                      QStringLiteral("productSheetName"));
    m_nameError = Kit::errorLine(QStringLiteral("productSheetNameError"), page);
    column->addWidget(m_nameError);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->addWidget(productSheetCaption(QStringLiteral("Category"), page), 0, 0);
    grid->addWidget(productSheetCaption(QStringLiteral("Unit Pack"), page), 0, 1);
    m_categoryBox = productSheetCombo(APF::categories(), QStringLiteral("productSheetCategory"), page);
    m_unitBox = productSheetCombo(APF::unitPacks(), QStringLiteral("productSheetUnit"), page);
    grid->addWidget(m_categoryBox, 1, 0);
    grid->addWidget(m_unitBox, 1, 1);
    grid->addWidget(productSheetCaption(QStringLiteral("Brand / Manufacturer"), page), 2, 0);
    grid->addWidget(productSheetCaption(QStringLiteral("Supplier / Vendor"), page), 2, 1);
    m_brandBox = productSheetCombo(APF::brandTags(), QStringLiteral("productSheetBrand"), page);
    m_vendor = Kit::lineField(QStringLiteral("e.g. Lomari Seed Co."), QStringLiteral("productSheetVendor"), page);
    grid->addWidget(m_brandBox, 3, 0);
    grid->addWidget(m_vendor, 3, 1);
    // Two equal columns whatever the entries' lengths.
    for (QWidget *w : std::initializer_list<QWidget *>{m_categoryBox, m_unitBox, m_brandBox, m_vendor})
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    // Connected only after the boxes are filled. Adding the first item to an empty combo box makes
    // it current and emits this signal, which would otherwise overwrite the starting category,
    // unit and brand held in the members.
    connect(m_categoryBox, &QComboBox::currentTextChanged, this, [this](const QString &text) { m_category = text; });
    connect(m_unitBox, &QComboBox::currentTextChanged, this, [this](const QString &text) { m_unit = text; });
    connect(m_brandBox, &QComboBox::currentTextChanged, this, [this](const QString &text) { m_brand = text; });

    column->addWidget(productSheetCaption(QStringLiteral("Description / Usage Instructions"), page));
    m_description = new QPlainTextEdit(page);
    m_description->setObjectName(QStringLiteral("productSheetDescription"));
    m_description->setPlaceholderText(QStringLiteral("e.g. Apply top dressing after 3 weeks of planting"));
    m_description->setFixedHeight(64);
    column->addWidget(m_description);
    column->addStretch(1);
    return page;
}

QWidget *AddProductSheet::buildPriceStep()
{
    auto *page = new QWidget(m_pages);
    auto *column = Kit::column(page, {0, 0, 0, 0}, 6);
    m_buying = addField(page, column, QStringLiteral("Buying Price (KES)"), QStringLiteral("e.g. 2800"),
                        QStringLiteral("productSheetBuying"));
    m_selling = addField(page, column, QStringLiteral("Selling Price (KES) *"), QStringLiteral("e.g. 3500"),
                         QStringLiteral("productSheetSelling"));
    m_sellingError = Kit::errorLine(QStringLiteral("productSheetSellingError"), page);
    column->addWidget(m_sellingError);
    // renderMargin() uses the margin card and its labels, which are created further down. That
    // works because neither price field changes its text before the whole page is built.
    for (QLineEdit *price : {m_buying, m_selling}) {
        // The hint selects a suitable on-screen keyboard but does not restrict what the field
        // accepts. The text becomes an amount only when APF::typedPrice() reads it in
        // saveProduct().
        price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(price, &QLineEdit::textChanged, this, &AddProductSheet::renderMargin);
    }

    m_marginCard = new QFrame(page);
    m_marginCard->setObjectName(QStringLiteral("productSheetMarginCard"));
    auto *cardRow = Kit::row(m_marginCard, {14, 12, 14, 12}, 10);
    m_marginIcon = new QLabel(m_marginCard);
    cardRow->addWidget(m_marginIcon, 0, Qt::AlignTop);
    auto *cardTexts = Kit::column(nullptr, 2);
    m_marginText = Kit::text(QString(), {14, 700, kSheetFormInk}, m_marginCard, Kit::TextLook::measured);
    m_marginText->setObjectName(QStringLiteral("productSheetMarginText"));
    m_marginNote = Kit::text(QStringLiteral("Calculated automatically from cost parameters"), {12, 500, QColor(AppTheme::Palette::green800)},
                             m_marginCard, Kit::TextLook::measured);
    cardTexts->addWidget(m_marginText);
    cardTexts->addWidget(m_marginNote);
    cardRow->addLayout(cardTexts, 1);
    column->addSpacing(6);
    column->addWidget(m_marginCard);
    column->addSpacing(6);

    m_stock = addField(page, column, QStringLiteral("Initial Stock Qty *"), QStringLiteral("e.g. 50"), QStringLiteral("productSheetStock"));
    m_stockError = Kit::errorLine(QStringLiteral("productSheetStockError"), page);
    column->addWidget(m_stockError);
    m_threshold = addField(page, column, QStringLiteral("Reorder Threshold *"), QStringLiteral("e.g. 10"),
                           QStringLiteral("productSheetThreshold"));
    m_thresholdError = Kit::errorLine(QStringLiteral("productSheetThresholdError"), page);
    column->addWidget(m_thresholdError);
    for (QLineEdit *count : {m_stock, m_threshold})
        count->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addStretch(1);
    return page;
}

QWidget *AddProductSheet::buildSkuStep()
{
    auto *page = new QWidget(m_pages);
    auto *column = Kit::column(page, {0, 0, 0, 0}, 6);
    column->addWidget(productSheetCaption(QStringLiteral("Barcode / SKU Code"), page));
    auto *skuRow = Kit::row(nullptr, 8);
    m_sku = Kit::lineField(QStringLiteral("e.g. 61234567890"), QStringLiteral("productSheetSku"), page);
    skuRow->addWidget(m_sku, 1);
    QPushButton *scan = Kit::solidButton(QStringLiteral("Scan"), page);
    scan->setObjectName(QStringLiteral("productSheetScan"));
    scan->setIcon(ShellIcon::icon(QStringLiteral("qr_scanner"), 16, Qt::white));
    connect(scan, &QPushButton::clicked, this, &AddProductSheet::openBarcodeScanner);
    skuRow->addWidget(scan);
    column->addLayout(skuRow);
    m_batch = addField(page, column, QStringLiteral("Batch Number"), QStringLiteral("e.g. BATCH-2026-X"), QStringLiteral("productSheetBatch"));
    m_expiry = addField(page, column, QStringLiteral("Expiry Date"), QStringLiteral("e.g. 2027-12-31"), QStringLiteral("productSheetExpiry"));
    // The date comes from the picker rather than from typing. Read-only blocks the keyboard, and
    // the event filter installed below turns a mouse press into opening the picker.
    m_expiry->setReadOnly(true);
    m_expiry->setCursor(Qt::PointingHandCursor);
    m_expiry->installEventFilter(this);
    column->addStretch(1);
    return page;
}

bool AddProductSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the press from reaching the line edit, so it does not take the focus or
    // start a text selection. pickExpiryDate() gives control back as soon as it waits for the
    // dialog, so this handler does not block.
    if (watched == m_expiry && event->type() == QEvent::MouseButtonPress) {
        m_expiry->clearFocus();
        pickExpiryDate();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AddProductSheet::fillFromProduct()
{
    // A new product starts from these two values. When editing, they are replaced further down by
    // the product's own stock and reorder level wherever those yield a text.
    m_stock->setText(QStringLiteral("50"));
    m_threshold->setText(QStringLiteral("10"));
    if (!m_product)
        return;
    const QVariantMap &p = *m_product;
    const auto textOf = [&p](const char *key) { return FV::textOr(p.value(QString::fromLatin1(key)), QString()); };
    m_name->setText(textOf("name"));
    m_vendor->setText(textOf("vendor"));
    m_sku->setText(textOf("sku"));
    m_batch->setText(textOf("batch_number"));
    // The expiry is held twice: m_expiryValue is what gets saved and the field only displays it.
    // Code that sets one has to set the other, as pickExpiryDate() does.
    m_expiryValue = textOf("expiry_date");
    m_expiry->setText(m_expiryValue);
    m_description->setPlainText(textOf("description"));
    // The product key "cost" holds the selling price, and the purchase price is under
    // "buying_price". saveProduct() writes the same pairing, so swapping them here would exchange
    // the two prices on the next save.
    m_selling->setText(APF::priceFieldText(p.value(QStringLiteral("cost"))));
    m_buying->setText(APF::priceFieldText(p.value(QStringLiteral("buying_price"))));
    if (const std::optional<QString> stock = FV::text(p.value(QStringLiteral("stock_quantity"))))
        m_stock->setText(*stock);
    if (const std::optional<QString> level = FV::text(p.value(QStringLiteral("reorder_level"))))
        m_threshold->setText(*level);
    m_imageAddress = textOf("image_path");
    // Without a stored icon the form uses "eco", the same key renderPreview() falls back to when
    // it meets a name outside the preset list.
    const QString icon = textOf("preset_icon");
    m_presetIcon = icon.isEmpty() ? QStringLiteral("eco") : icon;
    // The category is matched through APF::categoryFromRaw() instead of by exact text, unlike the
    // unit and brand below, which are taken only if their lists contain them; otherwise the member
    // keeps its earlier value.
    applyCategoryFromRaw(p.value(QStringLiteral("category")));
    if (APF::unitPacks().contains(textOf("unit")))
        m_unit = textOf("unit");
    if (APF::brandTags().contains(textOf("brand_logo")))
        m_brand = textOf("brand_logo");
}

// A raw value with no matching category leaves m_category as it was. Setting the box emits its
// change signal, which writes the same text back into m_category and so does no harm.
void AddProductSheet::applyCategoryFromRaw(const QVariant &raw)
{
    if (const std::optional<QString> category = APF::categoryFromRaw(raw))
        m_category = *category;
    if (m_categoryBox)
        m_categoryBox->setCurrentText(m_category);
}

// Brings the widgets in line with the members, and is called after a change of step, picture, scan
// result or saving state. It can be repeated freely, since it leaves the typed text alone.
void AddProductSheet::render()
{
    m_pages->setCurrentIndex(m_step);
    for (int i = 0; i < m_stepIndicators.size(); ++i) {
        QToolButton *indicator = m_stepIndicators.at(i);
        const bool current = i == m_step;
        const bool done = i < m_step;
        // A later step's caption in the theme's secondary text, which reads at 4.5:1 on the sheet.
        const QColor colour = current || done ? kSheetFormGreen : AppTheme::color(AppTheme::Color::secondaryText);
        // One icon for each step, in step order. The index is the step number, so this list may
        // not be shorter than the list of indicators; a finished step shows the check mark
        // instead.
        static const char *const icons[] = {"info", "payments", "qr_code"};
        indicator->setIcon(ShellIcon::icon(done ? QStringLiteral("check_circle") : QString::fromLatin1(icons[i]), 18, colour));
        indicator->setProperty("stepState", current ? "current" : done ? "done" : "later");
        indicator->setCursor(done ? Qt::PointingHandCursor : Qt::ArrowCursor);
        indicator->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 12px; font-weight: %2; border: none;"
                                                " padding: 4px 6px; border-radius: 12px; background: %3; }")
                                     .arg(colour.name())
                                     .arg(current ? 800 : 600)
                                     .arg(current ? AppTheme::sheet(QStringLiteral("%green100")) : QStringLiteral("transparent")));
    }
    // The boxes are not editable, so setCurrentText() selects a matching entry and leaves the
    // selection alone when there is none. This is why units and brands are checked against their
    // lists before they are stored.
    m_unitBox->setCurrentText(m_unit);
    m_brandBox->setCurrentText(m_brand);
    m_categoryBox->setCurrentText(m_category);
    m_back->setVisible(m_step > 0);
    m_main->setText(m_step < 2 ? QStringLiteral("Next Step")
                               : isEditMode() ? QStringLiteral("Update Product") : QStringLiteral("Save Product"));
    // Follows m_saving, so the button is disabled by the render() at the start of a save and
    // enabled again by the one after a failure.
    m_main->setEnabled(!m_saving);
    renderPreview();
    renderMargin();
    // Texts and visible widgets may have changed above, so the modal is asked to fit itself to the
    // content again. The pointer is tested because the modal may already be gone.
    if (m_modal)
        m_modal->refit();
}

// An icon name missing from the preset list is shown as "eco", but m_presetIcon itself is left
// unchanged and is what an update saves.
void AddProductSheet::renderPreview()
{
    // The photo (a web address or a file on this device) while one is set, else the preset
    // icon, which also stands in while a photo at a web address loads.
    const QString icon = APF::presetIcons().contains(m_presetIcon) ? m_presetIcon : QStringLiteral("eco");
    m_preview->setPlaceholder({icon, 38, kSheetFormGreen, QColor(AppTheme::Palette::green50)});
    m_preview->setSources({m_imageAddress});
}

// Parses the text now in the two price fields, as renderMargin() does, so the result follows
// typing without any stored amount to keep in step.
Money AddProductSheet::calculatedProfitAmount() const
{
    return APF::profitAmount(m_buying->text(), m_selling->text());
}

double AddProductSheet::calculatedProfitMargin() const
{
    return APF::profitMarginPercent(m_buying->text(), m_selling->text());
}

void AddProductSheet::renderMargin()
{
    // An empty text means there is no margin to show, and that one test decides the colours, the
    // icon, the prompt and whether the note is visible.
    const QString text = APF::marginText(m_buying->text(), m_selling->text());
    const bool positive = !text.isEmpty();
    m_marginCard->setProperty("positive", positive);
    // The rule names the card because QLabel is itself a QFrame: a plain QFrame rule would also
    // draw the border and background around the labels inside. The name must stay equal to the
    // card's object name.
    m_marginCard->setStyleSheet(QStringLiteral("QFrame#productSheetMarginCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                    .arg(positive ? AppTheme::sheet(QStringLiteral("%green50")) : AppTheme::sheet(QStringLiteral("%slate50")),
                                         positive ? AppTheme::sheet(QStringLiteral("%green200")) : AppTheme::sheet(QStringLiteral("%slate200"))));
    m_marginIcon->setPixmap(ShellIcon::pixmap(positive ? QStringLiteral("north_east") : QStringLiteral("info"), 20,
                                              positive ? kSheetFormGreen : kSheetFormMuted));
    m_marginText->setText(positive ? text : QStringLiteral("Enter Buying & Selling Price to calculate margin"));
    m_marginNote->setVisible(positive);
}

void AddProductSheet::showFieldError(QLabel *error, bool show, const QString &text)
{
    error->setText(text);
    error->setVisible(show);
}

bool AddProductSheet::validateStep(int step)
{
    bool valid = true;
    // Checks one field after trimming, so spaces alone count as blank, and shows or hides its
    // error accordingly. It does not stop at the first blank: with no price and no threshold but a
    // stock of 50, two errors appear together and the step is refused.
    const auto require = [&valid, this](QLineEdit *field, QLabel *error, const char *message) {
        const bool blank = field->text().trimmed().isEmpty();
        showFieldError(error, blank, QString::fromLatin1(message));
        valid = valid && !blank;
    };
    if (step == 0) {
        require(m_name, m_nameError, "Enter product name");
    } else if (step == 1) {
        require(m_selling, m_sellingError, "Enter selling price");
        require(m_stock, m_stockError, "Enter stock");
        require(m_threshold, m_thresholdError, "Enter threshold");
    }
    // Error lines that appear or disappear change the height of the page, so the modal is refitted
    // whether or not the step is valid.
    if (m_modal)
        m_modal->refit();
    return valid;
}

void AddProductSheet::nextStep()
{
    // The last page has no required fields of its own. The name, selling price, stock and
    // threshold were checked when the main button left the earlier pages.
    if (m_step >= 2) {
        saveProduct();
        return;
    }
    if (!validateStep(m_step))
        return;
    goToStep(m_step + 1);
}

void AddProductSheet::previousStep()
{
    // Going back checks nothing and keeps what was typed, so a half-filled page can be left and
    // completed later.
    goToStep(std::max(0, m_step - 1));
}

void AddProductSheet::goToStep(int step)
{
    // Keeps the step within the three pages: 3 becomes 2 and -1 becomes 0. render() uses the value
    // as a page index.
    m_step = std::clamp(step, 0, 2);
    render();
}

QCoro::Task<> AddProductSheet::saveProduct()
{
    // One save at a time: a second press while one runs would add the product twice.
    if (m_saving || !validateStep(m_step))
        co_return;
    // What the save needs is copied into locals before the first co_await, because the sheet may
    // be destroyed while the coroutine waits. Until self has been checked again, the code below
    // must not touch a member.
    QPointer<AddProductSheet> self(this);
    AppState &state = m_state;
    const bool editing = isEditMode();
    // One reading of the clock serves both the generated SKU and the id of a new product. At
    // 1700000000000 milliseconds the id becomes "PROD-1700000000000".
    const qint64 now = Clock::current().msecsSinceEpoch();
    const QString name = m_name->text().trimmed();
    const QString vendor = m_vendor->text().trimmed();
    const Money buying = APF::typedPrice(m_buying->text());
    const Money selling = APF::typedPrice(m_selling->text());
    const qint64 stock = APF::typedWhole(m_stock->text(), 0);
    const qint64 threshold = APF::typedWhole(m_threshold->text(), 5);
    // A SKU made only of spaces counts as missing and is replaced by a generated one, so the field
    // can be left blank.
    const QString typedSku = m_sku->text().trimmed();
    const QString sku = typedSku.isEmpty() ? APF::generatedSku(now) : typedSku;
    const QString batch = m_batch->text().trimmed();
    const QString expiry = m_expiryValue.trimmed();
    const QString description = m_description->toPlainText().trimmed();
    QString productId;
    if (editing) {
        // The product may carry its id under either key; "product_id" wins and "id" is read only
        // when the first gives an empty text.
        productId = FV::textOr(m_product->value(QStringLiteral("product_id")), QString());
        if (productId.isEmpty())
            productId = FV::textOr(m_product->value(QStringLiteral("id")), QString());
    } else {
        productId = QStringLiteral("PROD-") + QString::number(now);
    }
    const QString category = m_category;
    const QString unit = m_unit;
    const QString brand = m_brand;
    const QString icon = m_presetIcon;
    QString image = m_imageAddress;

    // Set before the first wait, so a second press is turned away by the check at the top, and
    // rendered at once so that the main button is disabled.
    m_saving = true;
    render();
    // Only an existing local file is uploaded: a picture still at its web address is saved as it
    // stands, and so is an empty address. If the upload returns nothing usable, the local path
    // stays in image and goes into the record.
    if (!image.isEmpty() && !image.startsWith(QLatin1String("http")) && QFileInfo::exists(image)) {
        const std::optional<QString> uploaded = co_await AgrovetProductPhoto::uploadProductImage(state, image, productId);
        if (uploaded && !uploaded->isEmpty())
            image = *uploaded;
    }
    std::exception_ptr failure;
    try {
        if (editing) {
            // The keys are those fillFromProduct() reads back, apart from the product's id. A
            // field added to the form needs an entry here and a matching line there, or an edit
            // will not show the stored value.
            const QVariantMap changes{
                {QStringLiteral("name"), name},
                {QStringLiteral("vendor"), vendor},
                {QStringLiteral("buying_price"), FV::moneyVariant(buying)},
                {QStringLiteral("cost"), FV::moneyVariant(selling)},
                {QStringLiteral("category"), category},
                {QStringLiteral("unit"), unit},
                {QStringLiteral("stock_quantity"), stock},
                {QStringLiteral("reorder_level"), threshold},
                {QStringLiteral("sku"), sku},
                {QStringLiteral("batch_number"), batch},
                {QStringLiteral("expiry_date"), expiry},
                {QStringLiteral("brand_logo"), brand},
                {QStringLiteral("description"), description},
                {QStringLiteral("image_path"), image},
                {QStringLiteral("preset_icon"), icon},
            };
            co_await state.updateProduct(productId, changes);
        } else {
            // The arguments go by position and many share a type, so the compiler would not notice
            // two of them swapped. The selling price comes before the buying price.
            co_await state.addProduct(name, category, selling, buying, vendor, stock, threshold, unit, description, image, sku,
                                      batch, expiry, brand);
        }
    } catch (...) {
        // The error is kept and dealt with below, because showing it needs the sheet, whose
        // existence has to be checked first.
        failure = std::current_exception();
    }
    // If the sheet is gone, the outcome is not shown. The catalog call has already finished by
    // now, so closing the sheet does not cancel a save.
    if (!self)
        co_return;
    m_saving = false;
    // Keeps the address the upload returned. If the catalog call then failed, pressing save again
    // finds a web address and does not upload the same photo a second time.
    m_imageAddress = image;
    if (failure) {
        // m_saving is already false, so this enables the main button again. The sheet stays open
        // with its entries, and the user can retry.
        render();
        AppSnackBar::showToned(window(), FinanceErrors::errorText(failure), AppSnackBar::Tone::error);
        co_return;
    }
    // Read before the modal closes, so that after closeWith() only the locals context and done are
    // used and no member of the sheet.
    QWidget *context = window();
    const QString done = editing ? QStringLiteral("Product updated successfully") : QStringLiteral("Product added to catalog");
    if (m_modal)
        m_modal->closeWith(productId);
    AppSnackBar::showToned(context, done, AppSnackBar::Tone::success);
}

// Only sets the picture for the preview and the coming save; the upload waits for saveProduct(). A
// camera still is first stored as a file, so both sources end up as a path in picked.
QCoro::Task<> AddProductSheet::pickImage(bool camera)
{
    QPointer<AddProductSheet> self(this);
    QString picked;
    std::exception_ptr failure;
    try {
        if (camera) {
            const QImage still = co_await CodeScanner::current().takeStill();
            // A null still, like an empty choice in the gallery, leaves picked empty. The method
            // then ends without a message and the present picture stays.
            if (!still.isNull())
                picked = productSheetStillPath(still);
        } else {
            const QStringList images = co_await FilePicker::current().pickImages(QStringLiteral("Choose a product photo"), 0);
            if (!images.isEmpty())
                picked = images.first();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString error = FinanceErrors::errorText(failure);
        // Logged before the sheet is checked, so the failure is recorded even when there is no
        // longer a sheet to show the message on.
        qCWarning(lcAddProductSheet).noquote() << QStringLiteral("Error picking image: ") + error;
        if (self)
            AppSnackBar::showToned(window(), QStringLiteral("Could not access image: ") + error, AppSnackBar::Tone::error);
        co_return;
    }
    if (!self || picked.isEmpty())
        co_return;
    m_imageAddress = picked;
    render();
}

void AddProductSheet::showPresetIconSelector()
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Select Product Preset Icon"),
                                                                       QStringLiteral("eco"), 420);
    QPointer<AddProductSheet> self(this);
    // A photo takes precedence over the preset icon, so while one is set no tile is marked as the
    // current choice.
    const QString current = m_imageAddress.isEmpty() ? m_presetIcon : QString();
    DesktopModalHelper::open(this, [self, current](ResponsiveModal *modal) -> QWidget * {
        auto *body = new QWidget(modal);
        body->setObjectName(QStringLiteral("presetIconSelector"));
        auto *grid = new QGridLayout(body);
        grid->setContentsMargins(20, 4, 20, 20);
        grid->setSpacing(10);
        int index = 0;
        for (const QString &key : APF::presetIcons()) {
            auto *tile = new QToolButton(body);
            tile->setObjectName(QStringLiteral("presetIcon_") + key);
            tile->setIcon(ShellIcon::icon(key, 28, kSheetFormGreen));
            tile->setIconSize(QSize(28, 28));
            tile->setFixedSize(64, 64);
            tile->setProperty("highlighted", key == current);
            tile->setStyleSheet(key == current ? AppTheme::sheet(QStringLiteral("QToolButton { border: 2px solid %green700; background: %green50; border-radius: 14px; }"))
                                               : AppTheme::sheet(QStringLiteral("QToolButton { border: 1px solid %slate200; background: white; border-radius: 14px; }")));
            // Applies the choice before closing, since closing may take the tile and this
            // handler's captures with it. The form is tested on its own, as it may disappear while
            // the selector is open.
            QObject::connect(tile, &QToolButton::clicked, modal, [self, modal, key] {
                if (self)
                    self->choosePresetIcon(key);
                modal->closeWith(key);
            });
            // Four tiles to a row: the sixth key, index 5, goes to row 1, column 1.
            grid->addWidget(tile, index / 4, index % 4);
            ++index;
        }
        return body;
    }, options);
}

// The photo address has to be cleared too, because renderPreview() would otherwise go on showing
// the photo over the chosen icon.
void AddProductSheet::choosePresetIcon(const QString &key)
{
    m_presetIcon = key;
    m_imageAddress.clear();
    render();
}

void AddProductSheet::openBarcodeScanner()
{
    QPointer<AddProductSheet> self(this);
    // The callback can arrive long after this method has returned, so it holds the form through a
    // QPointer and drops the scan if the form has gone.
    BarcodeScannerDialog::open(this, [self](const QString &code, const std::optional<APF::TestRecord> &record) {
        if (self)
            self->applyScan(code, record);
    });
}

// The code becomes the SKU in either case. With a record, the name, vendor, prices and description
// are overwritten even if already typed, while stock, threshold, batch, expiry and picture are
// left alone.
void AddProductSheet::applyScan(const QString &code, const std::optional<APF::TestRecord> &record)
{
    m_sku->setText(code);
    if (record) {
        m_name->setText(record->name);
        m_vendor->setText(record->vendor);
        applyCategoryFromRaw(record->category);
        // Units and brands outside the form's lists are ignored and the earlier choice stays.
        // Accepted ones are only stored here; the render() below moves them into the boxes.
        if (APF::unitPacks().contains(record->unit))
            m_unit = record->unit;
        if (APF::brandTags().contains(record->brandLogo))
            m_brand = record->brandLogo;
        // Writing the prices fires textChanged, which recalculates the margin card and hides a
        // selling price error left from an earlier check.
        m_selling->setText(APF::priceFieldText(FV::moneyVariant(record->cost)));
        m_buying->setText(APF::priceFieldText(FV::moneyVariant(record->buyingPrice)));
        m_description->setPlainText(record->description);
    }
    render();
    AppSnackBar::showToned(window(),
                           QStringLiteral("Barcode ") + code
                               + (record ? QStringLiteral(" scanned! Product details pre-filled.") : QStringLiteral(" scanned and set as SKU.")),
                           AppSnackBar::Tone::success);
}

QCoro::Task<> AddProductSheet::pickExpiryDate()
{
    QPointer<AddProductSheet> self(this);
    const QDate today = Clock::current().now().date();
    DatePickerRequest request;
    // Expired dates cannot be picked: the range starts today and ends 3650 days later, a few days
    // short of ten years because of leap days. The calendar opens 365 days ahead, so on 2026-03-01
    // it starts at 2027-03-01.
    request.firstDate = today;
    request.lastDate = today.addDays(3650);
    request.initialDate = today.addDays(365);
    const std::optional<QDate> picked = co_await showDatePicker(this, request);
    // Cancelling the dialog gives no date, and the expiry chosen earlier stays.
    if (!self || !picked)
        co_return;
    // Stored as year, month and day with leading zeros, as in the field's example 2027-12-31; the
    // same text is displayed and later saved.
    m_expiryValue = picked->toString(QStringLiteral("yyyy-MM-dd"));
    m_expiry->setText(m_expiryValue);
}
