#pragma once

// Installs the real platform layers of this machine in the platform registry, in the
// launcher's plugin order. Layers already installed (by a test) are left alone.
void registerNativePlugins();
