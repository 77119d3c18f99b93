// The baseline of scripts/startup_bench.sh: a bare Qt Widgets window with one label, built
// like the program (same build type, flags and Qt), reporting its first frame the same way.
#include "first_frame_report.h"

#include <QtCore/QEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace {

class BareWindow : public QWidget
{
protected:
    bool event(QEvent *event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::Paint)
            reportFirstFrameIfAsked();
        return handled;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    BareWindow window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello"), &window));
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
