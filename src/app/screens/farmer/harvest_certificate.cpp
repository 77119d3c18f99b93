// The harvest form's seal (warnings, confirmation, recording) and the sealed batch's
// certificate with its QR label and documents.
#include "screens/farmer/harvest_ledger_screen.h"

#include "navigation/screen_navigation.h"
#include "platform/clipboard.h"
#include "screens/auth/gate_dialogs.h"
#include "services/app_state.h"
#include "services/dispatch/waybill_pdf_service.h"
#include "services/farmer/harvest_form_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"
#include "widgets/qr_view.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

// Builds the wrapping text line shared by the certificate and the confirmation dialog. Word wrap
// lets a long plot name or sentence grow downwards instead of widening the card; callers override
// size, weight and colour only where a line must stand out, as the bag count does with 14 px at
// weight 800.
QLabel *certificateLine(const QString &text, QWidget *parent, int px = 14, int weight = 400, QColor color = QColor(AppTheme::Palette::slate700))
{
    QLabel *label = Kit::text(text, {px, weight, color}, parent, Kit::TextLook::bodyRich);
    label->setWordWrap(true);
    return label;
}

// One row of the certificate: the label on the left, the value on the right.
void certificateRow(QGridLayout *grid, const QString &label, const QString &value, QWidget *parent,
                    QColor valueColor = QColor(AppTheme::Palette::slate900), const char *name = nullptr)
{
    // The row number is read once, before either label is added, because adding the first label to
    // that row raises rowCount. Reading it again for the value would put the value one row below
    // its label. Calls therefore stack rows in the order they are made.
    const int row = grid->rowCount();
    QLabel *l = Kit::text(label, {13, 500, QColor(AppTheme::Palette::slate500)}, parent, Kit::TextLook::bodyRich);
    QLabel *v = Kit::text(value, {13, 700, valueColor}, parent, Kit::TextLook::bodyRich);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setWordWrap(true);
    // The object name is set only for rows that have one, so that value label can be found by
    // name; for the other rows it stays unset.
    if (name)
        v->setObjectName(QLatin1String(name));
    grid->addWidget(l, row, 0);
    grid->addWidget(v, row, 1);
}

// Formats a number without decimals, rounding instead of cutting: 59.6 gives "60". It serves the
// bag standard and the weight line of the QR dialog, while the certificate's own net weight row
// keeps one decimal.
QString certificateWhole(double value)
{
    return QString::number(value, 'f', 0);
}

} // namespace

// ---- Submission -----------------------------------------------------------------------------

QCoro::Task<bool> HarvestLedgerScreen::confirmSeal()
{
    const PlotItem plot = m_state.plotById(m_plotId).value_or(PlotItem{});
    const double weight = HarvestForm::readNumber(m_weight->text()).value_or(0);
    const BagCalculation calculation = bagCalculation();
    // The typed count counts only while the override box is ticked; otherwise the calculated
    // number of bags is used. The same choice is made in sealWarning and in submitHarvestForm, and
    // the three must stay alike or the farmer would confirm one count and seal another.
    const int bags = m_override->isChecked() ? HarvestForm::readCount(m_count->text()) : calculation.calculatedPhysicalBags();
    QStringList lines;
    lines << QString::number(weight, 'f', 1) + QStringLiteral(" kg from ") + plot.name;
    if (isCoffee()) {
        // Moisture joins the coffee line only when declaredMoisturePercent gives a text and that
        // text reads as a number. With "11.5" typed for a form that allows moisture, a second line
        // "Farmer-declared moisture: 11.5%" follows the form name; otherwise the form name stands
        // alone.
        QString formLine = QStringLiteral("Coffee form: ") + HarvestForm::coffeeFormLabel(m_productForm);
        std::optional<double> declared;
        if (const std::optional<QString> text = declaredMoisturePercent())
            declared = HarvestForm::readNumber(*text);
        if (declared)
            formLine += QStringLiteral("\nFarmer-declared moisture: ") + QString::number(*declared, 'f', 1) + QLatin1Char('%');
        lines << formLine;
    }
    const BagTypeOption bagType = m_bagType.value_or(BagTypeOption{});
    lines << HarvestForm::bagOptionLabel(bagType);
    const QString countLine = HarvestForm::confirmationCountLine(calculation, bags);
    // Stays empty unless the override is on, and the card leaves out the amber exception line when
    // it is empty.
    QString exception;
    if (m_override->isChecked())
        exception = QStringLiteral("Exception: ") + m_reason->text().trimmed();

    // The card builder captures finished strings by value and takes its widgets' parent from the
    // modal, so it needs neither the form fields nor the locals of this coroutine.
    auto card = [lines, countLine, exception](GateModal *modal) -> QFrame * {
        auto *frame = Kit::styledFrame(modal, QStringLiteral("harvestConfirmDialog"), QStringLiteral("QFrame#harvestConfirmDialog { background: white; border-radius: 18px; }"));
        auto *column = Kit::column(frame, {22, 20, 22, 18}, 10);
        QLabel *title =
            Kit::text(QStringLiteral("Confirm harvest seal"), {18, 800, QColor(AppTheme::Palette::slate900)}, frame, Kit::TextLook::bodyRich);
        title->setObjectName(QStringLiteral("harvestConfirmTitle"));
        column->addWidget(title);
        for (const QString &line : lines)
            column->addWidget(certificateLine(line, frame));
        QLabel *count = certificateLine(countLine, frame, 14, 800, QColor(AppTheme::Palette::slate900));
        count->setObjectName(QStringLiteral("harvestConfirmCountLine"));
        column->addWidget(count);
        if (!exception.isEmpty())
            column->addWidget(certificateLine(exception, frame, 13, 600, QColor(AppTheme::Palette::amber700)));
        column->addWidget(certificateLine(QStringLiteral("This bag standard and count will travel with the sealed QR batch."),
                                          frame, 12, 400, QColor(AppTheme::Palette::slate500)));
        QPushButton *review = Kit::iconCaptionButton(QStringLiteral("Review"), AppTheme::Role::secondaryButton, QString(), frame);
        review->setObjectName(QStringLiteral("harvestConfirmReview"));
        QPushButton *seal = Kit::iconCaptionButton(QStringLiteral("Seal harvest"), AppTheme::Role::primaryButton, QString(), frame);
        seal->setObjectName(QStringLiteral("harvestConfirmSeal"));
        modal->addAnswerRow(column, review, seal);
        return frame;
    };
    const std::optional<QVariant> answer = co_await GateModal::ask(this, card);
    // An ask that ends without an answer gives an empty optional, which counts as a refusal just
    // like an explicit false.
    co_return answer.has_value() && answer->toBool();
}

// Runs the whole submission in a fixed order: field rules, plot checks, sealWarning, the
// confirmation dialog, the call to addBatch, then the certificate. Any step can stop it, and what
// was typed in the form is left as it is, so the farmer can correct it and try again.
QCoro::Task<> HarvestLedgerScreen::submitHarvestForm()
{
    // One submission at a time; the button itself is disabled only while the seal runs.
    if (m_sealing || m_submitting)
        co_return;
    // Set before the first wait so that a second click while the confirmation is open returns at
    // once. Each way out with the screen still alive must clear it again, or the seal button would
    // do nothing from then on.
    m_submitting = true;
    // The screen can be destroyed while the coroutine waits for the dialog or for addBatch. The
    // guard is tested after each of those waits, before any member is touched; when it is empty
    // the coroutine just ends.
    QPointer<HarvestLedgerScreen> guard(this);

    QString warning;
    // The field rules run first and write their messages beside the fields. When they fail,
    // warning stays empty and no snack bar appears, since the errors are already visible in the
    // form.
    bool fieldsPass = runFieldRules();
    const std::optional<PlotItem> plot = m_state.plotById(m_plotId);
    // The order of the checks matters: a missing plot is caught before isVerified is called on it.
    // It also covers a plot id that is still remembered but no longer found in the state. The
    // general sealWarning comes last, so the more specific plot messages win.
    if (fieldsPass) {
        if (m_plotId.isEmpty() || !plot)
            warning = QStringLiteral("Please select a mapped plot.");
        else if (!plot->isVerified())
            warning = QStringLiteral("This plot must complete EUDR verification before a harvest can be sealed.");
        else
            warning = sealWarning();
    }
    if (!fieldsPass || !warning.isEmpty()) {
        if (!warning.isEmpty())
            Kit::notice(this, warning, AppSnackBar::Tone::warning, QStringLiteral("farmerSnackBar"),
                        std::chrono::milliseconds(4000));
        m_submitting = false;
        co_return;
    }

    const bool confirmed = co_await confirmSeal();
    if (!guard)
        co_return;
    if (!confirmed) {
        m_submitting = false;
        co_return;
    }
    // Disables the button and changes its text for the time addBatch runs. It comes after the
    // confirmation, so a farmer who goes back to review finds the button unchanged.
    setSealing(true);

    const BagCalculation calculation = bagCalculation();
    HarvestBatchInput input;
    // The plot is known to hold a value here, because a missing one set a warning and returned
    // above. It is the copy taken before the dialog, so the batch and the certificate describe the
    // plot that was checked, even if the state has changed in between.
    input.plotId = plot->id;
    input.plotName = plot->name;
    input.commodity = m_commodity;
    input.weight = HarvestForm::readNumber(m_weight->text()).value_or(0);
    input.bags = m_override->isChecked() ? HarvestForm::readCount(m_count->text()) : calculation.calculatedPhysicalBags();
    // Measured moisture is sent only for commodities other than coffee, with -1 for text that does
    // not read as a number. For coffee this member keeps its default and the optional declared
    // percentage below carries the value instead.
    if (!isCoffee())
        input.moisture = HarvestForm::readNumber(m_moisture->text()).value_or(-1);
    if (isCoffee())
        input.productForm = m_productForm;
    if (const std::optional<QString> declared = declaredMoisturePercent())
        input.declaredMoisturePercent = HarvestForm::readNumber(*declared);
    input.variety = resolvedVariety();
    input.warehouseLocation = m_warehouse;
    input.bagType = m_bagType.value_or(BagTypeOption{});
    input.fullBagCount = calculation.fullBagCount;
    input.partialBagWeightKg = calculation.partialBagWeightKg;
    if (m_override->isChecked())
        input.bagCountOverrideReason = m_reason->text();
    // Taken before the wait, so the certificate repeats the digits as typed: "12.50" stays "12.50"
    // and is not reformatted from the parsed number.
    const QString moistureText = m_moisture->text().trimmed();

    // The result leaves the try block through an optional. Whatever addBatch throws ends up as an
    // empty value, which leads to one general message below, and the code after the block runs for
    // success and failure alike.
    std::optional<BatchItem> sealed;
    try {
        const BatchItem batch = co_await m_state.addBatch(input);
        sealed = batch;
    } catch (...) {
        sealed.reset();
    }
    if (!guard)
        co_return;
    if (!sealed) {
        Kit::notice(this, QStringLiteral("Unable to seal this harvest. Please review the details and try again."),
                    AppSnackBar::Tone::error, QStringLiteral("farmerSnackBar"), std::chrono::milliseconds(4000));
    } else {
        // Copies the sealed values into members of their own. The certificate, the QR dialog, the
        // saved QR and the receipt read these and not the form, so later edits to the form cannot
        // change what they show. They must be filled before buildCertificate runs, because it
        // reads them.
        m_sealedBatchId = sealed->batchId;
        m_sealedLabel = sealed->qrCodeData;
        m_sealedPlotName = plot->name;
        m_sealedPlotVerified = plot->isVerified();
        m_sealedWeight = input.weight;
        m_sealedBags = input.bags;
        m_sealedBagTypeName = input.bagType.displayName;
        m_sealedBagStandardWeight = input.bagType.standardWeightKg;
        m_sealedFullBags = calculation.fullBagCount;
        m_sealedPartialKg = calculation.partialBagWeightKg;
        m_sealedCommodity = m_commodity;
        m_sealedForm = isCoffee() ? m_productForm : QString();
        m_sealedVariety = input.variety;
        m_sealedWarehouse = m_warehouse;
        // For coffee the text is kept only if a declared percentage was really sent. An empty text
        // later becomes a dash on the certificate and "Not declared at harvest" on the receipt.
        if (isCoffee())
            m_sealedMoistureText = input.declaredMoisturePercent ? moistureText : QString();
        else
            m_sealedMoistureText = moistureText;
        // The certificate of an earlier batch leaves the stack before the new one is built. Its
        // deletion waits for the event loop, while buildCertificate replaces m_certificateRow
        // straight away in this same pass, so applyWidth does not work on the old row.
        if (m_certificateScroll) {
            m_pages->removeWidget(m_certificateScroll);
            m_certificateScroll->deleteLater();
        }
        m_certificateScroll = Kit::scroll(buildCertificate(*sealed), m_pages);
        m_certificateScroll->setObjectName(QStringLiteral("harvestCertificateScroll"));
        m_pages->addWidget(m_certificateScroll);
        // This flag makes render pick the certificate page, so it is set before render is called.
        // applyWidth must follow because a new certificate row starts side by side whatever the
        // window width.
        m_showingCertificate = true;
        render();
        applyWidth();
        // A fresh scroll position, after the next frame.
        QPointer<QScrollArea> area(m_certificateScroll);
        QTimer::singleShot(0, this, [area] {
            if (area)
                area->verticalScrollBar()->setValue(0);
        });
    }
    // Reached after success and failure alike: the button becomes usable again, either for a retry
    // or for the next batch.
    setSealing(false);
    m_submitting = false;
}

// Returns from the certificate to the form for another batch. Only typed text and the override are
// cleared; plot, commodity, coffee form, variety, warehouse and bag type stay chosen, which suits
// several batches from one plot. Unticking the override also hides its fields through the toggled
// signal, and clearing the weight redraws the bag line.
void HarvestLedgerScreen::resetForm()
{
    m_weight->clear();
    m_moisture->clear();
    m_count->clear();
    m_reason->clear();
    m_customVariety->clear();
    m_override->setChecked(false);
    // Cleared before render, which would otherwise show the certificate again.
    m_showingCertificate = false;
    render();
    m_formScroll->verticalScrollBar()->setValue(0);
}

// Leaves the screen in the way that fits where it lives. Embedded, it asks the state for another
// desktop view; as a page of its own, it replaces its route. Callers pass both targets, the view
// as an int that is cast back to FarmerDesktopView here, so only values of that enum may be given.
void HarvestLedgerScreen::leaveTo(int desktopView, const QString &route)
{
    if (m_embedded)
        m_state.setFarmerDesktopView(static_cast<FarmerDesktopView>(desktopView));
    else
        ScreenNavigation::replaceRoute(this, route);
}

// ---- Certificate ----------------------------------------------------------------------------

QWidget *HarvestLedgerScreen::buildCertificate(const BatchItem &batch)
{
    auto *outer = new QWidget;
    outer->setObjectName(QStringLiteral("harvestCertificate"));
    QVBoxLayout *column = Kit::centredColumn(outer, 860, QMargins(16, 16, 16, 24));
    QWidget *content = column->parentWidget();

    auto *banner = Kit::styledFrame(content, QStringLiteral("harvestSealedBanner"), AppTheme::sheet(QStringLiteral("QFrame#harvestSealedBanner { background: %green50; border: 1px solid %green300; border-radius: 16px; }")));
    auto *bannerRow = Kit::row(banner, {16, 14, 16, 14});
    bannerRow->addWidget(Kit::iconTile(QStringLiteral("check"), 40, Qt::white, QColor(AppTheme::Palette::green600), banner, true), 0, Qt::AlignTop);
    auto *bannerText = new QVBoxLayout;
    QLabel *bannerTitle = Kit::text(QStringLiteral("Batch Successfully Sealed & Registered"), {17, 800, QColor(AppTheme::Palette::green800)}, banner,
                                    Kit::TextLook::bodyRich);
    bannerTitle->setWordWrap(true);
    bannerText->addWidget(bannerTitle);
    QLabel *bannerLine = certificateLine(QStringLiteral("Batch #") + batch.batchId
                                             + QStringLiteral(" is officially sealed and cryptographically verified for cooperative intake."),
                                         banner, 13, 400, QColor(AppTheme::Palette::green800));
    bannerLine->setObjectName(QStringLiteral("harvestSealedLine"));
    bannerText->addWidget(bannerLine);
    bannerRow->addLayout(bannerText, 1);
    column->addWidget(banner);

    // Kept as a member so that applyWidth can stack the two cards on a narrow window. Side by side
    // they share the width 5 to 6, the certificate being the wider one.
    m_certificateRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_certificateRow->setSpacing(16);
    column->addLayout(m_certificateRow);

    // The action card.
    QFrame *actions =
        Kit::card(content, QStringLiteral("harvestActionCard"), Kit::CardLooks::misty(), Kit::CardScope::objectName);
    auto *actionColumn = Kit::column(actions, {18, 18, 18, 18}, 10);
    QrView *qr = Kit::qrCode(batch.qrCodeData, 210, actions, [this] { showFullScreenQr(); });
    qr->setObjectName(QStringLiteral("harvestCertificateQr"));
    actionColumn->addWidget(qr, 0, Qt::AlignHCenter);
    QLabel *enlarge =
        Kit::text(QStringLiteral("Tap to enlarge QR code"), {12, 500, QColor(AppTheme::Palette::slate500)}, actions, Kit::TextLook::bodyRich);
    enlarge->setAlignment(Qt::AlignCenter);
    actionColumn->addWidget(enlarge);
    QPushButton *id = Kit::iconCaptionButton(batch.batchId, AppTheme::Role::textButton, QStringLiteral("content_copy"), actions);
    id->setObjectName(QStringLiteral("harvestCopyBatchId"));
    id->setToolTip(QStringLiteral("Copy batch ID"));
    // The click handler needs its own copy of the id: batch is a reference to a value inside
    // submitHarvestForm, which has ended by the time anyone clicks.
    const QString batchId = batch.batchId;
    connect(id, &QPushButton::clicked, this, [this, batchId] {
        Clipboard::current().setText(batchId);
        Kit::notice(this, QStringLiteral("Batch ID copied to clipboard"), AppSnackBar::Tone::neutral,
                    QStringLiteral("farmerSnackBar"), std::chrono::milliseconds(2000));
    });
    actionColumn->addWidget(id, 0, Qt::AlignHCenter);
    auto *documents = new QHBoxLayout;
    QPushButton *saveQrButton = Kit::iconCaptionButton(QStringLiteral("Save QR"), AppTheme::Role::secondaryButton,
                                                       QStringLiteral("qr_code"), actions);
    saveQrButton->setObjectName(QStringLiteral("harvestSaveQrButton"));
    // The returned task is dropped on purpose here and for the receipt: a QCoro task starts when
    // called and runs on without its handle. That is why both coroutines guard the screen and
    // report their failures themselves.
    connect(saveQrButton, &QPushButton::clicked, this, [this] { saveQr(); });
    QPushButton *receipt = Kit::iconCaptionButton(QStringLiteral("Print Receipt"), AppTheme::Role::secondaryButton,
                                                  QStringLiteral("description"), actions);
    receipt->setObjectName(QStringLiteral("harvestPrintReceiptButton"));
    connect(receipt, &QPushButton::clicked, this, [this] { printReceipt(); });
    documents->addWidget(saveQrButton, 1);
    documents->addWidget(receipt, 1);
    actionColumn->addLayout(documents);
    QPushButton *another = Kit::iconCaptionButton(QStringLiteral("Log Another Harvest Batch"), AppTheme::Role::primaryButton,
                                                  QStringLiteral("add_circle"), actions);
    another->setObjectName(QStringLiteral("harvestLogAnotherButton"));
    connect(another, &QPushButton::clicked, this, [this] { resetForm(); });
    actionColumn->addWidget(another);
    QPushButton *all = Kit::iconCaptionButton(QStringLiteral("View All Sealed Batches"), AppTheme::Role::textButton,
                                              QStringLiteral("inventory_box"), actions);
    all->setObjectName(QStringLiteral("harvestViewAllButton"));
    connect(all, &QPushButton::clicked, this,
            [this] { leaveTo(int(FarmerDesktopView::sealedBatches), QStringLiteral("/harvest_batches")); });
    actionColumn->addWidget(all);
    actionColumn->addStretch(1);
    m_certificateRow->addWidget(actions, 5);

    // The certificate card.
    QFrame *certificate =
        Kit::card(content, QStringLiteral("harvestCertificateCard"), Kit::CardLooks::misty(), Kit::CardScope::objectName);
    auto *certColumn = Kit::column(certificate, {18, 18, 18, 18}, 12);
    auto *certTitle = new QHBoxLayout;
    certTitle->addWidget(
        Kit::text(QStringLiteral("Traceability Certificate"), {16, 800, QColor(AppTheme::Palette::slate900)}, certificate, Kit::TextLook::bodyRich),
        1);
    certTitle->addWidget(
        Kit::chip(QStringLiteral("EUDR COMPLIANT"), QColor(AppTheme::Palette::green800), QColor(AppTheme::Palette::green100), certificate, Kit::ChipLook::softTag));
    certColumn->addLayout(certTitle);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    // Decided from the sealed commodity and not from isCoffee, which follows the form's current
    // choice.
    const bool coffee = HarvestForm::isCoffee(m_sealedCommodity);
    certificateRow(grid, QStringLiteral("Commodity"), m_sealedCommodity, certificate);
    if (coffee)
        certificateRow(grid, QStringLiteral("Coffee form"), HarvestForm::coffeeFormLabel(m_sealedForm), certificate);
    certificateRow(grid, QStringLiteral("Variety"), m_sealedVariety, certificate);
    // Coffee moisture is optional and shows a dash when none was declared, so that a lone percent
    // sign never appears. The other branch adds the sign directly to the sealed text.
    if (coffee)
        certificateRow(grid, QStringLiteral("Declared moisture"),
                       m_sealedMoistureText.isEmpty() ? QStringLiteral("—") : m_sealedMoistureText + QLatin1Char('%'), certificate,
                       QColor(AppTheme::Palette::slate900), "harvestCertificateMoisture");
    else
        certificateRow(grid, QStringLiteral("Moisture"), m_sealedMoistureText + QLatin1Char('%'), certificate, QColor(AppTheme::Palette::slate900),
                       "harvestCertificateMoisture");
    certificateRow(grid, QStringLiteral("Plot"), m_sealedPlotName, certificate);
    certificateRow(grid, QStringLiteral("Warehouse"), m_sealedWarehouse, certificate);
    certificateRow(grid, QStringLiteral("Net weight"), QString::number(m_sealedWeight, 'f', 1) + QStringLiteral(" kg"), certificate,
                   QColor(AppTheme::Palette::green700), "harvestCertificateWeight");
    certificateRow(grid, QStringLiteral("Bag type"),
                   m_sealedBagTypeName + QStringLiteral(" (") + certificateWhole(m_sealedBagStandardWeight) + QStringLiteral(" kg)"),
                   certificate);
    certificateRow(grid, QStringLiteral("Bags"), QString::number(m_sealedBags), certificate, QColor(AppTheme::Palette::slate900),
                   "harvestCertificateBags");
    // Fixed text: a page built right after sealing has no settlement value to read.
    certificateRow(grid, QStringLiteral("Settlement"), QStringLiteral("Pending intake"), certificate, QColor(AppTheme::Palette::blue600));
    certColumn->addLayout(grid);
    certColumn->addWidget(certificateLine(QStringLiteral("Harvest timestamp, farm GPS boundaries, and product weights are "
                                                         "cryptographically sealed into this batch record."),
                                          certificate, 12, 400, QColor(AppTheme::Palette::slate500)));
    certColumn->addStretch(1);
    m_certificateRow->addWidget(certificate, 6);
    column->addStretch(1);
    return outer;
}

// Exports the QR label as a PDF. The service reports trouble by throwing, so the message is
// carried out of the try block and shown only if the screen still exists; an empty message means
// there is nothing to report.
QCoro::Task<> HarvestLedgerScreen::saveQr()
{
    QPointer<HarvestLedgerScreen> guard(this);
    QString failure;
    try {
        co_await WaybillPdfService::shareOrPrintQrCodePdf(m_sealedBatchId, m_sealedLabel);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (guard && !failure.isEmpty())
        Kit::notice(this, QStringLiteral("Failed to save QR: ") + failure, AppSnackBar::Tone::error,
                    QStringLiteral("farmerSnackBar"));
}

// Fills the receipt from the m_sealed members and hands it to the PDF service. Unlike saveQr,
// failure comes back as the returned text, with an empty string for success, so there is no try
// block.
QCoro::Task<> HarvestLedgerScreen::printReceipt()
{
    QPointer<HarvestLedgerScreen> guard(this);
    const bool coffee = HarvestForm::isCoffee(m_sealedCommodity);
    HarvestReceiptInputs inputs;
    inputs.bagStandard = m_sealedBagTypeName + QStringLiteral(" (") + certificateWhole(m_sealedBagStandardWeight) + QStringLiteral(" KG)");
    inputs.totalBags = m_sealedBags;
    inputs.batchId = m_sealedBatchId;
    inputs.commodity = m_sealedCommodity;
    inputs.fullBags = m_sealedFullBags;
    // One pair of label and value serves both kinds of crop. Coffee is labelled as declared by the
    // farmer and may be undeclared; only coffee also fills in the form name.
    if (coffee) {
        inputs.measurementValue = m_sealedMoistureText.isEmpty() ? QStringLiteral("Not declared at harvest")
                                                                 : m_sealedMoistureText + QLatin1Char('%');
        inputs.measurementLabel = QStringLiteral("Farmer-declared moisture");
        inputs.coffeeFormLabel = HarvestForm::coffeeFormLabel(m_sealedForm);
    } else {
        inputs.measurementValue = m_sealedMoistureText + QLatin1Char('%');
        inputs.measurementLabel = QStringLiteral("Moisture level");
    }
    inputs.netWeightKg = m_sealedWeight;
    inputs.partialBagWeightKg = m_sealedPartialKg;
    inputs.plotName = m_sealedPlotName;
    inputs.plotVerified = m_sealedPlotVerified;
    inputs.qrText = m_sealedLabel;
    inputs.variety = m_sealedVariety;
    inputs.warehouseLocation = m_sealedWarehouse;
    const QString failure = co_await WaybillPdfService::shareOrPrintReceiptPdfFailure(inputs);
    if (guard && !failure.isEmpty())
        Kit::notice(this, QStringLiteral("Failed to print receipt: ") + failure, AppSnackBar::Tone::error,
                    QStringLiteral("farmerSnackBar"));
}

// Opens the enlarged code over the window. The texts are prepared first and captured by value, so
// the dialog does not depend on the members. For 1250.4 kg in 21 bags the line reads "Weight: 1250
// KG | Bags: 21".
void HarvestLedgerScreen::showFullScreenQr()
{
    const QString label = m_sealedLabel;
    const QString weightLine = QStringLiteral("Weight: ") + certificateWhole(m_sealedWeight) + QStringLiteral(" KG | Bags: ")
        + QString::number(m_sealedBags);
    const QString plotLine = QStringLiteral("Plot: ") + m_sealedPlotName;
    auto card = [label, weightLine, plotLine](GateModal *modal) -> QFrame * {
        auto *frame = Kit::styledFrame(modal, QStringLiteral("harvestQrDialog"), QStringLiteral("QFrame#harvestQrDialog { background: white; border-radius: 18px; }"));
        auto *column = Kit::column(frame, {20, 16, 20, 18}, 10);
        auto *head = new QHBoxLayout;
        head->addWidget(Kit::text(QStringLiteral("Batch QR Code"), {18, 800, QColor(AppTheme::Palette::slate900)}, frame, Kit::TextLook::bodyRich),
                        1);
        auto *close = new QPushButton(frame);
        close->setObjectName(QStringLiteral("harvestQrDialogCloseMark"));
        close->setFlat(true);
        close->setIcon(AppIcon::icon(QStringLiteral("close"), 20, QColor(AppTheme::Palette::slate700)));
        close->setToolTip(QStringLiteral("Close"));
        // The modal is the context of this connection and of the one on the lower button, so both
        // end together with it.
        QObject::connect(close, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
        head->addWidget(close);
        column->addLayout(head);
        column->addWidget(Kit::qrCode(label, 260, frame), 0, Qt::AlignHCenter);
        QLabel *w = Kit::text(weightLine, {14, 700, QColor(AppTheme::Palette::slate900)}, frame, Kit::TextLook::bodyRich);
        w->setAlignment(Qt::AlignCenter);
        w->setObjectName(QStringLiteral("harvestQrDialogWeight"));
        column->addWidget(w);
        QLabel *p = Kit::text(plotLine, {13, 500, QColor(AppTheme::Palette::slate500)}, frame, Kit::TextLook::bodyRich);
        p->setAlignment(Qt::AlignCenter);
        column->addWidget(p);
        QPushButton *done = Kit::iconCaptionButton(QStringLiteral("Close"), AppTheme::Role::secondaryButton, QString(), frame);
        done->setObjectName(QStringLiteral("harvestQrDialogClose"));
        QObject::connect(done, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
        column->addWidget(done);
        return frame;
    };
    new GateModal(window(), card);
}
