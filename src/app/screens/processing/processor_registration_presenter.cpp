/*
 * Loads the processor applications, copies the first into the host's bound text fields and builds
 * the documents page for it. State is changed first and signalled afterwards, so a host that
 * redraws inside a signal reads the new rows, step and error. A renewal runs the service call and
 * then load() under one busy flag. Both coroutines can outlive the presenter and its host, so
 * after each wait they check both before touching members.
 */
#include "screens/processing/processor_registration_presenter.h"

#include "l10n/user_error_text.h"
#include "navigation/page_registry.h"
#include "navigation/safe_navigation.h"
#include "services/app_state.h"
#include "services/processing/processing_figures.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "theme/app_theme.h"
#include "widgets/kit/kit_layout.h"

namespace {

// Only an empty field is written, so a reload never replaces what the user has typed. A field that
// was not bound, or has been destroyed since, is null here and is skipped.
void registrationFillWhenEmpty(const QPointer<QLineEdit> &field, const QVariant &value)
{
    if (!field || !field->text().isEmpty())
        return;
    field->setText(ProcessingFigures::text(value));
}

void registrationFillWhenEmpty(const QPointer<QPlainTextEdit> &field, const QVariant &value)
{
    if (!field || !field->toPlainText().isEmpty())
        return;
    field->setPlainText(ProcessingFigures::text(value));
}

QPushButton *registrationOutlined(const QString &text, const QString &icon, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    AppTheme::setRole(button, AppTheme::Role::secondaryButton);
    button->setCursor(Qt::PointingHandCursor);
    if (!icon.isEmpty()) {
        button->setIcon(AppIcon::icon(icon, 18, AppTheme::color(AppTheme::Color::primary)));
        button->setIconSize(QSize(18, 18));
    }
    return button;
}

} // namespace

ProcessorRegistrationPresenter::ProcessorRegistrationPresenter(AppState &state, QWidget *host,
                                                               bool embeddedInWorkstation)
    : QObject(host)
    , m_state(state)
    , m_host(host)
    , m_embedded(embeddedInWorkstation)
{
}

std::optional<QVariantMap> ProcessorRegistrationPresenter::currentApplication() const
{
    if (m_applications.isEmpty())
        return std::nullopt;
    return m_applications.first();
}

// Setting the step it already has emits nothing, so a click on the current step does not make the
// screen rebuild.
void ProcessorRegistrationPresenter::setStep(int step)
{
    if (step == m_step)
        return;
    m_step = step;
    Q_EMIT stepChanged(step);
}

void ProcessorRegistrationPresenter::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

// The whole window is measured, not the host: a host in a narrow pane of a 1024 wide window still
// counts as wide. At 767 the layout is narrow, at 768 wide.
bool ProcessorRegistrationPresenter::isWideLayout() const
{
    if (m_embedded)
        return true;
    const QWidget *window = m_host ? m_host->window() : nullptr;
    return window && window->width() >= 768;
}

QCoro::Task<> ProcessorRegistrationPresenter::load()
{
    QPointer<ProcessorRegistrationPresenter> self(this);
    AppState &state = m_state;
    std::optional<QList<QVariantMap>> rows;
    std::exception_ptr failure;
    try {
        rows = co_await state.loadProcessorApplications();
    } catch (...) {
        // The screen keeps what it holds: its fields, its step and its rows.
        failure = std::current_exception();
    }
    if (!self || !m_host)
        co_return;
    // Stored before either signal. A success overwrites an older error with null, so the rebuild
    // set off by applyLoadedRows() shows the form again; a failure is in place when loadFailed
    // makes the screen ask for it.
    m_loadError = failure;
    if (failure) {
        Q_EMIT loadFailed();
        co_return;
    }
    applyLoadedRows(*rows);
}

void ProcessorRegistrationPresenter::applyLoadedRows(const QList<QVariantMap> &rows)
{
    // An empty result still replaces the old rows and is signalled, but leaves the fields, the
    // country and the step as they are.
    m_applications = rows;
    if (!rows.isEmpty()) {
        const QVariantMap &first = rows.first();
        registrationFillWhenEmpty(m_fields.legalName, first.value(QStringLiteral("legal_name")));
        registrationFillWhenEmpty(m_fields.premisesAddress, first.value(QStringLiteral("premises_address")));
        registrationFillWhenEmpty(m_fields.regulatoryJurisdictionCode,
                                  first.value(QStringLiteral("regulatory_jurisdiction_code")));
        registrationFillWhenEmpty(m_fields.declaredCapacityKg, first.value(QStringLiteral("declared_capacity_kg")));
        registrationFillWhenEmpty(m_fields.licenceNumber, first.value(QStringLiteral("licence_number")));
        const QString country = ProcessingFigures::text(first.value(QStringLiteral("country_code")));
        // Unlike the text fields, the country follows the row at each load that brings one: "UG"
        // in the row gives UG, no country code gives KE, whatever was picked before.
        m_countryCode = ProcessingFigures::present(first, QStringLiteral("country_code")) ? country
                                                                                           : QStringLiteral("KE");
        // Comes after the rows, fields and country, since stepChanged makes the screen rebuild at
        // once and read them. A user already on the documents step stays there.
        if (m_step == 0)
            setStep(1);
    }
    Q_EMIT applicationsChanged();
}

QWidget *ProcessorRegistrationPresenter::buildDocumentsStep(const std::optional<QVariantMap> &current, bool wide,
                                                            QWidget *parent)
{
    auto *step = new QWidget(parent);
    step->setObjectName(QStringLiteral("processorDocumentsStep"));
    auto *column = Kit::column(step, {0, 0, 0, 0}, 16);

    // Step 1 can be current without an application, for example when the load after a submit
    // returns no rows. The stretches of 1 above and 2 below put the message a third of the way
    // down the free space.
    if (!current) {
        column->addStretch(1);
        column->addWidget(AppIcon::label(QStringLiteral("info"), 44, QColor(AppTheme::Palette::slate500), step), 0,
                          Qt::AlignHCenter);
        auto *text = new QLabel(QStringLiteral("Please complete Step 1 to submit facility details first."), step);
        text->setObjectName(QStringLiteral("processorDocumentsNoApplication"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        QPushButton *back = registrationOutlined(QStringLiteral("Back to Facility Details"), QStringLiteral("arrow_back"), step);
        back->setObjectName(QStringLiteral("processorBackToFacilityDetails"));
        connect(back, &QPushButton::clicked, this, [this] { setStep(0); });
        column->addWidget(back, 0, Qt::AlignHCenter);
        column->addStretch(2);
        return step;
    }

    const QString applicationId = ProcessingFigures::text(current->value(QStringLiteral("processor_application_id")));
    QVariantMap values;
    values.insert(QStringLiteral("processorApplicationId"), applicationId);
    QWidget *documents = PageRegistry::build(QString::fromLatin1(kComplianceDocumentsPage), values, step);
    // Without the page a note takes its place, so the divider and the buttons below are still
    // built.
    if (!documents) {
        auto *note = new QLabel(QStringLiteral("Compliance documents are not available in this build."), step);
        note->setWordWrap(true);
        documents = note;
    }
    documents->setObjectName(QStringLiteral("processorComplianceDocuments"));
    column->addWidget(documents, 1);

    auto *divider = new QFrame(step);
    AppTheme::setRole(divider, AppTheme::Role::divider);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto *bar = Kit::row(nullptr, 12);
    QPushButton *back = registrationOutlined(QStringLiteral("Back to Details"), QStringLiteral("arrow_back"), step);
    back->setObjectName(QStringLiteral("processorBackToDetails"));
    connect(back, &QPushButton::clicked, this, [this] { setStep(0); });
    bar->addWidget(back);
    bar->addStretch(1);
    const bool approved = ProcessingFigures::text(current->value(QStringLiteral("status"))) == QLatin1String("approved");
    if (approved) {
        QPushButton *renew = registrationOutlined(QStringLiteral("Start Renewal"), QStringLiteral("refresh"), step);
        renew->setObjectName(QStringLiteral("processorStartRenewal"));
        // The load at the end of a renewal rebuilds this step while busy is still true, so a new
        // button has to start disabled. Its busyChanged connection has the button as context and
        // ends with it.
        renew->setEnabled(!m_busy);
        connect(this, &ProcessorRegistrationPresenter::busyChanged, renew, [renew](bool busy) { renew->setEnabled(!busy); });
        connect(renew, &QPushButton::clicked, this, [this] { startRenewal(); });
        bar->addWidget(renew);
    }
    auto *close = new QPushButton(approved ? QStringLiteral("Close Documents") : QStringLiteral("Finish Onboarding"), step);
    close->setObjectName(QStringLiteral("processorCloseDocuments"));
    close->setCursor(Qt::PointingHandCursor);
    close->setMinimumHeight(44);
    if (wide)
        close->setFixedWidth(220);
    QPointer<QWidget> host = m_host;
    connect(close, &QPushButton::clicked, this, [host] {
        if (host)
            SafeNavigation::popOrReplace(host);
    });
    bar->addWidget(close);
    column->addLayout(bar);
    return step;
}

QCoro::Task<> ProcessorRegistrationPresenter::startRenewal()
{
    QPointer<ProcessorRegistrationPresenter> self(this);
    AppState &state = m_state;
    // Busy spans the service call and the reload, so the renew button stays disabled until the
    // reload has ended.
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await state.startProcessorRenewal();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !m_host)
        co_return;
    if (failure) {
        AppSnackBar::showToned(m_host, UserErrorText::actionMessage(failure, QStringLiteral("Processing")), AppSnackBar::Tone::error);
    } else {
        AppSnackBar::showToned(m_host, QStringLiteral("Renewal started. Update your documents and await central review."),
                               AppSnackBar::Tone::success, std::chrono::milliseconds(4000));
        // load() catches the failure of its own service call, so busy is cleared below whether or
        // not the rows arrive.
        co_await load();
    }
    if (self && m_host)
        setBusy(false);
}
