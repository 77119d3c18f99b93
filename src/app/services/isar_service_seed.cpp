// Demo agrovet catalogue and the reset of the whole store.
#include "services/isar_database.h"
#include "services/isar_service.h"
#include "services/outbox_carry.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

// Fills an empty store with a fixed agrovet catalogue, and on a reset swaps the whole store for an
// empty one while carrying the queued outbox events across. A reset reads those events, puts them
// in a side file, deletes the store files, opens again and seeds. In between, the events live in
// the side file or, when that could not be written, in memory; both routes end in raw writes by
// record id. The order matters: no store file may go before the events are kept aside. Failures to
// read, keep aside or delete are logged and the reset goes on.
Q_DECLARE_LOGGING_CATEGORY(lcIsar)

namespace {

// One row of the store table below. The texts are plain pointers to string literals, so a row can
// be written as a brace list; the member order is therefore the column order of the table, and
// moving a member silently shifts texts of the same type.
struct DemoStore
{
    const char *storeId, *name, *location;
    double distanceKm, rating;
    const char *phone, *hours;
    QStringList categories;
};

// One row of the product table. storeId has to repeat the storeId of a row in demoStores: nothing
// checks the link, and a product with another id would belong to no seeded store.
struct DemoProduct
{
    const char *productId, *storeId, *name, *vendor;
    double cost;
    const char *category, *description, *image;
};

// Builds the four demo stores as new records at each call. The ids are fixed texts, which is what
// lets demoProducts refer to them without asking the store.
QList<AgrovetStore> demoStores()
{
    // Shared spellings of the category names. demoProducts writes the same names out as literals,
    // and the default category matcher compares exactly, so a change here has to be made there
    // too.
    const QString fert = QStringLiteral("Fertilizers"), foliar = QStringLiteral("Foliar & Boosters"),
                  crop = QStringLiteral("Crop Protection"), tools = QStringLiteral("Tools & Equipment"),
                  wear = QStringLiteral("Protective Wear");
    const DemoStore rows[] = {
        {"store_tembeni", "Tembeni Duvevor Agrovet Co-op", "Kerugoya Town, Main Street", 2.4, 4.8, "+254 712 345 678",
         "7:30 AM - 6:00 PM", {fert, foliar, crop, tools, wear}},
        {"store_kasola", "Kasola Central Farm Supplies", "Kasola Town Center, Gakere Rd", 5.1, 4.7, "+254 723 456 789",
         "8:00 AM - 5:30 PM", {fert, crop, tools}},
        {"store_luvemi", "Luvemi Agrovet Solutions", "Luvemi Market Square", 8.3, 4.9, "+254 734 567 890",
         "8:00 AM - 6:00 PM", {fert, foliar, wear}},
        {"store_osiru", "Osiru Crop Care Depot", "Osiru Commercial Center", 12.0, 4.6, "+254 745 678 901",
         "7:30 AM - 6:30 PM", {fert, foliar, crop, tools}},
    };
    QList<AgrovetStore> out;
    for (const DemoStore &r : rows) {
        AgrovetStore s;
        s.storeId = QString::fromUtf8(r.storeId);
        s.name = QString::fromUtf8(r.name);
        s.location = QString::fromUtf8(r.location);
        s.distanceKm = r.distanceKm;
        s.rating = r.rating;
        s.phone = QString::fromUtf8(r.phone);
        s.operatingHours = QString::fromUtf8(r.hours);
        s.categoriesSupported = r.categories;
        s.isVerified = true;
        out.append(s);
    }
    return out;
}

// Builds the demo products, fifteen in all: six for store_tembeni and three for each of the other
// stores. Every product's category is one that its store lists in demoStores, so a product is
// never filed under a category its shop does not claim to serve.
QList<AgrovetProduct> demoProducts()
{
    const DemoProduct rows[] = {
        {"fert_npk_tembeni", "store_tembeni", "NPK Fertilizer (50kg)", "Lomari Seed & Input Co.", 4500, "Fertilizers",
         "Balanced NPK 17-17-17 compound fertilizer ideal for coffee, maize and tea.", "fertilize-1.jpeg"},
        {"fert_crd_tembeni", "store_tembeni", "CRD Fertilizer (50kg)", "Quendo East Africa", 5200, "Fertilizers",
         "Controlled-release granular fertilizer formulated for high-altitude coffee farms.", "fertilizer-2.jpeg"},
        {"fert_flower_tembeni", "store_tembeni", "Flowering Booster Fertilizer", "Marondi Kenya", 2500,
         "Foliar & Boosters", "High-potassium and boron flowering booster applied during blossom stage.",
         "flowering_fertilizer.jpg"},
        {"pest_copper_tembeni", "store_tembeni", "Copper Fungicide (1kg)", "Senvora East Africa", 2200,
         "Crop Protection", "Copper oxychloride 50% WP systemic fungicide for control of coffee leaf rust.",
         "coffee_pesticide.jpeg"},
        {"tool_shear1_tembeni", "store_tembeni", "Bypass Pruning Shears", "Brannik Kenya", 1500, "Tools & Equipment",
         "Professional-grade bypass pruning shears with high-carbon steel blades.", "coffee_sheer.jpeg"},
        {"gear_ppe_tembeni", "store_tembeni", "Full PPE Protective Gear Set", "Oltimo Agro EA", 3200,
         "Protective Wear", "Complete personal protective equipment set for pesticide and fungicide application.",
         "protective-gear.jpeg"},
        {"fert_triple_kasola", "store_kasola", "Triple Super Phosphate (50kg)", "Dunaro Fertilizers", 4800,
         "Fertilizers", "High-phosphorus fertilizer (46% P\u2082O\u2085) designed to stimulate strong root systems.",
         "fertilizer-3.jpeg"},
        {"pest_sys1_kasola", "store_kasola", "Systemic Pesticide 500ml", "Pelvanta Solutions", 2800, "Crop Protection",
         "Lambda-cyhalothrin 5% EC broad-spectrum insecticide for coffee pests.", "coffee_pesticide-1.jpeg"},
        {"tool_shear2_kasola", "store_kasola", "Heavy-Duty Loppers Set", "Hasko Tools EA", 2800, "Tools & Equipment",
         "Long-handled anvil loppers for stumping and primary pruning of mature trees.", "sheering tools.jpeg"},
        {"fert_npk_luvemi", "store_luvemi", "NPK Fertilizer (50kg)", "Lomari Seed & Input Co.", 4400, "Fertilizers",
         "Balanced NPK 17-17-17 compound fertilizer.", "fertilize-1.jpeg"},
        {"fert_foliar_luvemi", "store_luvemi", "Foliar Feed Complex (1L)", "Ruvelo Chemicals", 1800,
         "Foliar & Boosters",
         "Multi-nutrient liquid foliar concentrate containing chelated iron, zinc, and manganese.",
         "folia-fertilizer.jpeg"},
        {"gear_ppe_luvemi", "store_luvemi", "Full PPE Protective Gear Set", "Oltimo Agro EA", 3100, "Protective Wear",
         "Complete personal protective equipment set.", "protective-gear.jpeg"},
        {"fert_crd_osiru", "store_osiru", "CRD Fertilizer (50kg)", "Quendo East Africa", 5100, "Fertilizers",
         "Controlled-release granular fertilizer formulated for high-altitude crops.", "fertilizer-2.jpeg"},
        {"pest_sys2_osiru", "store_osiru", "Premium Pesticide Mix (1L)", "Zentiq East Africa", 3500, "Crop Protection",
         "Pre-mixed insecticide + fungicide combo concentrate targeting common pest-diseases.",
         "coffee_pesticide-2.jpeg"},
        {"tool_harvest_osiru", "store_osiru", "Coffee Harvesting Rake Set", "Kavendu Hardware", 2100,
         "Tools & Equipment", "Ergonomic strip-harvesting rake set designed for coffee picking.",
         "coffee_harvesting_tool.jpeg"},
    };
    QList<AgrovetProduct> out;
    // The texts are converted as UTF-8 because one description holds subscript digits outside
    // Latin-1 (the phosphate formula); a Latin-1 conversion would garble it.
    for (const DemoProduct &r : rows) {
        AgrovetProduct p;
        p.productId = QString::fromUtf8(r.productId);
        p.agrovetStoreId = QString::fromUtf8(r.storeId);
        p.name = QString::fromUtf8(r.name);
        p.vendor = QString::fromUtf8(r.vendor);
        p.cost = r.cost;
        p.category = QString::fromUtf8(r.category);
        p.description = QString::fromUtf8(r.description);
        // The table holds bare file names and the folder is added here: "fertilizer-2.jpeg"
        // becomes "assets/images/agrovet_catalog/fertilizer-2.jpeg". Several products may share
        // one picture.
        p.imagePath = QStringLiteral("assets/images/agrovet_catalog/") + QString::fromUtf8(r.image);
        out.append(p);
    }
    return out;
}

} // namespace

// Does nothing unless the store is open and holds no agrovet store at all, so it can be called at
// every start. There is no co_await in the body: it runs to its end in one go, and the database
// reference cannot be replaced halfway.
QCoro::Task<> IsarService::seedInitialAgrovetData()
{
    if (!m_initialized)
        co_return;
    IsarDatabase &db = *m_database;
    // One store of any origin is enough to skip the seeding. Counting stores alone suffices for
    // the seed's own records, because stores and products are written in the same transaction
    // below.
    if (db.count<AgrovetStore>() > 0)
        co_return;
    QList<AgrovetStore> stores = demoStores();
    QList<AgrovetProduct> products = demoProducts();
    // Seeded again at the next start should a crash take it: no flush of its own.
    db.writeTxnWithoutFlush([&] {
        for (AgrovetStore &s : stores)
            db.put(s);
        for (AgrovetProduct &p : products)
            db.put(p);
    });
}

// Writes the events of the side file into the open store and then removes the file. The database
// must already exist, since it is used without a check. Without a side file there is nothing to
// do, which is the normal case.
void IsarService::takeBackCarriedOutbox()
{
    const QString path = OutboxCarry::pathIn(directory());
    if (!QFile::exists(path))
        return;
    QFile file(path);
    // Stays empty both when the file cannot be opened and when its content does not decode, so the
    // two failures share the one branch below.
    std::optional<QList<RawRecord>> carried;
    if (file.open(QIODevice::ReadOnly))
        carried = OutboxCarry::decode(file.readAll());
    file.close();
    if (!carried) {
        // Left where it is: the events in it are not thrown away on a guess.
        qCWarning(lcIsar).noquote() << "[Isar] The pending outbox kept aside during a reset is unreadable:" << path;
        return;
    }
    try {
        // By id: events already in the store (a kill before the files were deleted) are
        // written over with the same bytes, not added twice.
        m_database->writeTxn([&] {
            for (const RawRecord &raw : std::as_const(*carried))
                m_database->putRaw<OutboxEvent>(raw);
        });
    } catch (const std::exception &e) {
        qCWarning(lcIsar).noquote() << "[Isar] Pending outbox could not be carried over the reset:" << e.what();
        return;
    }
    // Reached only after the transaction has succeeded. A kill just before this line leaves the
    // file behind, and the next run writes the same ids again, which changes nothing; removing it
    // earlier could lose the events.
    QFile::remove(path);
}

// Second attempt at deleting, used by resetDatabase when closeDeletingFiles has thrown. It goes by
// file name instead of a fixed list, logs instead of throwing, and gives up at the first file that
// cannot be removed.
void IsarService::deleteIsarFilesFromDisk()
{
    const QString dir = directory();
    if (dir.isEmpty() || !QDir(dir).exists()) {
        qCWarning(lcIsar).noquote() << "[Isar] Manual database file delete failed: " + QStringLiteral("no documents directory");
        return;
    }
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!entry.absoluteFilePath().toLower().contains(QLatin1String(".isar")))
            continue;
        QFile file(entry.absoluteFilePath());
        if (!file.remove()) {
            qCWarning(lcIsar).noquote() << "[Isar] Manual database file delete failed: " + file.errorString();
            return;
        }
    }
}

// Throws StoreError at the first file that cannot be deleted; the store is closed by then in any
// case, and files earlier in the list are already gone. The caller must have kept aside whatever
// it still needs.
void IsarService::closeDeletingFiles()
{
    // Closes the store and deletes its files: the store file, its journal files and the
    // copies of a damaged store moved aside from it (they hold the same kind of records).
    m_database.reset();
    const QString path = storePath();
    // For a store file default.isar this lists default.isar, default.isar-wal, default.isar-shm
    // and default.isar-journal, and the pattern below becomes default-damaged-*.
    QStringList files{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")};
    const QString damaged = QFileInfo(path).completeBaseName() + QStringLiteral("-damaged-*");
    for (const QFileInfo &aside : QDir(directory()).entryInfoList({damaged}, QDir::Files | QDir::Hidden))
        files.append(aside.absoluteFilePath());
    for (const QString &file : std::as_const(files)) {
        QFile handle(file);
        // The side files of the journal need not exist, so a missing file is passed over and only
        // a failed removal counts as an error.
        if (handle.exists() && !handle.remove())
            throw StoreError("Cannot delete " + file.toStdString() + ": " + handle.errorString().toStdString());
    }
}

QCoro::Task<> IsarService::resetDatabase()
{
    // The pending outbox events belong to the users' unsynced work: they are carried into
    // the new store instead of being deleted with the old one.
    QList<RawRecord> pendingOutbox;
    if (m_database) {
        try {
            // Raw records keep their ids and bytes, so the events can be written into the new
            // store without being rebuilt.
            pendingOutbox = m_database->rawRecords<OutboxEvent>();
        } catch (const std::exception &readError) {
            qCWarning(lcIsar).noquote() << "[Isar] Pending outbox could not be read before the reset:" << readError.what();
        }
        // On disk before the store files go: a kill from here until the new store holds
        // the events loses none (the next opening takes them back).
        if (!pendingOutbox.isEmpty()) {
            // Clearing the list marks that the file now carries the events. If it stays filled,
            // the write after the reopening below takes over; without the clear the same events
            // would be written from both places.
            if (OutboxCarry::write(OutboxCarry::pathIn(directory()), pendingOutbox))
                pendingOutbox.clear();
            else
                qCWarning(lcIsar).noquote() << "[Isar] Pending outbox could not be kept aside on disk; it is held in memory";
        }
        if (m_resetCheckpoint)
            m_resetCheckpoint("outboxKeptAside");
        try {
            closeDeletingFiles();
        } catch (const std::exception &e) {
            qCWarning(lcIsar).noquote() << "[Isar] close(deleteFromDisk) failed: " + QString::fromStdString(e.what());
            deleteIsarFilesFromDisk();
        }
        if (m_resetCheckpoint)
            m_resetCheckpoint("filesDeleted");
    }
    // init opens the store only once, so the service has to count as closed before it is called
    // again.
    m_initialized = false;
    m_database.reset();
    co_await init();
    // Only for events held in memory. Those in the side file are taken back by the opening itself,
    // and the list is empty then.
    if (m_initialized && !pendingOutbox.isEmpty()) {
        try {
            m_database->writeTxn([&] {
                for (const RawRecord &raw : std::as_const(pendingOutbox))
                    m_database->putRaw<OutboxEvent>(raw);
            });
        } catch (const std::exception &e) {
            qCWarning(lcIsar).noquote() << "[Isar] Pending outbox could not be carried over the reset:" << e.what();
        }
    }
    co_await seedInitialAgrovetData();
}
