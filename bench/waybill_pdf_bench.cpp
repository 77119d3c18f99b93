// A 500-line manifest waybill: the document built and rendered to PDF bytes, once on the
// calling thread and once through the asynchronous generation the screens use (worker
// thread, awaited on the event loop). Reports the page count and the PDF's size.
// KAVENDU_BENCH_PDF=<path> keeps one rendered waybill for a look.
#include "services/dispatch/waybill_pdf_service.h"

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTimeZone>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

// Measures the same waybill by two routes, so that their difference shows what the asynchronous
// path adds. Both benchmarks build identical fixed inputs before their timed loop starts. The
// first renders directly and keeps its last result for the counters and the optional file; the
// second starts a coroutine and runs the event loop until a flag says it has finished.
constexpr int kWaybillBenchLines = 500;

WaybillInputs waybillBenchInputs()
{
    WaybillInputs in;
    in.destinationName = QStringLiteral("Thika Dry Mill");
    // A fixed offset of three hours from UTC, so the waybill's time does not depend on the
    // machine's zone.
    in.dispatchTime = QDateTime(QDate(2025, 3, 4), QTime(9, 5, 33), QTimeZone(3 * 3600));
    in.driverName = QStringLiteral("Peter Otieno");
    in.driverPhone = QStringLiteral("+254712345678");
    in.originFacilityName = QStringLiteral("Gatundu Collection Hub");
    in.qrText = QStringLiteral("KV1:D:") + QString(64, QLatin1Char('7'));
    in.sealNumber = QStringLiteral("SEAL-88213");
    in.truckNumber = QStringLiteral("KDA 123X");
    in.waybillNumber = QStringLiteral("WB-2025-0500");
    for (int i = 1; i <= kWaybillBenchLines; ++i) {
        QVariantMap line;
        line.insert(QStringLiteral("lot_code"), QStringLiteral("LOT-2025-%1").arg(i, 4, 10, QLatin1Char('0')));
        line.insert(QStringLiteral("commodity"), QStringLiteral("Coffee"));
        // Every third line gets the other grade: 166 of the 500 are CH_B and 334 are DP_A.
        line.insert(QStringLiteral("produced_grade"), i % 3 ? QStringLiteral("DP_A") : QStringLiteral("CH_B"));
        line.insert(QStringLiteral("product_form"), QStringLiteral("dry_parchment"));
        line.insert(QStringLiteral("loaded_bag_count"), 10 + i % 7);
        line.insert(QStringLiteral("loaded_weight_kg"), 600.0 + i * 1.25);
        in.lineItems.append(line);
        in.totalBags += 10 + i % 7;
        in.totalWeightKg += 600.0 + i * 1.25;
    }
    return in;
}

void BM_Waybill500Lines(benchmark::State &state)
{
    const WaybillInputs inputs = waybillBenchInputs();
    PdfOutput last;
    for (auto _ : state) {
        last = WaybillPdfService::waybillDocument(inputs).render();
        benchmark::DoNotOptimize(last.bytes.data());
    }
    state.counters["pages"] = last.pageCount;
    state.counters["pdf_kib"] = double(last.bytes.size()) / 1024.0;
    // Written after the timed loop, so saving the file does not count in the figure.
    if (const QByteArray keep = qgetenv("KAVENDU_BENCH_PDF"); !keep.isEmpty()) {
        QFile file(QString::fromLocal8Bit(keep));
        if (file.open(QIODevice::WriteOnly))
            file.write(last.bytes);
    }
}

// Takes the inputs by value, so the coroutine keeps its own copy while suspended. The two pointers
// refer to the caller's variables, which must outlive the task; the flag is set last, so once it
// is true the bytes are in place.
QCoro::Task<> waybillBenchGenerate(WaybillInputs in, QByteArray *out, bool *done)
{
    *out = co_await WaybillPdfService::generateWaybillPdf(in.destinationName, in.dispatchTime, in.driverName,
                                                         in.driverPhone, in.lineItems, in.originFacilityName, in.qrText,
                                                         in.qualityOverrideReleased, in.sealNumber, in.totalBags,
                                                         in.totalWeightKg, in.truckNumber, in.varianceReason,
                                                         in.waybillNumber);
    *done = true;
}

void BM_Waybill500LinesAsync(benchmark::State &state)
{
    const WaybillInputs inputs = waybillBenchInputs();
    QByteArray bytes;
    for (auto _ : state) {
        bool done = false;
        QCoro::Task<> task = waybillBenchGenerate(inputs, &bytes, &done);
        // The result comes back through this thread's event loop, so events must be processed
        // here; merely waiting on the flag would never end.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        benchmark::DoNotOptimize(bytes.data());
    }
}

BENCHMARK(BM_Waybill500Lines)->Unit(benchmark::kMillisecond)->MinTime(3.0);
// By default the library's CPU time covers only the benchmark's own thread, so the worker's
// rendering shows in the wall time.
BENCHMARK(BM_Waybill500LinesAsync)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object, which picks its platform on construction; a
    // non-empty value from the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
