/*
 * Opens and runs the form that logs one field operation. A table of presets keyed by activity type
 * decides the starting summary, the option field and the compliance checklist, and the constructor
 * builds only the fields the type has. Input flows into m_plot, m_option and m_photos, and the
 * render methods redraw the photo block, badge and save button from the current state. pickPhoto
 * and save are coroutines that may outlast the sheet, so both check a QPointer after waiting,
 * before touching a member. A successful save closes the modal; a failed one leaves the form ready
 * for another try.
 */
#include "screens/farmer/add_activity_sheet.h"

#include "l10n/app_error_handler.h"
#include "navigation/screen_navigation.h"
#include "platform/clock.h"
#include "platform/files/file_picker.h"
#include "platform/scanning/code_scanner.h"
#include "screens/farmer/activity_visuals.h"
#include "screens/farmer/farmer_form_fields.h"
#include "services/app_state.h"
#include "services/farmer/activity_ledger_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

QLabel *sheetCaption(const QString &text, QWidget *parent)
{
    return Kit::text(text, {13, 600, QColor(AppTheme::Palette::slate900)}, parent, Kit::TextLook::bodyRich);
}

// A camera still kept like a picked picture: scaled to fit 1200 px, JPEG, the private folder.
QString sheetStillPath(const QImage &image)
{
    // A still within the limit keeps its own size and is not enlarged; one of 4000 x 3000 becomes
    // 1200 x 900.
    QImage picture = image;
    if (picture.width() > PickedImages::kMaxDimension || picture.height() > PickedImages::kMaxDimension)
        picture = picture.scaled(PickedImages::kMaxDimension, PickedImages::kMaxDimension, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    try {
        return PickedImages::keep(picture, PickedImages::kJpegQuality, QStringLiteral("camera"));
    } catch (const std::exception &) {
        // One general text replaces whatever std::exception was thrown; pickPhoto catches it and
        // shows it through AppErrorHandler.
        throw std::runtime_error("the camera picture could not be kept");
    }
}

} // namespace

void showAddActivityModal(QWidget *context, AppState &state, const QString &type)
{
    if (type == QLatin1String("Harvest")) {
        ScreenNavigation::openRoute(context, QStringLiteral("/harvest_ledger"));
        return;
    }
    // The builder captures a pointer and a copy of the type, so it does not depend on this call's
    // arguments. The AppState itself must outlive the sheet, which keeps a reference to it.
    AppState *s = &state;
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Log Farm Activity");
    options.titleIcon = getActivityIcon(type);
    options.desktopMaxWidth = 560;
    DesktopModalHelper::open(context, [s, type](ResponsiveModal *modal) -> QWidget * {
        return new AddActivitySheet(*s, type, modal);
    }, options);
}

namespace {

// What the sheet offers for one activity type: the summary it starts with, the caption and
// choices of its option field, and the compliance checks to tick.
struct ActivityPreset
{
    // The key that activityPreset compares exactly, case included.
    const char *type;
    const char *summary;
    const char *optionLabel;
    // The first entry is the one preselected in the sheet.
    QList<const char *> options;
    // An empty list means the type has no checklist, which verdict() reports as no value rather
    // than as false.
    QList<const char *> checklist;
};

const QList<ActivityPreset> &activityPresets()
{
    // Built once and not changed afterwards, so the pointers that activityPreset hands out stay
    // valid. The texts are converted as Latin-1, so keep them to plain ASCII or they come out
    // garbled.
    static const QList<ActivityPreset> presets = {
        {"Fertilizer", "Applied fertilizer to crop plot", "Fertilizer Formula / Type",
         {"NPK 17-17-17 Compound", "Organic Compost / Manure", "Foliar Spray Feed", "CAN Nitrogen Booster"},
         {"Applied outside water buffer zones (min 10m)", "Substance is EU-approved organic/synthetic",
          "Complies with nitrogen threshold limits"}},
        {"Pest Control", "Sprayed crop protection treatment", "Chemical / Treatment Formula",
         {"Copper Fungicide (EU Approved)", "Neem Bio-Pesticide (Organic)", "Systemic Insecticide", "Bio-Fungicide Solution"},
         {"Zero EU-banned pesticides (Chlorpyrifos, etc.)", "Follows Integrated Pest Management (IPM)",
          "Applied using calibrated protection gear"}},
        {"Pruning", "Pruned branches & cleared weeds", "Pruning & Care Method",
         {"Canopy & Branch Trimming", "Desuckering & Thinning", "Tip Pruning", "Manual Weed Clearing"},
         {}},
        {"Irrigation", "Watered crop plot via irrigation", "Water Source & Method",
         {"Drip Irrigation Line", "Rainwater Storage Tank", "Sprinkler System", "Manual Bucket Watering"},
         {}},
    };
    return presets;
}

const ActivityPreset *activityPreset(const QString &type)
{
    for (const ActivityPreset &preset : activityPresets()) {
        if (type == QLatin1String(preset.type))
            return &preset;
    }
    // A type without a row, such as "Soil Prep", gets the general summary, no option field and no
    // checklist.
    return nullptr;
}

QStringList activityTexts(const QList<const char *> &texts)
{
    QStringList list;
    list.reserve(texts.size());
    for (const char *text : texts)
        list.append(QString::fromLatin1(text));
    return list;
}

} // namespace

QString AddActivitySheet::presetSummary(const QString &type)
{
    const ActivityPreset *preset = activityPreset(type);
    return preset ? QString::fromLatin1(preset->summary) : QStringLiteral("Logged field operation");
}

QString AddActivitySheet::optionLabel(const QString &type)
{
    const ActivityPreset *preset = activityPreset(type);
    return preset ? QString::fromLatin1(preset->optionLabel) : QString();
}

QStringList AddActivitySheet::options(const QString &type)
{
    const ActivityPreset *preset = activityPreset(type);
    return preset ? activityTexts(preset->options) : QStringList();
}

QStringList AddActivitySheet::checklist(const QString &type)
{
    const ActivityPreset *preset = activityPreset(type);
    return preset ? activityTexts(preset->checklist) : QStringList();
}

AddActivitySheet::AddActivitySheet(AppState &state, const QString &type, ResponsiveModal *modal, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_type(type)
    , m_modal(modal)
{
    setObjectName(QStringLiteral("addActivitySheet"));
    auto *column = Kit::column(this, {4, 4, 4, 8}, 12);

    // The banner.
    const QColor accent = QColor::fromRgba(ActivityLedger::typeColor(type));
    auto *banner = Kit::styledFrame(this, QStringLiteral("addActivityBanner"), QStringLiteral("QFrame#addActivityBanner { background: %1; border-radius: 14px; }")
                              .arg(Kit::tint(accent, 0.10).name(QColor::HexArgb)));
    auto *bannerRow = Kit::row(banner, {12, 10, 12, 10});
    bannerRow->addWidget(Kit::iconTile(getActivityIcon(type), 36, accent, Kit::tint(accent, 0.18), banner));
    QLabel *bannerTitle =
        Kit::text(type + QStringLiteral(" Activity Log"), {15, 800, QColor(AppTheme::Palette::slate900)}, banner, Kit::TextLook::bodyRich);
    bannerTitle->setObjectName(QStringLiteral("addActivityBannerTitle"));
    bannerRow->addWidget(bannerTitle, 1);
    bannerRow->addWidget(
        Kit::chip(QStringLiteral("Direct Action"), accent, Kit::tint(accent, 0.16), banner, Kit::ChipLook::softTag));
    column->addWidget(banner);

    // The plot.
    const QList<PlotItem> plots = state.plots();
    column->addWidget(sheetCaption(QStringLiteral("Target Farm Plot"), this));
    if (plots.isEmpty()) {
        QLabel *notice = Kit::text(QStringLiteral("Add a verified farm plot before logging a field activity."),
                                   {13, 600, QColor(AppTheme::Palette::amber700)}, this, Kit::TextLook::bodyRich);
        notice->setObjectName(QStringLiteral("addActivityNoPlots"));
        notice->setWordWrap(true);
        column->addWidget(notice);
    } else {
        // QComboBox::activated reports only a user's choice, not the first entry becoming current
        // while the combo is filled, so the starting plot is stored by hand.
        m_plot = plots.first();
        m_plotCombo = new QComboBox(this);
        m_plotCombo->setObjectName(QStringLiteral("addActivityPlotCombo"));
        m_plotCombo->setMinimumHeight(44);
        for (const PlotItem &plot : plots)
            m_plotCombo->addItem(plot.name, plot.id);
        connect(m_plotCombo, &QComboBox::activated, this, [this](int index) {
            // The combo carries only the plot's id; the plot is looked up in AppState again at the
            // moment it is chosen.
            m_plot = m_state.plotById(m_plotCombo->itemData(index).toString());
            holdEntries();
        });
        column->addWidget(m_plotCombo);
    }

    // The type's product or method.
    const QStringList choices = options(type);
    if (!choices.isEmpty()) {
        // Stored by hand for the same reason as the first plot. Without it, details() would write
        // an empty option until the user touched the combo.
        m_option = choices.first();
        column->addWidget(sheetCaption(optionLabel(type), this));
        m_optionCombo = new QComboBox(this);
        m_optionCombo->setObjectName(QStringLiteral("addActivityOptionCombo"));
        m_optionCombo->setMinimumHeight(44);
        m_optionCombo->addItems(choices);
        connect(m_optionCombo, &QComboBox::activated, this, [this](int index) {
            m_option = m_optionCombo->itemText(index);
            holdEntries();
        });
        column->addWidget(m_optionCombo);
    }

    m_summary = new QLineEdit(presetSummary(type), this);
    m_summary->setObjectName(QStringLiteral("addActivitySummaryField"));
    m_summary->setPlaceholderText(QStringLiteral("e.g., Applied fertilizer or Pruned branches"));
    m_summary->setMinimumHeight(44);
    m_summaryError = FarmerFields::errorLabel(QStringLiteral("addActivitySummaryError"), this);
    column->addWidget(FarmerFields::labelled(QStringLiteral("Activity Summary"), m_summary, m_summaryError, this));

    column->addWidget(sheetCaption(QStringLiteral("Quantity / Application Notes"), this));
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("addActivityNotesField"));
    m_notes->setPlaceholderText(QStringLiteral("e.g., 50kg bag applied, 200g per tree, or 100 liters watered"));
    m_notes->setFixedHeight(QFontMetrics(m_notes->font()).lineSpacing() * 2 + 24);
    column->addWidget(m_notes);
    m_notesError = FarmerFields::errorLabel(QStringLiteral("addActivityNotesError"), this);
    column->addWidget(m_notesError);
    // save() shows this error when the notes are empty, and the next edit hides it again.
    connect(m_notes, &QPlainTextEdit::textChanged, m_notesError, &QWidget::hide);
    // textEdited reports only the user's typing, so text set by code would not count as an entry.
    // The notes field has no such signal, but it starts empty, so textChanged serves there.
    connect(m_summary, &QLineEdit::textEdited, this, [this] { holdEntries(); });
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { holdEntries(); });

    column->addWidget(sheetCaption(QStringLiteral("Photo Evidence"), this));
    m_photoBlock = new QWidget(this);
    m_photoColumn = Kit::column(m_photoBlock, {0, 0, 0, 0}, 8);
    column->addWidget(m_photoBlock);

    // m_checks and m_checkBadge are filled only in this block. For other types they stay empty and
    // null, which verdict(), tickedItems() and renderChecklist() test for.
    const QStringList items = checklist(type);
    if (!items.isEmpty()) {
        auto *panel = Kit::styledFrame(this, QStringLiteral("addActivityChecklist"), AppTheme::sheet(QStringLiteral("QFrame#addActivityChecklist { background: %slate50; border: 1px solid %slate200; border-radius: 14px; }")));
        auto *panelColumn = Kit::column(panel, {12, 10, 12, 12});
        auto *head = new QHBoxLayout;
        head->addWidget(
            Kit::text(QStringLiteral("EU COMPLIANCE CHECKLIST"), {12, 800, QColor(AppTheme::Palette::slate700)}, panel, Kit::TextLook::bodyRich), 1);
        m_checkBadge = Kit::chip(QString(), QColor(AppTheme::Palette::amber700), QColor(AppTheme::Palette::amber100), panel, Kit::ChipLook::softTag);
        m_checkBadge->setObjectName(QStringLiteral("addActivityChecklistBadge"));
        head->addWidget(m_checkBadge);
        panelColumn->addLayout(head);
        for (const QString &item : items) {
            // buildComplianceCheckbox: a 24 x 24 box and the label.
            auto *check = new QCheckBox(item, panel);
            check->setObjectName(QStringLiteral("addActivityChecklistItem"));
            check->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 24px; height: 24px; }"));
            connect(check, &QCheckBox::toggled, this, [this] {
                renderChecklist();
                holdEntries();
            });
            m_checks.append(check);
            panelColumn->addWidget(check);
        }
        column->addWidget(panel);
    }

    // Created without a caption; renderSaveButton writes it at the end of the constructor.
    m_save = Kit::iconCaptionButton(QString(), AppTheme::Role::primaryButton, QString(), this);
    m_save->setObjectName(QStringLiteral("addActivitySaveButton"));
    m_save->setMinimumHeight(50);
    // A QCoro task starts at once and runs on after the returned Task is dropped, so the click
    // handler need not keep it.
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(m_save);

    // These come last because they write to m_photoColumn, m_checkBadge and m_save, which have to
    // be set up by now.
    renderPhotos();
    renderChecklist();
    renderSaveButton();
}

// No value means the type has no checklist; false means at least one box is unticked, so two ticks
// out of three still give false. save() passes the verdict on and does not refuse an incomplete
// checklist.
std::optional<bool> AddActivitySheet::verdict() const
{
    if (m_checks.isEmpty())
        return std::nullopt;
    for (QCheckBox *check : m_checks) {
        if (!check->isChecked())
            return false;
    }
    return true;
}

// An empty list means a checklist with nothing ticked, which is kept apart from no value for a
// type without one. The labels come in checklist order, not in the order they were ticked.
std::optional<QStringList> AddActivitySheet::tickedItems() const
{
    if (m_checks.isEmpty())
        return std::nullopt;
    QStringList ticked;
    for (QCheckBox *check : m_checks) {
        if (check->isChecked())
            ticked.append(check->text());
    }
    return ticked;
}

// Puts the plot and option in front of the notes as plain text: plot "North", option "Tip Pruning"
// and notes "20 trees" give "[North | Tip Pruning] 20 trees". A type without options gives
// "[North] 20 trees".
QString AddActivitySheet::details() const
{
    const QString plotName = m_plot ? m_plot->name : QString();
    if (!options(m_type).isEmpty())
        return QLatin1Char('[') + plotName + QStringLiteral(" | ") + m_option + QStringLiteral("] ") + m_notes->toPlainText();
    return QLatin1Char('[') + plotName + QStringLiteral("] ") + m_notes->toPlainText();
}

// With one photo held and three picked, only the first of the three is appended and the rest are
// dropped. The limit of 2 is also written into the count caption in renderPhotos, so both must
// change together.
void AddActivitySheet::addPhotos(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (m_photos.size() >= 2)
            break;
        m_photos.append(path);
    }
    if (!paths.isEmpty())
        holdEntries();
    renderPhotos();
}

// Works one way: nothing in the sheet makes the modal dismissible again, not even removing the
// last photo. m_modal is a QPointer, so this does nothing when there is no modal or it is already
// gone.
void AddActivitySheet::holdEntries()
{
    if (m_modal)
        m_modal->setDismissible(false);
}

// Takes photos off newest first. The tile shows the first photo, so going from two to one changes
// only the count, and going from one to none brings back the two starting buttons. With no photos
// the list is left alone.
void AddActivitySheet::removeLastPhoto()
{
    if (!m_photos.isEmpty())
        m_photos.removeLast();
    renderPhotos();
}

// Rebuilds the whole block from m_photos instead of patching it, so a caller changes the list
// first and then calls this.
void AddActivitySheet::renderPhotos()
{
    // This can run inside the clicked signal of the Remove button that is being taken out, so
    // deleting that button on the spot would destroy it while it is still emitting.
    Kit::clearLayout(m_photoColumn, Kit::Removed::leftShown);
    auto *buttons = new QHBoxLayout;
    // The buttons are children of m_photoBlock from the start, but their row joins the column only
    // at the end, which places it below the tile and the count.
    auto pickButton = [this, buttons](const QString &caption, const QString &icon, const char *name, bool camera) {
        QPushButton *b = Kit::iconCaptionButton(caption, AppTheme::Role::secondaryButton, icon, m_photoBlock);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, camera] { pickPhoto(camera); });
        buttons->addWidget(b, 1);
    };
    if (m_photos.isEmpty()) {
        pickButton(QStringLiteral("Take Photo"), QStringLiteral("camera"), "addActivityTakePhoto", true);
        pickButton(QStringLiteral("From Gallery"), QStringLiteral("image"), "addActivityFromGallery", false);
    } else {
        QWidget *tile = buildActivityImagePreview(m_photoBlock, m_photos.first(), 12, 150);
        m_photoColumn->addWidget(tile);
        QLabel *count = Kit::text(QString::number(m_photos.size()) + QStringLiteral("/2 evidence photos attached"),
                                  {12, 600, QColor(AppTheme::Palette::green700)}, m_photoBlock, Kit::TextLook::bodyRich);
        count->setObjectName(QStringLiteral("addActivityPhotoCount"));
        m_photoColumn->addWidget(count);
        pickButton(QStringLiteral("Camera"), QStringLiteral("camera"), "addActivityCamera", true);
        pickButton(QStringLiteral("Gallery"), QStringLiteral("image"), "addActivityGallery", false);
        QPushButton *remove = Kit::iconCaptionButton(QStringLiteral("Remove"), AppTheme::Role::textButton, QStringLiteral("close"), m_photoBlock);
        remove->setObjectName(QStringLiteral("addActivityRemovePhoto"));
        connect(remove, &QPushButton::clicked, this, [this] { removeLastPhoto(); });
        buttons->addWidget(remove);
    }
    m_photoColumn->addLayout(buttons);
}

void AddActivitySheet::renderChecklist()
{
    if (!m_checkBadge)
        return;
    // The badge exists only together with the checks, so the verdict has a value here and the
    // false is a mere fallback.
    const bool compliant = verdict().value_or(false);
    m_checkBadge->setText(compliant ? QStringLiteral("EU Compliant") : QStringLiteral("Check Pending"));
    const QColor color = compliant ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::amber700);
    m_checkBadge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; padding: 3px 10px; "
                                               "font-size: 12px; font-weight: 700; }")
                                    .arg(color.name(), Kit::tint(color, 0.14).name(QColor::HexArgb)));
}

void AddActivitySheet::renderSaveButton()
{
    // The plus signs bind before the conditional, so the choice is between "Saving…" alone and the
    // whole caption, such as "Log Pruning Activity".
    m_save->setText(m_saving ? QStringLiteral("Saving…") : QStringLiteral("Log ") + m_type + QStringLiteral(" Activity"));
    // Without a plot the button stays disabled. save() tests the same two conditions itself, as it
    // is public and can be called without the button.
    m_save->setEnabled(!m_saving && m_plot.has_value());
}

QCoro::Task<> AddActivitySheet::pickPhoto(bool camera)
{
    // The sheet may be destroyed while the camera or the file picker is open. Until the guard has
    // been checked, results go only into locals, which live in the coroutine frame.
    QPointer<AddActivitySheet> guard(this);
    QStringList picked;
    std::exception_ptr failure;
    try {
        if (camera) {
            const QImage still = co_await CodeScanner::current().takeStill();
            // A null still adds nothing and ends quietly, just as an empty list from the picker
            // does.
            if (!still.isNull())
                picked.append(sheetStillPath(still));
        } else {
            picked = co_await FilePicker::current().pickImages(QStringLiteral("Choose evidence photos"), PickedImages::kMaxDimension);
        }
    } catch (...) {
        // Kept for later because showing the error needs the sheet, and only the guard below can
        // tell whether it still exists.
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (failure) {
        AppSnackBar::showError(this, AppErrorHandler::parse(failure, QStringLiteral("capturePhoto")));
        co_return;
    }
    if (!picked.isEmpty())
        addPhotos(picked);
}

QCoro::Task<> AddActivitySheet::save()
{
    // Nothing suspends between this test and setting m_saving, so a second click cannot start a
    // second save.
    if (m_saving || !m_plot)
        co_return;
    // Both fields are checked before returning, so both errors can show at once.
    bool valid = true;
    if (m_summary->text().isEmpty()) {
        FarmerFields::setError(m_summary, m_summaryError, QStringLiteral("Please enter summary"));
        valid = false;
    }
    if (m_notes->toPlainText().isEmpty()) {
        m_notesError->setText(QStringLiteral("Please enter notes"));
        m_notesError->show();
        valid = false;
    }
    if (!valid)
        co_return;
    m_saving = true;
    renderSaveButton();

    QPointer<AddActivitySheet> guard(this);
    // Everything to be saved is copied before the wait, so later changes to the form do not reach
    // it. m_plot can be dereferenced because the first test returned when it was empty.
    ActivityExtras extras;
    extras.photoPaths = m_photos;
    extras.plotId = m_plot->id;
    extras.isEuCompliant = verdict();
    extras.complianceDetails = tickedItems();
    const QString type = m_type;
    const QString title = m_summary->text();
    const QString details = this->details();
    AppState *state = &m_state;
    const ActivitySaveResult result = co_await state->addActivity(type, title, details, extras);
    // The activity may be saved by now all the same; with the sheet gone, the notice, the signal
    // and the closing are skipped.
    if (!guard)
        co_return;
    if (result.saved) {
        // The notices are given the window rather than the sheet, because the sheet is about to
        // close.
        QWidget *context = window();
        // A save that was not uploaded counts as a full success when Supabase is not active, since
        // no upload is pending; otherwise the warning tone tells that the sync is still to come.
        if (result.uploaded)
            Kit::notice(context, type + QStringLiteral(" activity logged & synced!"), AppSnackBar::Tone::success,
                        QStringLiteral("farmerSnackBar"));
        else if (!state->isSupabaseActive())
            Kit::notice(context, QStringLiteral("Saved on this device"), AppSnackBar::Tone::success,
                        QStringLiteral("farmerSnackBar"));
        else
            Kit::notice(context, QStringLiteral("Saved locally and queued for sync"), AppSnackBar::Tone::warning,
                        QStringLiteral("farmerSnackBar"));
        // Set before the signal, so a connected slot already sees closed() as true. m_saving stays
        // true, which keeps another save out while the modal closes.
        m_closed = true;
        Q_EMIT saved(result.uploaded);
        // Closing comes last because it may take the sheet with it; no member is touched
        // afterwards.
        if (m_modal)
            m_modal->closeWith(true);
        co_return;
    }
    // The entries are left as they were and the button comes back, so the user can save again
    // without retyping. A result without a message gets a general one.
    m_saving = false;
    renderSaveButton();
    const QString message = result.message.value_or(QStringLiteral("Activity could not be saved."));
    AppSnackBar::showError(this, AppErrorHandler::parse(message, QStringLiteral("saveActivity")));
}
