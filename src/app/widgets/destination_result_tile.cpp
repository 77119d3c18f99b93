/*
 * Shows a destination record in two forms: a clickable tile for a list of results and a chip for
 * the one chosen. The wording comes from DispatchDestinationRules and the record's own fields, and
 * both are drawn with the same label helper. A tile keeps a copy of its record and hands it out
 * when clicked. The chip keeps only the texts it displays and leaves clearing to its owner, which
 * it asks through clearRequested.
 */
#include "widgets/destination_result_tile.h"

#include "services/dispatch/dispatch_destination_rules.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/shell_icon.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace {

// The labels lie on top of a button, so they let mouse events through; otherwise a click on the
// text would not reach the tile. The plain text format shows facility names literally, even if
// they contain markup characters.
QLabel *tileLabel(const QString &text, int pixelSize, bool bold, const char *colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(QLatin1String(colour)));
    return label;
}

} // namespace

DestinationResultTile::DestinationResultTile(const DispatchDestinationRecord &row, QWidget *parent)
    : QPushButton(parent)
    , m_row(row)
{
    setObjectName(QStringLiteral("destinationResultTile"));
    setProperty("facilityId", DispatchFields::text(row, QStringLiteral("facility_id")));
    setCursor(Qt::PointingHandCursor);
    // The selectors use the object name, so the border and the hover colours apply to the tile and
    // not to the labels inside it.
    setStyleSheet(QStringLiteral("QPushButton#destinationResultTile { background: white; border: 1px solid #E2E8F0;"
                                 " border-radius: 12px; text-align: left; padding: 0; }"
                                 "QPushButton#destinationResultTile:hover { border-color: #22C55E; background: #F0FDF4; }"));
    auto *column = Kit::column(this, {14, 10, 14, 10}, 3);
    auto *badge = tileLabel(DispatchDestinationRules::typeLabelOf(row), 11, true, "#166534", this);
    badge->setObjectName(QStringLiteral("destinationTileType"));
    badge->setWordWrap(false);
    // Replaces the whole style sheet set by tileLabel(), so the text colour has to be given again
    // along with the pill background. Wrapping is off to keep the badge on one line.
    badge->setStyleSheet(QStringLiteral("color: #166534; background: #DCFCE7; border-radius: 6px; padding: 2px 8px;"));
    column->addWidget(badge, 0, Qt::AlignLeft);
    auto *name = tileLabel(DispatchDestinationRules::tileName(row), 14, true, "#0F172A", this);
    name->setObjectName(QStringLiteral("destinationTileName"));
    column->addWidget(name);
    const QString legal = DispatchDestinationRules::tileLegalName(row);
    // An empty text gets no label at all, so the column leaves no blank line or extra spacing for
    // it.
    if (!legal.isEmpty())
        column->addWidget(tileLabel(legal, 12, false, "#475569", this));
    const QString county = DispatchFields::text(row, QStringLiteral("county"));
    if (!county.isEmpty())
        column->addWidget(tileLabel(county, 12, false, "#64748B", this));
    // Passes a reference to the tile's own copy, which is valid only as long as the tile exists.
    connect(this, &QPushButton::clicked, this, [this] { Q_EMIT chosen(m_row); });
}

// The button has no text or icon of its own, so the inherited hint would ignore the labels in the
// layout. The layout's hint is used with a minimum width of 200: content of 150 by 70 gives 200 by
// 70.
QSize DestinationResultTile::sizeHint() const
{
    const QSize content = layout() ? layout()->sizeHint() : QSize(200, 48);
    return {qMax(200, content.width()), content.height()};
}

// Both labels start empty and get their texts from setRow(), so the chip can be built before a
// destination is known.
DestinationChip::DestinationChip(QWidget *parent)
    : QFrame(parent)
    , m_name(tileLabel(QString(), 14, true, "#14532D", this))
    , m_detail(tileLabel(QString(), 12, false, "#166534", this))
    , m_clear(new QToolButton(this))
{
    setObjectName(QStringLiteral("destinationChip"));
    setStyleSheet(QStringLiteral("QFrame#destinationChip { background: #F0FDF4; border: 1px solid #86EFAC;"
                                 " border-radius: 12px; }"));
    m_name->setObjectName(QStringLiteral("destinationChipName"));
    m_detail->setObjectName(QStringLiteral("destinationChipDetail"));
    m_clear->setObjectName(QStringLiteral("destinationChipClear"));
    // The app's own close icon: the bundled type family has no multiplication-x glyph.
    m_clear->setIcon(ShellIcon::icon(QStringLiteral("close"), 14, QColor(0x16, 0x65, 0x34)));
    m_clear->setIconSize(QSize(14, 14));
    m_clear->setToolTip(QStringLiteral("Clear destination"));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; color: #166534; font-size: 14px; padding: 4px; }"
                                          "QToolButton:hover { background: #DCFCE7; border-radius: 12px; }"));
    auto *row = Kit::row(this, {14, 8, 8, 8});
    // Created without a parent widget because it is nested: addLayout() below hands it to the row.
    auto *texts = Kit::column(nullptr, 2);
    texts->addWidget(m_name);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    connect(m_clear, &QToolButton::clicked, this, &DestinationChip::clearRequested);
}

// Overwrites both texts, so the same chip can be used again for another destination. It emits no
// signal.
void DestinationChip::setRow(const DispatchDestinationRecord &row)
{
    m_name->setText(DispatchDestinationRules::chipName(row));
    m_detail->setText(DispatchDestinationRules::chipDetail(row));
}

QString DestinationChip::nameText() const
{
    return m_name->text();
}

QString DestinationChip::detailText() const
{
    return m_detail->text();
}
