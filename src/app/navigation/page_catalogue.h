#pragma once

// Every page area registers its pages in PageRegistry from one function of its own;
// this list calls them all. A new area adds its function here.
namespace PageCatalogue {

void registerStartPages();

void registerAll();

} // namespace PageCatalogue
