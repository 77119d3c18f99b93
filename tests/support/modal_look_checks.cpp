/*
 * Compares a dialog's own title and close button with fresh ones built by ModalLook, and reads the
 * header title of the modal around a widget. The expected sizes and font come from those builders,
 * so a change to the modal's look moves the expectation with it. A missing part is answered with
 * text instead of being dereferenced.
 */
#include "support/modal_look_checks.h"

#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <memory>

namespace ModalLookChecks {

QStringList headerDifferences(const QLabel *title, const QToolButton *close)
{
    QStringList differences;
    // Declared before the two reference widgets so that it is destroyed after them: deleting a
    // child widget first detaches it from its parent, so nothing is deleted twice.
    QWidget host;
    const std::unique_ptr<QLabel> modalTitle(ModalLook::title(QStringLiteral("Title"), &host));
    const std::unique_ptr<QToolButton> modalClose(ModalLook::closeButton(QStringLiteral("Close"), &host));
    if (!title) {
        differences.append(QStringLiteral("no title"));
    } else {
        const QFont font = title->font();
        const QFont expected = modalTitle->font();
        // pixelSize() is -1 for a font sized in points, so such a title differs from one sized in
        // pixels.
        if (font.pixelSize() != expected.pixelSize())
            differences.append(QStringLiteral("title %1 px, the modal's %2 px").arg(font.pixelSize()).arg(expected.pixelSize()));
        if (font.bold() != expected.bold() || font.weight() != expected.weight())
            differences.append(QStringLiteral("title weight %1, the modal's %2").arg(font.weight()).arg(expected.weight()));
        if (font.family() != expected.family())
            differences.append(QStringLiteral("title family %1, the modal's %2").arg(font.family(), expected.family()));
    }
    if (!close) {
        differences.append(QStringLiteral("no close button"));
    } else {
        if (close->iconSize() != modalClose->iconSize())
            differences.append(QStringLiteral("close icon %1 px, the modal's %2 px")
                                   .arg(close->iconSize().width())
                                   .arg(modalClose->iconSize().width()));
        // Only the presence of a tooltip counts; its wording is not compared.
        if (close->toolTip().isEmpty())
            differences.append(QStringLiteral("close button without a tooltip"));
        if (!close->autoRaise())
            differences.append(QStringLiteral("close button drawn with a frame"));
    }
    return differences;
}

QString modalTitle(const QWidget *body)
{
    const ResponsiveModal *modal = ResponsiveModal::of(body);
    if (!modal)
        return QStringLiteral("<not in a modal>");
    const auto *title = modal->card()->findChild<QLabel *>(QStringLiteral("modalTitle"));
    return title ? title->text() : QStringLiteral("<no header>");
}

} // namespace ModalLookChecks
