#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>

class QWidget;

// Builds a page from the values its route handed over (fixed values plus what the
// argument gave) under `parent`.
using PageBuilder = std::function<QWidget *(const QVariantMap &values, QWidget *parent)>;

// The pages this build contains, by page class name ("LanguageAuthScreen",
// "SyncCenterScreen", ...). Routes and desktop workstations open a page through it; a
// page class with no builder (only in a test that registers its own pages) opens the "not
// available" page.
namespace PageRegistry {

// Registers (or replaces) the builder of `pageClass`. Called from outside the catalogue's
// areas (a test's own page), it registers the catalogue first, so the builder given stays.
void add(const QString &pageClass, PageBuilder builder);
// Registers the areas `pageClass` needs, the first time it is asked for: the sign-in
// area for the first page, every other area the first time any other page is asked for
// (some areas fill slots that pages of other areas read, so the rest comes in one step).
// build() asks first, so it builds any page of the catalogue.
void prepare(const QString &pageClass);
// Whether `pageClass` has a builder now, registering nothing (a screen that offers a page
// only when this build has it asks after a route opened it, so the catalogue is there).
bool contains(const QString &pageClass);
bool registered(const QString &pageClass);
// Builds `pageClass`, or returns nullptr when this build has no such page.
QWidget *build(const QString &pageClass, const QVariantMap &values, QWidget *parent);
// Registers every page area of the application once; later calls do nothing.
void registerBuiltPages();
// Forgets every builder; the catalogue is not registered again afterwards (tests that
// register their own pages).
void clear();
// Forgets every builder; the areas register again when next needed, as at start.
void forget();

} // namespace PageRegistry
