#include "widgets/shell/shell_icon.h"

#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

namespace {

const QHash<QString, QString> &glyphs()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("dashboard"), QStringLiteral("\u25A6")},
        {QStringLiteral("assignment"), QStringLiteral("\u2630")},
        {QStringLiteral("assignment_late"), QStringLiteral("\u26A0")},
        {QStringLiteral("map"), QStringLiteral("\u2756")},
        {QStringLiteral("cloud_sync"), QStringLiteral("\u2601")},
        {QStringLiteral("more_horiz"), QStringLiteral("\u22EF")},
        {QStringLiteral("inbox"), QStringLiteral("\u23CF")},
        {QStringLiteral("inventory"), QStringLiteral("\u25A4")},
        {QStringLiteral("inventory_box"), QStringLiteral("\u25A3")},
        {QStringLiteral("qr_scanner"), QStringLiteral("\u229E")},
        {QStringLiteral("move_to_inbox"), QStringLiteral("\u2B07")},
        {QStringLiteral("precision_manufacturing"), QStringLiteral("\u2699")},
        {QStringLiteral("verified_user"), QStringLiteral("\u2714")},
        {QStringLiteral("local_shipping"), QStringLiteral("\u27A0")},
        {QStringLiteral("store"), QStringLiteral("\u2302")},
        {QStringLiteral("credit_card"), QStringLiteral("\u25AD")},
        {QStringLiteral("sync_problem"), QStringLiteral("\u27F3")},
        {QStringLiteral("switch_account"), QStringLiteral("\u21C4")},
        {QStringLiteral("chevron_right"), QStringLiteral("\u203A")},
        {QStringLiteral("chevron_down"), QStringLiteral("\u2304")},
        {QStringLiteral("arrow_back"), QStringLiteral("\u2190")},
        {QStringLiteral("logout"), QStringLiteral("\u21E5")},
        {QStringLiteral("lock"), QStringLiteral("\u2298")},
        {QStringLiteral("close"), QStringLiteral("\u2715")},
        {QStringLiteral("verified"), QStringLiteral("\u2714")},
        {QStringLiteral("hourglass"), QStringLiteral("\u25F7")},
        {QStringLiteral("notifications"), QStringLiteral("\u266A")},
        {QStringLiteral("bell"), QStringLiteral("\u2691")},
        {QStringLiteral("warning"), QStringLiteral("\u26A0")},
        {QStringLiteral("agriculture"), QStringLiteral("\u2618")},
        {QStringLiteral("settings"), QStringLiteral("\u2699")},
        {QStringLiteral("person"), QStringLiteral("\u263A")},
        {QStringLiteral("eco"), QStringLiteral("\u2740")},
        {QStringLiteral("history"), QStringLiteral("\u21BA")},
        {QStringLiteral("payments"), QStringLiteral("\u00A4")},
        {QStringLiteral("people"), QStringLiteral("\u2687")},
        {QStringLiteral("description"), QStringLiteral("\u2637")},
        {QStringLiteral("layers"), QStringLiteral("\u25A7")},
        {QStringLiteral("science"), QStringLiteral("\u2697")},
        {QStringLiteral("pin"), QStringLiteral("\u2709")},
        {QStringLiteral("truck"), QStringLiteral("\u27A0")},
        {QStringLiteral("check"), QStringLiteral("\u2713")},
        {QStringLiteral("upload"), QStringLiteral("\u21EA")},
        {QStringLiteral("search"), QStringLiteral("\u26B2")},
        {QStringLiteral("filter_off"), QStringLiteral("\u2298")},
        {QStringLiteral("cloud_off"), QStringLiteral("\u2601")},
        {QStringLiteral("merge"), QStringLiteral("\u21F6")},
        {QStringLiteral("coffee"), QStringLiteral("\u2615")},
        {QStringLiteral("error"), QStringLiteral("\u26A0")},
        {QStringLiteral("checklist"), QStringLiteral("\u2611")},
        {QStringLiteral("attachment"), QStringLiteral("\u2690")},
        {QStringLiteral("send"), QStringLiteral("\u27A4")},
        {QStringLiteral("info"), QStringLiteral("\u2139")},
        {QStringLiteral("arrow_forward"), QStringLiteral("\u2192")},
        {QStringLiteral("warehouse"), QStringLiteral("\u2302")},
        {QStringLiteral("lock_clock"), QStringLiteral("\u25F7")},
        {QStringLiteral("add"), QStringLiteral("+")},
        {QStringLiteral("refresh"), QStringLiteral("\u21BB")},
        {QStringLiteral("pending"), QStringLiteral("\u25F4")},
    };
    return table;
}

} // namespace

namespace ShellIcon {

QString glyph(const QString &name)
{
    return glyphs().value(name, QStringLiteral("\u2022"));
}

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    painter.save();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(qMax(6, int(rect.height() * 0.82)));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyph(name));
    painter.restore();
}

QPixmap pixmap(const QString &name, int size, const QColor &color)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap out(QSize(size, size) * ratio);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, QRectF(0, 0, size, size), name, color);
    return out;
}

QIcon icon(const QString &name, int size, const QColor &color)
{
    return QIcon(pixmap(name, size, color));
}

} // namespace ShellIcon
