#include "widgets/auth/auth_frame.h"

#include "theme/app_theme.h"
#include "widgets/auth/auth_glyph.h"
#include "widgets/kit/kit_layout.h"

#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kSideMargin = 24;
constexpr int kVerticalMargin = 20;
constexpr int kNarrowCardWidth = 490;
constexpr int kWideCardWidth = 1060;
} // namespace

AuthFrame::Layout AuthFrame::layoutFor(const QSize &size)
{
    Layout layout;
    if (size.width() < kCardBreakpoint) {
        layout.card = QRect(QPoint(0, 0), size);
        return layout;
    }
    layout.carded = true;
    layout.hero = size.width() >= kHeroBreakpoint;
    const int widthLimit = layout.hero ? kWideCardWidth : kNarrowCardWidth;
    const int width = std::min(widthLimit, size.width() - 2 * kSideMargin);
    const int available = size.height();
    const int heightLimit = available <= 620 ? available : std::clamp(available - 40, 600, 840);
    const int height = std::max(0, std::min(heightLimit, available - 2 * kVerticalMargin));
    layout.card = QRect((size.width() - width) / 2, (size.height() - height) / 2, width, height);
    return layout;
}

AuthFrame::AuthFrame(QWidget *parent)
    : QWidget(parent)
    , m_card(new QFrame(this))
{
    setObjectName(QStringLiteral("authFrame"));
    m_card->setObjectName(QStringLiteral("authCard"));
    // The card's corners follow the layout through a property rather than a new style sheet:
    // setting a sheet on the card would polish the whole page inside it again.
    m_card->setStyleSheet(QStringLiteral("QFrame#authCard { background: #FFFFFF; border-radius: 0px; }"
                                         " QFrame#authCard[carded=\"true\"] { border-radius: 28px; }"));
    m_cardRow = Kit::row(m_card, {0, 0, 0, 0}, 0);
    m_hero = new AuthHeroPane(m_card);
    m_cardRow->addWidget(m_hero, 5);
    relayout();
}

QWidget *AuthFrame::card() const
{
    return m_card;
}

void AuthFrame::setPage(QWidget *page)
{
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = page;
    if (page) {
        page->setParent(m_card);
        m_cardRow->addWidget(page, 6);
        page->show();
    }
}

void AuthFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void AuthFrame::relayout()
{
    m_layout = layoutFor(size());
    m_hero->setVisible(m_layout.hero);
    if (m_card->property("carded").toBool() != m_layout.carded) {
        m_card->setProperty("carded", m_layout.carded);
        m_card->style()->unpolish(m_card);
        m_card->style()->polish(m_card);
    }
    m_card->setGeometry(m_layout.card);
    // The page paints its own background: the card's corners are cut out of it.
    if (m_layout.carded) {
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(m_layout.card.size())), 28, 28);
        m_card->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    } else {
        m_card->clearMask();
    }
    update();
}

namespace {

QImage authLeafTile(const QColor &colour, qreal ratio);

void drawAuthBackdrop(QPainter &p, const QRect &rect, const QImage &leaf)
{
    QLinearGradient base(rect.topLeft(), rect.bottomRight());
    base.setColorAt(0, QColor(0x0B, 0x1F, 0x3A));
    base.setColorAt(1, QColor(0x05, 0x2E, 0x2B));
    fillInBands(p, rect, base);
    // A faint field of coffee leaves stands in for the picture: copies of one leaf.
    for (int y = rect.top() - 40; y < rect.bottom() + 80; y += 120) {
        for (int x = rect.left() - 40 + ((y / 120) % 2) * 60; x < rect.right() + 80; x += 140)
            p.drawImage(QPoint(x, y), leaf);
    }
}

} // namespace

namespace {

// The raster engine hands a fill of 96 spans or more to its threads; a band of 24 device
// rows stays below that even where soft edges give a row three spans.
int bandRows(const QPainter &painter)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    return std::max(1, int(24 / ratio));
}

} // namespace

void fillInBands(QPainter &painter, const QRect &rect, const QBrush &brush)
{
    const int band = bandRows(painter);
    for (int top = rect.top(); top <= rect.bottom(); top += band)
        painter.fillRect(QRect(rect.left(), top, rect.width(), std::min(band, rect.bottom() - top + 1)), brush);
}

void paintInBands(QPainter &painter, const QRect &area, const std::function<void()> &draw)
{
    // 8 device rows of a dozen spans each stay below the 96 spans of a threaded fill.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int band = std::max(1, int(8 / ratio));
    for (int top = area.top(); top <= area.bottom(); top += band) {
        painter.save();
        painter.setClipRect(QRect(area.left(), top, area.width(), std::min(band, area.bottom() - top + 1)),
                            painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        draw();
        painter.restore();
    }
}

void fillInBands(QPainter &painter, const QPainterPath &shape, const QBrush &brush)
{
    const int band = bandRows(painter);
    const QRectF bounds = shape.boundingRect();
    for (qreal top = bounds.top(); top < bounds.bottom(); top += band) {
        QPainterPath rows;
        rows.addRect(QRectF(bounds.left(), top, bounds.width(), std::min<qreal>(band, bounds.bottom() - top)));
        painter.fillPath(shape.intersected(rows), brush);
    }
}

namespace {

QImage authLeafTile(const QColor &colour, qreal ratio)
{
    // Drawn under clips of a few rows (see paintInBands); copying the picture afterwards is
    // a plain blend of rectangles.
    constexpr int kSide = 70;
    QImage tile(QSize(kSide, kSide) * ratio, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    paintInBands(painter, QRect(0, 0, kSide, kSide),
                 [&] { AuthGlyphIcon::paint(painter, QRectF(0, 0, kSide, kSide), AuthGlyph::leaf, colour); });
    return tile;
}

} // namespace

void paintAuthBackdrop(QPainter &p, const QRect &rect)
{
    // The leaf is drawn once per screen scale into a small picture that the field copies;
    // the gradient under it is filled each time, which the raster engine limits to the
    // region being repainted. A picture of the whole window would hold some MB for as long
    // as the process runs to save one gradient fill per repaint.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    static QImage leaf;
    if (leaf.isNull() || leaf.devicePixelRatio() != ratio)
        leaf = authLeafTile(QColor(255, 255, 255, 14), ratio);
    drawAuthBackdrop(p, rect, leaf);
}

void AuthFrame::paintEvent(QPaintEvent *)
{
    if (!m_layout.carded)
        return;
    QPainter p(this);
    paintAuthBackdrop(p, rect());
}

namespace {
QLabel *heroLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("background: transparent; ") + style);
    return label;
}

QWidget *featureItem(AuthGlyph glyph, const QString &subtitle, const QString &title, QWidget *parent)
{
    auto *item = new QWidget(parent);
    item->setObjectName(QStringLiteral("heroFeatureItem"));
    auto *row = Kit::row(item, {0, 0, 0, 0}, 12);
    auto *tile = new QFrame(item);
    tile->setFixedSize(40, 40);
    tile->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.12); border-radius: 12px;"));
    auto *tileLayout = Kit::column(tile, {0, 0, 0, 0});
    tileLayout->addWidget(new AuthGlyphIcon(glyph, QColor(0x86, 0xEF, 0xAC), 22, tile), 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 2);
    texts->addWidget(heroLabel(title, QStringLiteral("color: white; font-weight: 700; font-size: 14px;"), item));
    texts->addWidget(heroLabel(subtitle, QStringLiteral("color: rgba(255,255,255,0.65); font-size: 12px;"), item));
    row->addLayout(texts, 1);
    return item;
}
} // namespace

AuthHeroPane::AuthHeroPane(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("authHeroPane"));
}

void AuthHeroPane::setVisible(bool visible)
{
    if (visible && !m_footer)
        build();
    QWidget::setVisible(visible);
}

void AuthHeroPane::build()
{
    auto *column = Kit::column(this, {40, 40, 40, 32}, 18);

    auto *brand = Kit::row(nullptr, 10);
    brand->addWidget(new AuthGlyphIcon(AuthGlyph::leaf, QColor(0x86, 0xEF, 0xAC), 30, this));
    auto *brandTexts = Kit::column(nullptr, 0);
    brandTexts->addWidget(heroLabel(QStringLiteral("Kavendu"), QStringLiteral("color: white; font-weight: 800; font-size: 20px;"), this));
    auto *tagline = heroLabel(QStringLiteral("Coffee Traceability & Trade"),
                              QStringLiteral("color: rgba(255,255,255,0.7); font-size: 11px;"), this);
    tagline->setWordWrap(false);
    brandTexts->addWidget(tagline);
    brand->addLayout(brandTexts);
    brand->addStretch();
    column->addLayout(brand);
    column->addStretch(1);

    // The bundled face sets its full stop well apart from the letter before it: at this size
    // the sentence read "growers ." as if a space stood there. The last letter is drawn 3 px
    // tighter, the width the face leaves between its other letters.
    const QString sentence = QStringLiteral("Sustainable supply chain management for African coffee growers.");
    auto *headline = heroLabel(sentence.chopped(2) + QStringLiteral("<span style=\"letter-spacing: -3px\">s</span>."),
                               QStringLiteral("color: white; font-weight: 800; font-size: 28px;"), this);
    headline->setTextFormat(Qt::RichText);
    headline->setAccessibleName(sentence);
    headline->setObjectName(QStringLiteral("heroHeadline"));
    column->addWidget(headline);
    column->addWidget(heroLabel(QStringLiteral("Log harvest batches, verify EUDR deforestation compliance via satellite, "
                                               "and manage agrovet credit directly from your workstation."),
                                QStringLiteral("color: rgba(255,255,255,0.78); font-size: 14px;"), this));
    column->addSpacing(8);
    column->addWidget(featureItem(AuthGlyph::satellite, QStringLiteral("Automated polygon deforestation risk scoring"),
                                  QStringLiteral("Copernicus Satellite EUDR Audit"), this));
    column->addWidget(featureItem(AuthGlyph::qrScanner, QStringLiteral("End-to-end QR intake and waybill verification"),
                                  QStringLiteral("Cryptographic Batch Custody"), this));
    column->addWidget(featureItem(AuthGlyph::wallet, QStringLiteral("Credit limits linked to verified harvest history"),
                                  QStringLiteral("Integrated Agrovet Financing"), this));
    column->addStretch(1);
    m_footer = heroLabel(m_footerText, QStringLiteral("color: rgba(255,255,255,0.65); font-size: 11px;"), this);
    m_footer->setObjectName(QStringLiteral("heroFooter"));
    column->addWidget(m_footer);
}

void AuthHeroPane::setFooter(const QString &text)
{
    m_footerText = text;
    if (m_footer)
        m_footer->setText(text);
}

QString AuthHeroPane::footer() const
{
    return m_footerText;
}

void AuthHeroPane::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Rounded on the card's left corners only.
    const QRectF r = rect();
    shape.addRoundedRect(r, 28, 28);
    QPainterPath square;
    square.addRect(r.adjusted(r.width() / 2, 0, 0, 0));
    shape = shape.united(square);
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, QColor(0x06, 0x4E, 0x3B));
    fill.setColorAt(1, QColor(0x02, 0x2C, 0x22));
    fillInBands(p, shape, fill);
}
