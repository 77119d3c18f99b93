// Renders the farmer tile pictures (SVG sources beside this file) to the PNG files the
// application ships under src/app/resources/farmer_tiles/ (240 x 240; the wave 64 x 64).
//
//   g++ -std=c++17 -fPIC render_tiles.cpp -o render_tiles $(pkg-config --cflags --libs Qt6Gui Qt6Svg)
//   QT_QPA_PLATFORM=offscreen ./render_tiles <folder of the sources> <output folder>
#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: render_tiles <sources> <output>\n");
        return 2;
    }
    const QDir sources(QString::fromLocal8Bit(argv[1]));
    const QDir output(QString::fromLocal8Bit(argv[2]));
    for (const QString &name : sources.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
        QSvgRenderer renderer(sources.filePath(name));
        const QSize size = renderer.defaultSize();
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QString target = output.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".png"));
        if (!image.save(target, "PNG")) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
