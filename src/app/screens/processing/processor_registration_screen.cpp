/*
 * Shows a processor registration as two steps, facility details and then compliance documents. The
 * presenter holds the rows, step, country and busy flag; a new step, new rows or a failed load
 * leads to rebuild(), which throws the page away and builds it again from that state. The input
 * fields and their error labels are made once and moved from page to page, so typed text survives.
 * submit() validates, sends the details, reloads and moves to the documents, and ends with
 * submitFinished if the screen still exists.
 */
#include "screens/processing/processor_registration_screen.h"

#include "l10n/user_error_text.h"
#include "screens/processing/processor_desk_widgets.h"
#include "screens/processing/processor_registration_presenter.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/processing/processing_figures.h"
#include "services/processing/processing_log.h"
#include "services/processing/processor_desk_rules.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_error_state_view.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/kit/kit.h"
#include "widgets/scroll_slack.h"

#include <QtGui/QResizeEvent>
#include <QtGui/QTextDocument>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace {

namespace Rules = ProcessorDeskRules;
using ProcessorDesk::label;

// Caps the page including its side padding: with 24 on each side the widest card is 860 - 48 =
// 812.
constexpr int kRegistrationMaxWidth = 860;
constexpr int kRegistrationTwoColumns = 600;

struct RegistrationTone {
    QColor colour;
    QColor fill;
};

// The neutral tone leaves the switch for the last return, which also serves a value outside the
// four.
RegistrationTone registrationToneOf(Rules::BadgeTone tone)
{
    switch (tone) {
    case Rules::BadgeTone::positive: return {QColor(AppTheme::Palette::green700), QColor(AppTheme::Palette::green100)};
    case Rules::BadgeTone::pending: return {QColor(AppTheme::Palette::amber700), QColor(AppTheme::Palette::amber100)};
    case Rules::BadgeTone::negative: return {QColor(AppTheme::Palette::red700), QColor(AppTheme::Palette::red100)};
    case Rules::BadgeTone::neutral: break;
    }
    return {QColor(AppTheme::Palette::slate600), QColor(AppTheme::Palette::slate100)};
}

QLineEdit *registrationField(const char *name, const QString &hint, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setPlaceholderText(hint);
    field->setMinimumHeight(44);
    return field;
}

QLabel *registrationError(const char *name, QWidget *parent)
{
    QLabel *error = label(QString(), name, 12, 500, AppTheme::Css::red600, parent);
    error->hide();
    return error;
}

// No message clears the text as well as hiding the label, because fieldBox() goes by the text to
// decide whether an error comes back after a rebuild.
void registrationShowError(QLabel *error, const std::optional<QString> &message)
{
    error->setText(message.value_or(QString()));
    error->setVisible(message.has_value());
}

} // namespace

ApplicationCard::ApplicationCard(const QVariantMap &application, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("ApplicationCard"));
    // The rule selects by object name because a plain QFrame rule would also put the border on the
    // labels inside, QLabel being a QFrame.
    setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#ApplicationCard { background: white; border: 1px solid %slate200;"
                                 " border-radius: 16px; }")));
    const Rules::StatusBadge badge = Rules::applicationBadge(application);
    const RegistrationTone tone = registrationToneOf(badge.tone);
    auto *column = Kit::column(this, {18, 14, 18, 14}, 8);
    auto *row = Kit::row(nullptr, 10);
    row->addWidget(AppIcon::label(badge.icon, 22, tone.colour, this));
    row->addWidget(label(QStringLiteral("Registration Status: "), "applicationStatusCaption", 14, 600, AppTheme::Css::slate900, this));
    QLabel *chip = Kit::chip(badge.text, tone.colour, tone.fill, this);
    chip->setObjectName(QStringLiteral("applicationStatusBadge"));
    row->addWidget(chip);
    row->addStretch(1);
    const QString licence = ProcessingFigures::text(application.value(QStringLiteral("licence_number")));
    if (!licence.isEmpty())
        row->addWidget(label(QStringLiteral("Licence: ") + licence, "applicationLicence", 13, 500, AppTheme::Css::slate600, this));
    column->addLayout(row);
    const QString feedback = ProcessingFigures::text(application.value(QStringLiteral("review_reason")));
    // Feedback made only of spaces or line breaks counts as none; other text is shown as stored,
    // untrimmed.
    if (!feedback.trimmed().isEmpty()) {
        QLabel *note = label(QStringLiteral("Reviewer feedback: ") + feedback, "applicationFeedback", 13, 400, AppTheme::Css::orange900,
                             this);
        note->setWordWrap(true);
        column->addWidget(note);
    }
}

// The order matters. The fields and error labels exist before rebuild() moves them, and they are
// bound and the signals connected before load() starts, so even a load that finishes at once fills
// them and redraws. The first rebuild() shows the empty form while the load runs.
ProcessorRegistrationScreen::ProcessorRegistrationScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_presenter(new ProcessorRegistrationPresenter(state, this, embedded))
{
    auto *column = Kit::screenColumn(this, QStringLiteral("ProcessorRegistrationScreen"), "slate50");
    if (!embedded) {
        const Kit::TopBar top =
            ProcessorDesk::backBar(this, QStringLiteral("Processor Registration"), QStringLiteral("registrationBack"));
        m_title = top.title;
        column->addWidget(top.bar);
    }
    m_scroll = ProcessorDesk::scrollArea("registrationScroll", this);
    column->addWidget(m_scroll, 1);
    m_scroll->installEventFilter(this);

    m_legalName = registrationField("registrationLegalName", QStringLiteral("e.g. Mlima Coffee Processors Ltd"), this);
    m_jurisdiction = registrationField("registrationJurisdiction", QStringLiteral("e.g. Bungoma County"), this);
    m_licence = registrationField("registrationLicence", QStringLiteral("e.g. AFA/CD/2026/088"), this);
    m_capacity = registrationField("registrationCapacity", QStringLiteral("e.g. 50000"), this);
    // Only a hint for on-screen keyboards: other characters can still be entered, and validate()
    // checks the text.
    m_capacity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The address field: one line beside the capacity, two lines in one column.
    m_premises = new QPlainTextEdit(this);
    m_premises->setObjectName(QStringLiteral("registrationPremises"));
    m_premises->setPlaceholderText(QStringLiteral("Facility plot, road, or GPS location"));
    m_premises->setTabChangesFocus(true);
    m_country = new QComboBox(this);
    m_country->setObjectName(QStringLiteral("registrationCountry"));
    m_country->setMinimumHeight(44);
    m_country->addItem(QStringLiteral("Kenya"), QStringLiteral("KE"));
    m_country->addItem(QStringLiteral("Uganda"), QStringLiteral("UG"));
    // activated fires for a choice by the user and not for setCurrentIndex(), so the index set in
    // buildDetailsStep() is not written back to the presenter.
    connect(m_country, &QComboBox::activated, this, [this](int index) {
        m_presenter->setCountryCode(m_country->itemData(index).toString());
    });
    m_legalNameError = registrationError("registrationLegalNameError", this);
    m_jurisdictionError = registrationError("registrationJurisdictionError", this);
    m_licenceError = registrationError("registrationLicenceError", this);
    m_capacityError = registrationError("registrationCapacityError", this);
    m_premisesError = registrationError("registrationPremisesError", this);
    // As children of the screen outside any layout, they would show at its top left corner until a
    // page takes them in.
    for (QWidget *w : std::initializer_list<QWidget *>{m_legalName, m_jurisdiction, m_licence, m_capacity, m_premises,
                                                       m_country})
        w->hide();

    ProcessorRegistrationPresenter::Fields fields;
    fields.legalName = m_legalName;
    fields.premisesAddress = m_premises;
    fields.regulatoryJurisdictionCode = m_jurisdiction;
    fields.declaredCapacityKg = m_capacity;
    fields.licenceNumber = m_licence;
    m_presenter->bindFields(fields);
    connect(m_presenter, &ProcessorRegistrationPresenter::stepChanged, this, [this] { rebuild(); });
    connect(m_presenter, &ProcessorRegistrationPresenter::applicationsChanged, this, [this] { rebuild(); });
    connect(m_presenter, &ProcessorRegistrationPresenter::loadFailed, this, [this] { rebuild(); });
    connect(m_presenter, &ProcessorRegistrationPresenter::busyChanged, this, [this] { updateActionButton(); });
    rebuild();
    m_presenter->load();
}

ProcessorRegistrationScreen::~ProcessorRegistrationScreen() = default;

QString ProcessorRegistrationScreen::status() const
{
    return Rules::applicationStatus(m_presenter->applications());
}

// Worked out from the rows at each call, not stored, so a status changed by a renewal takes effect
// at the rebuild after its load.
bool ProcessorRegistrationScreen::isReadOnly() const
{
    return Rules::isReadOnlyStatus(status());
}

QString ProcessorRegistrationScreen::pageTitle() const
{
    return status() == QLatin1String("approved") ? QStringLiteral("Compliance & Licensing")
                                                 : QStringLiteral("Processor Registration");
}

// Packs two layout choices into one number: 2 for a wide layout, plus 1 when the card has room for
// two columns. In a wide layout a scroll area of 700 leaves 700 - 48 = 652 and gives 3; one of 640
// leaves 592 and gives 2.
int ProcessorRegistrationScreen::layoutKey() const
{
    const bool wide = m_presenter->isWideLayout();
    const int pad = wide ? 24 : 16;
    const int cardWidth = qMin(m_scroll->width(), kRegistrationMaxWidth) - 2 * pad;
    return (wide ? 2 : 0) + (cardWidth >= kRegistrationTwoColumns ? 1 : 0);
}

// In a wide layout, going from 700 to 680 keeps the key at 3 and the page as it is, while going to
// 640 changes it to 2 and rebuilds. rebuild() stores the new key, so the same size does not
// trigger it again.
bool ProcessorRegistrationScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Decided when the scroll area has its new size: this screen's own resize comes before
    // its children are laid out, when the area still has the width of the last layout.
    if (watched == m_scroll && event->type() == QEvent::Resize && layoutKey() != m_layoutKey)
        rebuild();
    return QWidget::eventFilter(watched, event);
}

void ProcessorRegistrationScreen::rebuild()
{
    // Keep the fields: they carry what was typed from one layout to the next.
    for (QWidget *w : std::initializer_list<QWidget *>{m_legalName, m_jurisdiction, m_licence, m_capacity, m_premises,
                                                       m_country, m_legalNameError, m_jurisdictionError,
                                                       m_licenceError, m_capacityError, m_premisesError}) {
        // The fields sit inside the old page's boxes and a widget is deleted with its parent, so
        // they must be moved out before the page is deleted below.
        w->hide();
        w->setParent(this);
    }
    if (m_content)
        delete m_content.data();
    if (m_title)
        m_title->setText(pageTitle());

    const bool wide = m_presenter->isWideLayout();
    const int pad = wide ? 24 : 16;
    // Stored before the page is built, because buildDetailsStep() reads its column bit.
    m_layoutKey = layoutKey();

    auto *outer = new QWidget(m_scroll);
    outer->setObjectName(QStringLiteral("registrationOuter"));
    auto *outerRow = Kit::row(outer, {0, 0, 0, 0});
    auto *content = new QWidget(outer);
    content->setObjectName(wide ? QStringLiteral("registrationWide") : QStringLiteral("registrationNarrow"));
    content->setMaximumWidth(kRegistrationMaxWidth);
    outerRow->addWidget(content, 1);
    auto *column = Kit::column(content, {pad, 20, pad, 20}, 16);

    // A failed load replaces the whole page, even when rows from an earlier load are held; the
    // fields wait hidden under the screen with their text. The presenter keeps the error until a
    // load succeeds, so a resize or a failed retry shows this view again.
    if (m_presenter->loadError()) {
        column->addWidget(AppErrorStateView::forLoad(QStringLiteral("Could not load the processor application."),
                                                     m_presenter->loadError(), [this] { m_presenter->load(); }, content,
                                                     QStringLiteral("Retry")));
        column->addStretch(1);
        m_scroll->setWidget(outer);
        m_content = outer;
        return;
    }

    const std::optional<QVariantMap> application = m_presenter->currentApplication();
    column->addWidget(buildStepIndicator(application, content), 0, Qt::AlignHCenter);
    if (application)
        column->addWidget(new ApplicationCard(*application, content));
    QFrame *card = ProcessorDesk::card("registrationStepCard", content);
    auto *cardColumn = Kit::column(card, {20, 20, 20, 20});
    // Only the details step takes the fields in. On the documents step they stay hidden under the
    // screen, so their text is still there on the way back.
    if (m_presenter->step() == 0)
        cardColumn->addWidget(buildDetailsStep(application, isReadOnly(), wide, card));
    else
        cardColumn->addWidget(m_presenter->buildDocumentsStep(application, wide, card));
    column->addWidget(card);
    column->addStretch(1);
    // The scroll area takes ownership of the page; m_content remembers it so that the next rebuild
    // can delete it.
    m_scroll->setWidget(outer);
    // A form a few pixels taller than the view gives them up from its bottom margin.
    ScrollSlack::absorb(m_scroll, column);
    m_content = outer;
}

QWidget *ProcessorRegistrationScreen::buildStepIndicator(const std::optional<QVariantMap> &application, QWidget *parent)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("registrationSteps"));
    bar->setMaximumWidth(520);
    auto *row = Kit::row(bar, {0, 0, 0, 0}, 8);
    const int current = m_presenter->step();
    // The first step is done once there is an application and either the user has moved past it or
    // the row has a legal name. An application without a legal name shows no check mark while step
    // 0 is current, but does on step 1.
    const bool firstDone = application && (0 < current || !ProcessingFigures::text(application->value(QStringLiteral("legal_name"))).isEmpty());
    const auto step = [&](int i, const QString &text) {
        const bool done = i == 0 ? firstDone : false;
        const bool active = i == current;
        // The documents belong to an application, so the second button is disabled until one has
        // been loaded.
        const bool tappable = !(i == 1 && !application);
        auto *button = new QPushButton(text, bar);
        button->setObjectName(i == 0 ? QStringLiteral("registrationStep1") : QStringLiteral("registrationStep2"));
        button->setEnabled(tappable);
        button->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (done)
            button->setIcon(AppIcon::icon(QStringLiteral("check_circle"), 18, QColor(AppTheme::Palette::green600)));
        button->setStyleSheet(active ? AppTheme::sheet(QStringLiteral("QPushButton { background: %leaf50; color: %slate900; font-weight: 700;"
                                                      " border: none; border-radius: 10px; padding: 0 14px; }"))
                                     : AppTheme::sheet(QStringLiteral("QPushButton { background: transparent; color: %slate500; border: none;"
                                                      " border-radius: 10px; padding: 0 14px; }")));
        connect(button, &QPushButton::clicked, this, [this, i] { m_presenter->setStep(i); });
        row->addWidget(button, 1);
    };
    step(0, QStringLiteral("1. Facility Details"));
    row->addWidget(AppIcon::label(QStringLiteral("chevron_right"), 20,
                                  firstDone ? QColor(AppTheme::Palette::green600) : QColor(AppTheme::Palette::slate400), bar));
    step(1, QStringLiteral("2. Compliance Documents"));
    return bar;
}

QWidget *ProcessorRegistrationScreen::buildSectionHeader(const QString &title, const QString &icon, QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *row = Kit::row(header, {0, 8, 0, 0}, 8);
    row->addWidget(AppIcon::label(icon, 18, QColor(AppTheme::Palette::teal700), header));
    row->addWidget(label(title, "registrationSection", 12, 800, AppTheme::Css::teal700, header));
    row->addStretch(1);
    return header;
}

// Moves an existing field into a new captioned box, whose layout makes it a child of the box.
// rebuild() hid the field explicitly, and such a widget does not reappear with its parent, so
// show() is needed. The country passes null because it has no error label.
QWidget *ProcessorRegistrationScreen::fieldBox(const QString &caption, QWidget *field, QLabel *error, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = Kit::column(box, {0, 0, 0, 0}, 4);
    column->addWidget(label(caption, "registrationFieldCaption", 13, 600, AppTheme::Css::slate700, box));
    column->addWidget(field);
    field->show();
    if (error) {
        column->addWidget(error);
        // After the first validation, a message that was showing has to return on the new page;
        // before it the labels stay hidden.
        error->setVisible(m_validated && !error->text().isEmpty());
    }
    return box;
}

QWidget *ProcessorRegistrationScreen::buildDetailsStep(const std::optional<QVariantMap> &application, bool readOnly,
                                                       bool wide, QWidget *parent)
{
    auto *step = new QWidget(parent);
    step->setObjectName(QStringLiteral("registrationDetailsStep"));
    auto *column = Kit::column(step, {0, 0, 0, 0}, 12);
    // Two columns need both a wide layout and the column bit. In a 740 wide window a scroll area
    // of 700 leaves 700 - 32 = 668 and sets the bit, yet the form stays in one column.
    const bool twoColumns = wide && (m_layoutKey & 1);

    auto *heading = new QHBoxLayout();
    auto *titles = Kit::column(nullptr, 2);
    titles->addWidget(label(QStringLiteral("Apply to become a processor"), "registrationHeading", 18, 700, AppTheme::Css::slate900, step));
    QLabel *sub = label(QStringLiteral("First release supports pulping, washing, drying and grading."),
                        "registrationSubheading", 13, 400, AppTheme::Css::slate500, step);
    sub->setWordWrap(true);
    titles->addWidget(sub);
    heading->addLayout(titles, 1);
    if (readOnly) {
        QLabel *badge = Kit::chip(QStringLiteral("READ-ONLY"), QColor(AppTheme::Palette::slate600), QColor(AppTheme::Palette::slate100), step);
        badge->setObjectName(QStringLiteral("registrationReadOnly"));
        heading->addWidget(badge, 0, Qt::AlignTop);
    }
    column->addLayout(heading);

    // The fields outlive the page, so the read-only state is set both ways at each build; setting
    // it only when true would leave them locked after the status changes.
    for (QLineEdit *field : {m_legalName, m_jurisdiction, m_licence, m_capacity})
        field->setReadOnly(readOnly);
    m_premises->setReadOnly(readOnly);
    // QComboBox has no read-only mode, so the country is disabled instead.
    m_country->setEnabled(!readOnly);
    // A code that matches neither entry gives index -1, which leaves the box without a selection.
    // The presenter still holds the code, and submit() sends it unless the user picks another.
    const int countryIndex = m_country->findData(m_presenter->countryCode());
    m_country->setCurrentIndex(countryIndex);

    // In two columns the boxes share a row by their stretch factors, 1 to 2 favouring the second;
    // in one column the factors are unused. Aligning to the top keeps the fields level when only
    // one box shows an error.
    const auto pair = [&](QWidget *a, int aStretch, QWidget *b, int bStretch) {
        if (twoColumns) {
            auto *row = Kit::row(nullptr, 16);
            row->addWidget(a, aStretch, Qt::AlignTop);
            row->addWidget(b, bStretch, Qt::AlignTop);
            column->addLayout(row);
        } else {
            column->addWidget(a);
            column->addWidget(b);
        }
    };
    column->addWidget(buildSectionHeader(QStringLiteral("FACILITY ENTITY & JURISDICTION"), QStringLiteral("business"), step));
    pair(fieldBox(QStringLiteral("Country"), m_country, nullptr, step), 1,
         fieldBox(QStringLiteral("Registered legal name"), m_legalName, m_legalNameError, step), 2);
    pair(fieldBox(QStringLiteral("County / district / city"), m_jurisdiction, m_jurisdictionError, step), 1,
         fieldBox(QStringLiteral("Coffee processing licence number"), m_licence, m_licenceError, step), 1);
    column->addWidget(buildSectionHeader(QStringLiteral("OPERATIONAL CAPACITY & PHYSICAL PREMISES"),
                                         QStringLiteral("factory"), step));
    QWidget *capacityBox = fieldBox(QStringLiteral("Processing capacity"), m_capacity, m_capacityError, step);
    // The unit inside the field, at its end.
    if (!m_capacity->findChild<QLabel *>(QStringLiteral("registrationCapacityUnit"))) {
        // The label is a child of the field, which survives rebuilds, so it is added once and
        // found by its object name afterwards.
        QLabel *unit = label(QStringLiteral("kg"), "registrationCapacityUnit", 13, 600, AppTheme::Css::slate500, m_capacity);
        unit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Keeps the typed digits clear of the unit at the right end.
        m_capacity->setTextMargins(0, 0, 28, 0);
        auto *unitRow = Kit::row(m_capacity, {0, 0, 14, 0});
        unitRow->addStretch(1);
        unitRow->addWidget(unit);
    }
    pair(capacityBox, 1, fieldBox(QStringLiteral("Processing premises address"), m_premises, m_premisesError, step), 2);
    // With a line spacing of 17 and a document margin of 4, one line makes the field 17 + 8 + 28 =
    // 53 high and two lines make it 34 + 8 + 28 = 70.
    const int lines = twoColumns ? 1 : 2;
    // The lines, the document's margins and the field's padding and border.
    m_premises->setFixedHeight(lines * m_premises->fontMetrics().lineSpacing()
                               + int(2 * m_premises->document()->documentMargin()) + 28);
    // A one-line field scrolls by the caret, not by a bar a pixel taller than its line.
    m_premises->setVerticalScrollBarPolicy(twoColumns ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);

    QString caption;
    // A read-only form has nothing to save, so its button leads on to the documents. The other two
    // captions both run submit() and differ only by whether an application exists already.
    if (readOnly)
        caption = QStringLiteral("Next: Documents");
    else
        caption = application ? QStringLiteral("Save details & Continue") : QStringLiteral("Submit details");
    auto *action = Kit::primaryButton(caption, step);
    action->setObjectName(QStringLiteral("registrationAction"));
    // updateActionButton() replaces the text while saving and takes the original back from this
    // property.
    action->setProperty("caption", caption);
    action->setMinimumHeight(46);
    if (readOnly)
        connect(action, &QPushButton::clicked, this, [this] { m_presenter->setStep(1); });
    else
        connect(action, &QPushButton::clicked, this, [this] { submit(); });
    if (twoColumns) {
        action->setFixedWidth(260);
        column->addWidget(action, 0, Qt::AlignRight);
    } else {
        column->addWidget(action);
    }
    // The page may be rebuilt during a submit, for example by a resize, so the new button must
    // take on the busy state at once.
    m_action = action;
    updateActionButton();
    return step;
}

// Runs at each busy change and for each new button, so repeating it must do no harm: the spinner
// is added only if missing and deleted only if present.
void ProcessorRegistrationScreen::updateActionButton()
{
    if (!m_action)
        return;
    // In a read-only form the button only moves to the documents, so a running renewal neither
    // disables it nor shows it as saving.
    const bool busy = m_presenter->isBusy() && !isReadOnly();
    m_action->setEnabled(!busy);
    m_action->setText(busy ? QStringLiteral("Saving…") : m_action->property("caption").toString());
    auto *spinner = m_action->findChild<BusyIndicator *>();
    if (busy && !spinner) {
        spinner = new BusyIndicator(16, m_action);
        // The spinner is in no layout: it sits 12 from the left and is centred by height, so in a
        // button 46 high it lands at y = 15.
        spinner->move(12, (m_action->height() - 16) / 2);
        spinner->show();
    } else if (!busy && spinner) {
        delete spinner;
    }
}

// All five rules run before the result is formed, so the user sees every message at once and not
// one per click. Setting m_validated lets fieldBox() bring the messages back after a rebuild.
bool ProcessorRegistrationScreen::validate()
{
    m_validated = true;
    const std::optional<QString> legal = Rules::legalNameError(m_legalName->text());
    const std::optional<QString> jurisdiction = Rules::jurisdictionError(m_jurisdiction->text());
    const std::optional<QString> licence = Rules::licenceError(m_licence->text());
    const std::optional<QString> capacity = Rules::capacityError(m_capacity->text());
    const std::optional<QString> premises = Rules::premisesError(m_premises->toPlainText());
    registrationShowError(m_legalNameError, legal);
    registrationShowError(m_jurisdictionError, jurisdiction);
    registrationShowError(m_licenceError, licence);
    registrationShowError(m_capacityError, capacity);
    registrationShowError(m_premisesError, premises);
    return !legal && !jurisdiction && !licence && !capacity && !premises;
}

QCoro::Task<> ProcessorRegistrationScreen::submit()
{
    QPointer<ProcessorRegistrationScreen> self(this);
    AppState &state = m_state;
    // The busy test comes first, so a second call during a save does not validate again. Both
    // refusals emit submitFinished, so a listener still learns that the call has ended.
    if (m_presenter->isBusy() || !validate()) {
        Q_EMIT submitFinished();
        co_return;
    }
    m_presenter->setBusy(true);
    // The values are copied before the wait, so they live in the coroutine even if the screen
    // goes, and later edits do not change what is sent.
    const QString country = m_presenter->countryCode();
    const QString jurisdiction = m_jurisdiction->text();
    const QString legalName = m_legalName->text();
    const QString licence = m_licence->text();
    const QString premises = m_premises->toPlainText();
    const double capacity = Rules::capacityKg(m_capacity->text()).value_or(0);
    // An exception comes back as a value here, so a null failure means success.
    std::exception_ptr failure = co_await Awaited::failureOf(
        state.submitProcessorApplication(country, jurisdiction, legalName, licence, premises, capacity));
    if (failure) {
        // Logged before the check on self, so a failed save is on record even when the screen was
        // closed meanwhile; the snack bar and the signal need the screen.
        ProcessingLog::warn(QStringLiteral("[ProcessorRegistration] Submit application failed: ")
                            + DispatchErrorText::full(failure));
        if (self) {
            AppSnackBar::showToned(this, UserErrorText::actionMessage(failure, QStringLiteral("Processing")), AppSnackBar::Tone::error);
            m_presenter->setBusy(false);
            Q_EMIT submitFinished();
        }
        co_return;
    }
    if (!self)
        co_return;
    // Shown before the reload, so the save is confirmed even if the reload then fails.
    AppSnackBar::showToned(this, QStringLiteral("Processor registration details saved."), AppSnackBar::Tone::success,
                           std::chrono::milliseconds(4000));
    // Busy stays set through the reload, so the button cannot start a second submit in between.
    co_await m_presenter->load();
    if (!self)
        co_return;
    // When the load brought a row the step is already 1 and this does nothing. It matters when the
    // load failed: the error view stays, and a successful Retry then lands on the documents.
    m_presenter->setStep(1);
    m_presenter->setBusy(false);
    Q_EMIT submitFinished();
}
