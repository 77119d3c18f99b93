/*
 * Lays out and draws each plot row as a fixed-height card from two strings of the model, the
 * display text and subtitleRole. sizeHint() reserves the card height plus the gap, 62 + 10 = 72
 * pixels, and paint() fills only the upper 62, so the space between cards is simply the unpainted
 * rest of the row. A change to the card height or the gap therefore has to reach both methods,
 * which is why they share the constants.
 */
#include "screens/kyc/kyc_plot_delegate.h"

#include "models/kyc/kyc_plot_list_model.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>

namespace {
constexpr int kPlotCardHeight = 62;
constexpr int kPlotBadge = 36;

QFont kycPlotFont(int pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}
} // namespace

KycPlotDelegate::KycPlotDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_name(kycPlotFont(14, QFont::Bold))
    , m_subtitle(kycPlotFont(12, QFont::Normal))
{
}

QSize KycPlotDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The viewport width leaves out the frame and scroll bar of the view. A null or other widget
    // makes the cast null, and the width of the rect is used.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    return {view ? view->viewport()->width() : option.rect.width(), kPlotCardHeight + gap};
}

void KycPlotDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view paints its rows with one painter, so pen, brush, fonts and render hint are put back
    // at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card(option.rect.left(), option.rect.top(), option.rect.width(), kPlotCardHeight);
    painter->setPen(QPen(QColor(AppTheme::Palette::slate200), 1));
    painter->setBrush(Qt::white);
    // Half a pixel inward puts the 1 pixel outline on pixel centres, which keeps it sharp and
    // inside the card.
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);

    const QRect badge(card.left() + 12, card.center().y() - kPlotBadge / 2, kPlotBadge, kPlotBadge);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(AppTheme::Palette::green100));
    painter->drawEllipse(badge);
    const int glyph = kPlotBadge / 2;
    // QRect::center() rounds down for an even size, hence the + 1: in the 36 pixel badge the
    // centre is at 17, and 17 - 9 + 1 = 9 leaves 9 pixels on both sides of the 18 pixel glyph.
    painter->drawPixmap(badge.center().x() - glyph / 2 + 1, badge.center().y() - glyph / 2 + 1,
                        AppIcon::pixmap(QStringLiteral("landscape"), glyph, QColor::fromRgba(AppTheme::Palette::green700)));

    const int left = badge.right() + 1 + 10;
    // A very narrow card would give a negative width; zero keeps the text rectangles and the
    // eliding valid.
    const int width = std::max(0, card.right() - 12 - left);
    const QFontMetrics nameMetrics(m_name);
    const QFontMetrics subMetrics(m_subtitle);
    // Name, 4 pixel space and subtitle are centred as one block, so other font heights need no new
    // offsets.
    const int top = card.center().y() - (nameMetrics.height() + 4 + subMetrics.height()) / 2;
    painter->setPen(QColor::fromRgba(AppTheme::Palette::slate900));
    painter->setFont(m_name);
    painter->drawText(QRect(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    painter->setPen(QColor::fromRgba(AppTheme::Palette::slate500));
    painter->setFont(m_subtitle);
    painter->drawText(QRect(left, top + nameMetrics.height() + 4, width, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      subMetrics.elidedText(index.data(KycPlotListModel::subtitleRole).toString(), Qt::ElideRight, width));
    painter->restore();
}
