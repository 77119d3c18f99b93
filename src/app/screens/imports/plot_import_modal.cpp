/*
 * Turns a boundary file or pasted coordinates into plot records, previews them as cards with an
 * editable name, and saves the importable ones as one batch. Both sources end in setParsedPlots,
 * which replaces the list and rebuilds the cards, the count and the footer from it. Reading and
 * saving are coroutines that bracket their work with setProcessing, and they check a QPointer
 * after waiting because the modal may be closed meanwhile. Name fields and parsed plots share
 * their indexes, and the save step depends on that to pair typed names with plots and to drop
 * those already stored after a partial failure.
 */
#include "screens/imports/plot_import_modal.h"

#include "widgets/busy_spinner.h"

#include "l10n/counted_nouns.h"
#include "l10n/user_error_text.h"
#include "navigation/screen_navigation.h"
#include "platform/build_settings.h"
#include "platform/files/file_picker.h"
#include "services/app_state.h"
#include "services/imports/app_state_imports.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit.h"
#include "widgets/map/tile_map_view.h"
#include "widgets/map/tile_provider.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/stack_page.h"
#include "widgets/toast_widget.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Blue marks a plot that can be imported and red one that cannot; amber is for the
// self-intersection warning, which does not stop an import.
const QColor kImportBlue = QColor::fromRgba(AppTheme::Palette::blue600);
const QColor kImportRed = QColor::fromRgba(AppTheme::Palette::red600);
const QColor kImportAmber = QColor::fromRgba(AppTheme::Palette::amber700);

QString importStyledError(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// Builds the widgets once; later changes go through showSourceName, rebuildPreview and
// updateFooter. The tenure starts as the first option because the combo box shows that one before
// the user touches it, and its change signal is connected too late to report it.
PlotImportModal::PlotImportModal(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_selectedTenure(tenureOptions().first())
{
    setObjectName(QStringLiteral("plotImportModal"));
    auto *outer = Kit::column(this, {20, 16, 20, 16}, 12);

    auto *header = new QHBoxLayout;
    header->addWidget(Kit::iconTile(QStringLiteral("upload"), 40, kImportBlue, Kit::tint(kImportBlue), this));
    auto *titles = Kit::column(nullptr, 2);
    titles->addWidget(Kit::text(QStringLiteral("Upload Plot Records"), {18, QFont::Bold,
                                QColor(AppTheme::Color::headlineText)}, this, Kit::TextLook::bodyRich));
    QLabel *subtitle = Kit::text(QStringLiteral("Import boundary coordinates & GIS files"), {13, QFont::Normal,
                                 QColor(AppTheme::Color::secondaryText)}, this, Kit::TextLook::bodyRich);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    QPushButton *close = Kit::iconCaptionButton(QString(), AppTheme::Role::textButton, QStringLiteral("close"), this);
    close->setObjectName(QStringLiteral("plotImportClose"));
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, [this] { leave(); });
    header->addWidget(close, 0, Qt::AlignTop);
    outer->addLayout(header);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("plotImportTabs"));
    // The Maximum policy keeps the tabs from growing past their size hint, so spare height goes to
    // the preview below them.
    m_tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    // File Import. Each tab asks for room only while it is shown: the short file picker
    // leaves no blank the height of the paste form under it.
    auto *fileTab = new StackPage;
    auto *fileLayout = Kit::column(fileTab, {12, 12, 12, 12});
    m_pickArea = new QPushButton(fileTab);
    m_pickArea->setObjectName(QStringLiteral("plotImportPickArea"));
    m_pickArea->setFixedHeight(132);
    m_pickArea->setCursor(Qt::PointingHandCursor);
    m_pickArea->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton#plotImportPickArea { border: 2px dashed %blue300; border-radius: 14px;"
                                                             " background: %blue50; min-height: 128px; max-height: 132px; }")));
    auto *pickLayout = new QVBoxLayout(m_pickArea);
    m_pickIcon = new QLabel(m_pickArea);
    m_pickIcon->setAlignment(Qt::AlignCenter);
    m_pickText = Kit::text(QString(), {15, QFont::DemiBold, kImportBlue}, m_pickArea, Kit::TextLook::bodyRich);
    m_pickText->setObjectName(QStringLiteral("plotImportPickText"));
    m_pickText->setAlignment(Qt::AlignCenter);
    m_pickText->setWordWrap(true);
    QLabel *supports = Kit::text(QStringLiteral("Supports KML, KMZ, GeoJSON, CSV, TXT & GPX"), {12, QFont::Normal,
                                 AppTheme::readableOn(QColor(AppTheme::Color::secondaryText), QColor::fromRgba(AppTheme::Palette::blue50))}, m_pickArea, Kit::TextLook::bodyRich);
    supports->setAlignment(Qt::AlignCenter);
    supports->setWordWrap(true);
    pickLayout->addWidget(m_pickIcon);
    pickLayout->addWidget(m_pickText);
    pickLayout->addWidget(supports);
    // pickAndParseFile does not check for a running job itself, so the check stands here. The
    // returned task is dropped on purpose: a QCoro coroutine starts at once and runs on without
    // its task object.
    connect(m_pickArea, &QPushButton::clicked, this, [this] {
        if (!m_processing)
            pickAndParseFile();
    });
    fileLayout->addWidget(m_pickArea);
    // The format chips wrap onto a second line on a narrow window.
    auto *formats = new FlowLayout(nullptr, 8, 8);
    for (const char *format : {"Google Earth (.kml)", "GeoJSON (.geojson)", "Spreadsheet (.csv)", "GPS Exchange (.gpx)"})
        formats->addWidget(Kit::chip(QString::fromUtf8(format), QColor(AppTheme::Color::bodyText),
                                     QColor(AppTheme::Color::surfaceContainer), fileTab, Kit::ChipLook::softTag));
    fileLayout->addLayout(formats);
    m_progressBar = new QProgressBar(fileTab);
    m_progressBar->setObjectName(QStringLiteral("plotImportReadProgress"));
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    m_progressBar->hide();
    fileLayout->addWidget(m_progressBar);
    m_tabs->addTab(fileTab, QStringLiteral("File Import"));

    // Paste Coordinates
    auto *pasteTab = new StackPage;
    auto *pasteLayout = Kit::column(pasteTab, {12, 12, 12, 12});
    pasteLayout->addWidget(Kit::text(QStringLiteral("Paste Raw Coordinate Text"), {15, QFont::DemiBold,
                                     QColor(AppTheme::Color::headlineText)}, pasteTab, Kit::TextLook::bodyRich));
    QLabel *help = Kit::text(QStringLiteral("Enter latitude and longitude pairs (one pair per line). Example:\n"
                                            "-1.2890, 36.8200\n-1.2895, 36.8210\n-1.2905, 36.8190"),
                             {12, QFont::Normal, QColor(AppTheme::Color::secondaryText)}, pasteTab, Kit::TextLook::bodyRich);
    help->setWordWrap(true);
    pasteLayout->addWidget(help);
    m_paste = new QPlainTextEdit(pasteTab);
    m_paste->setObjectName(QStringLiteral("plotImportPasteBox"));
    m_paste->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_paste->setPlaceholderText(QStringLiteral("-1.2890, 36.8200\n-1.2895, 36.8210\n-1.2905, 36.8190\n-1.2898, 36.8180"));
    // Room for six lines of the fixed-width font plus 16 pixels for frame and margins: a line
    // spacing of 15 gives 15 * 6 + 16 = 106.
    m_paste->setFixedHeight(m_paste->fontMetrics().lineSpacing() * 6 + 16);
    pasteLayout->addWidget(m_paste);
    m_parseButton = Kit::iconCaptionButton(QStringLiteral("Parse Coordinates"), AppTheme::Role::secondaryButton,
                                           QStringLiteral("fact_check"), pasteTab);
    m_parseButton->setObjectName(QStringLiteral("plotImportParse"));
    connect(m_parseButton, &QPushButton::clicked, this, &PlotImportModal::parsePastedText);
    pasteLayout->addWidget(m_parseButton, 0, Qt::AlignLeft);
    m_tabs->addTab(pasteTab, QStringLiteral("Paste Coordinates"));
    outer->addWidget(m_tabs);

    // Preview, shared by both tabs.
    m_scroll = new QScrollArea(this);
    QScrollArea *scroll = m_scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_preview = new QWidget;
    m_preview->setObjectName(QStringLiteral("plotImportPreview"));
    auto *previewLayout = Kit::column(m_preview, {0, 0, 0, 0});
    auto *previewHeader = new QHBoxLayout;
    previewHeader->addWidget(Kit::text(QStringLiteral("Parsed Mapping Records"), {15, QFont::DemiBold,
                                       QColor(AppTheme::Color::headlineText)}, m_preview, Kit::TextLook::bodyRich));
    previewHeader->addStretch(1);
    m_countLabel = Kit::text(QString(), {12, QFont::DemiBold, kImportBlue}, m_preview, Kit::TextLook::bodyRich);
    m_countLabel->setObjectName(QStringLiteral("plotImportCount"));
    previewHeader->addWidget(m_countLabel);
    previewLayout->addLayout(previewHeader);
    auto *tenureRow = new QHBoxLayout;
    tenureRow->addWidget(Kit::text(QStringLiteral("Default Tenure: "), {13, QFont::Normal,
                                   QColor(AppTheme::Color::bodyText)}, m_preview, Kit::TextLook::bodyRich));
    m_tenure = new QComboBox(m_preview);
    m_tenure->setObjectName(QStringLiteral("plotImportTenure"));
    m_tenure->addItems(tenureOptions());
    // Connected after addItems, so filling the box does not call the handler. The choice applies
    // to the whole import, not to single cards, and is read when the save starts.
    connect(m_tenure, &QComboBox::currentTextChanged, this, [this](const QString &text) { m_selectedTenure = text; });
    tenureRow->addWidget(m_tenure, 1);
    previewLayout->addLayout(tenureRow);
    m_cards = Kit::column(nullptr, 12);
    previewLayout->addLayout(m_cards);
    previewLayout->addStretch(1);
    scroll->setWidget(m_preview);
    outer->addWidget(scroll, 1);
    // While there is no preview (before a file is read, or while one is being read) the
    // spare height stays below the tabs instead of spreading the header over the page.
    outer->addStretch(0);

    m_submit = Kit::iconCaptionButton(QString(), AppTheme::Role::primaryButton, QStringLiteral("check"), this);
    m_submit->setObjectName(QStringLiteral("plotImportSubmit"));
    ToastWidget::keepClear(m_submit);
    connect(m_submit, &QPushButton::clicked, this, [this] { saveImportedPlots(); });
    outer->addWidget(m_submit);
    // A child of the button but in no layout: updateFooter places it by hand beside the caption.
    m_submitSpinner = new BusySpinner(18, Qt::white, m_submit);
    m_submitSpinner->setObjectName(QStringLiteral("plotImportSubmitSpinner"));
    m_submitSpinner->hide();

    // The reader reports through the shared progress object and not by signals, so this timer
    // samples it every 100 ms while a file is being read.
    m_progressPoll = new QTimer(this);
    m_progressPoll->setInterval(100);
    connect(m_progressPoll, &QTimer::timeout, this, [this] {
        if (!m_progress)
            return;
        // A range of 0 to 0 makes QProgressBar show its moving busy state, used until the total is
        // known. After that the progress is scaled to thousandths, whatever the size of the total:
        // 300 done of 1200 gives 300 * 1000 / 1200 = 250.
        const qint64 total = m_progress->total.load();
        m_progressBar->setRange(0, total > 0 ? 1000 : 0);
        if (total > 0)
            m_progressBar->setValue(int(m_progress->done.load() * 1000 / total));
    });

    // These first calls touch the labels, the scroll area, the submit button and its spinner, so
    // they must follow the creation of all of them. With no plots yet they hide the preview and
    // the button.
    showSourceName();
    rebuildPreview();
}

ResponsiveModal *PlotImportModal::open(QWidget *context, AppState &state)
{
    ResponsiveModalOptions options;
    // The sheet heads itself (icon, title, subtitle and its close button) under the handle.
    options.closeButton = false;
    options.sheetMaxHeight = 0.9;
    options.desktopMaxWidth = 640;
    // Filled by the builder below through a reference to this local, so the builder has to run
    // before DesktopModalHelper::open returns; body is dereferenced right after it.
    PlotImportModal *body = nullptr;
    ResponsiveModal *modal = DesktopModalHelper::open(
        context,
        [&state, &body](ResponsiveModal *) -> QWidget * {
            body = new PlotImportModal(state);
            // The preview scrolls in its own area between the tabs and the import button, so
            // the modal fits the sheet as it is rather than scrolling it whole (which would
            // carry the button out of view); the modal sees that area only while it is shown.
            body->m_scroll->show();
            return body;
        },
        options);
    // Undoes the forced show from the builder: the preview goes back to being visible only when
    // there are plots to list.
    body->m_scroll->setVisible(!body->m_parsedPlots.isEmpty());
    return modal;
}

// The widget can stand in a ResponsiveModal or as a page of its own. In a modal it closes that as
// dismissed; otherwise it steps back in the navigation if there is somewhere to go.
void PlotImportModal::leave()
{
    if (ResponsiveModal *modal = ResponsiveModal::of(this))
        modal->closeDismissed();
    else
        ScreenNavigation::popIfPossible(this);
}

PlotImportModal::~PlotImportModal()
{
    // A read still under way stops at its next check instead of running on unseen.
    if (m_progress)
        m_progress->cancelled = true;
}

// The order matters: the first entry is the default tenure, and the list must not be empty because
// the constructor calls first() on it. The texts are stored with the plots as they stand, so
// rewording one changes what is saved.
QStringList PlotImportModal::tenureOptions()
{
    return {QStringLiteral("Freehold"), QStringLiteral("Leasehold"), QStringLiteral("Customary / Ancestral"),
            QStringLiteral("Tenant / Sharecropper"), QStringLiteral("Government Lease")};
}

// Handed to the file picker as its filter. The hint and the format chips on the file tab are
// separate texts and have to be changed by hand along with this list.
QStringList PlotImportModal::fileExtensions()
{
    return {QStringLiteral("kml"), QStringLiteral("kmz"), QStringLiteral("geojson"), QStringLiteral("json"),
            QStringLiteral("csv"), QStringLiteral("txt"), QStringLiteral("gpx"), QStringLiteral("xml")};
}

// The plain mean of the vertices, not the centre of the area, which is enough to aim a preview
// map. A repeated closing point counts twice: the square (0,0), (0,2), (2,2), (2,0) gives (1,1),
// but with (0,0) added at the end it gives (0.8,0.8). An empty list gets a fixed position, which
// also avoids dividing by zero.
LatLng PlotImportModal::calculateCentroid(const QList<LatLng> &points)
{
    if (points.isEmpty())
        return LatLng{-1.289, 36.82};
    double lat = 0;
    double lng = 0;
    for (const LatLng &p : points) {
        lat += p.latitude;
        lng += p.longitude;
    }
    return LatLng{lat / points.size(), lng / points.size()};
}

// Writes the shortest text that reads back as the same number, and adds a decimal part to whole
// values: 2 becomes "2.0" while 1.25 stays as it is. A value in exponent form such as 1e-05 is
// left alone, since ".0" after the exponent would spoil it.
QString PlotImportModal::areaText(double hectares)
{
    QString text = QString::number(hectares, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

int PlotImportModal::importableCount() const
{
    int count = 0;
    for (const ParsedPlotData &plot : m_parsedPlots)
        count += plot.isImportable();
    return count;
}

void PlotImportModal::showSourceName()
{
    const QString icon = m_sourceName ? QStringLiteral("description") : QStringLiteral("cloud_upload");
    m_pickIcon->setPixmap(AppIcon::pixmap(icon, 36, kImportBlue));
    m_pickText->setText(m_sourceName.value_or(QStringLiteral("Tap to Select Mapping File")));
}

// Locks the pick area, the parse button and, through updateFooter, the submit button. The name
// fields and the tenure box stay editable, so a save has to copy their values before it waits.
void PlotImportModal::setProcessing(bool processing)
{
    m_processing = processing;
    m_pickArea->setEnabled(!processing);
    m_parseButton->setEnabled(!processing);
    updateFooter();
}

// Replaces the whole list and, through rebuildPreview, the name fields with it. Text typed into
// the old cards is lost unless the caller reads it first, as saveImportedPlots does after a
// failure.
void PlotImportModal::setParsedPlots(QList<ParsedPlotData> plots)
{
    // A notice about the previous entries says nothing about the new ones.
    ToastWidget::dismissAll(window());
    m_parsedPlots = std::move(plots);
    // A new parse starts the names afresh from its own entries.
    m_nameFields.clear();
    rebuildPreview();
}

// Keeps the rule that m_nameFields.at(i) belongs to m_parsedPlots.at(i): the fields are cleared,
// then buildCard runs once per plot in list order and appends one field each time.
void PlotImportModal::rebuildPreview()
{
    Kit::clearLayoutItems(m_cards, Kit::Removed::leftShown);
    m_nameFields.clear();
    for (int i = 0; i < m_parsedPlots.size(); ++i)
        m_cards->addWidget(buildCard(i, m_parsedPlots.at(i)));
    m_countLabel->setText(QString::number(m_parsedPlots.size()) + QStringLiteral(" Plot(s) Found"));
    m_scroll->setVisible(!m_parsedPlots.isEmpty());
    updateFooter();
}

// Besides returning the card it appends the card's name field to m_nameFields, so calling it out
// of order or twice for a plot would pair names with the wrong plots. The index itself goes only
// into the object name.
QWidget *PlotImportModal::buildCard(int index, const ParsedPlotData &plot)
{
    const bool importable = plot.isImportable();
    const QColor accent = importable ? kImportBlue : kImportRed;
    QFrame *card = Kit::card(m_preview, QStringLiteral("plotImportCard%1").arg(index), Kit::CardLooks::misty(), Kit::CardScope::objectName);
    // The rule names this one object because QLabel is itself a QFrame: a plain QFrame selector
    // would draw the border around the labels inside the card too.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 12px; background: white; }")
                            .arg(card->objectName(), accent.name()));
    auto *layout = Kit::column(card, {14, 12, 14, 14});

    auto *band = new QHBoxLayout;
    const QString icon = importable ? QStringLiteral("check_circle") : QStringLiteral("warning");
    auto *iconLabel = new QLabel(card);
    iconLabel->setPixmap(AppIcon::pixmap(icon, 18, accent));
    band->addWidget(iconLabel);
    // A plot that cannot be imported shows its own error here, or a general text when it carries
    // none.
    const QString headline = importable ? QStringLiteral("Valid Polygon (%1 vertices)").arg(plot.points.size())
                                        : plot.error.value_or(QStringLiteral("Invalid polygon format"));
    QLabel *headlineLabel = Kit::text(headline, {13, QFont::DemiBold, accent}, card, Kit::TextLook::bodyRich);
    headlineLabel->setObjectName(QStringLiteral("plotImportCardStatus"));
    headlineLabel->setWordWrap(true);
    band->addWidget(headlineLabel, 1);
    if (importable && plot.isSelfIntersecting) {
        QLabel *warning = Kit::chip(QStringLiteral("Self-Intersecting Warning"), kImportAmber, Kit::tint(kImportAmber, 0.14), card, Kit::ChipLook::softTag);
        warning->setObjectName(QStringLiteral("plotImportSelfIntersecting"));
        band->addWidget(warning);
    }
    layout->addLayout(band);

    auto *nameField = new QLineEdit(plot.name, card);
    nameField->setObjectName(QStringLiteral("plotImportName"));
    nameField->setPlaceholderText(QStringLiteral("Plot Name"));
    m_nameFields.append(nameField);
    layout->addWidget(Kit::text(QStringLiteral("Plot Name"), {12, QFont::Medium,
                                QColor(AppTheme::Color::secondaryText)}, card, Kit::TextLook::bodyRich));
    layout->addWidget(nameField);

    auto *badges = new QHBoxLayout;
    badges->addWidget(Kit::chip(areaText(plot.areaHectares) + QStringLiteral(" Ha Area"),
                                QColor(AppTheme::Color::bodyText), QColor(AppTheme::Color::surfaceContainer), card, Kit::ChipLook::softTag));
    badges->addWidget(Kit::chip(QStringLiteral("%1 Points").arg(plot.points.size()),
                                QColor(AppTheme::Color::bodyText), QColor(AppTheme::Color::surfaceContainer), card, Kit::ChipLook::softTag));
    badges->addStretch(1);
    layout->addLayout(badges);

    // A rejected plot still gets a map if it has points, so the user can see what was read. An
    // entry without points, such as a file read error, gets none.
    if (!plot.points.isEmpty()) {
        auto *map = new TileMapView(card);
        map->setObjectName(QStringLiteral("plotImportMap"));
        map->setFixedHeight(140);
        map->setTileProvider(&NetworkTileProvider::importPreview());
        map->setTileTemplate(BuildSettings::tileImportPreviewTemplate());
        map->setPreview(true);
        MapLayers layers;
        // An area needs at least three corners; with one or two points only the line layer is
        // filled.
        if (plot.points.size() >= 3)
            layers.polygons.append(MapPolygon{plot.points, accent, Kit::tint(accent, 0.25), 2});
        layers.lines.append(MapPolyline{plot.points, accent, 2});
        map->setLayers(layers);
        // The zoom is fixed and not fitted to the outline, so a large plot may reach beyond the
        // map's edges.
        map->setCamera(calculateCentroid(plot.points), 15.5);
        layout->addWidget(map);
    }
    return card;
}

// Sets the button's visibility, caption and icon from the plot list and the processing flag, so it
// has to run after either changes; setProcessing and rebuildPreview both call it.
void PlotImportModal::updateFooter()
{
    m_submit->setVisible(!m_parsedPlots.isEmpty());
    m_submit->setEnabled(!m_processing);
    if (m_processing)
        m_submit->setText(QStringLiteral("Processing..."));
    else
        m_submit->setText(QStringLiteral("Import ") + QString::number(importableCount()) + QStringLiteral(" Plot(s) to GIS"));
    // While processing a small ring turns where the check mark stood.
    m_submit->setIcon(m_processing ? QIcon() : AppIcon::icon(QStringLiteral("check"), 18, Qt::white));
    // isVisible is also false while a parent is hidden. During a file read the list has been
    // emptied and the button is hidden, so the ring is seen while saving, not while reading.
    m_submitSpinner->setVisible(m_processing && m_submit->isVisible());
    if (m_processing) {
        const int textWidth = m_submit->fontMetrics().horizontalAdvance(m_submit->text());
        // Puts the ring 10 pixels left of the centred caption and never closer than 8 to the
        // button's edge. With a button 600 wide, a caption of 120 and a ring of 18, x is 240 - 18
        // - 10 = 212.
        const int x = qMax(8, (m_submit->width() - textWidth) / 2 - m_submitSpinner->width() - 10);
        m_submitSpinner->move(x, (m_submit->height() - m_submitSpinner->height()) / 2);
        m_submitSpinner->raise();
    }
}

// Clears the old preview before the picker opens, so cancelling the pick leaves an empty list. The
// outcome is gathered in locals inside the try block and applied to the widgets afterwards in one
// place.
QCoro::Task<> PlotImportModal::pickAndParseFile()
{
    QPointer<PlotImportModal> self(this);
    setProcessing(true);
    setParsedPlots({});
    m_progress = std::make_shared<PlotImportProgress>();
    // The coroutine's own reference keeps the progress object alive when the modal is destroyed
    // during the read. The destructor sets its cancelled flag, and the reader can still look at
    // it.
    std::shared_ptr<PlotImportProgress> progress = m_progress;
    QList<ParsedPlotData> result;
    QString failure;
    std::optional<QString> picked;
    bool cancelled = false;
    try {
        const QString title = QStringLiteral("Choose a plot boundary file");
        picked = co_await FilePicker::current().pickFile(title, fileExtensions());
        // The modal may have been closed while the picker was open, so no member may be touched
        // before this check.
        if (!self)
            co_return;
        if (picked) {
            m_progressBar->setRange(0, 0);
            m_progressBar->show();
            m_progressPoll->start();
            result = co_await PlotImportService::parseFile(*picked, progress);
        }
    } catch (const PlotImportCancelled &) {
        cancelled = true;
    } catch (const std::exception &error) {
        failure = importStyledError(error);
    }
    // Needed again after parseFile, and placed after the handlers because a read cancelled by the
    // destructor arrives here with the modal already gone.
    if (!self)
        co_return;
    m_progressPoll->stop();
    m_progressBar->hide();
    // Lets go of the progress object only if it is still the one from this run.
    if (m_progress == progress)
        m_progress.reset();
    if (cancelled) {
        // As a cancelled pick: nothing is shown and the source keeps its name.
    } else if (!failure.isEmpty()) {
        // A failed read is shown as a single entry with a name and an error but no points, so it
        // uses the same cards as parsed plots. The source name is not changed in this case.
        ParsedPlotData readError;
        readError.name = QStringLiteral("File Read Error");
        readError.error = QStringLiteral("Could not read file: ") + failure;
        setParsedPlots({readError});
    } else if (picked) {
        m_sourceName = QFileInfo(*picked).fileName();
        showSourceName();
        setParsedPlots(result);
    }
    // Comes last because setParsedPlots has just drawn the footer in its processing state; this
    // call brings back the caption with the new count.
    setProcessing(false);
}

// Runs without waiting, so it needs no QPointer. One paste makes exactly one entry, which replaces
// whatever the preview held, including plots from a file.
void PlotImportModal::parsePastedText()
{
    m_paste->clearFocus();
    setProcessing(true);
    const ParsedPlotData plot = PlotImportService::parseRawText(m_paste->toPlainText());
    m_sourceName = QStringLiteral("Pasted Coordinate Record");
    showSourceName();
    setParsedPlots({plot});
    setProcessing(false);
}

QCoro::Task<> PlotImportModal::saveImportedPlots()
{
    if (m_processing)
        co_return;
    // positions.at(k) is the preview index of entries.at(k). The two differ once a plot is
    // skipped: with four plots of which the second is not importable, positions is 0, 2, 3.
    QList<PlotImportEntry> entries;
    QList<int> positions;
    for (int i = 0; i < m_parsedPlots.size(); ++i) {
        const ParsedPlotData &plot = m_parsedPlots.at(i);
        if (!plot.isImportable())
            continue;
        // The typed name wins once trimmed; a blank field falls back to the name from the parser.
        QString name = i < m_nameFields.size() && m_nameFields.at(i) ? m_nameFields.at(i)->text().trimmed() : QString();
        if (name.isEmpty())
            name = plot.name;
        entries.append(PlotImportEntry{name, m_selectedTenure, plot.points, plot.areaHectares});
        positions.append(i);
    }
    if (entries.isEmpty()) {
        Kit::notice(this, QStringLiteral("No valid plot polygons available to import."), AppSnackBar::Tone::error, QStringLiteral("farmerSnackBar"));
        co_return;
    }
    QPointer<PlotImportModal> self(this);
    const int total = int(entries.size());
    int saved = 0;
    setProcessing(true);
    QString failure;
    try {
        // The callback's count is a running total, so it is assigned and not added. It writes to a
        // local of this coroutine, which stays alive while the call is awaited, and keeps its last
        // value if the call throws.
        std::function<void(int)> onSaved = [&saved](int count) { saved = count; };
        co_await m_state.addPlotsBatch(entries, onSaved);
    } catch (...) {
        // Said in words: never a store's or a server's own text.
        failure = UserErrorText::actionMessage(std::current_exception(), QStringLiteral("plot import save"));
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // The notice stands over what the sheet leaves in view.
        ResponsiveModal *sheet = ResponsiveModal::of(this);
        // Worked out before leave(), because the notice has to sit on a widget that outlasts the
        // sheet: the sheet's parent if there is one, else this widget's own parent.
        QWidget *context = sheet && sheet->parentWidget() ? sheet->parentWidget() : parentWidget() ? parentWidget() : this;
        setProcessing(false);
        leave();
        Kit::notice(context, QStringLiteral("Successfully imported %1 plot record(s) into GIS Mapping!").arg(saved),
                    AppSnackBar::Tone::success, QStringLiteral("farmerSnackBar"));
        co_return;
    }
    // The plots saved before the failure leave the preview, so a retry does not add them twice.
    QList<ParsedPlotData> remaining;
    // Typed names are collected before setParsedPlots throws the old fields away, and put back by
    // index into the new ones.
    QList<QString> typedNames;
    for (int i = 0; i < m_parsedPlots.size(); ++i) {
        // Relies on the batch saving in the order of entries, so the first saved ones are done.
        // With positions 0, 2, 3 and saved at 2, plots 0 and 2 leave; plot 1 stays because it was
        // never sent (indexOf gives -1), and plot 3 stays for the retry.
        const int order = int(positions.indexOf(i));
        if (order >= 0 && order < saved)
            continue;
        remaining.append(m_parsedPlots.at(i));
        typedNames.append(i < m_nameFields.size() && m_nameFields.at(i) ? m_nameFields.at(i)->text() : QString());
    }
    setParsedPlots(remaining);
    for (int i = 0; i < typedNames.size() && i < m_nameFields.size(); ++i) {
        if (m_nameFields.at(i) && !typedNames.at(i).isNull())
            m_nameFields.at(i)->setText(typedNames.at(i));
    }
    setProcessing(false);
    // The noun and the failure text go in through one two-string arg call, so a percent sign and
    // digit inside the failure text is not taken for a placeholder. The notice gets six seconds
    // because it is long to read.
    Kit::notice(this,
                QStringLiteral("Saved %1 of %2 %3. The rest were not saved: %4")
                    .arg(saved)
                    .arg(total)
                    .arg(L10n::nounFor(nullptr, L10n::Noun::plot, total), failure),
                AppSnackBar::Tone::error, QStringLiteral("farmerSnackBar"), std::chrono::milliseconds(6000));
}
