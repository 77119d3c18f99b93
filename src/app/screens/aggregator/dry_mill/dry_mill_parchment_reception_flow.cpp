#include "screens/aggregator/dry_mill/dry_mill_parchment_reception_flow.h"

#include "l10n/user_error_text.h"
#include "navigation/leaving_top_bar.h"
#include "navigation/navigator_results.h"
#include "navigation/safe_navigation.h"
#include "platform/backend/backend_errors.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/dry_mill/dry_mill_log.h"
#include "services/dry_mill/dry_mill_rows.h"
#include "services/intake/intake_numbers.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/busy_indicator.h"
#include "widgets/kit/kit.h"
#include "widgets/modal_dialog.h"
#include "widgets/scroll_slack.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/toast_widget.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>


namespace {

const char *const kWizStepTitles[] = {"Seal Check", "Weighbridge", "Quality & Moisture", "Review & Accept"};

QLabel *wizLabel(const QString &text, const QString &style = {})
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

QLabel *wizTitle(const QString &text)
{
    return wizLabel(text, AppTheme::sheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %slate900;")));
}

QFrame *wizCard()
{
    auto *card = Kit::styledFrame(nullptr, QStringLiteral("receptionCard"), AppTheme::sheet(QStringLiteral("#receptionCard { background: %slate50; border: 1px solid %slate200; border-radius: 10px; }")));
    return card;
}

// One label and value row of a summary.
void wizInfoTile(QGridLayout *grid, const QString &label, const QString &value)
{
    const int row = grid->rowCount();
    auto *name = wizLabel(label, AppTheme::sheet(QStringLiteral("color: %slate500;")));
    name->setFixedWidth(170);
    grid->addWidget(name, row, 0);
    grid->addWidget(wizLabel(value, AppTheme::sheet(QStringLiteral("color: %slate900; font-weight: 600;"))), row, 1);
}

QLineEdit *wizField(const QString &text, const QString &placeholder, std::function<void(const QString &)> onEdit)
{
    auto *field = new QLineEdit(text);
    field->setPlaceholderText(placeholder);
    QObject::connect(field, &QLineEdit::textChanged, field, std::move(onEdit));
    return field;
}

QWidget *wizLabelled(const QString &label, QWidget *field, const QString &error = {})
{
    auto *box = new QWidget;
    auto *column = Kit::column(box, {0, 0, 0, 0}, 3);
    column->addWidget(wizLabel(label, AppTheme::sheet(QStringLiteral("color: %slate700; font-size: 12px;"))));
    column->addWidget(field);
    if (!error.isEmpty()) {
        auto *message = wizLabel(error, AppTheme::sheet(QStringLiteral("color: %red700; font-size: 12px;")));
        message->setObjectName(QStringLiteral("fieldError"));
        column->addWidget(message);
    }
    return box;
}

QString wizFieldError(const QList<ParchmentReceptionForm::FieldError> &errors, const QString &lotId, const char *field)
{
    for (const auto &e : errors)
        if (e.lotId == lotId && e.field == QLatin1String(field))
            return e.message;
    return {};
}

} // namespace

DryMillParchmentReceptionWizard::DryMillParchmentReceptionWizard(AppState &state, QVariantMap dispatch, bool embedded,
                                                                 std::function<void()> onClose,
                                                                 std::function<void()> onReceived, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
    , m_onClose(std::move(onClose))
    , m_onReceived(std::move(onReceived))
{
    setObjectName(QStringLiteral("DryMillParchmentReceptionWizard"));
    auto *page = Kit::column(this, {0, 0, 0, 0}, 0);
    if (!embedded) {
        const QString label = DryMillRows::first(dispatch, {"waybill_number", "dispatch_id"}, QString());
        page->addWidget(leavingTopBar(QStringLiteral("Receive ") + label, this).bar);
    }
    auto *outer = new QVBoxLayout;
    page->addLayout(outer, 1);
    // On its own page the bottom clearance keeps the action bar free of the toasts.
    outer->setContentsMargins(embedded ? 0 : 16, embedded ? 0 : 12, embedded ? 0 : 16, embedded ? 0 : 84);
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("wizardFrame"));
    if (embedded)
    {
        frame->setStyleSheet(AppTheme::sheet(QStringLiteral("#wizardFrame { background: white; border: 1px solid %slate200; border-radius: 14px; }")));
        AppTheme::applyShadow(frame, AppTheme::softShadow());
    }
    outer->addWidget(frame);
    auto *column = Kit::column(frame, {16, 14, 16, 14}, 12);

    m_header = new QWidget;
    column->addWidget(m_header);

    auto *steps = Kit::row(nullptr, 8);
    for (const char *title : kWizStepTitles) {
        auto *segment = new QVBoxLayout;
        auto *bar = new QLabel;
        bar->setFixedHeight(4);
        auto *label = wizLabel(QString::fromLatin1(title));
        label->setAlignment(Qt::AlignCenter);
        segment->addWidget(bar);
        segment->addWidget(label);
        steps->addLayout(segment, 1);
        m_stepBars.append(bar);
        m_stepLabels.append(label);
    }
    column->addLayout(steps);

    m_scroll = Kit::scrollArea(nullptr);
    column->addWidget(m_scroll, 1);

    auto *actions = new QHBoxLayout;
    m_back = new QPushButton(QStringLiteral("Back"));
    m_back->setIcon(AppIcon::icon(QStringLiteral("arrow_back"), 18, QColor(Qt::white)));
    m_next = new QPushButton(QStringLiteral("Next Step"));
    m_next->setIcon(AppIcon::icon(QStringLiteral("arrow_forward"), 18, QColor(Qt::white)));
    m_accept = new QPushButton(QStringLiteral("Accept into Mill Stock"));
    m_accept->setIcon(AppIcon::icon(QStringLiteral("check"), 18, QColor(Qt::white)));
    m_acceptSpinner = new BusyIndicator(16, m_accept, Qt::white);
    m_acceptSpinner->setObjectName(QStringLiteral("acceptSpinner"));
    m_acceptSpinner->hide();
    m_next->setObjectName(QStringLiteral("primaryAction"));
    m_accept->setObjectName(QStringLiteral("primaryAction"));
    actions->addWidget(m_back);
    actions->addStretch(1);
    actions->addWidget(m_next);
    actions->addWidget(m_accept);
    column->addLayout(actions);
    connect(m_back, &QPushButton::clicked, this, &DryMillParchmentReceptionWizard::goBack);
    connect(m_next, &QPushButton::clicked, this, &DryMillParchmentReceptionWizard::nextStep);
    connect(m_accept, &QPushButton::clicked, this, [this] { confirm(); });

    initFromDispatch(dispatch);
}

void DryMillParchmentReceptionWizard::setDispatch(const QVariantMap &dispatch)
{
    if (DryMillRows::text(dispatch.value(QStringLiteral("dispatch_id"))) == m_form.dispatchId())
        return;
    initFromDispatch(dispatch);
}

void DryMillParchmentReceptionWizard::initFromDispatch(const QVariantMap &dispatch)
{
    m_form.initFromDispatch(dispatch);
    m_step = sealCheck;
    m_validateShown = false;

    delete m_header->layout();
    qDeleteAll(m_header->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    m_header->setVisible(m_embedded);
    if (m_embedded) {
        auto *row = Kit::row(m_header, {0, 0, 0, 0});
        row->addWidget(buildEmbeddedHeader(), 1);
        if (m_onClose) {
            auto *closeButton = new QToolButton;
            closeButton->setObjectName(QStringLiteral("closeWeighbridgeConsole"));
            closeButton->setIcon(AppIcon::icon(QStringLiteral("close"), 18, QColor(AppTheme::Palette::slate600)));
            closeButton->setToolTip(QStringLiteral("Close Weighbridge Console"));
            connect(closeButton, &QToolButton::clicked, this, [this] {
                if (m_onClose)
                    m_onClose();
            });
            row->addWidget(closeButton, 0, Qt::AlignTop);
        }
    }
    rebuildStep();
    bootstrap();
}

QWidget *DryMillParchmentReceptionWizard::buildEmbeddedHeader()
{
    const QVariantMap &d = m_form.dispatch();
    auto *box = new QWidget;
    auto *column = Kit::column(box, {0, 0, 0, 0});
    auto *titleRow = new QHBoxLayout;
    auto *scale = AppIcon::label(QStringLiteral("scale"), 22, QColor(AppTheme::Palette::teal700));
    scale->setObjectName(QStringLiteral("weighbridgeIcon"));
    titleRow->addWidget(scale);
    titleRow->addWidget(wizLabel(DryMillRows::first(d, {"waybill_number", "dispatch_id"}, QString()),
                                 "font-size: 16px; font-weight: 700; font-family: monospace;"));
    const QString plate = DryMillRows::first(d, {"truck_number", "vehicle_registration"}, QString());
    if (!plate.isEmpty())
        titleRow->addWidget(wizLabel(plate, AppTheme::sheet(QStringLiteral("background: %mint50; color: %teal700; border-radius: 8px; padding: 2px 8px;"))));
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addWidget(wizLabel(DryMillRows::first(d, {"origin_facility_name"}, QStringLiteral("Origin Station")), AppTheme::sheet(QStringLiteral("color: %slate500;"))));
    return box;
}

void DryMillParchmentReceptionWizard::rebuildStep()
{
    QWidget *content = nullptr;
    switch (m_step) {
    case sealCheck: content = buildSealStep(); break;
    case weighbridge: content = buildWeighStep(); break;
    case qualityMoisture: content = buildMoistureStep(); break;
    case reviewAccept: content = buildReviewStep(); break;
    }
    m_scroll->setWidget(content);
    ScrollSlack::absorb(m_scroll, content->layout());
    updateStepHeader();
    updateActions();
}

void DryMillParchmentReceptionWizard::refresh()
{
    rebuildStep();
}

QWidget *DryMillParchmentReceptionWizard::buildSealStep()
{
    const QVariantMap &d = m_form.dispatch();
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addWidget(wizTitle(QStringLiteral("Security Seal & Lorry Verification")));
    column->addWidget(wizLabel(QStringLiteral("Confirm that the lorry registration and physical numbered seals match the "
                                              "dispatch waybill before breaking the seal at the weighbridge."),
                               AppTheme::sheet(QStringLiteral("color: %slate600;"))));
    auto *summary = wizCard();
    auto *grid = new QGridLayout(summary);
    wizInfoTile(grid, QStringLiteral("Origin Station"), DryMillRows::first(d, {"origin_facility_name"}, QStringLiteral("—")));
    wizInfoTile(grid, QStringLiteral("Lorry Plate"), DryMillRows::first(d, {"truck_number", "vehicle_registration"}, QStringLiteral("—")));
    QString driver = DryMillRows::first(d, {"driver_name"}, QStringLiteral("—"));
    const QString phone = DryMillRows::text(d.value(QStringLiteral("driver_phone")));
    if (!phone.isEmpty())
        driver += QStringLiteral(" (") + phone + QLatin1Char(')');
    wizInfoTile(grid, QStringLiteral("Driver"), driver);
    wizInfoTile(grid, QStringLiteral("Waybill Seal No"), DryMillRows::first(d, {"seal_number", "seal_numbers"}, QStringLiteral("—")));
    wizInfoTile(grid, QStringLiteral("Expected Weight"),
                DryMillRows::first(d, {"expected_weight_kg"}, QStringLiteral("—")) + QStringLiteral(" kg"));
    column->addWidget(summary);

    auto *seal = new QCheckBox;
    seal->setObjectName(QStringLiteral("sealIntact"));
    seal->setChecked(m_form.sealIntact);
    auto *sealText = new QLabel;
    sealText->setWordWrap(true);
    auto showSeal = [this, seal, sealText] {
        const bool intact = m_form.sealIntact;
        seal->setText(intact ? QStringLiteral("Security Seal Intact upon Arrival") : QStringLiteral("Seal Broken / Tampered / Missing"));
        seal->setStyleSheet(intact ? AppTheme::sheet(QStringLiteral("color: %green700; font-weight: 700;")) : AppTheme::sheet(QStringLiteral("color: %red700; font-weight: 700;")));
        sealText->setText(intact ? QStringLiteral("The numbered seals match the dispatch manifest with no tampering observed.")
                                 : QStringLiteral("Broken seal detected. An explanation note and investigation report will be required."));
    };
    showSeal();
    connect(seal, &QCheckBox::toggled, this, [this, showSeal](bool on) {
        m_form.sealIntact = on;
        showSeal();
    });
    column->addWidget(seal);
    column->addWidget(sealText);
    column->addStretch(1);
    return page;
}

QWidget *DryMillParchmentReceptionWizard::buildWeighStep()
{
    const auto errors = m_validateShown ? m_form.weighbridgeErrors() : QList<ParchmentReceptionForm::FieldError>();
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addWidget(wizTitle(QStringLiteral("Weighbridge Net Weight Reconciliation")));
    column->addWidget(wizLabel(QStringLiteral("Enter gross received weight from the electronic weighbridge. The system "
                                              "reconciles it against the dispatched weight."),
                               AppTheme::sheet(QStringLiteral("color: %slate600;"))));
    auto *total = wizField(m_form.totalReceived, QStringLiteral("e.g. 4500.0"), [this](const QString &text) {
        m_form.totalReceived = text;
        updateVariance();
    });
    total->setObjectName(QStringLiteral("totalReceived"));
    total->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(wizLabelled(QStringLiteral("Total Received Weight (kg)"), total, wizFieldError(errors, {}, "total")));
    if (m_form.expectedWeightKg() > 0) {
        auto *expected = Kit::styledFrame(nullptr, QStringLiteral("expectedWeightPanel"), AppTheme::sheet(QStringLiteral("#expectedWeightPanel { background: %slate100; border-radius: 8px; }")));
        auto *expectedColumn = Kit::column(expected, {12, 8, 12, 8}, 2);
        expectedColumn->addWidget(wizLabel(QStringLiteral("WAYBILL EXPECTED WEIGHT"), AppTheme::sheet(QStringLiteral("color: %slate600; font-size: 11px; font-weight: 700;"))));
        expectedColumn->addWidget(wizLabel(IntakeNumbers::fixed(m_form.expectedWeightKg(), 1) + QStringLiteral(" kg"),
                                           AppTheme::sheet(QStringLiteral("color: %slate900; font-size: 16px; font-weight: 700;"))));
        column->addWidget(expected);
    }
    m_varianceBanner = new QFrame;
    m_varianceBanner->setObjectName(QStringLiteral("varianceBannerFrame"));
    auto *bannerRow = Kit::row(m_varianceBanner, {10, 8, 10, 8});
    m_varianceIcon = new QLabel;
    m_varianceIcon->setObjectName(QStringLiteral("varianceIcon"));
    bannerRow->addWidget(m_varianceIcon, 0, Qt::AlignTop);
    m_varianceLabel = wizLabel(QString());
    m_varianceLabel->setObjectName(QStringLiteral("varianceBanner"));
    bannerRow->addWidget(m_varianceLabel, 1);
    column->addWidget(m_varianceBanner);
    updateVariance();
    column->addWidget(wizTitle(QStringLiteral("Lot Lines Received Allocation")));
    for (const QVariantMap &line : m_form.lines()) {
        const QString id = DryMillRows::text(line.value(QStringLiteral("origin_aggregate_lot_id")));
        if (m_form.inputs(id))
            column->addWidget(buildLotLineWeighCard(line, id));
    }
    column->addStretch(1);
    return page;
}

QWidget *DryMillParchmentReceptionWizard::buildLotLineWeighCard(const QVariantMap &line, const QString &lotId)
{
    const auto errors = m_validateShown ? m_form.weighbridgeErrors() : QList<ParchmentReceptionForm::FieldError>();
    ParchmentLineInputs *inputs = m_form.inputs(lotId);
    auto *card = wizCard();
    auto *column = new QVBoxLayout(card);
    column->addWidget(wizLabel(DryMillRows::first(line, {"lot_code"}, QStringLiteral("Parchment Lot")),
                               AppTheme::sheet(QStringLiteral("font-family: monospace; font-weight: 700; color: %teal700;"))));
    column->addWidget(wizLabel(QStringLiteral("Expected: ") + DryMillRows::first(line, {"expected_weight_kg"}, QStringLiteral("—"))
                                   + QStringLiteral(" kg (") + DryMillRows::first(line, {"expected_bags"}, QStringLiteral("—"))
                                   + QStringLiteral(" bags)"),
                               AppTheme::sheet(QStringLiteral("color: %slate500;"))));
    auto *row = new QHBoxLayout;
    auto *weight = wizField(inputs->receivedWeight, QString(), [this, lotId](const QString &t) {
        if (auto *in = m_form.inputs(lotId))
            in->receivedWeight = t;
    });
    weight->setObjectName(QStringLiteral("lineWeight:") + lotId);
    weight->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto *bags = wizField(inputs->bags, QString(), [this, lotId](const QString &t) {
        if (auto *in = m_form.inputs(lotId))
            in->bags = t;
    });
    bags->setObjectName(QStringLiteral("lineBags:") + lotId);
    bags->setInputMethodHints(Qt::ImhDigitsOnly);
    row->addWidget(wizLabelled(QStringLiteral("Received Weight (kg)"), weight, wizFieldError(errors, lotId, "weight")));
    row->addWidget(wizLabelled(QStringLiteral("Bags Count"), bags, wizFieldError(errors, lotId, "bags")));
    column->addLayout(row);
    return card;
}

void DryMillParchmentReceptionWizard::updateVariance()
{
    if (!m_varianceLabel || !m_varianceBanner)
        return;
    const auto banner = m_form.varianceBanner();
    m_varianceBanner->setVisible(banner.has_value());
    if (!banner)
        return;
    using L = ParchmentVarianceBanner::Level;
    // High red with a warning, moderate amber with an information mark, normal green with a check.
    const QColor ink = banner->level == L::high       ? QColor(AppTheme::Palette::red800)
                       : banner->level == L::moderate ? QColor(AppTheme::Palette::amber800)
                                                      : QColor(AppTheme::Palette::green800);
    const char *fill = banner->level == L::high ? AppTheme::Css::red100 : banner->level == L::moderate ? AppTheme::Css::amber100 : AppTheme::Css::green100;
    const QString icon = banner->level == L::high       ? QStringLiteral("warning")
                         : banner->level == L::moderate ? QStringLiteral("info")
                                                        : QStringLiteral("check_circle");
    m_varianceBanner->setStyleSheet(QStringLiteral("#varianceBannerFrame { background: %1; border-radius: 8px; }")
                                        .arg(QString::fromLatin1(fill)));
    m_varianceIcon->setPixmap(AppIcon::icon(icon, 18, ink).pixmap(18, 18));
    m_varianceIcon->setProperty("icon", icon);
    m_varianceLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ink.name()));
    m_varianceLabel->setProperty("level", int(banner->level));
    m_varianceLabel->setText(banner->text);
}

QWidget *DryMillParchmentReceptionWizard::buildMoistureStep()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    if (m_policyLoading) {
        auto *loading = new QHBoxLayout;
        loading->addStretch(1);
        loading->addWidget(new BusyIndicator(20, page, QColor(AppTheme::Palette::teal700)));
        loading->addWidget(wizLabel(QStringLiteral("Loading dry parchment quality policy..."), AppTheme::sheet(QStringLiteral("color: %slate600;"))));
        loading->addStretch(1);
        column->addLayout(loading);
        column->addStretch(1);
        return page;
    }
    if (!m_policy) {
        auto *panel = new QFrame;
        panel->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %amber100; border-radius: 10px;")));
        auto *inner = new QVBoxLayout(panel);
        inner->addWidget(wizLabel(QStringLiteral("Intake Policy Not Active"), AppTheme::sheet(QStringLiteral("font-weight: 700; color: %amber800;"))));
        inner->addWidget(wizLabel(QStringLiteral("A dry parchment policy (intake grades, moisture thresholds, storage bays) "
                                                 "is required to inspect and receive incoming parchment."),
                                  AppTheme::sheet(QStringLiteral("color: %amber800;"))));
        auto *reload = new QPushButton(QStringLiteral("Reload Policy"));
        connect(reload, &QPushButton::clicked, this, [this] {
            m_policyLoading = true;
            rebuildStep();
            bootstrap();
        });
        inner->addWidget(reload, 0, Qt::AlignLeft);
        column->addWidget(panel);
        column->addStretch(1);
        return page;
    }
    column->addWidget(wizTitle(QStringLiteral("Quality & Moisture Inspection")));
    column->addWidget(wizLabel(QStringLiteral("Sample each parchment lot. Target moisture is ≤ 12.0% for safe dry milling "
                                              "and warehouse storage."),
                               AppTheme::sheet(QStringLiteral("color: %slate600;"))));
    for (const QVariantMap &line : m_form.lines()) {
        const QString id = DryMillRows::text(line.value(QStringLiteral("origin_aggregate_lot_id")));
        if (m_form.inputs(id))
            column->addWidget(buildLotLineQualityCard(line, id));
    }
    column->addStretch(1);
    return page;
}

QWidget *DryMillParchmentReceptionWizard::buildLotLineQualityCard(const QVariantMap &line, const QString &lotId)
{
    ParchmentLineInputs *inputs = m_form.inputs(lotId);
    auto *card = wizCard();
    auto *grid = new QGridLayout(card);
    auto *chip = new QHBoxLayout;
    chip->addWidget(wizLabel(DryMillRows::first(line, {"lot_code"}, QStringLiteral("Parchment Lot")),
                             AppTheme::sheet(QStringLiteral("font-family: monospace; font-weight: 700; color: %teal700;"))));
    chip->addStretch(1);
    chip->addWidget(wizLabel(QStringLiteral("Standard: ≤ 12.0% Moisture"), AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 12px;"))));
    grid->addLayout(chip, 0, 0, 1, 2);

    auto *grade = new QComboBox;
    grade->setObjectName(QStringLiteral("grade:") + lotId);
    for (const QString &code : ParchmentReceptionForm::gradeCodes(m_policy))
        grade->addItem(code, code);
    // No entry is current until the line has a grade.
    grade->setCurrentIndex(inputs->intakeGrade ? grade->findData(*inputs->intakeGrade) : -1);
    connect(grade, &QComboBox::currentIndexChanged, this, [this, lotId, grade](int) {
        if (auto *in = m_form.inputs(lotId)) {
            const QVariant code = grade->currentData();
            in->intakeGrade = code.isValid() ? std::optional<QString>(code.toString()) : std::nullopt;
        }
    });
    grid->addWidget(wizLabelled(QStringLiteral("Intake Grade"), grade), 1, 0);

    auto *silo = new QComboBox;
    silo->setObjectName(QStringLiteral("silo:") + lotId);
    for (const QVariantMap &location : std::as_const(m_storageLocations)) {
        const QString code = DryMillRows::text(location.value(QStringLiteral("location_code")));
        silo->addItem(code, code);
    }
    silo->setCurrentIndex(inputs->storageLocation.isEmpty() ? -1 : silo->findData(inputs->storageLocation));
    connect(silo, &QComboBox::currentIndexChanged, this, [this, lotId, silo](int) {
        if (auto *in = m_form.inputs(lotId))
            in->storageLocation = silo->currentData().toString();
    });
    grid->addWidget(wizLabelled(QStringLiteral("Storage Silo / Bay"), silo), 1, 1);

    struct Measure {
        const char *label;
        QString ParchmentLineInputs::*field;
        const char *name;
    };
    const Measure measures[] = {{"Moisture % (Target ≤12%)", &ParchmentLineInputs::moisture, "moisture"},
                                {"Foreign Matter %", &ParchmentLineInputs::foreignMatter, "foreignMatter"},
                                {"Insect Damage %", &ParchmentLineInputs::insectDamage, "insectDamage"},
                                {"Visible Defects %", &ParchmentLineInputs::visibleDefects, "visibleDefects"}};
    int index = 0;
    for (const Measure &m : measures) {
        auto *field = wizField(inputs->*m.field, QString(), [this, lotId, member = m.field](const QString &t) {
            if (auto *in = m_form.inputs(lotId))
                in->*member = t;
        });
        field->setObjectName(QString::fromLatin1(m.name) + QLatin1Char(':') + lotId);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        grid->addWidget(wizLabelled(QString::fromUtf8(m.label), field), 2 + index / 2, index % 2);
        ++index;
    }

    auto *colour = new QComboBox;
    colour->addItem(QStringLiteral("Normal (Greenish/Cream)"), QStringLiteral("normal"));
    colour->addItem(QStringLiteral("Faded / Aged"), QStringLiteral("faded"));
    colour->addItem(QStringLiteral("Discoloured / Spotted"), QStringLiteral("discoloured"));
    colour->setCurrentIndex(std::max(0, colour->findData(inputs->colourCondition)));
    connect(colour, &QComboBox::currentIndexChanged, this, [this, lotId, colour](int) {
        if (auto *in = m_form.inputs(lotId))
            in->colourCondition = colour->currentData().toString();
    });
    grid->addWidget(wizLabelled(QStringLiteral("Colour Condition"), colour), 4, 0);
    auto *mould = new QCheckBox(QStringLiteral("Mould or off odour detected"));
    mould->setChecked(inputs->mouldOdour);
    connect(mould, &QCheckBox::toggled, this, [this, lotId](bool on) {
        if (auto *in = m_form.inputs(lotId))
            in->mouldOdour = on;
    });
    grid->addWidget(mould, 4, 1, Qt::AlignBottom);
    return card;
}

QWidget *DryMillParchmentReceptionWizard::buildReviewStep()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addWidget(wizTitle(QStringLiteral("Reception Reconciliation & Acceptance")));
    column->addWidget(wizLabel(QStringLiteral("Confirm all parameters before recording acceptance into facility stock."),
                               AppTheme::sheet(QStringLiteral("color: %slate600;"))));
    auto *summary = wizCard();
    auto *grid = new QGridLayout(summary);
    {
        // "Intact ✓" or "Broken / Disputed ⚠": the mark is drawn as an icon, the bundled
        // font having no such glyph.
        const int row = grid->rowCount();
        auto *name = wizLabel(QStringLiteral("Security Seal"), AppTheme::sheet(QStringLiteral("color: %slate500;")));
        name->setFixedWidth(170);
        grid->addWidget(name, row, 0);
        auto *value = new QWidget;
        value->setObjectName(QStringLiteral("sealSummary"));
        value->setAccessibleName(m_form.sealIntact ? QStringLiteral("Intact ✓") : QStringLiteral("Broken / Disputed ⚠"));
        auto *valueRow = Kit::row(value, {0, 0, 0, 0}, 6);
        valueRow->addWidget(wizLabel(m_form.sealIntact ? QStringLiteral("Intact") : QStringLiteral("Broken / Disputed"),
                                     AppTheme::sheet(QStringLiteral("color: %slate900; font-weight: 600;"))));
        QLabel *mark = m_form.sealIntact ? AppIcon::label(QStringLiteral("check"), 16, QColor(AppTheme::Palette::green700))
                                         : AppIcon::label(QStringLiteral("warning"), 16, QColor(AppTheme::Palette::amber700));
        mark->setObjectName(QStringLiteral("sealMark"));
        mark->setProperty("icon", m_form.sealIntact ? QStringLiteral("check") : QStringLiteral("warning"));
        valueRow->addWidget(mark);
        valueRow->addStretch(1);
        grid->addWidget(value, row, 1);
    }
    wizInfoTile(grid, QStringLiteral("Total Weighbridge Weight"), m_form.totalReceived + QStringLiteral(" kg"));
    for (const QVariantMap &line : m_form.lines()) {
        const QString id = DryMillRows::text(line.value(QStringLiteral("origin_aggregate_lot_id")));
        const ParchmentLineInputs *in = m_form.inputs(id);
        if (!in)
            continue;
        auto *divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        grid->addWidget(divider, grid->rowCount(), 0, 1, 2);
        wizInfoTile(grid, QStringLiteral("Lot Code"), DryMillRows::first(line, {"lot_code"}, QStringLiteral("—")));
        wizInfoTile(grid, QStringLiteral("Accepted Weight"), in->receivedWeight + QStringLiteral(" kg"));
        wizInfoTile(grid, QStringLiteral("Sample Moisture"), in->moisture + QStringLiteral("%"));
        wizInfoTile(grid, QStringLiteral("Assigned Grade"), in->intakeGrade.value_or(QStringLiteral("—")));
        wizInfoTile(grid, QStringLiteral("Storage Bay/Silo"), in->storageLocation);
    }
    column->addWidget(summary);
    auto *notes = new QPlainTextEdit(m_form.notes);
    notes->setObjectName(QStringLiteral("receptionNotes"));
    notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 3 + 16);
    connect(notes, &QPlainTextEdit::textChanged, this, [this, notes] { m_form.notes = notes->toPlainText(); });
    column->addWidget(wizLabelled(QStringLiteral("Weighbridge & Quality Notes (required if seal broken or variance >5%)"), notes));
    column->addStretch(1);
    return page;
}

void DryMillParchmentReceptionWizard::updateStepHeader()
{
    for (int i = 0; i < m_stepBars.size(); ++i) {
        const bool reached = i <= int(m_step);
        m_stepBars[i]->setStyleSheet(reached ? AppTheme::sheet(QStringLiteral("background: %teal700; border-radius: 2px;"))
                                             : AppTheme::sheet(QStringLiteral("background: %slate200; border-radius: 2px;")));
        m_stepLabels[i]->setStyleSheet(i == int(m_step) ? AppTheme::sheet(QStringLiteral("color: %teal700; font-weight: 700; font-size: 12px;"))
                                       : reached        ? AppTheme::sheet(QStringLiteral("color: %slate800; font-size: 12px;"))
                                                        : AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 12px;")));
    }
}

void DryMillParchmentReceptionWizard::updateActions()
{
    m_acceptSpinner->setVisible(m_submitting && m_step == reviewAccept);
    m_accept->setIcon(m_submitting ? QIcon() : AppIcon::icon(QStringLiteral("check"), 18, QColor(Qt::white)));
    m_back->setVisible(m_step != sealCheck);
    m_next->setVisible(m_step != reviewAccept);
    m_accept->setVisible(m_step == reviewAccept);
    m_back->setEnabled(!m_submitting);
    m_next->setEnabled(!m_submitting);
    m_accept->setEnabled(!m_submitting);
    m_accept->setText(m_submitting ? QStringLiteral("Recording Acceptance...") : QStringLiteral("Accept into Mill Stock"));
    if (m_submitting) {
        // The small spinner sits in front of the caption, where the icon was.
        const int text = m_accept->fontMetrics().horizontalAdvance(m_accept->text());
        m_acceptSpinner->move(qMax(8, (m_accept->width() - text) / 2 - 24), (m_accept->height() - 16) / 2);
    }
}

void DryMillParchmentReceptionWizard::goBack()
{
    if (m_submitting || m_step == sealCheck)
        return;
    m_step = Step(int(m_step) - 1);
    rebuildStep();
}

void DryMillParchmentReceptionWizard::nextStep()
{
    if (m_submitting || m_step == reviewAccept)
        return;
    if (m_step == weighbridge && !m_form.weighbridgeErrors().isEmpty()) {
        m_validateShown = true;
        rebuildStep();
        return;
    }
    if (m_step == qualityMoisture) {
        if (m_policyLoading || !m_policy) {
            AppToast::warning(this, QStringLiteral("Configure or load the dry parchment intake policy first."));
            return;
        }
        if (const auto refusal = m_form.qualityStepError(m_policy)) {
            AppToast::error(this, *refusal);
            return;
        }
    }
    m_validateShown = false;
    m_step = Step(int(m_step) + 1);
    rebuildStep();
}

QCoro::Task<> DryMillParchmentReceptionWizard::bootstrap()
{
    QPointer<DryMillParchmentReceptionWizard> self(this);
    AppState *state = &m_state;
    const QString forDispatch = m_form.dispatchId();
    std::optional<QVariantMap> policy;
    QList<QVariantMap> locations;
    try {
        policy = co_await state->loadActiveCoffeeFormPolicy(QStringLiteral("dry_parchment"));
        locations = co_await state->loadFacilityStorageLocations();
    } catch (...) {
        locations.clear();
    }
    // A load for a waybill the wizard has moved on from changes nothing.
    if (!self || m_form.dispatchId() != forDispatch)
        co_return;
    m_policy = policy;
    m_storageLocations = locations;
    m_policyLoading = false;
    m_form.prefill(m_policy, m_storageLocations);
    if (m_step == qualityMoisture || m_step == reviewAccept)
        rebuildStep();
}

QCoro::Task<> DryMillParchmentReceptionWizard::confirm()
{
    if (m_submitting)
        co_return;
    if (m_form.lines().isEmpty()) {
        AppToast::error(this, QStringLiteral("This waybill has no parchment lot lines."));
        co_return;
    }
    QPointer<DryMillParchmentReceptionWizard> self(this);
    m_submitting = true;
    updateActions();
    if (const auto refusal = m_form.lineSumError()) {
        AppToast::error(this, *refusal);
        m_submitting = false;
        updateActions();
        co_return;
    }
    AppState *state = &m_state;
    QVariantMap result;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        result = co_await state->receiveParchmentWaybillAtDryMill(m_form.clientOperationId(), m_form.dispatchId(),
                                                                  m_form.notes, m_form.receivedLines(), m_form.sealIntact,
                                                                  m_form.totalReceivedKg());
    });
    if (!self)
        co_return;
    if (failure) {
        showFailure(failure);
        m_submitting = false;
        updateActions();
        co_return;
    }
    if (result.value(QStringLiteral("status")).toString() == QLatin1String("disputed")) {
        const QString message = DryMillRows::text(result.value(QStringLiteral("message")));
        AppToast::warning(this, message.isEmpty() ? QStringLiteral("Receipt recorded as disputed.") : message);
    } else {
        const QString number = DryMillRows::text(result.value(QStringLiteral("reception_number")));
        // The steps' refusals no longer hold once the reception is recorded.
        ToastWidget::dismissAll(window());
        ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Parchment Accepted"),
                                                                           QStringLiteral("check_circle"), 480);
        auto *dialog = new ModalDialog(this, options);
        dialog->setObjectName(QStringLiteral("parchmentAcceptedDialog"));
        auto *column = Kit::column(dialog, {dialog->sideMargin(), 0, dialog->sideMargin(), 4});
        column->addWidget(wizLabel(number.isEmpty()
                                       ? QStringLiteral("Lots are in reception and ready to issue to hulling.")
                                       : QStringLiteral("Reception ") + number
                                             + QStringLiteral(" recorded. Lots are in facility inventory and ready for processing.")));
        auto *done = new QPushButton(QStringLiteral("Done"));
        done->setObjectName(QStringLiteral("parchmentAcceptedDone"));
        connect(done, &QPushButton::clicked, dialog, &ModalDialog::accept);
        column->addWidget(dialog->actionRow({done}));
        // Closing the dialog (Done or a tap outside) closes the wizard.
        connect(dialog, &ModalDialog::finished, this, [this] {
            m_submitting = false;
            updateActions();
            close();
        });
        dialog->open();
        co_return;
    }
    m_submitting = false;
    updateActions();
    close();
}

void DryMillParchmentReceptionWizard::close()
{
    if (m_embedded) {
        // The console may delete this wizard from either callback.
        const auto onReceived = m_onReceived;
        const auto onClose = m_onClose;
        if (onReceived)
            onReceived();
        if (onClose)
            onClose();
        return;
    }
    SafeNavigation::popOrReplace(this);
}

void DryMillParchmentReceptionWizard::showFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PostgrestException &e) {
        const QStringList block = DryMillLog::framedQueryError(error, QStringLiteral("🚨 [DryMillReceptionFlow] "),
                                                               QStringLiteral(" during parchment acceptance:"));
        DryMillLog::warn(block.join(QLatin1Char('\n')));
        QString message = e.message();
        if (!e.details.trimmed().isEmpty())
            message += QStringLiteral(" (") + e.details + QLatin1Char(')');
        // A refusal worded for people is quoted; a database's own wording reads as its class.
        AppToast::error(this, UserErrorText::quotedOrClassified(error, message, QStringLiteral("Dry mill reception")));
        return;
    } catch (...) {
    }
    DryMillLog::warn(QStringLiteral("🚨 [DryMillReceptionFlow] Unexpected error during parchment acceptance: ")
                     + DispatchErrorText::full(error) + QStringLiteral("\n   rethrown to the caller"));
    AppToast::error(this, UserErrorText::ownWordsOrClassified(error, QStringLiteral("Dry mill reception")));
}

QCoro::Task<> openDryMillParchmentReceptionWizard(QWidget *context, QVariantMap dispatch)
{
    Navigator *navigator = SafeNavigation::navigatorOf(context);
    if (!navigator)
        co_return;
    AppState *state = &AppState::instance();
    Navigator::PageBuilder builder = [state, dispatch](QWidget *parent) -> QWidget * {
        return new DryMillParchmentReceptionWizard(*state, dispatch, false, {}, {}, parent);
    };
    co_await NavigatorResults::pushForResult(navigator, QStringLiteral("DryMillParchmentReceptionWizard"), std::move(builder));
}
