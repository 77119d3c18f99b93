#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QFrame>

#include <functional>

// A full-width card of the farmer category screens: the icon on a light tint of the
// accent colour, the title with a small tag, the description under it and a forward
// chevron. A press anywhere runs the tap action.
class CategoryFeatureTile : public QFrame
{
    Q_OBJECT
public:
    struct Spec
    {
        QString title;
        QString description;
        QString icon; // a ShellIcon name
        QColor accentColor;
        std::function<void()> onTap;
        QString tagText;
        QColor tagColor;
    };

    explicit CategoryFeatureTile(Spec spec, QWidget *parent = nullptr);

    const Spec &spec() const { return m_spec; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Spec m_spec;
};

// A translucent tint of `color` (the light backgrounds of icons and tags).
QColor lightTint(const QColor &color, double alpha = 0.12);
