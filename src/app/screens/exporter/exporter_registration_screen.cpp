/*
 * Runs a four-step registration form: organisation, depot, documents, then an audit page from
 * which the application is submitted. The input fields hold the typed values, m_step, m_busy and
 * m_staged hold the rest, and refresh() brings the widgets in line with them after a change. A
 * saved draft or earlier application is loaded at the start and fills fields the user has not
 * touched. Leaving the depot step saves a draft, whose id the document uploads and the submission
 * both need. The backend calls are coroutines that can outlive the screen, so they check a
 * QPointer after waiting before they touch it again. After a successful submission the wizard is
 * hidden and a tracking screen takes its place.
 */
#include "screens/exporter/exporter_registration_screen.h"

#include "navigation/safe_navigation.h"
#include "platform/files/file_picker.h"
#include "screens/exporter/exporter_application_tracking_screen.h"
#include "screens/exporter/exporter_registration_parts.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "services/app_state.h"
#include "services/exporter/exporter_compliance_documents.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_values.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/exporter/exporter_notice.h"
#include "widgets/kit/kit.h"
#include "widgets/toast_widget.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

namespace Rules = ExporterRegistrationRules;
namespace Docs = ExporterComplianceDocuments;

// Shared by the form and the footer buttons, so their edges line up on a wide window.
constexpr int kRegistrationFormWidth = 720;

QString plainOf(const QPlainTextEdit *edit)
{
    return edit->toPlainText();
}

// Centres the content and caps its width. With stretches of 1, 100 and 1 the content takes nearly
// all of a narrow row; once it reaches maxWidth the two sides share the rest, so a 1000 px row
// with a 720 px cap leaves about 140 px on each side.
QWidget *centredColumn(QWidget *content, int maxWidth)
{
    auto *row = new QWidget;
    auto *layout = Kit::row(row, {0, 0, 0, 0});
    content->setMaximumWidth(maxWidth);
    layout->addStretch(1);
    layout->addWidget(content, 100);
    layout->addStretch(1);
    return row;
}

} // namespace

// The order matters: buildForm() creates the widgets that refresh() writes to, and the load comes
// last because it fills those fields. The load is started and not awaited, so the form is usable
// while the answer is pending.
ExporterRegistrationScreen::ExporterRegistrationScreen(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("exporterRegistrationScreen"));
    ExporterResponsiveLayout::fillPageGround(this);
    auto *outer = Kit::column(this, {0, 0, 0, 0}, 0);
    // The blank subtitle is a placeholder: refresh() finds its label by name and writes the step
    // number and title into it.
    m_appBar = new ExporterAppBar(QStringLiteral("Exporter Workspace Setup"), QStringLiteral(" "), {}, this);
    m_appBar->setAlwaysShowBack(true);
    m_appBar->backButton()->setObjectName(QStringLiteral("registrationAppBarBack"));
    m_appBar->setBackHandler([this] { back(); });
    outer->addWidget(m_appBar);
    buildForm();
    refresh();
    loadSavedRegistration();
}

ExporterRegistrationScreen::~ExporterRegistrationScreen() = default;

// ---- Building ----

QWidget *ExporterRegistrationScreen::labelled(const QString &label, const QString &icon, QWidget *field)
{
    // The box has no parent yet; the section card it is handed to takes it over. The field moves
    // into the box and is then deleted along with it.
    auto *box = new QWidget;
    auto *column = Kit::column(box, {0, 0, 0, 0}, 6);
    auto *top = Kit::row(nullptr, 6);
    top->addWidget(Kit::iconLabel(icon, 14, QColor::fromRgba(AppTheme::Palette::slate500), box));
    top->addWidget(Kit::text(label, {13, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, box, Kit::TextLook::body),
                   1);
    column->addLayout(top);
    field->setParent(box);
    column->addWidget(field);
    return box;
}

QLineEdit *ExporterRegistrationScreen::lineField(const QString &objectName, const QString &label, const QString &hint,
                                                 const QString &, bool numeric)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setProperty("fieldLabel", label);
    // This hint addresses on-screen keyboards and does not filter what is typed. The capacity can
    // still hold any text, and the rules have to parse it.
    if (numeric)
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited fires for the user's own edits and not for setText(), so default values and
    // loaded values do not count as typed.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { m_edited.insert(edit); });
    // textChanged fires for edits by code as well. While a snapshot is being applied the rebuild
    // is held back; otherwise the audit page would be built anew for field after field, although
    // applyRegistrationSnapshot() ends with a refresh that does it once.
    connect(edit, &QLineEdit::textChanged, this, [this] {
        if (!m_applyingSnapshot && m_step == Step::audit)
            rebuildAuditStep();
    });
    return edit;
}

QPlainTextEdit *ExporterRegistrationScreen::addressField(const QString &objectName, const QString &label,
                                                         const QString &hint, const QString &)
{
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setProperty("fieldLabel", label);
    // Tab moves on to the next field, as it does in the single-line fields, instead of inserting a
    // tab character.
    edit->setTabChangesFocus(true);
    // Room for two lines of text plus 26 px for padding and frame.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 2 + 26);
    // QPlainTextEdit has no signal for user edits alone, so m_applyingSnapshot has to tell the two
    // apart. Without that test a loaded address would be marked as typed, and a later snapshot
    // could not replace it.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
        if (!m_applyingSnapshot)
            m_edited.insert(edit);
    });
    return edit;
}

QWidget *ExporterRegistrationScreen::buildOrganisationStep()
{
    m_legalName = lineField(QStringLiteral("legalNameField"), QStringLiteral("Legal Organisation Name"),
                            QStringLiteral("e.g. Highland Coffee Exporters Ltd"), QStringLiteral("warehouse"));
    m_registrationNumber = lineField(QStringLiteral("registrationNumberField"), QStringLiteral("Registration Number (Optional)"),
                                     QStringLiteral("e.g. PVT/2019/123456"), QStringLiteral("description"));
    m_countryCode = lineField(QStringLiteral("countryCodeField"), QStringLiteral("Country Code"), QStringLiteral("e.g. KE"),
                              QStringLiteral("map"));
    // A default set by code does not mark the field as edited, so a loaded registration can still
    // replace it.
    m_countryCode->setText(QStringLiteral("KE"));
    m_jurisdiction = lineField(QStringLiteral("jurisdictionField"), QStringLiteral("Regulatory Jurisdiction"),
                               QStringLiteral("e.g. AFA Coffee Directorate"), QStringLiteral("verified_user"));
    m_registeredAddress = addressField(QStringLiteral("registeredAddressField"), QStringLiteral("Registered Headquarters Address"),
                                       QStringLiteral("Physical office address, building, town"), QStringLiteral("store"));
    return registrationSectionCard(Rules::cardTitle(Step::organisation), Rules::cardSubtitle(Step::organisation),
                                   QStringLiteral("warehouse"),
                                   {labelled(QStringLiteral("Legal Organisation Name"), QStringLiteral("warehouse"), m_legalName),
                                    labelled(QStringLiteral("Registration Number (Optional)"), QStringLiteral("description"),
                                             m_registrationNumber),
                                    labelled(QStringLiteral("Country Code"), QStringLiteral("map"), m_countryCode),
                                    labelled(QStringLiteral("Regulatory Jurisdiction"), QStringLiteral("verified_user"),
                                             m_jurisdiction),
                                    labelled(QStringLiteral("Registered Headquarters Address"), QStringLiteral("store"),
                                             m_registeredAddress)});
}

QWidget *ExporterRegistrationScreen::buildDepotStep()
{
    m_depotName = lineField(QStringLiteral("depotNameField"), QStringLiteral("Depot Name"),
                            QStringLiteral("e.g. Nairobi Central Consignment Depot"), QStringLiteral("warehouse"));
    m_depotCode = lineField(QStringLiteral("depotCodeField"), QStringLiteral("Depot Code"), QStringLiteral("e.g. NBO-01"),
                            QStringLiteral("qr_scanner"));
    m_depotAddress = addressField(QStringLiteral("depotAddressField"), QStringLiteral("Depot Physical Address"),
                                  QStringLiteral("Plot / road / county details for physical inspection"), QStringLiteral("map"));
    m_capacity = lineField(QStringLiteral("capacityField"), QStringLiteral("Declared Storage Capacity (kg)"),
                           QStringLiteral("e.g. 150000"), QStringLiteral("inventory_box"), true);
    // The preview connects to the capacity field in its constructor, so m_capacity has to exist by
    // now.
    auto *preview = new WarehouseCapacityPreview(m_capacity);
    return registrationSectionCard(Rules::cardTitle(Step::depot), Rules::cardSubtitle(Step::depot),
                                   QStringLiteral("local_shipping"),
                                   {labelled(QStringLiteral("Depot Name"), QStringLiteral("warehouse"), m_depotName),
                                    labelled(QStringLiteral("Depot Code"), QStringLiteral("qr_scanner"), m_depotCode),
                                    labelled(QStringLiteral("Depot Physical Address"), QStringLiteral("map"), m_depotAddress),
                                    labelled(QStringLiteral("Declared Storage Capacity (kg)"), QStringLiteral("inventory_box"),
                                             m_capacity),
                                    preview});
}

// Builds everything that outlives a step change: notice, indicator, the four step pages and the
// footer. The contents of the documents and audit pages are left out here, since they depend on
// data that changes.
void ExporterRegistrationScreen::buildForm()
{
    m_form = new QWidget;
    auto *column = Kit::column(m_form, {0, 0, 0, 0}, 16);
    m_loadingBar = new Kit::Spinner(QStringLiteral("exporterSpinner"), 20, m_form);
    column->addWidget(m_loadingBar, 0, Qt::AlignHCenter);
    m_notice = Kit::text(QStringLiteral("Showing your existing exporter organisation profile. You may modify fields to "
                                        "submit an updated profile or compliance documents."),
                         {13, 400, QColor(AppTheme::Palette::blue800)}, m_form, Kit::TextLook::body);
    m_notice->setObjectName(QStringLiteral("existingProfileNotice"));
    m_notice->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %blue800; background: %blue50; border: 1px solid %blue200;"
                                           " border-radius: 12px; padding: 10px 12px;")));
    column->addWidget(m_notice);
    m_indicator = new RegistrationStepIndicator(m_form);
    column->addWidget(m_indicator);
    m_steps = new QWidget(m_form);
    auto *stepColumn = Kit::column(m_steps, {0, 0, 0, 0});
    // The pages must be added in the order of the Step values, because refresh() shows the page
    // whose layout index equals the current step.
    stepColumn->addWidget(buildOrganisationStep());
    stepColumn->addWidget(buildDepotStep());
    // This page and the audit page start as empty containers with a layout. Their rebuild
    // functions clear and fill that layout each time refresh() runs on their step.
    m_documentsPage = new QWidget;
    new QVBoxLayout(m_documentsPage);
    m_documentsPage->layout()->setContentsMargins(0, 0, 0, 0);
    stepColumn->addWidget(m_documentsPage);
    m_auditPage = new QWidget;
    new QVBoxLayout(m_auditPage);
    m_auditPage->layout()->setContentsMargins(0, 0, 0, 0);
    stepColumn->addWidget(m_auditPage);
    column->addWidget(m_steps);

    ExporterListView *list = ExporterResponsiveLayout::constrainedListView(this, {centredColumn(m_form, kRegistrationFormWidth)});
    list->setObjectName(QStringLiteral("registrationFormList"));
    layout()->addWidget(list);
    // The list takes the spare height, which keeps the footer bar at the bottom.
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(list, 1);

    QFrame *bar = ExporterResponsiveLayout::footerBar(QStringLiteral("registrationBottomBar"), this);
    auto *buttons = new QWidget;
    auto *row = Kit::row(buttons, {0, 0, 0, 0}, 12);
    m_backButton = Kit::secondaryButton(QStringLiteral("Back"), buttons);
    m_backButton->setObjectName(QStringLiteral("registrationBackButton"));
    connect(m_backButton, &QPushButton::clicked, this, [this] { goToStep(Step(int(m_step) - 1)); });
    m_primary = Kit::primaryButton(QStringLiteral("Continue"), buttons);
    m_primary->setObjectName(QStringLiteral("registrationPrimaryButton"));
    // While busy a small spinner stands just left of the centred "Processing...".
    auto *inside = Kit::row(m_primary, {0, 0, 0, 0}, 0);
    inside->addStretch(1);
    m_primarySpinner = new Kit::Spinner(QStringLiteral("exporterSpinner"), 16, m_primary, Qt::white);
    m_primarySpinner->setObjectName(QStringLiteral("registrationPrimarySpinner"));
    m_primarySpinner->hide();
    inside->addWidget(m_primarySpinner, 0, Qt::AlignVCenter);
    QFont caption = m_primary->font();
    caption.setBold(true);
    // Reserves the width of the bold busy caption plus 24 px to the right of the spinner. The
    // stretches on both sides centre spinner and gap together, so the spinner lands just left of
    // the button's own centred text.
    inside->addSpacing(QFontMetrics(caption).horizontalAdvance(QStringLiteral("Processing...")) + 24);
    inside->addStretch(1);
    connect(m_primary, &QPushButton::clicked, this, [this] { primaryAction(); });
    // Stretches of 1 and 2 give Back a third of the row and the main button two thirds. On the
    // first step Back is hidden and the main button has the row to itself.
    row->addWidget(m_backButton, 1);
    row->addWidget(m_primary, 2);
    auto *barLayout = Kit::column(bar, {20, 12, 20, 12});
    barLayout->addWidget(centredColumn(buttons, kRegistrationFormWidth));
    layout()->addWidget(bar);
    // Snack bars float above the footer buttons.
    setProperty("exporterFooterHeight", 76);

    // Going back through the indicator is refused while a request runs, in line with the Back
    // button, which is disabled then.
    m_indicator->setTapHandler([this](int step) {
        if (!m_busy && step < int(m_step))
            goToStep(Step(step));
    });
}

// Recreates the readiness panel and the document cards from m_staged. The cards do not change
// after construction, so this is how a new upload or a change of m_busy becomes visible.
void ExporterRegistrationScreen::rebuildDocumentsStep()
{
    QLayout *layout = m_documentsPage->layout();
    Kit::clearLayout(layout);
    const Docs::Readiness readiness = Docs::readiness(m_staged);
    QList<QWidget *> contents;
    contents.append(new DocumentReadiness(readiness.verified, readiness.required));
    // The card keeps this callback, so it goes through a guarded pointer rather than a bare this.
    QPointer<ExporterRegistrationScreen> self(this);
    for (const ExporterComplianceDocumentType &type : Docs::types()) {
        // Left without a value when nothing is staged for the type, which makes the card an empty
        // upload slot.
        std::optional<QVariantMap> row;
        if (m_staged.contains(type.code))
            row = m_staged.value(type.code);
        contents.append(new DocumentCard(type, row, m_busy, [self](QString code) {
            if (self)
                self->pickDocument(code);
        }));
    }
    layout->addWidget(registrationSectionCard(Rules::cardTitle(Step::documents), Rules::cardSubtitle(Step::documents),
                                              QStringLiteral("description"), contents));
}

// Recreates the audit page from the current fields and staged documents, so the summary matches
// what would be sent. It runs on each refresh of this step and on edits of the line fields while
// the step is shown.
void ExporterRegistrationScreen::rebuildAuditStep()
{
    QLayout *layout = m_auditPage->layout();
    // The tick is saved before the old check box is removed; otherwise a rebuild, such as the one
    // when busy starts, would lose the user's confirmation.
    if (m_declaration)
        m_declarationTicked = m_declaration->isChecked();
    Kit::clearLayout(layout);
    // The old box went with the cleared layout. Until the new one exists, declarationConfirmed()
    // falls back on the saved tick instead of following a stale pointer.
    m_declaration = nullptr;
    const ExporterRegistrationFields f = fields();
    // submit() runs the same check with the same inputs, so the banner and the refusal give the
    // same reason. No value means the check passed.
    const std::optional<QString> failure = Rules::auditFailure(f, Docs::allRequiredClean(m_staged));
    auto *banner = new QFrame;
    banner->setObjectName(QStringLiteral("auditBanner"));
    banner->setProperty("passed", !failure.has_value());
    banner->setAttribute(Qt::WA_StyledBackground, true);
    banner->setStyleSheet(!failure ? AppTheme::sheet(QStringLiteral("QFrame#auditBanner { background: %green50; border: 1px solid %green200;"
                                                    " border-radius: 14px; }"))
                                   : AppTheme::sheet(QStringLiteral("QFrame#auditBanner { background: %amber50; border: 1px solid %amber200;"
                                                    " border-radius: 14px; }")));
    auto *bannerRow = Kit::row(banner, {14, 12, 14, 12}, 10);
    bannerRow->addWidget(Kit::iconLabel(!failure ? QStringLiteral("verified") : QStringLiteral("warning"), 22,
                                        !failure ? QColor::fromRgba(AppTheme::Palette::green700)
                                                 : QColor::fromRgba(AppTheme::Palette::amber700),
                                        banner),
                         0, Qt::AlignTop);
    auto *bannerLines = new QVBoxLayout;
    QLabel *bannerTitle = Kit::text(
        !failure ? QStringLiteral("EUDR & AFA Traceability Pre-check Passed")
                 : QStringLiteral("EUDR & AFA Traceability Pre-check Incomplete"),
        {14, 700,
         !failure ? QColor::fromRgba(AppTheme::Palette::green700) : QColor::fromRgba(AppTheme::Palette::amber700)},
        banner, Kit::TextLook::body);
    bannerTitle->setObjectName(QStringLiteral("auditBannerTitle"));
    bannerLines->addWidget(bannerTitle);
    QLabel *bannerText =
        Kit::text(!failure ? QStringLiteral("All mandatory fields and verified compliance documents are "
                                            "staged.")
                           : *failure,
                  {12, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, banner, Kit::TextLook::body);
    bannerText->setObjectName(QStringLiteral("auditBannerText"));
    bannerLines->addWidget(bannerText);
    bannerRow->addLayout(bannerLines, 1);

    QList<QPair<QString, QString>> organisation{
        {QStringLiteral("Legal Name"), f.legalName},
        {QStringLiteral("Registration No."), f.registrationNumber.isEmpty() ? QStringLiteral("Not specified") : f.registrationNumber},
        {QStringLiteral("Country / Jurisdiction"), f.countryCode + QStringLiteral(" \u2022 ") + f.jurisdiction},
        {QStringLiteral("Registered Address"), f.registeredAddress}};
    QList<QPair<QString, QString>> warehouse{
        {QStringLiteral("Depot Name & Code"), f.depotName + QStringLiteral(" (") + f.depotCode + QLatin1Char(')')},
        {QStringLiteral("Declared Capacity"), Rules::declaredCapacityLine(f.capacity)},
        {QStringLiteral("Physical Address"), f.depotAddress}};
    QList<QPair<QString, QString>> manifest;
    // Walking the known types keeps the manifest in their order, whatever order the documents were
    // staged in. Types without a staged row are left out.
    for (const ExporterComplianceDocumentType &type : Docs::types()) {
        if (!m_staged.contains(type.code))
            continue;
        // A row without a usable file name still gets its line, with "Uploaded file" as the text.
        manifest.append({type.label, ExporterValues::textOr(m_staged.value(type.code).value(QStringLiteral("file_name")),
                                                            QStringLiteral("Uploaded file"))});
    }
    m_declaration = new QCheckBox;
    m_declaration->setObjectName(QStringLiteral("declarationCheckBox"));
    // The saved tick is restored before the signal is connected, so the restoring itself does not
    // call the handler.
    m_declaration->setChecked(m_declarationTicked);
    m_declaration->setEnabled(!m_busy);
    m_declaration->setStyleSheet(AppTheme::sheet(QStringLiteral("QCheckBox { font-size: 13px; color: %slate800; }")));
    // Keeps the saved value up to date, so it is right whenever the box does not exist.
    connect(m_declaration, &QCheckBox::toggled, this, [this](bool on) { m_declarationTicked = on; });
    auto *declarationBox = new QWidget;
    auto *declarationLayout = Kit::row(declarationBox, {0, 0, 0, 0});
    // A long sentence wraps inside a label; the box beside it ticks it.
    declarationLayout->addWidget(m_declaration, 0, Qt::AlignTop);
    QLabel *declarationText =
        Kit::text(QStringLiteral("I certify that all declared organisation details, storage "
                                 "capacities, and compliance documents are authentic and "
                                 "compliant with EUDR & AFA statutory standards."),
                  {13, 400, QColor(AppTheme::Palette::slate800)}, declarationBox, Kit::TextLook::body);
    declarationText->setObjectName(QStringLiteral("declarationText"));
    declarationLayout->addWidget(declarationText, 1);
    layout->addWidget(registrationSectionCard(
        Rules::cardTitle(Step::audit), Rules::cardSubtitle(Step::audit), QStringLiteral("checklist"),
        {banner, auditSummaryGroup(QStringLiteral("Organisation Profile"), QStringLiteral("warehouse"), organisation),
         auditSummaryGroup(QStringLiteral("Warehouse & Storage Capacity"), QStringLiteral("inventory_box"), warehouse),
         auditSummaryGroup(QStringLiteral("Compliance Document Manifest"), QStringLiteral("description"), manifest),
         declarationBox}));
}

// ---- State ----

ExporterRegistrationFields ExporterRegistrationScreen::fields() const
{
    // The texts are copied as they stand in the widgets. Capacity stays text too, and
    // ensureDraftFromCurrentFields() turns it into a number when saving.
    ExporterRegistrationFields f;
    f.countryCode = m_countryCode->text();
    f.jurisdiction = m_jurisdiction->text();
    f.legalName = m_legalName->text();
    f.registrationNumber = m_registrationNumber->text();
    f.registeredAddress = plainOf(m_registeredAddress);
    f.depotName = m_depotName->text();
    f.depotCode = m_depotCode->text();
    f.depotAddress = plainOf(m_depotAddress);
    f.capacity = m_capacity->text();
    return f;
}

// The box is authoritative while it exists; before the audit page is first built, or during a
// rebuild, the saved tick answers.
bool ExporterRegistrationScreen::declarationConfirmed() const
{
    return m_declaration ? m_declaration->isChecked() : m_declarationTicked;
}

bool ExporterRegistrationScreen::hasCompleteOrganisationAndWarehouseFields() const
{
    return Rules::hasCompleteOrganisationAndWarehouseFields(fields());
}

// Writes a loaded value into a line or address field, and ignores widgets of another kind.
void ExporterRegistrationScreen::setField(QWidget *field, const QString &value)
{
    // What the user typed stays: a snapshot that arrives later fills only untouched fields.
    if (m_edited.contains(field))
        return;
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        // An equal value is not set again, which avoids needless change signals and a moved
        // cursor.
        if (line->text() != value)
            line->setText(value);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        if (plain->toPlainText() != value)
            plain->setPlainText(value);
    }
}

// Fills the form from a saved draft or application and takes over its draft id, if it has one. It
// ends with a refresh, so callers need no refresh of their own for the fields.
void ExporterRegistrationScreen::applyRegistrationSnapshot(const QVariantMap &snapshot)
{
    // The current fields go in along with the snapshot, so the reader has them at hand when it
    // builds the result.
    const Rules::Snapshot read = Rules::readSnapshot(snapshot, fields());
    // Held for the whole run of setField() calls: it stops address boxes from counting as edited
    // and suppresses audit rebuilds in between.
    m_applyingSnapshot = true;
    setField(m_countryCode, read.fields.countryCode);
    setField(m_jurisdiction, read.fields.jurisdiction);
    setField(m_legalName, read.fields.legalName);
    setField(m_registrationNumber, read.fields.registrationNumber);
    setField(m_registeredAddress, read.fields.registeredAddress);
    setField(m_depotName, read.fields.depotName);
    setField(m_depotCode, read.fields.depotCode);
    setField(m_depotAddress, read.fields.depotAddress);
    // Without a capacity in the snapshot the field keeps its text.
    if (read.hasCapacity)
        setField(m_capacity, read.fields.capacity);
    m_applyingSnapshot = false;
    // Id and fields are set together. If the user changed the legal name while the load was
    // running, the field keeps the typed name and m_draftFields the saved one, so the next save
    // sees a difference and sends the draft again.
    if (read.draftId) {
        m_draftId = read.draftId;
        // The draft holds the snapshot's values, whatever the user has typed meanwhile.
        m_draftFields = read.fields;
    }
    refresh();
}

// Goes through refresh(), since the busy state affects the footer buttons, the upload buttons and
// the declaration box alike.
void ExporterRegistrationScreen::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void ExporterRegistrationScreen::goToStep(Step step)
{
    // Callers pass the current step plus or minus one without checking it. A value outside the
    // four steps is dropped here, so -1 from the first step changes nothing.
    if (int(step) < 0 || int(step) > int(Step::audit))
        return;
    m_step = step;
    // A message of the step left stays behind with it.
    ToastWidget::dismissFor(this);
    refresh();
}

void ExporterRegistrationScreen::back()
{
    if (m_submitted || m_step == Step::organisation) {
        // true tells the opener that an application was submitted; an empty QVariant means the
        // wizard was left before that.
        leave(m_submitted ? QVariant(true) : QVariant());
        return;
    }
    goToStep(Step(int(m_step) - 1));
}

void ExporterRegistrationScreen::leave(const QVariant &result)
{
    SafeNavigation::popOrReplace(this, QStringLiteral("/dashboard"), result);
}

// Derives everything visible from the state fields, so it can be called after any change and in
// any step. Setting a state field without calling it leaves the old display.
void ExporterRegistrationScreen::refresh()
{
    // After submission the wizard's widgets are hidden behind the tracking screen. Going on would
    // make some of them visible again.
    if (m_submitted)
        return;
    const int index = int(m_step);
    m_appBar->findChild<QLabel *>(QStringLiteral("appBarSubtitle"))
        ->setText(QStringLiteral("Step ") + QString::number(index + 1) + QStringLiteral(" of 4 \u2022 ")
                  + Rules::stepTitle(m_step));
    m_appBar->findChild<QLabel *>(QStringLiteral("appBarSubtitle"))->show();
    m_indicator->setCurrent(index);
    m_loadingBar->setVisible(m_loading);
    // Shown for an existing profile as long as no draft id is known. Once a draft has been created
    // the notice goes.
    m_notice->setVisible(!m_loading && m_existingProfile && !m_draftId);
    // The index in the layout stands for the step, so exactly the current step's page is visible.
    QLayout *steps = m_steps->layout();
    for (int i = 0; i < steps->count(); ++i)
        if (QWidget *page = steps->itemAt(i)->widget())
            page->setVisible(i == index);
    // These two pages are rebuilt on arrival and on later refreshes, and not while another step is
    // shown.
    if (m_step == Step::documents)
        rebuildDocumentsStep();
    if (m_step == Step::audit)
        rebuildAuditStep();
    // The first step has nothing to go back to within the wizard; there the app bar's back button
    // leaves the screen.
    m_backButton->setVisible(m_step != Step::organisation);
    m_backButton->setEnabled(!m_busy);
    m_primary->setEnabled(!m_busy);
    // The send and forward marks are the bundled icons, not a font's glyphs.
    if (m_busy)
        m_primary->setText(QStringLiteral("Processing..."));
    else if (m_step == Step::audit)
        m_primary->setText(QStringLiteral("Submit for Approval"));
    else
        m_primary->setText(QStringLiteral("Continue"));
    m_primary->setIcon(m_busy ? QIcon()
                              : AppIcon::icon(m_step == Step::audit ? QStringLiteral("send") : QStringLiteral("arrow_forward"),
                                              18, Qt::white));
    // The forward and send marks stand after the caption; the busy spinner before it.
    m_primary->setLayoutDirection(m_busy ? Qt::LeftToRight : Qt::RightToLeft);
    m_primarySpinner->setVisible(m_busy);
}

void ExporterRegistrationScreen::showTracking()
{
    // The tracking screen is created once; a second call would put another one into the layout.
    if (m_tracking)
        return;
    // Index 0 is the app bar, which is hidden separately below. The loop hides the rest, the form
    // list and the footer, without deleting them, so pointers such as m_primary stay valid.
    for (int i = layout()->count() - 1; i >= 1; --i) {
        if (QWidget *w = layout()->itemAt(i)->widget())
            w->hide();
    }
    m_appBar->hide();
    // A warning left over from the wizard's steps does not stand over the submitted state.
    ToastWidget::dismissAll(window());
    QPointer<ExporterRegistrationScreen> self(this);
    // The values are read when the screen is created, so m_existingProfileUpdated and m_draftId
    // have to be final before this call. Leaving from there reports a submitted application.
    m_tracking = new ExporterApplicationTrackingScreen(m_existingProfileUpdated, m_draftId, [self] {
        if (self)
            self->leave(true);
    }, this);
    layout()->addWidget(m_tracking);
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(m_tracking, 1);
}

// Shows the current step's first problem as a warning and returns false, or returns true without
// showing anything.
bool ExporterRegistrationScreen::validateStep()
{
    const std::optional<QString> message =
        Rules::stepMessage(m_step, fields(), Docs::allRequiredClean(m_staged));
    if (!message)
        return true;
    // The warning goes as soon as the step passes its check.
    QPointer<ExporterRegistrationScreen> self(this);
    // Step and text are remembered for the check below, which keeps running after this function
    // has returned and after the user may have moved on.
    const Step step = m_step;
    const QString shown = *message;
    ToastWidget::dismissWhen(
        exporterNotice(this, shown, Kit::Tone::warning),
        [self, step, shown] {
            // The notice also goes when the step now has a different problem: after the first
            // missing field is filled in, a message about the next one no longer equals the shown
            // text.
            return !self || Rules::stepMessage(step, self->fields(), Docs::allRequiredClean(self->m_staged)) != shown;
        });
    return false;
}

// ---- Backend work ----

QCoro::Task<> ExporterRegistrationScreen::loadSavedRegistration()
{
    // The screen can be closed during any wait below. self turns null then, and state is copied
    // into a local so that reaching it does not go through the destroyed screen.
    QPointer<ExporterRegistrationScreen> self(this);
    AppState *state = &m_state;
    try {
        // A draft in progress takes precedence; applications are asked for if there is none or it
        // is empty.
        const std::optional<QVariantMap> draft = co_await state->loadCurrentExporterRegistrationDraft();
        if (!self)
            co_return;
        if (draft && !draft->isEmpty()) {
            // Has to come before the documents are loaded, because it sets the draft id they are
            // looked up by. Without an id refreshDocuments() returns at once.
            self->applyRegistrationSnapshot(*draft);
            co_await self->refreshDocuments();
            if (self) {
                self->m_loading = false;
                self->refresh();
                Q_EMIT self->savedRegistrationLoaded();
            }
            co_return;
        }
        const QList<QVariantMap> applications = co_await state->loadExporterApplications();
        if (!self)
            co_return;
        if (!applications.isEmpty()) {
            // The first application in the list serves as the starting point for an updated
            // profile.
            self->applyRegistrationSnapshot(applications.first());
            // Creates a draft from the filled-in fields so that documents can be attached later.
            // It is silent because the user has not asked for a save; if it fails, the depot step
            // tries again.
            co_await self->ensureDraftFromCurrentFields(true);
            if (self) {
                self->m_existingProfile = true;
                self->m_loading = false;
                self->refresh();
                Q_EMIT self->savedRegistrationLoaded();
            }
            co_return;
        }
    } catch (...) {
        // A failed load leaves the form as it is, without a message.
    }
    // Reached when nothing was saved or a call threw. As on the paths above, loading ends and
    // savedRegistrationLoaded is emitted, so a listener hears of the end in each case as long as
    // the screen exists.
    if (!self)
        co_return;
    self->m_loading = false;
    self->refresh();
    Q_EMIT self->savedRegistrationLoaded();
}

// Makes sure the backend has a draft with the shown fields, and returns whether one can be relied
// on. It sends nothing when the known draft is already up to date.
QCoro::Task<bool> ExporterRegistrationScreen::ensureDraftFromCurrentFields(bool silent)
{
    QPointer<ExporterRegistrationScreen> self(this);
    AppState *state = &m_state;
    // Taken once, before any wait. If the user types during the request, m_draftFields will hold
    // these sent values, and the next call notices the difference.
    const ExporterRegistrationFields typed = fields();
    // A draft that holds what the screen shows is not sent again; one whose organisation or
    // depot fields were edited since it was saved is, so the backend holds what is shown.
    const bool unchanged = m_draftFields && !Rules::draftDiffers(*m_draftFields, typed);
    // A draft whose saved fields are not known also counts as current, since there is nothing to
    // compare with.
    if (m_draftId && (unchanged || !m_draftFields))
        co_return true;
    // Incomplete mandatory fields end the call without a message, even when silent is false;
    // telling the user is left to the step checks.
    if (!Rules::hasCompleteOrganisationAndWarehouseFields(typed))
        co_return false;
    std::exception_ptr failure;
    try {
        // A capacity that cannot be parsed is sent as 0.
        const double capacity = Rules::parseCapacity(typed.capacity).value_or(0);
        const QVariantMap result = co_await state->createOrUpdateExporterApplicationDraft(
            typed.countryCode, typed.jurisdiction, typed.legalName, typed.registeredAddress, typed.registrationNumber,
            capacity, typed.depotAddress, typed.depotCode, typed.depotName);
        if (!self)
            co_return false;
        const QString draft = ExporterValues::plainText(result.value(QStringLiteral("draft_id")));
        // An answer without a draft id leaves the known id in place, so updating an existing draft
        // does not lose it.
        if (!draft.isEmpty())
            self->m_draftId = draft;
        // The sent fields are remembered only with an id, because they describe what that draft
        // holds.
        if (self->m_draftId)
            self->m_draftFields = typed;
        // Inside the try block on purpose: a failure to load the documents is reported like a
        // failed save, and the result is false.
        co_await self->refreshDocuments();
    } catch (...) {
        // The exception is kept until after the block, so the check that the screen still exists
        // comes before the notice is shown on it.
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        if (!silent)
            exporterNotice(self, ExporterErrors::shortText(failure), Kit::Tone::error);
        co_return false;
    }
    self->refresh();
    co_return self->m_draftId.has_value();
}

// Wraps the save in the busy state. Busy is set before the first wait, so a second click on the
// main button finds it already on.
QCoro::Task<bool> ExporterRegistrationScreen::saveDraft()
{
    QPointer<ExporterRegistrationScreen> self(this);
    setBusy(true);
    bool saved = false;
    try {
        saved = co_await ensureDraftFromCurrentFields(false);
    } catch (...) {
        saved = false;
    }
    // Runs on success and failure alike; otherwise the footer would stay disabled after a failed
    // save.
    if (self)
        self->setBusy(false);
    co_return saved;
}

// The main button's single handler: it submits on the audit step and elsewhere checks the step and
// moves on.
QCoro::Task<> ExporterRegistrationScreen::primaryAction()
{
    QPointer<ExporterRegistrationScreen> self(this);
    if (m_busy)
        co_return;
    if (m_step == Step::audit) {
        co_await submit();
        co_return;
    }
    if (!validateStep())
        co_return;
    // The draft is saved here because organisation and depot are complete at this point and the
    // next step's uploads need its id. The organisation step moves on without a request.
    if (m_step == Step::depot) {
        const bool saved = co_await saveDraft();
        // If saving fails the user stays on the depot step, where the notice has appeared.
        if (!self || !saved)
            co_return;
    }
    self->goToStep(Step(int(self->m_step) + 1));
}

// Sends the application for approval after three conditions: a draft exists, the declaration is
// ticked and the audit check passes. They are tested in that order before anything becomes busy.
QCoro::Task<> ExporterRegistrationScreen::submit()
{
    QPointer<ExporterRegistrationScreen> self(this);
    AppState *state = &m_state;
    if (!m_draftId)
        co_return;
    if (!declarationConfirmed()) {
        // The warning disappears by itself once the box is ticked or the screen is gone.
        ToastWidget::dismissWhen(
            exporterNotice(this, QStringLiteral("Please confirm the legal declaration before submitting."),
                           Kit::Tone::warning),
            [self] { return !self || self->declarationConfirmed(); });
        co_return;
    }
    const std::optional<QString> blocked = Rules::auditFailure(fields(), Docs::allRequiredClean(m_staged));
    if (blocked) {
        exporterNotice(this, *blocked, Kit::Tone::warning);
        co_return;
    }
    setBusy(true);
    // Kept as a fallback, so that a draft id is at hand for the request and for the log entry
    // after the waits.
    const QString draftAtStart = *m_draftId;
    std::exception_ptr failure;
    try {
        // Fields can have been edited since the draft was saved. They are sent first, and without
        // a current draft the application is not finalised.
        const bool current = co_await ensureDraftFromCurrentFields(false);
        if (self && current) {
            const QString draft = self->m_draftId.value_or(draftAtStart);
            const QVariantMap result = co_await state->finalizeExporterApplicationDraft(draft);
            if (self) {
                const QVariant updated = result.value(QStringLiteral("existing_profile_updated"));
                // Only a real boolean true counts. A missing value, the number 1 or the text
                // "true" all give false.
                self->m_existingProfileUpdated = updated.typeId() == QMetaType::Bool && updated.toBool();
                // The order is needed: refresh() does nothing once m_submitted is set, so the busy
                // display is cleared before that. The tracking screen comes last because it takes
                // over the values set above.
                self->m_busy = false;
                self->refresh();
                self->m_submitted = true;
                self->showTracking();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The id in use goes into the log, so the failure can be matched to a draft.
        const QString draft = self->m_draftId.value_or(draftAtStart);
        ExporterErrors::logFailure(QStringLiteral("ExporterRegistrationScreen._submit"),
                                   QStringLiteral("Submit for approval failed (draftId=") + draft + QLatin1Char(')'), failure,
                                   QStringLiteral("ExporterRegistrationScreen._submit"));
        exporterNotice(self, ExporterErrors::shortText(failure), Kit::Tone::error);
    }
    // Covers both a failed request and a draft that could not be brought up to date: the wizard
    // becomes usable again. After success the busy state has already been cleared.
    if (!self->m_submitted)
        self->setBusy(false);
}

// Reads the draft's documents afresh and replaces m_staged as a whole. Errors are not caught here;
// they pass to the caller, which decides whether to show them.
QCoro::Task<> ExporterRegistrationScreen::refreshDocuments()
{
    QPointer<ExporterRegistrationScreen> self(this);
    AppState *state = &m_state;
    if (!m_draftId)
        co_return;
    const QList<QVariantMap> rows = co_await state->loadExporterRegistrationDraftDocuments(*m_draftId);
    if (!self)
        co_return;
    // From here the readiness count, the cards, the step check and the audit all work with the new
    // rows.
    self->m_staged = Docs::fileByType(rows);
    self->refresh();
}

// Lets the user choose a file and stages it for one document type. The code is taken by value,
// because the coroutine goes on after the card's click handler has returned.
QCoro::Task<> ExporterRegistrationScreen::pickDocument(QString typeCode)
{
    QPointer<ExporterRegistrationScreen> self(this);
    AppState *state = &m_state;
    if (m_busy)
        co_return;
    QStringList extensions;
    extensions << QStringLiteral("pdf") << QStringLiteral("png") << QStringLiteral("jpg") << QStringLiteral("jpeg");
    std::optional<QString> path;
    std::exception_ptr pickFailure;
    try {
        QCoro::Task<std::optional<QString>> picking =
            FilePicker::current().pickFile(QStringLiteral("Choose a compliance document"), extensions);
        path = co_await picking;
    } catch (...) {
        // Stored rather than handled in place, so that the existence of the screen is tested
        // before the notice.
        pickFailure = std::current_exception();
    }
    if (self && pickFailure) {
        exporterNotice(self, ExporterErrors::shortText(pickFailure), Kit::Tone::error);
        co_return;
    }
    // A cancelled dialog gives no path and ends quietly. A draft id is required, since the upload
    // is filed under it.
    if (!self || !path || path->isEmpty() || !self->m_draftId)
        co_return;
    const QString draft = *self->m_draftId;
    // Busy begins after the choice, so an open or cancelled dialog never puts the screen into the
    // busy state.
    self->setBusy(true);
    // Staging and reloading run as one unit whose exception, from either part, comes back as a
    // value. The lambda captures by reference, which works because this coroutine waits for it and
    // keeps typeCode, draft and path alive meanwhile.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await state->stageExporterComplianceDocument(typeCode, draft, *path);
        if (self)
            co_await self->refreshDocuments();
    });
    if (!self)
        co_return;
    if (failure)
        exporterNotice(self, ExporterErrors::shortText(failure), Kit::Tone::error);
    // Applies after failure too. It also rebuilds the cards, so their buttons are enabled again
    // and the new row is shown.
    self->setBusy(false);
}
