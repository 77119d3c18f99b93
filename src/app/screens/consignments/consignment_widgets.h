#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QFrame>

#include <functional>

class ExporterListView;
class QLabel;
class QPushButton;
namespace Kit {
class Spinner;
}

// The small display pieces the consignment screens share.
namespace ConsignmentWidgets {

// A status colour given as 0xAARRGGBB.
QColor colourOf(unsigned argb);
// A colour at a fraction of its opacity, as a style sheet rgba().
QString cssAlpha(const QColor &colour, double opacity);

// The rounded pill of one status: icon and bold label in the status colour on a 12 % fill
// with a 35 % border. An absent status is the caller's to read as "draft".
QFrame *statusBadge(const QString &status, QWidget *parent = nullptr);

// A centred notice card: icon, title and message, and a full-width button only when both
// a label and an action are given. The button is named "<objectName>Action".
QFrame *emptyStateCard(const QString &objectName, const QString &icon, const QString &title, const QString &message,
                       const QString &actionLabel = {}, std::function<void()> action = {});

// The card of a failed read: the notice card above with an outlined "Retry" under its
// message, named `retryName`, that runs `onRetry`.
QFrame *failureCard(const QString &objectName, const QString &icon, const QString &title, const QString &message,
                    const QString &retryName, std::function<void()> onRetry);

// `sections` stacked top to bottom, `spacing` apart, in a plain widget without margins.
QWidget *sectionColumn(const QList<QWidget *> &sections, int spacing);
// A frame named `name` in the tint of `colour`: its fill at `fillOpacity`, a 35 % border
// and `radius` px corners.
QFrame *tintedFrame(const QString &name, const QColor &colour, double fillOpacity, int radius);
// A white section card named `name`: bold title, the subtitle only when given, then the
// caller's content in Kit::columnOf(card).
QFrame *sectionCard(const QString &name, const QString &title, const QString &subtitle = {});
// A label-and-value line (ConsignmentWidgets::labelledRow) added under `section`'s content.
void addLabelledRow(QWidget *section, const QString &label, const QString &value, int labelWidth);

// A green pill with a label and a forward arrow.
QFrame *actionPill(const QString &label, QWidget *parent = nullptr);

// A shaded label-and-value line: the label in a fixed-width column, the value in bold.
QWidget *labelledRow(const QString &label, const QString &value, int labelWidth, QWidget *parent = nullptr);

// A figure of an overview card: the icon beside the number over its label. Highlighted,
// the icon and the number take the accent; otherwise the icon is grey and the number dark.
// Named `name`, with the "value" and "highlighted" properties.
QWidget *summaryStat(const QString &label, int value, const QString &icon, const QColor &accent, bool highlight,
                     const QString &name);
// The thin upright line between two figures, named "summaryDivider".
QFrame *summaryDivider();

// The centred spinner a list shows while its first read runs, named `objectName`.
QWidget *loadingBox(const QString &objectName);
// The small spinner inside a save button, named `objectName` and hidden until a save
// runs; it sits left of the centred "Saving...".
Kit::Spinner *savingSpinner(QPushButton *button, const QString &objectName);
// Replaces the children of `list` by `body`, keeping the one `kept` view (the painted
// cards) across the rebuild: it is shown exactly when the body holds it.
void setBodyKeeping(ExporterListView *list, QWidget *kept, const QList<QWidget *> &body);

// A card that emits its tap: the whole card is one target (mouse or Enter/Space).
class TapCard : public QFrame
{
    Q_OBJECT
public:
    explicit TapCard(QWidget *parent = nullptr);

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace ConsignmentWidgets
