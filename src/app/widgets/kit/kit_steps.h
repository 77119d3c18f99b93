#pragma once

#include "widgets/kit/kit_text.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QPixmap>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QWidget>

class QVariantAnimation;

// The parts of a wizard in the widget kit: the numbered steps over it and its pages.
namespace Kit {

// The heading over a step page: stepTitle over stepSubtitle, 4 px apart and 6 px above
// what follows, its labels named `titleName` and `subtitleName`.
HeadingLook stepHeadingLook(const QString &titleName, const QString &subtitleName);

// Whether the desktop asks for animated changes (the platform's UI effects setting): the
// step pages and indicators move only then, and switch at once otherwise.
bool motionWanted();

// Numbered steps with connectors: done steps green with a check, the current one green
// with its number, later ones pale. Below `compactWidth` only the current label shows.
// Circles and connectors change colour over 250 ms.
class StepIndicator : public QWidget
{
    Q_OBJECT
public:
    StepIndicator(const QString &objectName, QStringList labels, int compactWidth, QWidget *parent = nullptr);
    void setCurrent(int step);
    int current() const { return m_current; }
    // The labels shown at the present width.
    QStringList shownLabels() const;
    QSize sizeHint() const override;
    // The colour change of the last step change (stopped when none runs).
    QVariantAnimation *colourChange() const { return m_change; }
    // The colour the connector after step `index` shows at this moment.
    QColor connectorColour(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_labels;
    int m_compactWidth;
    int m_current = 0;
    int m_previous = 0;
    QVariantAnimation *m_change;
};

// The pages of a wizard, one shown at a time. A change of page takes 300 ms: the new page
// fades in while sliding into place from 8 % of its width on the right, the old one fades
// out sliding 8 % to the left; the slide eases in and out, the fade is linear. The current
// page changes at once: only pictures of the two pages move, over the real one.
class StepPages : public QStackedWidget
{
    Q_OBJECT
public:
    explicit StepPages(QWidget *parent = nullptr);
    void showStep(int index);
    // The motion of the last change (stopped when none runs).
    QVariantAnimation *transition() const { return m_transition; }
    // Where the pictures stand at this moment: the new page's offset from its place (a
    // share of the width, positive to the right) and opacity; the old page's likewise.
    qreal enteringOffset() const;
    qreal enteringOpacity() const;
    qreal leavingOffset() const;

private:
    class Pictures;
    QVariantAnimation *m_transition;
    Pictures *m_pictures;
};

} // namespace Kit
