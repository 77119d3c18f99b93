// The store catalogue over 10,000 products: the category filter of every chip, the filter
// followed by a sort by name, and one local save of 2,000 products in one transaction.
#include "domain/agrovet_category_utils.h"
#include "services/agrovet/agrovet_catalog_cart.h"
#include "services/agrovet/catalog_management_rules.h"
#include "services/isar_database.h"
#include "services/isar_service.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>

namespace {

// Each product follows from its index alone, so every run meets the same catalogue. Ids are
// unique, while the store repeats every 20 products and the category label every 7.
AgrovetProduct benchProduct(int i)
{
    static const QStringList labels{QStringLiteral("Fertilizers"), QStringLiteral("foliar booster"),
                                    QStringLiteral("Crop Protection"), QStringLiteral("Seeds and hybrids"),
                                    QStringLiteral("Tools & Equipment"), QStringLiteral("Protective gear"),
                                    QStringLiteral("Veterinary")};
    AgrovetProduct p;
    p.productId = QStringLiteral("prod-%1").arg(i);
    p.agrovetStoreId = QStringLiteral("store-%1").arg(i % 20);
    // 7919 and 10007 share no factor, so names stay distinct for i below 10007 but come out
    // shuffled, which gives the sort real work: i = 1 gives "Input 07919", i = 2 gives 15838 %
    // 10007 = 5831, so "Input 05831". Padding to five digits makes text order agree with number
    // order.
    p.name = QStringLiteral("Input %1").arg((i * 7919) % 10007, 5, 10, QLatin1Char('0'));
    p.vendor = QStringLiteral("Tesvo Agro");
    p.cost = 100.0 + (i % 500) * 12.5;
    p.category = labels.at(i % labels.size());
    p.description = QStringLiteral("Bench product");
    p.imagePath = QString();
    return p;
}

QList<AgrovetProduct> benchProducts(int count)
{
    QList<AgrovetProduct> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(benchProduct(i));
    return out;
}

void BM_CatalogFilterEveryChip10k(benchmark::State &state)
{
    AgrovetCatalogCart cart;
    cart.setProducts(benchProducts(10000));
    QStringList chips{AgrovetCategoryUtils::allFilter()};
    chips << AgrovetCategoryUtils::catalogCategories();
    qsizetype shown = 0;
    for (auto _ : state) {
        for (const QString &chip : chips)
            shown += cart.visibleProducts(chip).size();
    }
    benchmark::DoNotOptimize(shown);
    // Counts products examined, not products returned: each chip stands for the whole catalogue,
    // so 8 chips would make 80,000 items per iteration.
    state.SetItemsProcessed(state.iterations() * 10000 * chips.size());
}

void BM_CatalogFilterAndSortByName10k(benchmark::State &state)
{
    AgrovetCatalogCart cart;
    cart.setProducts(benchProducts(10000));
    for (auto _ : state) {
        // Taken anew in each iteration, since a list kept from the last round would already be
        // sorted. The non-const begin() below detaches the list if it shares its data, so the sort
        // cannot reorder the cart's products.
        QList<AgrovetProduct> visible = cart.visibleProducts(QStringLiteral("Fertilizers"));
        std::sort(visible.begin(), visible.end(), [](const AgrovetProduct &a, const AgrovetProduct &b) {
            return a.name.value().compare(b.name.value(), Qt::CaseInsensitive) < 0;
        });
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

// The operator's catalogue list: 10,000 product maps searched, filtered by stock and
// sorted by margin, the work of one rebuild of the management screen.
void BM_OperatorCatalogFilterAndSort10k(benchmark::State &state)
{
    QList<QVariantMap> maps;
    maps.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        const AgrovetProduct p = benchProduct(i);
        // The buying price is 70% of the cost, so the gap between them grows with the cost: 30 at
        // a cost of 100. Stock runs through 0 to 39 again and again.
        maps.append(QVariantMap{{QStringLiteral("product_id"), p.productId.value()},
                                {QStringLiteral("name"), p.name.value()},
                                {QStringLiteral("category"), p.category.value()},
                                {QStringLiteral("cost"), p.cost.value()},
                                {QStringLiteral("buying_price"), p.cost.value() * 0.7},
                                {QStringLiteral("stock_quantity"), i % 40},
                                {QStringLiteral("sku"), QStringLiteral("SKU-%1").arg(i)},
                                {QStringLiteral("vendor"), p.vendor.value()}});
    }
    CatalogManagementRules::Filter filter;
    filter.search = QStringLiteral("input");
    filter.stock = QStringLiteral("Low Stock");
    filter.sortKey = QStringLiteral("Margin");
    for (auto _ : state) {
        QList<QVariantMap> visible = CatalogManagementRules::visibleProducts(maps, filter);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_SaveProducts2k(benchmark::State &state)
{
    const QList<AgrovetProduct> products = benchProducts(2000);
    for (auto _ : state) {
        state.PauseTiming();
        // A new directory per iteration keeps rows of an earlier save out of the store. It is
        // declared before the service, so the service is destroyed first and the directory
        // outlives it.
        QTemporaryDir dir;
        IsarService service(dir.path());
        QCoro::Task<> opening = service.init(); // completes without suspending
        Q_UNUSED(opening);
        state.ResumeTiming();
        // A QCoro task starts running when it is called, so the save works within this statement
        // up to its first suspension, without a co_await.
        QCoro::Task<bool> saving = service.saveProducts(products);
        Q_UNUSED(saving);
        state.PauseTiming();
        // Ids prod-0 to prod-1999 all differ, so a complete save leaves exactly 2,000 rows. They
        // are counted with the clock stopped.
        if (service.isar()->count<AgrovetProduct>() != 2000)
            state.SkipWithError("row count");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}

} // namespace

BENCHMARK(BM_CatalogFilterEveryChip10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogFilterAndSortByName10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OperatorCatalogFilterAndSort10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProducts2k)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Set before the application object exists, so that later local time conversions see it; a TZ
    // that already holds a value is kept.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
