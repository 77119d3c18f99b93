/*
 * Gives the device tests fixed sample data and helpers that examine a PDF from the outside. A test
 * writes its PDF bytes to a file, and the helpers run poppler's command line tools on that path to
 * get text, word boxes, a page count or a picture, whose codes can then be decoded. The tools must
 * be found on the search path. A tool that fails marks the test as failed without stopping it, so
 * the helpers carry on with empty output.
 */
#pragma once

#include "devices/barcode_decoder.h"
#include "support/test_environment.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <optional>

// A harvest label, a dispatch ticket and a passport token as the system writes them.
inline const QString kDeviceHarvestLabel =
    QStringLiteral("KV1:H:3f9a1c07d2b84e6f9a0c51e7b3d2486f1a9e0c7b5d3f2a8e6c4b1d9f7a5e3c2b");
// The bare token: on a ticket "KV1:D:" stands in front of it, which the scanner test adds itself.
inline const QString kDeviceDispatchToken = QStringLiteral("d4c1f6b2a9e84c37b05f8e2d1a6c9b3e7f0a4d8c2b6e1f5a9c3d7b0e4f8a2c6");
inline const QString kDevicePassportToken = QStringLiteral("pp_7Hk2/9x+Qa==");

// Runs a poppler tool and gives its standard output; fails the test when it cannot run.
inline QByteArray deviceRunTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be started, not only after 60
    // seconds. The exit code means something only after a normal exit, so it is asked last.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// Writes PDF bytes into `dir` and gives the file's path.
inline QString deviceWritePdf(const QString &dir, const QByteArray &bytes, const QString &name = QStringLiteral("doc.pdf"))
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    // EXPECT rather than ASSERT, since ASSERT can be used only in functions that return void.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Leaving the function closes the file and flushes it, so the bytes are on disk before a tool
    // opens the path.
    return path;
}

// The text of one page (pdftotext, layout kept).
inline QString devicePageText(const QString &pdfPath, int page)
{
    // Pages count from 1. Giving the same number as first and last page limits the output to that
    // page, and the final "-" sends it to standard output.
    return QString::fromUtf8(deviceRunTool(QStringLiteral("pdftotext"),
                                           {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                            QStringLiteral("-l"), QString::number(page), pdfPath,
                                            QStringLiteral("-")}));
}

// The number of pages (pdfinfo).
inline int devicePageCount(const QString &pdfPath)
{
    const QString info = QString::fromUtf8(deviceRunTool(QStringLiteral("pdfinfo"), {pdfPath}));
    for (const QString &line : info.split(QLatin1Char('\n'))) {
        // "Pages:" is 6 characters long, so "Pages:   3" leaves "   3", which is trimmed and read
        // as 3.
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    // Also the result when the tool failed and there was no output to search.
    return 0;
}

// One page rasterised by pdftoppm at `dpi`.
inline QImage deviceRenderPage(const QString &pdfPath, int page, int dpi)
{
    const QString prefix = pdfPath + QStringLiteral(".page");
    // With -singlefile the tool writes prefix.png without a page number, so each call for the same
    // PDF replaces the picture of the one before. The returned image is already loaded and does
    // not change with it.
    deviceRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                               QString::number(page), QStringLiteral("-l"), QString::number(page),
                                               QStringLiteral("-png"), QStringLiteral("-singlefile"), pdfPath, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

// The words of a page with their boxes (pdftotext -bbox), in points from the top left.
struct DeviceWord
{
    QString text;
    QRectF box;
};
inline QList<DeviceWord> devicePageWords(const QString &pdfPath, int page)
{
    const QString html = QString::fromUtf8(deviceRunTool(
        QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                      QStringLiteral("-l"), QString::number(page), pdfPath, QStringLiteral("-")}));
    QList<DeviceWord> words;
    // Relies on the tool writing the four attributes in this order. The pattern is static so that
    // it is compiled once.
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // Groups 1 and 2 are the top left corner, 3 and 4 the bottom right, 5 the text. Corners
        // (72, 90) and (110, 102) make a box 38 wide and 12 high.
        words.append(DeviceWord{m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                                      QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// Gives the first exact match in the tool's order. Case matters, and a phrase with a blank is not
// found, because the words are listed one by one.
inline std::optional<DeviceWord> deviceFindWord(const QList<DeviceWord> &words, const QString &text)
{
    for (const DeviceWord &w : words) {
        if (w.text == text)
            return w;
    }
    return std::nullopt;
}

// The texts of the codes in a picture.
inline QStringList deviceDecodedTexts(const QImage &image)
{
    QStringList texts;
    for (const ScannedCode &code : BarcodeDecoder::decode(image))
        texts.append(code.text);
    return texts;
}

// A manifest line as the dispatch history loads it.
inline QVariantMap deviceLine(int i)
{
    QVariantMap line;
    line.insert(QStringLiteral("lot_code"), QStringLiteral("LOT-2025-%1").arg(i, 4, 10, QLatin1Char('0')));
    line.insert(QStringLiteral("commodity"), QStringLiteral("Coffee"));
    line.insert(QStringLiteral("produced_grade"), i % 2 ? QStringLiteral("DP_A") : QStringLiteral("CH_B"));
    line.insert(QStringLiteral("product_form"), QStringLiteral("dry_parchment"));
    line.insert(QStringLiteral("loaded_bag_count"), 10 + i % 7);
    line.insert(QStringLiteral("loaded_weight_kg"), 600.0 + i * 1.25);
    return line;
}

// A fixed offset of three hours keeps the result independent of the computer's time zone; it is
// 06:05:33 in UTC. Day, month, hour and minute have one digit each, so a missing leading zero
// shows in print.
inline QDateTime deviceDispatchTime()
{
    return QDateTime(QDate(2025, 3, 4), QTime(9, 5, 33), QTimeZone(3 * 3600));
}
