/*
 * Turns a list of activities into date-grouped rows, paints them as cards and supplies their
 * evidence photos. The model holds the entries, the rows that point into them, and the selection
 * and expansion state; the delegate reads all of this back through the index to size and paint
 * each row. Toggling a card starts an animation in the model whose progress, openness(), drives
 * both the row height and how much of the details shows. Photos come from a shared cache that
 * paint() asks on each pass, so a download begins with the first paint that needs it and loaded()
 * tells when to paint again. The vertical steps in expandedHeight(), photoRect() and paint()
 * describe one layout and have to change together.
 */
#include "screens/farmer/activity_ledger_list.h"

#include "platform/network/network_layer.h"
#include "screens/farmer/activity_visuals.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit.h"

#include <QtCore/QFileInfo>
#include <QtCore/QEasingCurve>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>

#include <cmath>

namespace {

void ledgerText(QPainter *p, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    // Text wider than the rectangle is cut with an ellipsis at the right, so callers control
    // truncation purely through the width they pass.
    p->setFont(font);
    p->setPen(color);
    p->drawText(rect, align, QFontMetrics(font).elidedText(text, Qt::ElideRight, int(rect.width())));
}

QRectF ledgerIconTile(QPainter *p, const QPointF &at, int size, const QString &type)
{
    // The type's colour is used twice: at 14% opacity for the tile and in full for the icon. The
    // icon is inset by 22% on each side, so a 44 px tile holds an icon of about 24.6 px.
    const QColor color = QColor::fromRgba(ActivityLedger::typeColor(type));
    QColor tint = color;
    tint.setAlphaF(0.14);
    const QRectF r(at, QSizeF(size, size));
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawRoundedRect(r, 10, 10);
    AppIcon::paint(*p, r.adjusted(size * 0.22, size * 0.22, -size * 0.22, -size * 0.22), getActivityIcon(type), color);
    return r;
}

// The small marks after the time: camera, compliance, sync.
qreal ledgerMarks(QPainter *p, qreal x, qreal centreY, const ActivityEntry &e, bool withSync)
{
    // Each mark drawn moves x on by 20 px (14 plus a gap of 6) and an absent one takes no room.
    // Starting at 100 with all three marks, the function returns 160.
    const qreal s = 14;
    if (e.photoPath) {
        AppIcon::paint(*p, QRectF(x, centreY - s / 2, s, s), QStringLiteral("camera"), QColor(AppTheme::Palette::slate500));
        x += s + 6;
    }
    // Tests whether a compliance verdict exists, not what it is: an entry without one gets no
    // mark, while a negative verdict gets the warning.
    if (e.isEuCompliant) {
        const bool ok = *e.isEuCompliant;
        AppIcon::paint(*p, QRectF(x, centreY - s / 2, s, s), ok ? QStringLiteral("shield") : QStringLiteral("warning"),
                       ok ? QColor(AppTheme::Palette::green600) : QColor(AppTheme::Palette::amber600));
        x += s + 6;
    }
    if (withSync) {
        AppIcon::paint(*p, QRectF(x, centreY - s / 2, s, s), e.isSynced ? QStringLiteral("cloud_done") : QStringLiteral("schedule"),
                       e.isSynced ? QColor(AppTheme::Palette::green600) : QColor(AppTheme::Palette::amber600));
        x += s + 6;
    }
    return x;
}

} // namespace

// ---- Model -------------------------------------------------------------------------------------

void ActivityLedgerModel::setEntries(QList<ActivityEntry> visible, const QDateTime &now)
{
    // Rows refer to entries by their index in m_visible, so both lists are replaced inside one
    // reset; a row paired with the wrong list would show another entry or index out of range.
    beginResetModel();
    m_visible = std::move(visible);
    m_rows = ActivityLedger::groupedRows(m_visible, now);
    endResetModel();
}

int ActivityLedgerModel::rowOfEntry(const QString &id) const
{
    // Header rows are skipped before entryIndex is used, since they stand for no entry. An id that
    // is not among the visible entries gives -1, which callers check before building an index.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_rows.at(i).isHeader && m_visible.at(m_rows.at(i).entryIndex).id == id)
            return i;
    }
    return -1;
}

void ActivityLedgerModel::setWide(bool wide)
{
    if (m_wide == wide)
        return;
    // The layout decides the height and look of entry rows, so the whole model is reset rather
    // than single rows updated.
    beginResetModel();
    m_wide = wide;
    endResetModel();
}

void ActivityLedgerModel::setSelectedId(const std::optional<QString> &id)
{
    // The old id is saved before it is overwritten because two rows need repainting: the one
    // losing the highlight and the one gaining it. An unset id, or one that is not visible, is
    // passed over.
    const std::optional<QString> previous = m_selectedId;
    m_selectedId = id;
    for (const std::optional<QString> &changed : {previous, id}) {
        if (!changed)
            continue;
        const int row = rowOfEntry(*changed);
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row));
    }
}

double ActivityLedgerModel::openness(const QString &id) const
{
    // A card in motion reports its animated value; one at rest has no entry in m_opening and
    // reports its final state, 0 or 1.
    const auto it = m_opening.constFind(id);
    if (it != m_opening.constEnd())
        return *it;
    return isExpanded(id) ? 1.0 : 0.0;
}

void ActivityLedgerModel::toggleExpanded(const QString &id)
{
    // The starting point must be read before m_expanded flips, because openness() falls back on
    // that set for a card at rest. From here on isExpanded() gives the target state while
    // openness() gives the progress towards it.
    const double from = openness(id);
    // remove() returns false when the id was absent, which makes this pair of lines a toggle.
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
    const double to = isExpanded(id) ? 1.0 : 0.0;
    // Taken out of the map before it is stopped, so that a signal the old animation still sends
    // fails the identity checks below and cannot overwrite the new progress.
    if (QPointer<QVariantAnimation> running = m_openings.take(id))
        running->stop();
    // The row's height changes at every step: the view lays it out again.
    const auto relayout = [this] {
        Q_EMIT layoutAboutToBeChanged();
        Q_EMIT layoutChanged();
    };
    auto *animation = new QVariantAnimation(this);
    // The time is scaled to the distance left, which keeps the pace even on a reversal: a card
    // tapped again at 0.4 while opening runs from 0.4 to 0 in 250 * 0.4 = 100 ms.
    animation->setDuration(int(kExpandMs * std::abs(to - from)));
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(from);
    animation->setEndValue(to);
    m_opening.insert(id, from);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, id, animation, relayout](const QVariant &value) {
        // Only the animation currently registered for this id may write its progress; one replaced
        // by a later toggle is ignored.
        if (m_openings.value(id) != animation)
            return;
        m_opening.insert(id, value.toDouble());
        // The entry may have left the visible list while its card was moving. Its progress is
        // still recorded, but there is no row to lay out.
        if (rowOfEntry(id) >= 0)
            relayout();
    });
    connect(animation, &QAbstractAnimation::finished, this, [this, id, animation, relayout] {
        if (m_openings.value(id) != animation)
            return;
        // Dropping both records hands openness() back to m_expanded, which already holds the final
        // state.
        m_openings.remove(id);
        m_opening.remove(id);
        if (rowOfEntry(id) >= 0)
            relayout();
    });
    // Registered before start(), which may report a value or even finish at once when the distance
    // is 0; the handlers would otherwise reject it and leave m_opening filled. The animation
    // deletes itself on stopping, which the QPointer in the map tolerates.
    m_openings.insert(id, animation);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QVariant ActivityLedgerModel::rowData(const ActivityLedger::Row &r, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        // entryIndex is read only for entry rows; a header answers with its date label and has no
        // id.
        return r.isHeader ? r.label : m_visible.at(r.entryIndex).title;
    case EntryIdRole:
        return r.isHeader ? QVariant() : QVariant(m_visible.at(r.entryIndex).id);
    case IsHeaderRole:
        return r.isHeader;
    default:
        return {};
    }
}

// ---- Photo cache -------------------------------------------------------------------------------

ActivityPhotoCache &ActivityPhotoCache::instance()
{
    // Created on first use and shared by all callers, so a photo fetched for one list is at hand
    // for the next.
    static ActivityPhotoCache cache;
    return cache;
}

ActivityPhotoCache::ActivityPhotoCache() = default;

ActivityPhotoCache::~ActivityPhotoCache() = default;

QPixmap ActivityPhotoCache::picture(const QString &path)
{
    // A stored null pixmap counts as found too, so a photo that failed to load is not requested
    // again on every repaint.
    const auto found = m_pictures.constFind(path);
    if (found != m_pictures.constEnd())
        return found.value();
    switch (ActivityImagePreview::sourceOf(path)) {
    case ActivityImagePreview::Source::network: {
        // Painting can ask for the same photo many times before the reply arrives; the pending set
        // limits that to one request per path.
        if (m_pending.contains(path))
            return {};
        m_pending.insert(path);
        if (!m_network)
            m_network = NetworkModule::httpClient();
        HttpRequest request;
        request.url = QUrl(path);
        HttpReply *reply = m_network->send(request);
        connect(reply, &HttpReply::finished, this, [this, reply, path] {
            // Whether the download worked or not, the path leaves the pending set and gets a cache
            // entry; an error or undecodable data stores a null pixmap. loaded() follows in both
            // cases, after the entry is in place, so a repaint finds it.
            m_pending.remove(path);
            QPixmap picture;
            if (reply->error() == HttpReply::Error::none)
                picture.loadFromData(reply->readAll());
            m_pictures.insert(path, picture);
            reply->deleteLater();
            Q_EMIT loaded();
        });
        return {};
    }
    case ActivityImagePreview::Source::asset: {
        // Asset paths are looked up in the Qt resource system, which the ":/" prefix selects.
        const QPixmap picture(QStringLiteral(":/") + path);
        m_pictures.insert(path, picture);
        return picture;
    }
    case ActivityImagePreview::Source::file: {
        QString local = path;
        if (local.startsWith(QLatin1String("file://")))
            local = QUrl(local).toLocalFile();
        QPixmap picture(local);
        // Large photos are shrunk before caching to limit the memory they hold: 4000 x 3000
        // becomes 1200 x 900. Smaller ones keep their size, as scaling would enlarge them.
        if (!picture.isNull() && (picture.width() > 1200 || picture.height() > 1200))
            picture = picture.scaled(1200, 1200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_pictures.insert(path, picture);
        return picture;
    }
    // Nothing is cached for a missing source, so it is classified afresh on each call.
    case ActivityImagePreview::Source::missing: break;
    }
    return {};
}

// ---- Delegate ----------------------------------------------------------------------------------

int ActivityLedgerDelegate::expandedHeight(const ActivityEntry &e, int width)
{
    // Adds up the steps paint() takes below the collapsed card. With notes 34 px tall the sum is
    // 76 + 12 + 20 + 34 + 10 = 152; a compliance badge makes it 182, a photo 342, and the date
    // line at the bottom 370. The row's outer margins are not included.
    const QFontMetrics notes(Kit::bodyFont(13, 400));
    const QRect bounds = notes.boundingRect(QRect(0, 0, qMax(100, width - 56), 2000), Qt::TextWordWrap, e.details);
    int h = kCardHeight + 12 + 20 + bounds.height() + 10;
    if (e.isEuCompliant)
        h += 30;
    if (e.photoPath)
        h += kPhotoHeight + 10;
    h += 28;
    return h;
}

QRect ActivityLedgerDelegate::photoRect(const QRect &rowRect, const ActivityEntry &e)
{
    // An entry without a photo yields a null rectangle, which contains no point, so a press test
    // against it fails.
    if (!e.photoPath)
        return {};
    // The margins, font and wrapping width have to equal those in paint(), or the pressed area
    // drifts from the drawn photo. For a row starting at y = 100 with notes 34 px tall, the photo
    // begins at 104 + 76 + 12 + 20 + 34 + 10 = 256, or 286 below a compliance badge. Whether the
    // card is open is not examined here; that is up to the caller.
    const QRect card = rowRect.adjusted(2, 4, -2, -4);
    const QFontMetrics notes(Kit::bodyFont(13, 400));
    const QRect bounds = notes.boundingRect(QRect(0, 0, qMax(100, card.width() - 56), 2000), Qt::TextWordWrap, e.details);
    int y = card.top() + kCardHeight + 12 + 20 + bounds.height() + 10;
    if (e.isEuCompliant)
        y += 30;
    return QRect(card.left() + 14, y, card.width() - 28, kPhotoHeight);
}

QSize ActivityLedgerDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view has to show an ActivityLedgerModel directly: with a proxy model in between, this
    // cast would give null. paint() relies on the same.
    const auto *model = qobject_cast<const ActivityLedgerModel *>(index.model());
    const ActivityLedger::Row &r = model->row(index.row());
    // As wide as the viewport: a hint taken from an older, wider row would make the list
    // scroll sideways.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    if (r.isHeader)
        return QSize(width, kHeaderHeight);
    const ActivityEntry &e = model->entryAt(index.row());
    // Wide cards never unfold, so expansion left over from the narrow layout is ignored while the
    // wide one is active.
    const double open = model->wide() ? 0.0 : model->openness(e.id);
    // The height moves in proportion between the collapsed and full card, plus 8 px for the 4 px
    // margins paint() leaves above and below. With a full height of 370 and openness 0.5 that is
    // 76 + 147 + 8 = 231.
    if (open > 0)
        return QSize(width, kCardHeight + int(std::lround((expandedHeight(e, width) - kCardHeight) * open)) + 8);
    return QSize(width, kCardHeight + 8);
}

void ActivityLedgerDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ActivityLedgerModel *>(index.model());
    const ActivityLedger::Row &r = model->row(index.row());
    // Each exit from this method needs its own restore(), since the painter is shared with the
    // rows drawn after this one.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    if (r.isHeader) {
        const QRect rect = option.rect.adjusted(4, 6, -4, -2);
        AppIcon::paint(*p, QRectF(rect.left(), rect.center().y() - 8, 16, 16), QStringLiteral("calendar"), QColor(AppTheme::Palette::slate500));
        const QFont f = Kit::bodyFont(13, 800);
        // The label is measured first because the count badge follows it: a 60 px label puts the
        // badge 22 + 60 + 10 = 92 px from the left edge of the header's rectangle.
        const int w = QFontMetrics(f).horizontalAdvance(r.label);
        ledgerText(p, QRectF(rect.left() + 22, rect.top(), w + 2, rect.height()), r.label, f, QColor(AppTheme::Palette::slate700));
        const QString count = ActivityLedger::logCountText(r.groupCount);
        const QFont cf = Kit::bodyFont(11, 700);
        const qreal cw = QFontMetrics(cf).horizontalAdvance(count) + 14;
        const QRectF badge(rect.left() + 22 + w + 10, rect.center().y() - 10, cw, 20);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(AppTheme::Palette::slate100));
        p->drawRoundedRect(badge, 10, 10);
        ledgerText(p, badge, count, cf, QColor(AppTheme::Palette::slate600), Qt::AlignCenter);
        p->restore();
        return;
    }
    const ActivityEntry &e = model->entryAt(index.row());
    const QColor typeColor = QColor::fromRgba(ActivityLedger::typeColor(e.type));
    const QRect card = option.rect.adjusted(2, 4, -2, -4);
    const bool wide = model->wide();
    // Selection shows only in the wide layout and expansion only in the narrow one, so at most one
    // of the two flags is true for a card.
    const bool selected = wide && model->selectedId() && *model->selectedId() == e.id;
    const bool expanded = !wide && model->isExpanded(e.id);
    QPainterPath path;
    path.addRoundedRect(QRectF(card), 14, 14);
    p->fillPath(path, selected ? QColor(AppTheme::Palette::green50) : QColor(Qt::white));
    p->setPen(QPen(selected ? QColor(AppTheme::Palette::green600) : (expanded ? QColor(AppTheme::Palette::slate300) : QColor(AppTheme::Palette::mist100)), selected || expanded ? 1.6 : 1));
    p->drawPath(path);

    const int pad = 14;
    const QRectF icon = ledgerIconTile(p, QPointF(card.left() + pad, card.top() + 14), 44, e.type);
    const qreal left = icon.right() + 12;
    const QString time = ActivityLedger::formatTime(e.timestamp);
    if (wide) {
        const QFont timeFont = Kit::bodyFont(12, selected ? 700 : 500);
        // The time's width is reserved first and the title gets what remains, so a long title is
        // elided instead of running into the time.
        const int tw = QFontMetrics(timeFont).horizontalAdvance(time) + 4;
        ledgerText(p, QRectF(left, card.top() + 12, card.right() - pad - tw - left - 6, 22), e.title,
                   Kit::bodyFont(14, selected ? 800 : 600), QColor(AppTheme::Palette::slate900));
        ledgerText(p, QRectF(card.right() - pad - tw, card.top() + 12, tw, 22), time, timeFont,
                   selected ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::slate500), Qt::AlignRight | Qt::AlignVCenter);
        const QFont badgeFont = Kit::bodyFont(11, 700);
        const qreal bw = QFontMetrics(badgeFont).horizontalAdvance(e.type) + 14;
        const QRectF badge(left, card.top() + 40, bw, 20);
        QColor tint = typeColor;
        tint.setAlphaF(0.14);
        p->setPen(Qt::NoPen);
        p->setBrush(tint);
        p->drawRoundedRect(badge, 10, 10);
        ledgerText(p, badge, e.type, badgeFont, typeColor, Qt::AlignCenter);
        // The sync mark is left out of this run because the wide card draws it at the right,
        // beside the chevron.
        ledgerMarks(p, badge.right() + 8, badge.center().y(), e, false);
        AppIcon::paint(*p, QRectF(card.right() - pad - 16, badge.center().y() - 8, 16, 16), QStringLiteral("chevron_right"),
                       QColor(AppTheme::Palette::slate400));
        AppIcon::paint(*p, QRectF(card.right() - pad - 38, badge.center().y() - 7, 14, 14),
                       e.isSynced ? QStringLiteral("cloud_done") : QStringLiteral("schedule"),
                       e.isSynced ? QColor(AppTheme::Palette::green600) : QColor(AppTheme::Palette::amber600));
        p->restore();
        return;
    }
    // The narrow layout's expandable card.
    ledgerText(p, QRectF(left, card.top() + 12, card.right() - pad - 24 - left, 22), e.title, Kit::bodyFont(14, 700), QColor(AppTheme::Palette::slate900));
    const QFont timeFont = Kit::bodyFont(12, 500);
    const int tw = QFontMetrics(timeFont).horizontalAdvance(time) + 6;
    ledgerText(p, QRectF(left, card.top() + 40, tw, 20), time, timeFont, QColor(AppTheme::Palette::slate500));
    ledgerMarks(p, left + tw + 4, card.top() + 50, e, true);
    AppIcon::paint(*p, QRectF(card.right() - pad - 18, card.top() + 28, 18, 18),
                   expanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"), QColor(AppTheme::Palette::slate500));
    // An opening or closing card shows as much of its details as its height has room for.
    if (model->openness(e.id) > 0) {
        // The details are laid out at full size from the first step, and this clip hides whatever
        // the card has not yet made room for.
        p->setClipPath(path);
        int y = card.top() + kCardHeight;
        p->setPen(QPen(QColor(AppTheme::Palette::slate100), 1));
        p->drawLine(card.left() + pad, y, card.right() - pad, y);
        y += 12;
        ledgerText(p, QRectF(card.left() + pad, y, card.width() - 2 * pad, 18), QStringLiteral("Field Notes & Quantity"),
                   Kit::bodyFont(12, 800), QColor(AppTheme::Palette::slate700));
        y += 20;
        const QFont notesFont = Kit::bodyFont(13, 400);
        p->setFont(notesFont);
        p->setPen(QColor(AppTheme::Palette::slate600));
        // The measured height of the wrapped notes sets where everything below them starts, so
        // this font and width must match photoRect().
        const QRect notes = QFontMetrics(notesFont).boundingRect(QRect(0, 0, qMax(100, card.width() - 56), 2000), Qt::TextWordWrap, e.details);
        p->drawText(QRect(card.left() + pad, y, card.width() - 2 * pad, notes.height()), Qt::TextWordWrap, e.details);
        y += notes.height() + 10;
        if (e.isEuCompliant) {
            const bool ok = *e.isEuCompliant;
            const QString text = ok ? QStringLiteral("EU Compliant Action") : QStringLiteral("Non-Compliant Action Checklist");
            const QColor c = ok ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::amber700);
            const QFont f = Kit::bodyFont(11, 800);
            const QRectF badge(card.left() + pad, y, QFontMetrics(f).horizontalAdvance(text) + 16, 22);
            QColor tint = c;
            tint.setAlphaF(0.14);
            p->setPen(Qt::NoPen);
            p->setBrush(tint);
            p->drawRoundedRect(badge, 11, 11);
            ledgerText(p, badge, text, f, c, Qt::AlignCenter);
            y += 30;
        }
        if (e.photoPath) {
            const QRect photo(card.left() + pad, y, card.width() - 2 * pad, kPhotoHeight);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(photo), 12, 12);
            p->save();
            // Intersecting keeps the card's own clip in force; replacing it would let the photo
            // spill over the rows below while the card is still opening.
            p->setClipPath(clip, Qt::IntersectClip);
            // May start a download. Until a picture exists, or if it cannot be loaded, the
            // placeholder fills the same 150 px, so the row height does not depend on the photo's
            // arrival.
            const QPixmap picture = ActivityPhotoCache::instance().picture(*e.photoPath);
            if (picture.isNull()) {
                p->fillRect(photo, QColor(AppTheme::Palette::slate100));
                AppIcon::paint(*p, QRectF(photo.center().x() - 14, photo.center().y() - 24, 28, 28), QStringLiteral("camera"), QColor(AppTheme::Palette::slate400));
                ledgerText(p, QRectF(photo.left(), photo.center().y() + 8, photo.width(), 18), QStringLiteral("Evidence Photo Attached"),
                           Kit::bodyFont(12, 500), QColor(AppTheme::Palette::slate500), Qt::AlignCenter);
            } else {
                // Scales the picture to cover the frame and centres it, leaving the clip to crop
                // the excess: a 600 x 600 photo in a 300 x 150 frame is drawn at 300 x 300 and
                // loses 75 px at the top and bottom.
                const QSizeF scaled = QSizeF(picture.size()).scaled(photo.size(), Qt::KeepAspectRatioByExpanding);
                p->drawPixmap(QRectF(photo.center().x() - scaled.width() / 2, photo.center().y() - scaled.height() / 2, scaled.width(),
                                     scaled.height()),
                              picture, QRectF(picture.rect()));
            }
            // Removes the rounded photo clip while keeping the card's, so the date line below can
            // be drawn.
            p->restore();
            y += kPhotoHeight + 10;
        }
        // This closing line fills the last 28 px counted in expandedHeight(): 20 for the text and
        // 8 spare below it.
        AppIcon::paint(*p, QRectF(card.left() + pad, y + 3, 14, 14), QStringLiteral("calendar"), QColor(AppTheme::Palette::slate500));
        ledgerText(p, QRectF(card.left() + pad + 20, y, card.width() / 2, 20), ActivityLedger::formatFullDate(e.timestamp),
                   Kit::bodyFont(12, 500), QColor(AppTheme::Palette::slate500));
        ledgerText(p, QRectF(card.center().x(), y, card.width() / 2 - pad, 20),
                   e.isSynced ? QStringLiteral("Synced") : QStringLiteral("Pending Sync"), Kit::bodyFont(12, 700),
                   e.isSynced ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::amber700), Qt::AlignRight | Qt::AlignVCenter);
    }
    p->restore();
}
