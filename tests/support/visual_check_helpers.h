#pragma once

// What the visual checks share: a widget's name and path, its shown children of a type, a
// label's plain text and text width, a button's caption, whether a widget belongs to a
// floating notice, and the lowest point of what a widget shows.

#include "support/visual_checks.h"

#include "theme/app_theme.h"
#include "widgets/notice_space.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QRawFont>
#include <QtGui/QRegion>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTabBar>

#include <algorithm>
#include <cmath>

namespace VisualCheckHelpers {

inline QString visualName(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(w->metaObject()->className());
    return name;
}

// A widget's name, with the nearest named parent when it has none of its own.
inline QString visualPath(const QWidget *w)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            return visualName(w) + QStringLiteral(" in ") + p->objectName();
    }
    return visualName(w);
}

template <typename T>
inline QList<T *> visibleChildren(QWidget *root)
{
    QList<T *> out;
    if (!root)
        return out;
    if (auto *self = qobject_cast<T *>(root); self && root->isVisible())
        out.append(self);
    for (T *w : root->findChildren<T *>())
        if (w->isVisible() && w->width() > 0 && w->height() > 0)
            out.append(w);
    return out;
}

inline bool visualIsRich(const QLabel *label)
{
    return label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

inline QString visualPlain(const QLabel *label)
{
    if (!visualIsRich(label))
        return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

inline QString visualCaption(const QAbstractButton *button)
{
    QString text = button->text();
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The label's text box: its contents less margin and indent.
inline int visualTextWidth(const QLabel *label)
{
    int width = label->contentsRect().width() - 2 * label->margin();
    if (label->indent() > 0)
        width -= label->indent();
    return width;
}

// Whether `w` belongs to a floating notice of `window`.
inline bool visualInNotice(const QWidget *w, const QWidget *window)
{
    for (; w && w != window; w = w->parentWidget()) {
        if (qobject_cast<const ToastWidget *>(w))
            return true;
    }
    return false;
}

// Blank below the last thing a container holds that makes it a stretched column rather
// than a card with padding.
inline constexpr int kVisualStretchedBlank = 48;

// The lowest point of what `widget` shows, in its own coordinates: its own bottom, unless
// what it holds ends well above that (a column with a stretch under its last card), where
// it is the bottom of what it holds.
inline int visualShownBottom(const QWidget *widget)
{
    int lowest = -1;
    for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || !child->isVisibleTo(widget) || child->height() <= 0)
            continue;
        lowest = qMax(lowest, child->y() + visualShownBottom(child));
    }
    if (lowest < 0)
        return widget->height();
    return widget->height() - lowest > kVisualStretchedBlank ? lowest : widget->height();
}

} // namespace VisualCheckHelpers
