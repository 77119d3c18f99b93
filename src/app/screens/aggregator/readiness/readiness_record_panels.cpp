/*
 * Paints the storage fill bar and the outlined card, and builds the bag type and storage location
 * panels on top of that card. Each panel constructor sets up the fixed frame once, and showValues
 * then throws away the old rows and builds new ones from the list it is given. Neither panel
 * stores that list: the buttons of a row carry their own copy of its map and hand it to the
 * callback the panel was constructed with. No callback changes the display by itself, so what the
 * user sees moves on with the next showValues.
 */
#include "screens/aggregator/readiness/readiness_panels.h"

#include "screens/aggregator/readiness/readiness_panel_blocks.h"
#include "theme/palette.h"

#include "l10n/l10n.h"
#include "services/coffee_product_form.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit.h"
#include "widgets/notice_space.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QEvent>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace ReadinessPanelBlocks;

// ---- ReadinessFillBar / ReadinessOutlinedCard ----

ReadinessFillBar::ReadinessFillBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("readinessFillBar"));
    // Twice the corner radius of 3 used in paintEvent, which makes the ends of the bar half
    // circles. Change the two together.
    setFixedHeight(6);
}

void ReadinessFillBar::setFill(double fill)
{
    // The value is stored as given, without clamping. The painter is clipped to the widget, so a
    // fill above 1 simply looks full.
    m_fill = fill;
    update();
}

void ReadinessFillBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(AppTheme::Palette::slate100));
    painter.drawRoundedRect(rect(), 3, 3);
    // Zero or a negative fill leaves just the pale track, with no coloured sliver at the left end.
    if (m_fill <= 0)
        return;
    painter.setBrush(QColor::fromRgba(colour()));
    // The coloured part is a share of the current width, so it follows a resize: at 120 px wide, a
    // fill of 0.25 paints 30 px.
    painter.drawRoundedRect(QRectF(0, 0, width() * m_fill, height()), 3, 3);
}

void ReadinessOutlinedCard::paintEvent(QPaintEvent *)
{
    // QFrame::paintEvent is not called from here, so a frame shape set on such a card would not
    // show; the outline drawn here is its whole border.
    readinessPaintOutline(this, kPanelOutline, 1.2, 16);
}

// ---- BagTypesPanel ----

BagTypesPanel::BagTypesPanel(std::function<void()> onToggle, std::function<void(const QVariantMap &, bool)> onSetActive,
                             std::function<void(const QVariantMap &)> onEditWeight, std::function<void()> onAdd,
                             QWidget *parent)
    : ReadinessOutlinedCard(parent)
    , m_onSetActive(std::move(onSetActive))
    , m_onEditWeight(std::move(onEditWeight))
    , m_onAdd(std::move(onAdd))
{
    setObjectName(QStringLiteral("readinessBagTypesPanel"));
    // The small margin keeps the header and the body off the edge where the base class paints the
    // outline.
    auto *column = Kit::column(this, {2, 2, 2, 2}, 0);
    m_header = new ReadinessTapArea(this);
    m_header->setCursor(Qt::PointingHandCursor);
    // A tap only reports to the owner. The panel does not flip m_expanded itself; the new state
    // has to come back through showValues.
    m_header->onTap = std::move(onToggle);
    auto *row = Kit::row(m_header, {14, 14, 14, 14}, 12);
    // This label and the arrow below stay blank until the first showValues gives them their
    // pictures.
    m_icon = new QLabel(m_header);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *texts = Kit::column(nullptr, 4);
    texts->addWidget(readinessText(QStringLiteral("Standard Bag Types"), 15, 700, kPanelText, m_header,
                                   QStringLiteral("readinessPanelTitle")));
    m_subtitle = readinessText(QString(), 13, 400, kPanelMuted, m_header, QStringLiteral("readinessPanelSubtitle"));
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_pill = ReadinessUi::statusPill({QStringLiteral("Set up"), ReadinessRules::Status::setUp}, m_header);
    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    m_arrow = new QLabel(m_header);
    row->addWidget(m_arrow, 0, Qt::AlignVCenter);
    column->addWidget(m_header);
    m_body = new QWidget(this);
    m_bodyColumn = Kit::column(m_body, {16, 0, 16, 16}, 8);
    // An explicitly hidden child stays hidden when its parent is shown, so the body appears only
    // once showValues asks for it.
    m_body->hide();
    column->addWidget(m_body);
}

void BagTypesPanel::showValues(const QList<QVariantMap> &bagTypes, const std::optional<QString> &loadError, bool expanded)
{
    m_expanded = expanded;
    // One active type is enough to be ready. A list of five types with none active still shows
    // amber and "Set up".
    const bool ready = ReadinessRules::activeBagTypeCount(bagTypes) > 0;
    const QRgb colour = ready ? ReadinessRules::kReadyGreen : ReadinessRules::kSetUpAmber;
    ReadinessUi::setBadge(m_icon, QStringLiteral("inventory"), colour);
    m_subtitle->setText(ReadinessRules::bagTypesSubtitle(bagTypes));
    const ReadinessRules::Pill pill{ready ? QStringLiteral("Ready") : QStringLiteral("Set up"),
                                    ready ? ReadinessRules::Status::ready : ReadinessRules::Status::setUp};
    // The one pill of the header changes in place: a replaced pill stays drawn where it was
    // laid out until its deletion comes round.
    ReadinessUi::setPill(m_pill, pill);
    m_arrow->setPixmap(AppIcon::pixmap(expanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"), 22,
                                       QColor::fromRgba(kPanelMuted)));
    // Clearing comes before the test for expanded, so a collapsed panel holds no rows and an
    // expanded one never shows them twice.
    readinessClear(m_bodyColumn);
    m_body->setVisible(expanded);
    if (!expanded)
        return;
    m_bodyColumn->addWidget(readinessText(QStringLiteral("Only active types are available during intake. Bag counts are "
                                                         "calculated from their standard load."),
                                          13, 400, kPanelMuted, m_body));
    // An outlined compact button on a line of its own, at its right end.
    auto addButtonRow = [this](const QString &caption, const QString &name, const std::function<void()> &onPress, bool right) {
        auto *row = new QHBoxLayout;
        auto *button = new QPushButton(buttonCaption(caption), m_body);
        button->setObjectName(name);
        button->setStyleSheet(Kit::compactButtonStyle(false));
        // The capture copies the callback. onPress is a reference parameter, and the button
        // outlives this call.
        connect(button, &QPushButton::clicked, this, [onPress] {
            if (onPress)
                onPress();
        });
        // The stretch takes up the spare width: placed before the button it pushes it to the
        // right, placed after it to the left.
        if (right)
            row->addStretch(1);
        row->addWidget(button);
        if (!right)
            row->addStretch(1);
        m_bodyColumn->addLayout(row);
    };
    // Added ahead of the error and empty cases, both of which return early, so a type can be added
    // in either of them.
    addButtonRow(QStringLiteral("Add facility type"), QStringLiteral("readinessAddBagType"), m_onAdd, true);
    // An error takes the place of the rows even if the list has entries. The subtitle and the pill
    // above were still worked out from that list.
    if (loadError) {
        // The red of a missing item, deep enough to read on the notice's pale red.
        QLabel *error = readinessText(QStringLiteral("Could not load bag types: ") + *loadError, 13, 500,
                                      AppTheme::readableOn(QColor::fromRgba(ReadinessRules::kMissingRed), QColor(AppTheme::Palette::red50)).rgba(),
                                      m_body, QStringLiteral("readinessBagTypesError"));
        // setStyleSheet replaces the whole sheet, so the box rules are appended to the existing
        // one to keep the font and colour set by readinessText.
        error->setStyleSheet(error->styleSheet()
                             + AppTheme::sheet(QStringLiteral("QLabel { background: %red50; border: 1px solid %red200; border-radius: 10px;"
                                              " padding: 10px; }")));
        m_bodyColumn->addWidget(error);
        return;
    }
    // Reached only without a load error, so an empty list here is told apart from a failed load.
    if (bagTypes.isEmpty()) {
        m_bodyColumn->addWidget(readinessText(QStringLiteral("No published bag types are available yet."), 13, 400,
                                              kPanelMuted, m_body, QStringLiteral("readinessBagTypesEmpty")));
        return;
    }
    for (const QVariantMap &bagType : bagTypes) {
        auto *row = new QWidget(m_body);
        row->setObjectName(QStringLiteral("readinessBagTypeRow"));
        auto *line = Kit::row(row, {0, 4, 0, 4}, 10);
        QToolButton *weights = readinessIconButton(QStringLiteral("tune"), QStringLiteral("Configure bag weights"),
                                                   QStringLiteral("readinessBagTypeWeights"), row);
        // The map is captured by value because the loop variable and the caller's list may be gone
        // by the time of the click. The callback therefore gets the type as it was at the last
        // showValues.
        connect(weights, &QToolButton::clicked, this, [this, bagType] {
            if (m_onEditWeight)
                m_onEditWeight(bagType);
        });
        line->addWidget(weights, 0, Qt::AlignVCenter);
        line->addLayout(readinessTitleOverLine(ReadinessRules::bagTypeTitle(bagType),
                                               ReadinessRules::bagTypeLoadText(bagType), row,
                                               QStringLiteral("readinessBagTypeTitle"), QStringLiteral("readinessBagTypeLoad")),
                        1);
        auto *toggle = new ReadinessSwitch(row);
        toggle->setObjectName(QStringLiteral("readinessBagTypeSwitch"));
        toggle->setChecked(ReadinessRules::isTrue(bagType.value(QStringLiteral("active_at_facility"))));
        // Connected to clicked rather than toggled: setChecked emits toggled but not clicked, so
        // only a press, or a call of click(), reaches the callback. The switch has already flipped
        // by then and `on` is its new state. The panel does not turn it back if the change is
        // refused; the next showValues sets it again from active_at_facility.
        connect(toggle, &QAbstractButton::clicked, this, [this, bagType](bool on) {
            if (m_onSetActive)
                m_onSetActive(bagType, on);
        });
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        m_bodyColumn->addWidget(row);
    }
}

// ---- StorageLocationsPanel ----

StorageLocationsPanel::StorageLocationsPanel(std::function<void()> onAdd, std::function<void(const QVariantMap &)> onConfigure,
                                             QWidget *parent)
    : ReadinessOutlinedCard(parent)
    , m_onConfigure(std::move(onConfigure))
{
    setObjectName(QStringLiteral("readinessStoragePanel"));
    auto *column = Kit::column(this, {16, 12, 16, 16}, 8);
    auto *header = new QHBoxLayout;
    header->addWidget(readinessText(QStringLiteral("Active Storage Locations"), 15, 700, kPanelText, this,
                                    QStringLiteral("readinessPanelTitle")),
                      1);
    QPushButton *add = readinessTextButton(QStringLiteral("Add Bin"), QStringLiteral("readinessAddLocation"), this);
    add->setIcon(AppIcon::icon(QStringLiteral("add"), 18, QColor::fromRgba(kPanelOutlineOpen)));
    // The add callback lives in this connection alone, since the button is built once. The
    // configure callback is a member because showValues connects it anew for every tile.
    connect(add, &QPushButton::clicked, this, [onAdd = std::move(onAdd)] {
        if (onAdd)
            onAdd();
    });
    header->addWidget(add);
    column->addLayout(header);
    // The rows have a layout of their own, so clearing them in showValues leaves the title and the
    // add button in place.
    m_rows = Kit::column(nullptr, 10);
    column->addLayout(m_rows);
}

void StorageLocationsPanel::showValues(const QList<QVariantMap> &locations)
{
    readinessClear(m_rows);
    if (locations.isEmpty()) {
        QLabel *empty = readinessText(QStringLiteral("No storage locations configured. Add at least one location before "
                                                     "receiving stock."),
                                      13, 400, kPanelMuted, this, QStringLiteral("readinessStorageEmpty"));
        empty->setAlignment(Qt::AlignHCenter);
        m_rows->addWidget(empty);
        return;
    }
    for (const QVariantMap &location : locations) {
        // m_rows is a layout and cannot own widgets, so the panel itself is the parent of each
        // tile.
        auto *tile = new QWidget(this);
        tile->setObjectName(QStringLiteral("readinessStorageTile"));
        auto *tileColumn = Kit::column(tile, {0, 4, 0, 4}, 6);
        auto *line = Kit::row(nullptr, 10);
        line->addWidget(AppIcon::label(QStringLiteral("warehouse"), 20, QColor::fromRgba(kPanelMuted), tile), 0, Qt::AlignVCenter);
        auto *code = new ReadinessElidedLabel(ReadinessRules::storageLocationTitle(location), tile);
        code->setObjectName(QStringLiteral("readinessStorageCode"));
        code->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { font-size: 14px; font-weight: 600; color: %slate900; }")));
        // With an ignored width hint a long title cannot widen the card. The label takes what the
        // occupancy text and the button leave over, through its stretch of 1, and shortens its
        // text to fit.
        code->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(code, 1);
        line->addWidget(readinessText(ReadinessRules::storageOccupancyText(location), 12, 500, kPanelMuted, tile,
                                      QStringLiteral("readinessStorageOccupancy")),
                        0, Qt::AlignVCenter);
        QToolButton *configure = readinessIconButton(QStringLiteral("settings"), QStringLiteral("Configure storage"),
                                                     QStringLiteral("readinessStorageConfigure"), tile);
        // Captured by value for the same reason as in the bag type rows: the click comes long
        // after the loop has ended.
        connect(configure, &QToolButton::clicked, this, [this, location] {
            if (m_onConfigure)
                m_onConfigure(location);
        });
        line->addWidget(configure, 0, Qt::AlignVCenter);
        tileColumn->addLayout(line);
        // The bar fixes only its height, so the column stretches it across the full width of the
        // tile, below the title line.
        auto *bar = new ReadinessFillBar(tile);
        bar->setFill(ReadinessRules::storageFill(location));
        tileColumn->addWidget(bar);
        m_rows->addWidget(tile);
    }
}
