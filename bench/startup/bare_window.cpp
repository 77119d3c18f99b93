// The baseline of scripts/startup_bench.sh: a bare Qt Widgets window with one label, built
// like the program (same build type, flags and Qt), placed and sized as the program places
// its window on the same screen, reporting its first frame the same way.
#include "first_frame_report.h"
#include "screen_placement.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello"), &window));
    const WindowPlacement placement = placementForPrimaryScreen();
    window.setGeometry(placement.x, placement.y, int(placement.width), int(placement.height));
    FirstFrameReport::watch(&window);
    window.show();
    return QApplication::exec();
}
