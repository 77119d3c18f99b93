#include "navigation/page_registry.h"

#include "navigation/page_catalogue.h"

#include <QtCore/QHash>

namespace PageRegistry {

namespace {

struct Registry {
    QHash<QString, PageBuilder> builders;
    bool catalogueRegistered = false;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void add(const QString &pageClass, PageBuilder builder)
{
    registry().builders.insert(pageClass, std::move(builder));
}

bool contains(const QString &pageClass)
{
    return registry().builders.contains(pageClass);
}

QWidget *build(const QString &pageClass, const QVariantMap &values, QWidget *parent)
{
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
    PageCatalogue::registerAll();
}

void clear()
{
    // A cleared registry stays as its caller fills it: the catalogue is not registered again.
    registry().builders.clear();
    registry().catalogueRegistered = true;
}

} // namespace PageRegistry
