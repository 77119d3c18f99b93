#pragma once

#include "services/consignments/exporter_eudr_bundle_service.h"
#include "support/test_environment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <gtest/gtest.h>

#include <unzip.h>

// A JSON text as the backend client hands it on: objects become maps, arrays lists.
inline QVariant consignJson(const char *json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.isArray() ? QVariant(document.array().toVariantList()) : QVariant(document.object().toVariantMap());
}

// The folder of this test area's golden files.
inline QString consignGoldenPath(const QString &name)
{
    return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/golden/") + name;
}

// One entry of a ZIP as read back.
struct ConsignZipEntry
{
    QString name;
    int method = -1; // 8 is deflate
    QByteArray bytes;
};

// Reads every entry of a ZIP file back in its stored order; fails the test when the
// archive or an entry cannot be read.
inline QList<ConsignZipEntry> consignReadZip(const QString &path)
{
    QList<ConsignZipEntry> entries;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip) {
        ADD_FAILURE() << "not a ZIP: " << path.toStdString();
        return entries;
    }
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[512] = {};
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        ConsignZipEntry entry;
        entry.name = QString::fromUtf8(name);
        entry.method = int(info.compression_method);
        EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
        char chunk[65536];
        int got = 0;
        while ((got = unzReadCurrentFile(zip, chunk, sizeof chunk)) > 0)
            entry.bytes.append(chunk, got);
        EXPECT_EQ(got, 0) << "damaged entry " << name;
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << "CRC of " << name;
        entries.append(entry);
    }
    unzClose(zip);
    return entries;
}

// The text of a PDF (pdftotext, layout kept), blanks folded to one per run.
inline QString consignPdfText(const QByteArray &pdf, const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed";
        return {};
    }
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    return text.replace(blanks, QStringLiteral(" "));
}
