#include "navigation/page_registry.h"

#include "navigation/page_catalogue.h"

#include <QtCore/QHash>

namespace PageRegistry {

namespace {

struct Registry {
    QHash<QString, PageBuilder> builders;
    bool startRegistered = false;     // the area of the first page (sign-in)
    bool catalogueRegistered = false; // every area
    int areasRegistering = 0;         // inside an area's own registration
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

// Runs area registrations; their add() calls are the catalogue's own.
void registerAreas(void (*areas)())
{
    ++registry().areasRegistering;
    areas();
    --registry().areasRegistering;
}

} // namespace

void add(const QString &pageClass, PageBuilder builder)
{
    Registry &r = registry();
    // A builder given from outside the catalogue (a test's own page) replaces the
    // catalogue's for good: the catalogue is registered first, never over it later.
    if (r.areasRegistering == 0)
        registerBuiltPages();
    r.builders.insert(pageClass, std::move(builder));
}

void prepare(const QString &pageClass)
{
    Registry &r = registry();
    if (r.catalogueRegistered)
        return;
    if (!r.startRegistered) {
        r.startRegistered = true;
        registerAreas(PageCatalogue::registerStartPages);
    }
    if (!r.builders.contains(pageClass))
        registerBuiltPages();
}

bool contains(const QString &pageClass)
{
    return registry().builders.contains(pageClass);
}

bool registered(const QString &pageClass)
{
    return contains(pageClass);
}

QWidget *build(const QString &pageClass, const QVariantMap &values, QWidget *parent)
{
    prepare(pageClass);
    const auto it = registry().builders.constFind(pageClass);
    if (it == registry().builders.cend() || !*it)
        return nullptr;
    return (*it)(values, parent);
}

void registerBuiltPages()
{
    Registry &r = registry();
    if (r.catalogueRegistered)
        return;
    r.catalogueRegistered = true;
    if (!r.startRegistered) {
        r.startRegistered = true;
        registerAreas(PageCatalogue::registerStartPages);
    }
    registerAreas(PageCatalogue::registerOtherPages);
}

void clear()
{
    // A cleared registry stays as its caller fills it: the catalogue is not registered again.
    registry().builders.clear();
    registry().startRegistered = true;
    registry().catalogueRegistered = true;
}

void forget()
{
    registry().builders.clear();
    registry().startRegistered = false;
    registry().catalogueRegistered = false;
}

} // namespace PageRegistry
