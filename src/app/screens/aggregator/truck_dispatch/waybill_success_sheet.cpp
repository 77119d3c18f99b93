/*
 * Shows an issued waybill with its number, route, QR code, transport details and cargo, and offers
 * the ways on from it. The constructor builds the whole sheet once from m_facts: a scrolling body
 * above a footer that stays put. The footer buttons either start shareWaybill(), which produces
 * the PDF while the sheet stays open, or close the modal. show() opens the sheet and reduces the
 * way it closed to one question, whether the user wants another truck on the same manifest.
 */
#include "screens/aggregator/truck_dispatch/waybill_success_sheet.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/shown_dates.h"
#include "platform/clipboard.h"
#include "screens/aggregator/lots/lot_form_widgets.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/dispatch/dispatch_records.h"
#include "services/dispatch/grade_dispatch_rules.h"
#include "services/dispatch/waybill_pdf_service.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/pill_label.h"
#include "widgets/qr_view.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/width_elided_label.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

// A one-line label that ends in an ellipsis when the text is wider than the label.
class SheetElidedLabel : public WidthElidedLabel
{
public:
    SheetElidedLabel(const QString &text, QWidget *parent)
        : WidthElidedLabel(text, parent)
    {
        // Keeps the full text within reach when the label is cut short. It is taken once, from the
        // constructor's text.
        setToolTip(text);
        // A small floor lets the layout squeeze a long name down to an ellipsis without the label
        // vanishing altogether.
        setMinimumWidth(40);
    }
};

// One caption-over-value box of the transport grid. A value that is empty or only spaces shows as
// "N/A"; any other value is shown untrimmed.
QWidget *sheetTile(const QString &label, const QString &value, QWidget *parent)
{
    // The rule names the frame by its object name. A bare QFrame rule would also match the labels
    // inside, as QLabel derives from QFrame, and would draw the border round them too.
    auto *tile = Kit::styledFrame(parent, QStringLiteral("sheetTile"), AppTheme::sheet(QStringLiteral("QFrame#sheetTile { background: %slate50; border: 1px solid %slate200; border-radius: 12px; }")));
    auto *column = Kit::column(tile, {12, 8, 12, 8}, 2);
    column->addWidget(LotForm::text(label, "sheetTileLabel", tile, 11, AppTheme::Css::slate500));
    const QString shown = value.trimmed().isEmpty() ? QStringLiteral("N/A") : value;
    auto *valueLabel = new SheetElidedLabel(shown, tile);
    valueLabel->setObjectName(QStringLiteral("sheetTileValue"));
    valueLabel->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate900; font-size: 14px; font-weight: 700; background: transparent;")));
    column->addWidget(valueLabel);
    return tile;
}

} // namespace

// Returns four strings in a fixed order: grade, lot code, weight, bags. The constructor reads them
// by index, so an entry without a value must stay in place as an empty string and not be dropped.
QStringList WaybillSuccessSheet::lineTexts(const QVariantMap &line)
{
    // The produced grade comes first, then the plain grade, then a dash, so a line with neither
    // reads "Grade -". The code below falls back in the same way, from output_lot_code to lot_code
    // to "Lot".
    QString grade = DispatchFields::text(line, QStringLiteral("produced_grade"));
    if (grade.isEmpty())
        grade = DispatchFields::text(line, QStringLiteral("grade"));
    if (grade.isEmpty())
        grade = QStringLiteral("-");
    QString code = DispatchFields::text(line, QStringLiteral("output_lot_code"));
    if (code.isEmpty())
        code = DispatchFields::text(line, QStringLiteral("lot_code"));
    if (code.isEmpty())
        code = QStringLiteral("Lot");
    const qint64 bags = DispatchFields::whole(line, QStringLiteral("loaded_bag_count"));
    // A weight of 60 gives "60.0 kg". A bag count of zero or less leaves the last entry empty, so
    // no "(0 …)" appears beside the weight.
    return {QStringLiteral("Grade ") + grade, code,
            QString::number(DispatchFields::real(line, QStringLiteral("loaded_weight_kg")), 'f', 1) + QStringLiteral(" kg"),
            bags > 0 ? QStringLiteral("(") + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), bags, L10n::Noun::bag) + QLatin1Char(')') : QString()};
}

// The number decides whether there is a line at all: a sequence without a number gives an empty
// string. "M-4" with sequence 2 reads "Master manifest M-4 · Truck 2", and without a sequence the
// truck part is left out.
QString WaybillSuccessSheet::manifestLine(const std::optional<QString> &number, const std::optional<qint64> &sequence)
{
    if (!number || number->isEmpty())
        return {};
    QString text = QStringLiteral("Master manifest ") + *number;
    if (sequence)
        text += QStringLiteral(" · Truck ") + QString::number(*sequence);
    return text;
}

// Both the code on the sheet and the one passed to the PDF come from here, which keeps the two
// payloads the same.
QString WaybillSuccessSheet::qrText() const
{
    return WaybillPdfService::dispatchQrPayload(m_facts.qrToken, m_facts.waybillNumber);
}

// The facts are moved into m_facts before any widget is built, and everything below reads the
// member; the parameter is empty of meaning from then on.
WaybillSuccessSheet::WaybillSuccessSheet(WaybillSuccessFacts facts, ResponsiveModal *modal)
    : QWidget(modal)
    , m_facts(std::move(facts))
    , m_modal(modal)
{
    setObjectName(QStringLiteral("waybillSuccessSheet"));
    auto *content = new QWidget;
    auto *column = Kit::column(content, {20, 4, 20, 16}, 14);

    // The banner with the waybill number.
    auto *banner = Kit::styledFrame(content, QStringLiteral("sheetBanner"), AppTheme::sheet(QStringLiteral("QFrame#sheetBanner { background: %green50; border: 1px solid %green200; border-radius: 16px; }")));
    auto *bannerColumn = Kit::column(banner, {16, 14, 16, 14}, 6);
    auto *bannerTop = Kit::row(nullptr, 10);
    bannerTop->addWidget(AppIcon::label(QStringLiteral("check_circle"), 28, QColor(AppTheme::Palette::green600), banner), 0, Qt::AlignTop);
    auto *titles = Kit::column(nullptr, 0);
    titles->addWidget(LotForm::text(QStringLiteral("OFFICIAL CONSIGNMENT NOTE"), "sheetCaption", banner, 11, AppTheme::Css::green700, true));
    titles->addWidget(LotForm::text(QStringLiteral("Waybill Issued & Dispatched"), "sheetTitle", banner, 17, AppTheme::Css::slate900, true));
    bannerTop->addLayout(titles, 1);
    bannerTop->addWidget(new PillLabel(QStringLiteral("SEALED"), QColor(AppTheme::Palette::green700), QColor(AppTheme::Palette::green100), 11, banner),
                         0, Qt::AlignTop);
    bannerColumn->addLayout(bannerTop);
    auto *numberRow = new QHBoxLayout;
    auto *number = new SheetElidedLabel(m_facts.waybillNumber, banner);
    number->setObjectName(QStringLiteral("sheetWaybillNumber"));
    // The font is set in code, so the style sheet below carries only colours: font properties in a
    // Qt style sheet would take precedence over setFont().
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(16);
    mono.setBold(true);
    number->setFont(mono);
    number->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate900; background: transparent;")));
    numberRow->addWidget(number, 1);
    QToolButton *copy = LotForm::iconButton(QStringLiteral("content_copy"), QStringLiteral("Copy waybill number"), "sheetCopy", banner);
    // Copies from m_facts and not from the label, whose visible text may be shortened.
    connect(copy, &QToolButton::clicked, this, [this] {
        Clipboard::current().setText(m_facts.waybillNumber);
        AppSnackBar::showToned(this, QStringLiteral("Waybill number copied to clipboard!"), AppSnackBar::Tone::success,
                               std::chrono::seconds(1));
    });
    numberRow->addWidget(copy);
    bannerColumn->addLayout(numberRow);
    column->addWidget(banner);

    // The route.
    auto *route = Kit::row(nullptr, 10);
    auto *origin = new QVBoxLayout;
    origin->addWidget(LotForm::text(QStringLiteral("ORIGIN HUB"), "sheetOriginCaption", content, 11, AppTheme::Css::slate500, true));
    auto *originName = new SheetElidedLabel(m_facts.originFacilityName, content);
    originName->setObjectName(QStringLiteral("sheetOrigin"));
    originName->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate900; font-size: 14px; font-weight: 700; background: transparent;")));
    origin->addWidget(originName);
    // Origin and destination get the same stretch, so they share the width left by the arrow and a
    // long name is elided within its own half.
    route->addLayout(origin, 1);
    route->addWidget(AppIcon::label(QStringLiteral("arrow_forward"), 20, QColor(AppTheme::Palette::slate400), content));
    auto *destination = new QVBoxLayout;
    QLabel *destinationCaption = LotForm::text(QStringLiteral("DESTINATION"), "sheetDestinationCaption", content, 11, AppTheme::Css::slate500, true);
    destinationCaption->setAlignment(Qt::AlignRight);
    destination->addWidget(destinationCaption);
    auto *destinationName = new SheetElidedLabel(m_facts.destinationFacilityName, content);
    destinationName->setObjectName(QStringLiteral("sheetDestination"));
    destinationName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    destinationName->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate900; font-size: 14px; font-weight: 700; background: transparent;")));
    destination->addWidget(destinationName);
    route->addLayout(destination, 1);
    column->addLayout(route);

    // The dispatch QR code.
    m_qr = new QrView(qrText(), content);
    m_qr->setObjectName(QStringLiteral("sheetQr"));
    // A fixed square keeps the layout from stretching or squeezing the code, whatever the width of
    // the sheet.
    m_qr->setFixedSize(148, 148);
    column->addWidget(m_qr, 0, Qt::AlignHCenter);
    QLabel *qrTitle = LotForm::text(QStringLiteral("Driver Verification QR Token"), "sheetQrTitle", content, 13, AppTheme::Css::slate900, true);
    qrTitle->setAlignment(Qt::AlignCenter);
    column->addWidget(qrTitle);
    QLabel *qrHint = LotForm::text(QStringLiteral("Scan upon arrival at destination mill intake for reception"), "sheetQrHint", content, 12,
                               AppTheme::Css::slate500);
    qrHint->setAlignment(Qt::AlignCenter);
    qrHint->setWordWrap(true);
    column->addWidget(qrHint);

    // Transport and seal.
    column->addWidget(LotForm::text(QStringLiteral("Transport & Chain-of-Custody"), "sheetTransportTitle", content, 14, AppTheme::Css::slate900, true));
    auto *tiles = new QGridLayout;
    tiles->setSpacing(10);
    tiles->addWidget(sheetTile(QStringLiteral("Vehicle / Truck"), m_facts.truckNumber, content), 0, 0);
    tiles->addWidget(sheetTile(QStringLiteral("Security Seal"), m_facts.sealNumber, content), 0, 1);
    tiles->addWidget(sheetTile(QStringLiteral("Driver Name"), m_facts.driverName, content), 1, 0);
    tiles->addWidget(sheetTile(QStringLiteral("Driver Phone"), m_facts.driverPhone, content), 1, 1);
    // Equal stretch on both columns shares the spare width evenly, so a long driver name does not
    // crowd out the phone number beside it.
    tiles->setColumnStretch(0, 1);
    tiles->setColumnStretch(1, 1);
    column->addLayout(tiles);

    // The cargo.
    auto *cargoHead = new QHBoxLayout;
    cargoHead->addWidget(LotForm::text(QStringLiteral("Manifested Cargo"), "sheetCargoTitle", content, 14, AppTheme::Css::slate900, true), 1);
    // The totals are shown as the facts give them and are not added up from the lines below, so
    // whoever fills the facts has to keep the two in step.
    auto *cargoTotals = new PillLabel(QString::number(m_facts.totalWeightKg, 'f', 1) + QStringLiteral(" kg • ")
                                          + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), m_facts.totalBags, L10n::Noun::bag),
                                      QColor(AppTheme::Palette::teal700), QColor(AppTheme::Palette::teal100), 11, content);
    cargoTotals->setObjectName(QStringLiteral("sheetCargoTotals"));
    cargoHead->addWidget(cargoTotals);
    column->addLayout(cargoHead);
    // One framed row per cargo line, in the order given. With no lines, the heading and the totals
    // stand alone.
    for (const QVariantMap &line : m_facts.lines) {
        const QStringList texts = lineTexts(line);
        auto *row = Kit::styledFrame(content, QStringLiteral("sheetCargoLine"), AppTheme::sheet(QStringLiteral("QFrame#sheetCargoLine { background: white; border: 1px solid %slate200; border-radius: 10px; }")));
        auto *rowLayout = Kit::row(row, {10, 8, 10, 8}, 10);
        // The pill and the amount keep their own width while the code between them takes the rest,
        // so the code is the part that is shortened on a narrow sheet.
        rowLayout->addWidget(new PillLabel(texts[0], QColor(AppTheme::Palette::teal700), QColor(AppTheme::Palette::teal100), 11, row));
        auto *code = new SheetElidedLabel(texts[1], row);
        code->setObjectName(QStringLiteral("sheetCargoCode"));
        code->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate900; font-size: 13px; font-weight: 600; background: transparent;")));
        rowLayout->addWidget(code, 1);
        QString amount = texts[2];
        // The space is added only together with a bag count, so a line without bags ends cleanly
        // after "kg".
        if (!texts[3].isEmpty())
            amount += QLatin1Char(' ') + texts[3];
        rowLayout->addWidget(LotForm::text(amount, "sheetCargoAmount", row, 13, AppTheme::Css::slate700, true));
        column->addWidget(row);
    }

    const QString manifest = manifestLine(m_facts.masterManifestNumber, m_facts.sequence);
    // Without a manifest number no label is added, which also spares the column an empty row and
    // its spacing.
    if (!manifest.isEmpty()) {
        QLabel *mst = LotForm::text(manifest, "sheetManifest", content, 13, AppTheme::Css::slate700, true);
        mst->setAlignment(Qt::AlignCenter);
        column->addWidget(mst);
    }
    // What is done with the waybill, and the ways on, stay in view under the scrolling
    // manifest.
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("sheetFooter"));
    auto *footerColumn = Kit::column(footer, {20, 10, 20, 16}, 10);
    m_pdf = LotForm::primary(QStringLiteral("Download / Print / Share Waybill (PDF)"), "sheetPdf", footer);
    m_pdf->setIcon(AppIcon::icon(QStringLiteral("picture_as_pdf"), 18, Qt::white));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on to its end
    // without being held. Errors are therefore reported inside shareWaybill(), as nobody here
    // awaits them.
    connect(m_pdf, &QPushButton::clicked, this, [this] { shareWaybill(); });
    footerColumn->addWidget(m_pdf);
    if (m_facts.canAddAnotherTruck) {
        m_another = LotForm::secondary(QStringLiteral("Issue another truck (same MST)"), "sheetAnotherTruck", footer);
        // Closes with the very value that show() compares against, so the two must change
        // together.
        connect(m_another, &QPushButton::clicked, this, [this] {
            if (m_modal)
                m_modal->closeWith(GradeDispatch::kAnotherTruck);
        });
        footerColumn->addWidget(m_another);
    }
    m_done = LotForm::secondary(QStringLiteral("Done / New Dispatch"), "sheetDone", footer);
    // Leaves without choosing another truck, which show() reports as nullopt.
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_modal)
            m_modal->dismiss();
    });
    footerColumn->addWidget(m_done);

    auto *outer = Kit::column(this, {0, 0, 0, 0}, 0);
    // The stretch gives the scroll area all spare height, while the footer keeps its natural
    // height and stays visible however long the cargo list is.
    outer->addWidget(LotForm::scrolling(content, this), 1);
    outer->addWidget(footer);
}

QCoro::Task<> WaybillSuccessSheet::shareWaybill()
{
    QPointer<WaybillSuccessSheet> self(this);
    // A copy of the facts lives in the coroutine's frame. The lambda below captures by reference
    // and is awaited, so it may still read them after the sheet has been destroyed; reading
    // m_facts there would not survive that.
    const WaybillSuccessFacts f = m_facts;
    WaybillShareOptions options;
    options.qrCodeData = qrText();
    // Blocks a second press while a PDF is under way; the button comes back after success and
    // failure alike.
    m_pdf->setEnabled(false);
    // Turns an exception into a value, so the self check and the enabling of the button are
    // written once for both outcomes.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        // Several neighbouring arguments are plain strings, such as driver name and phone or truck
        // and waybill number. Swapping two of them would still compile, so check the order against
        // the service when changing this call.
        co_await WaybillPdfService::shareOrPrintWaybillPdf(f.destinationFacilityName, f.dispatchTime, f.driverName, f.driverPhone,
                                                           f.lines, f.originFacilityName, f.sealNumber,
                                                           static_cast<int>(f.totalBags), f.totalWeightKg, f.truckNumber,
                                                           f.waybillNumber, options);
    });
    if (!self)
        co_return;
    self->m_pdf->setEnabled(true);
    if (failure)
        AppSnackBar::showToned(self, QStringLiteral("Failed to generate PDF: ") + DispatchErrorText::message(failure),
                               AppSnackBar::Tone::error);
}

QCoro::Task<std::optional<QString>> WaybillSuccessSheet::show(QWidget *context, WaybillSuccessFacts facts,
                                                              bool onWorkstation)
{
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 640;
    options.desktopMaxHeight = 0.9;
    options.sheetMaxHeight = 0.9;
    // The same flag forces the dialog form here and asks for a title below. The two must agree, or
    // a forced dialog on a narrow window would open without its heading.
    options.alwaysDialog = onWorkstation;
    if (onWorkstation || DesktopModalHelper::isDesktop(context)) {
        // The sheet form carries only its drag handle.
        options.title = QStringLiteral("Consignment Waybill Manifest");
        options.titleIcon = QStringLiteral("description");
    }
    // The facts are captured by value, so the builder does not depend on when the modal calls it.
    auto body = [facts](ResponsiveModal *modal) -> QWidget * { return new WaybillSuccessSheet(facts, modal); };
    const std::optional<QVariant> result = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    // Any other ending, whether no result or a different value, falls through to nullopt, so the
    // caller has a single case to test for.
    if (result && result->toString() == GradeDispatch::kAnotherTruck)
        co_return GradeDispatch::kAnotherTruck;
    co_return std::nullopt;
}
