// The save-plot dialog, the plot information sheet and the mapping guide of the GIS
// boundary mapper.
#include "screens/farmer/gis_plot_mapping_screen.h"

#include "l10n/app_error_handler.h"
#include "l10n/counted_nouns.h"
#include "screens/farmer/farmer_form_fields.h"
#include "services/app_state.h"
#include "services/plots/area_calculator.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/toast_widget.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

// Guide texts can be longer than the modal is wide, so this variant of the kit's text turns word
// wrap on.
QLabel *gisDialogText(const QString &text, int px, int weight, const QColor &colour, QWidget *parent)
{
    QLabel *label = Kit::text(text, {px, weight, colour}, parent, Kit::TextLook::bodyRich);
    label->setWordWrap(true);
    return label;
}

// Builds one "label: value" line. Only the value carries the object name, so a lookup by that name
// finds the value and not its caption.
QWidget *gisInfoRow(const QString &label, const QString &value, const QString &objectName, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = Kit::row(row, {0, 4, 0, 4});
    h->addWidget(Kit::text(label + QStringLiteral(": "), {14, 500, QColor(AppTheme::Palette::slate500)}, row, Kit::TextLook::bodyRich));
    QLabel *v = Kit::text(value, {14, 600, QColor(AppTheme::Palette::slate800)}, row, Kit::TextLook::bodyRich);
    v->setObjectName(objectName);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The stretch gives the value all the remaining width, which lets its right alignment reach
    // the row's edge.
    h->addWidget(v, 1);
    return row;
}

// One entry of the mapping guide. It holds only literals and a raw colour, so the table needs no
// Qt objects; they are made when the guide is built.
struct GisGuideItem {
    const char *icon;
    QRgb colour;
    const char *title;
    const char *description;
    const char *tip;
};

// The order here is the order on screen and also sets the row names: the first entry becomes
// mappingGuideItem_0 and the upload entry mappingGuideItem_8. The strings are read as Latin-1, so
// keep them to plain ASCII or they will show wrong characters.
const GisGuideItem kGisGuideItems[] = {
    {"my_location", AppTheme::Palette::blue600, "My Location", "Centers the map view on your current GPS location.",
     "Tap when standing at your farm to find your plot quickly."},
    {"map", AppTheme::Palette::green800, "Map View Mode", "Switch between Satellite photography and Street map.",
     "Satellite view helps you spot real farm trees and boundaries."},
    {"edit", AppTheme::Palette::green600, "Draw Boundary", "Tap corners on the map to place boundary pins manually.",
     "Drag any placed numbered pin to adjust its exact location."},
    {"directions_walk", AppTheme::Palette::coffee500, "Walk Boundary", "Walk around your plot perimeter while phone GPS records path.",
     "Best for large or irregular fields. Keep phone active as you walk."},
    {"undo", AppTheme::Palette::amber600, "Undo Point", "Removes the last placed boundary corner pin.",
     "Use if you tap in the wrong spot while drawing."},
    {"check_circle", AppTheme::Palette::green600, "Close Boundary", "Connects last point to first point to complete your field shape.",
     "Requires at least 3 points before you can close and calculate area."},
    {"close", AppTheme::Palette::red600, "Clear All", "Erases all current drawing points to start over.", "Does not affect saved plots."},
    {"label", AppTheme::Palette::slate500, "Toggle Labels", "Expands or collapses text labels next to map toolbar buttons.",
     "Useful if you want to read button names directly on screen."},
    {"upload", AppTheme::Palette::green700, "Upload / Paste Coordinates",
     "Import existing KML/GeoJSON files or copy-paste Lat/Lng coordinates.",
     "Located at the top right of the top navigation bar."},
};

} // namespace

// Checks the drawn boundary, measures it and opens the form that names it. The form's submit
// button hands over to savePlot, which does the waiting and the clean-up.
void GisPlotMappingScreen::showSavePlotDialog()
{
    // Only a closed, non-empty boundary can be saved, and not while an earlier save is still
    // running; savePlot holds m_saving for that time.
    if (!m_isClosed || m_points.isEmpty() || m_saving)
        return;
    // A boundary whose edges cross, such as a figure of eight, has no single inside, so its area
    // would be meaningless. It is refused before anything is measured.
    if (AreaCalculator::isSelfIntersecting(m_points)) {
        Kit::notice(this,
                    QStringLiteral("Invalid Boundary: The polygon has self-intersecting edges. Please draw a simple "
                                   "closed polygon."),
                    AppSnackBar::Tone::warning, QStringLiteral("farmerSnackBar"));
        return;
    }
    // Measured once, here: the figure shown in the summary is the same one that is passed to
    // savePlot.
    const double area = AreaCalculator::calculateGeodesicArea(m_points);
    const int vertices = int(m_points.size());
    // The dialog's callbacks may run after this screen has been destroyed; the guarded pointer
    // then reads as null instead of dangling.
    QPointer<GisPlotMappingScreen> guard(this);
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Save Registered Plot"),
                                                                       QStringLiteral("map"), 480);
    DesktopModalHelper::open(
        this,
        [guard, area, vertices](ResponsiveModal *modal) -> QWidget * {
            // The body is made without a parent and returned to the modal helper, while everything
            // inside it is parented to the body or to one of its frames.
            auto *body = new QWidget;
            body->setObjectName(QStringLiteral("savePlotDialog"));
            auto *column = Kit::column(body, {20, 8, 20, 20}, 12);
            auto *name = new QLineEdit(body);
            name->setObjectName(QStringLiteral("savePlotName"));
            name->setPlaceholderText(QStringLiteral("e.g., North Hill Cocoa"));
            QLabel *error = FarmerFields::errorLabel(QStringLiteral("savePlotNameError"), body);
            column->addWidget(FarmerFields::labelled(QStringLiteral("Plot Name"), name, error, body));
            auto *tenure = new QComboBox(body);
            tenure->setObjectName(QStringLiteral("savePlotTenure"));
            // The entry's visible text is also what is saved: submit passes currentText() on as
            // the tenure, so rewording an entry changes the data and not just the caption.
            tenure->addItems({QStringLiteral("Owner"), QStringLiteral("Leased"), QStringLiteral("Customary")});
            tenure->setCurrentIndex(0);
            column->addWidget(FarmerFields::labelled(QStringLiteral("Tenure Status"), tenure, body));
            // A typed name or a changed tenure is not lost to a stray press beside the dialog.
            QObject::connect(name, &QLineEdit::textEdited, modal, [modal] { modal->setDismissible(false); });
            QObject::connect(tenure, &QComboBox::activated, modal, [modal] { modal->setDismissible(false); });

            auto *summary = Kit::styledFrame(body, QStringLiteral("savePlotSummary"), AppTheme::sheet(QStringLiteral("QFrame#savePlotSummary { background: %green50; border: 1px solid %green200;"
                                                  " border-radius: 14px; }")));
            auto *grid = Kit::column(summary, {14, 10, 14, 10});
            // Two decimals are for display only, so 1.256 shows as "1.26 Ha" while the unrounded
            // area is saved.
            grid->addWidget(gisInfoRow(QStringLiteral("Calculated Area"), QString::number(area, 'f', 2) + QStringLiteral(" Ha"),
                                       QStringLiteral("savePlotArea"), summary));
            grid->addWidget(gisInfoRow(QStringLiteral("Vertices"), L10n::titledCountOf(nullptr, vertices, L10n::Noun::point),
                                       QStringLiteral("savePlotVertices"), summary));
            column->addWidget(summary);

            auto *buttons = Kit::row(nullptr, 10);
            QPushButton *cancel = Kit::iconCaptionButton(QStringLiteral("Cancel"), AppTheme::Role::secondaryButton, QString(), body);
            cancel->setObjectName(QStringLiteral("savePlotCancel"));
            QPushButton *save = Kit::iconCaptionButton(QStringLiteral("Save Plot"), AppTheme::Role::primaryButton, QString(), body);
            save->setObjectName(QStringLiteral("savePlotSubmit"));
            buttons->addWidget(cancel, 1);
            buttons->addWidget(save, 1);
            column->addLayout(buttons);
            QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
            // The modal is the connection's context, so the handler goes away with the dialog.
            // Each check that fails leaves the dialog open with its message under the name field,
            // and the save starts only after all of them have passed.
            QObject::connect(save, &QPushButton::clicked, modal, [guard, modal, name, tenure, error, save, area] {
                if (!guard)
                    return;
                const QString typed = name->text();
                if (typed.isEmpty()) {
                    FarmerFields::setError(name, error, QStringLiteral("Please enter plot name"));
                    return;
                }
                // Names are compared trimmed and in lower case, so " North Hill " clashes with an
                // existing "north hill". The key serves only for this comparison; the name is
                // passed on as typed.
                const QString key = typed.trimmed().toLower();
                for (const PlotItem &plot : guard->m_state.plots()) {
                    if (plot.name.trimmed().toLower() == key) {
                        FarmerFields::setError(name, error, QStringLiteral("A plot with this name already exists"));
                        return;
                    }
                }
                // One plot per press: the button stays off until the save has ended.
                save->setEnabled(false);
                // The call returns at savePlot's first real wait and the task goes on by itself.
                // The modal is passed as a guarded pointer because it may be closed before the
                // save ends.
                guard->savePlot(QPointer<QWidget>(modal), typed, tenure->currentText(), guard->m_points, area);
            });
            return body;
        },
        options);
}

// Stores the plot, then either reopens the form for another try or resets the mapper and announces
// the result. All parameters are taken by value: they must live in the coroutine's frame, since
// references to the caller's variables would dangle after the first suspension.
QCoro::Task<> GisPlotMappingScreen::savePlot(QPointer<QWidget> dialog, QString name, QString tenure, QList<LatLng> points,
                                             double area)
{
    QPointer<GisPlotMappingScreen> guard(this);
    // Set before the wait, so showSavePlotDialog refuses to open a second form until the result is
    // in.
    m_saving = true;
    // The ids present before the save are noted because the awaited result tells only whether it
    // failed, not which plot was added. The new plot is found later as the id missing from this
    // set.
    QSet<QString> known;
    for (const PlotItem &plot : m_state.plotList)
        known.insert(plot.id);
    // A failure arrives as an exception pointer rather than a throw, and null means success, so
    // the code below handles both outcomes in a straight line.
    const std::exception_ptr failure = co_await Awaited::failureOf(m_state.addPlot(name, tenure, points, area));
    // The screen may have been destroyed during the wait. No member may be touched before this
    // check, not even to reset m_saving.
    if (!guard)
        co_return;
    // Reset ahead of the failure branch, so that both outcomes allow a later save.
    m_saving = false;
    if (failure) {
        // The boundary and the dialog stay, so the farmer can try again.
        if (dialog) {
            // The button is looked up by name because only the dialog was passed in. The name must
            // match the one set in showSavePlotDialog, or the button would stay disabled after a
            // failure.
            if (auto *submit = dialog->findChild<QPushButton *>(QStringLiteral("savePlotSubmit")))
                submit->setEnabled(true);
        }
        AppSnackBar::showError(this, AppErrorHandler::parse(failure, QStringLiteral("savePlot")));
        refresh();
        co_return;
    }
    // If the dialog is already gone, the cast of a null pointer gives null and the closing is
    // skipped; the saved plot is still handled below.
    if (auto *modal = qobject_cast<ResponsiveModal *>(dialog.data()))
        modal->closeWith(true);
    // The drawing is dropped only now that the plot is stored. Points and flags are reset
    // together, before refresh(), so that the screen is not redrawn with a closed boundary that
    // has no points.
    m_points.clear();
    m_isClosed = false;
    m_isDrawing = false;
    m_isHudCollapsed = true;
    refresh();
    // The notice is attached to the window rather than to this screen, which may close at the end
    // of this method while the message should remain visible.
    QWidget *context = window();
    // Picks the plot whose id was not there before: with a and b known and a, b, c in the list,
    // the result is c. If several are new, the last in list order wins; if none is, the id stays
    // empty.
    QString savedId;
    for (const PlotItem &plot : m_state.plotList)
        if (!known.contains(plot.id))
            savedId = plot.id;
    QWidget *notice = Kit::notice(context, QStringLiteral("Plot submitted successfully! Verification is pending."),
                                  AppSnackBar::Tone::success, QStringLiteral("farmerSnackBar"));
    // The message says the verification is pending: it goes once the plot's verification
    // has been decided (or the plot is gone).
    QPointer<AppState> state(&m_state);
    // The condition is evaluated later, when this screen may no longer exist, so it captures the
    // guarded state and the id but not the screen itself.
    ToastWidget::dismissWhen(notice, [state, savedId] {
        // With no state or no id there is nothing to watch, and false means the condition does not
        // take the notice down.
        if (!state || savedId.isEmpty())
            return false;
        for (const PlotItem &plot : state->plotList)
            if (plot.id == savedId)
                return !plot.isPendingVerification();
        // Reached when no plot in the list has the id any more, so the notice has lost its subject
        // and may go.
        return true;
    });
    // A screen that is a tab's root stays, ready for the next boundary; one opened on top of
    // another closes. This comes last because the steps above still use the screen's members.
    if (!m_isTabRoot)
        closeScreen();
}

// Shows one plot's figures with a button that moves the map to it. The plot is copied into the
// builder, so the sheet does not rely on the caller's reference and shows the values as they were
// when it was opened.
void GisPlotMappingScreen::showPlotInfo(const PlotItem &plot)
{
    QPointer<GisPlotMappingScreen> guard(this);
    ResponsiveModalOptions options;
    options.title = plot.name;
    options.subtitle = QStringLiteral("ID: ") + plot.id;
    options.titleIcon = QStringLiteral("landscape");
    options.expandBody = false;
    DesktopModalHelper::open(
        this,
        [guard, plot](ResponsiveModal *modal) -> QWidget * {
            auto *body = new QWidget;
            body->setObjectName(QStringLiteral("plotInfoSheet"));
            auto *column = Kit::column(body, {20, 4, 20, 20}, 6);
            // The centre is optional. It is worked out once and used twice, for the text row and
            // for the button.
            const std::optional<LatLng> centre = centroid(plot.points);
            // A dash stands in when there is no centre. Otherwise both coordinates get four
            // decimals: 6.68848 and -1.62443 become "6.6885, -1.6244".
            QString centreText = QStringLiteral("\u2014");
            if (centre)
                centreText = QString::number(centre->latitude, 'f', 4) + QStringLiteral(", ")
                    + QString::number(centre->longitude, 'f', 4);
            column->addWidget(gisInfoRow(QStringLiteral("Area"), QString::number(plot.area, 'f', 2) + QStringLiteral(" Hectares"),
                                         QStringLiteral("plotInfoArea"), body));
            column->addWidget(gisInfoRow(QStringLiteral("Tenure Type"), plot.tenureType, QStringLiteral("plotInfoTenure"), body));
            column->addWidget(gisInfoRow(QStringLiteral("Boundary Vertices"),
                                         L10n::titledCountOf(nullptr, plot.points.size(), L10n::Noun::point),
                                         QStringLiteral("plotInfoVertices"), body));
            column->addWidget(gisInfoRow(QStringLiteral("Center"), centreText, QStringLiteral("plotInfoCenter"), body));

            // Pending is the starting value and not a case of its own, so a status other than
            // verified or flagged, including an empty or unfamiliar one, shows as pending in
            // amber.
            QString badge = QStringLiteral("Verification Pending");
            QColor colour(AppTheme::Palette::amber600);
            if (plot.verificationStatus == QLatin1String(PlotStatus::verified)) {
                badge = QStringLiteral("EUDR Verified");
                colour = QColor(AppTheme::Palette::green600);
            } else if (plot.verificationStatus == QLatin1String(PlotStatus::flagged)) {
                badge = QStringLiteral("Action Required");
                colour = QColor(AppTheme::Palette::red600);
            }
            auto *status = new QHBoxLayout;
            status->addWidget(
                Kit::text(QStringLiteral("Audit Status: "), {14, 500, QColor(AppTheme::Palette::slate500)}, body, Kit::TextLook::bodyRich));
            // The background is a tint of the badge's own colour, so a new status needs only a
            // text and one colour.
            QLabel *chip = Kit::chip(badge, colour, Kit::tint(colour), body, Kit::ChipLook::softTag);
            chip->setObjectName(QStringLiteral("plotInfoBadge"));
            status->addWidget(chip);
            status->addStretch(1);
            column->addLayout(status);
            column->addSpacing(8);
            QPushButton *centreButton = Kit::iconCaptionButton(QStringLiteral("Center on Map"), AppTheme::Role::primaryButton,
                                                               QStringLiteral("my_location"), body);
            centreButton->setObjectName(QStringLiteral("plotInfoCenterButton"));
            // The sheet closes first, so the map is uncovered for the move. The move needs both a
            // living screen and a centre; without either, the button simply closes the sheet.
            QObject::connect(centreButton, &QPushButton::clicked, modal, [guard, modal, centre] {
                modal->dismiss();
                if (guard && centre)
                    guard->animatedMove(*centre);
            });
            column->addWidget(centreButton);
            return body;
        },
        options);
}

// Builds the help sheet from the guide table, followed by the compliance tips and a closing
// button. It reads nothing from the screen, so its builder captures nothing and needs no guard.
void GisPlotMappingScreen::showMappingGuideModal()
{
    ResponsiveModalOptions options;
    // A bottom sheet at any width: it opens at 75 % of the window's height and is dragged
    // between 50 % and 90 %.
    options.title = QStringLiteral("Farmer Mapping Guide");
    options.titleIcon = QStringLiteral("help");
    options.alwaysSheet = true;
    // The values are the opening, smallest and largest share of the height: in an 800 px window
    // the sheet opens at 600 px and moves between 400 and 720 px.
    options.sheetExtent = SheetExtent{0.75, 0.5, 0.9};
    DesktopModalHelper::open(
        this,
        [](ResponsiveModal *modal) -> QWidget * {
            auto *content = new QWidget;
            content->setObjectName(QStringLiteral("mappingGuide"));
            auto *column = Kit::column(content, {20, 0, 20, 20}, 12);
            QLabel *subtitle = gisDialogText(QStringLiteral("Learn how to map your farm boundary accurately"), 14, 400,
                                             QColor(AppTheme::Palette::slate500), content);
            subtitle->setObjectName(QStringLiteral("mappingGuideSubtitle"));
            column->addWidget(subtitle);
            int index = 0;
            for (const GisGuideItem &item : kGisGuideItems) {
                auto *row = new QWidget(content);
                // The counter goes up after its value is used, so names start at 0 and follow the
                // table's order.
                row->setObjectName(QStringLiteral("mappingGuideItem_") + QString::number(index++));
                auto *h = Kit::row(row, {0, 0, 0, 0}, 12);
                const QColor colour = QColor::fromRgba(item.colour);
                // Aligned to the top so the icon stays beside the title when the description or
                // tip wraps over several lines.
                h->addWidget(Kit::iconTile(QLatin1String(item.icon), 40, colour, Kit::tint(colour), row), 0, Qt::AlignTop);
                auto *texts = Kit::column(nullptr, 2);
                texts->addWidget(gisDialogText(QLatin1String(item.title), 15, 700, QColor(AppTheme::Palette::slate800), row));
                texts->addWidget(gisDialogText(QLatin1String(item.description), 13, 400, QColor(AppTheme::Palette::slate600), row));
                // The bulb of the tip line is drawn as a picture: the bundled type has no glyph.
                auto *tipRow = Kit::row(nullptr, 4);
                tipRow->addWidget(AppIcon::label(QStringLiteral("info"), 14, QColor(AppTheme::Palette::amber600), row), 0, Qt::AlignTop);
                QLabel *tip = gisDialogText(QStringLiteral("Tip: ") + QLatin1String(item.tip), 12, 500, QColor(AppTheme::Palette::amber800), row);
                // The property keeps the full sentence with the bulb character, while the visible
                // label starts at "Tip: " because the icon beside it takes the bulb's place.
                tip->setProperty("plainText", QStringLiteral("\U0001F4A1 Tip: ") + QLatin1String(item.tip));
                tipRow->addWidget(tip, 1);
                texts->addLayout(tipRow);
                h->addLayout(texts, 1);
                column->addWidget(row);
            }
            auto *tips = Kit::styledFrame(content, QStringLiteral("mappingGuideCompliance"), AppTheme::sheet(QStringLiteral("QFrame#mappingGuideCompliance { background: %green50; border: 1px solid %green200;"
                                               " border-radius: 14px; }")));
            auto *tipColumn = Kit::column(tips, {14, 12, 14, 12});
            tipColumn->addWidget(gisDialogText(QStringLiteral("EUDR Non-Deforestation Compliance Tips"), 14, 700,
                                               QColor(AppTheme::Palette::green800), tips));
            // These lines contain bullets and a plus-minus sign, so they are decoded as UTF-8.
            // Reading them as Latin-1, as the table's strings are, would turn each bullet into
            // several stray characters.
            for (const char *line : {"\u2022 Ensure GPS accuracy is strong (green indicator \u00B12m or better).",
                                     "\u2022 Avoid overlapping or crisscrossing lines (polygon self-intersection).",
                                     "\u2022 All plots must have at least 3 valid vertices and calculated area."})
                tipColumn->addWidget(gisDialogText(QString::fromUtf8(line), 13, 400, QColor(AppTheme::Palette::green900), tips));
            column->addWidget(tips);
            QPushButton *done = Kit::iconCaptionButton(QStringLiteral("Got it!"), AppTheme::Role::primaryButton, QString(), content);
            done->setObjectName(QStringLiteral("mappingGuideDone"));
            QObject::connect(done, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
            column->addWidget(done);
            ResponsiveModal::markActions(done);
            // The content can be taller than the sheet, above all when that is dragged down to
            // half the window, so it is wrapped in a scroll area. The area has no parent yet and
            // is handed to the modal helper.
            return Kit::scroll(content, nullptr);
        },
        options);
}
