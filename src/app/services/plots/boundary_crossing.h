#pragma once

#include "services/plots/plot_item.h"

#include <QtCore/QList>

#include <functional>

// Whether a closed boundary (an open ring: the last point joins the first) touches or
// crosses itself: two edges that do not follow one another share a point, touching and
// overlapping edges included, with orientations taken without tolerance. Boundaries of
// fewer than 4 points never do.
namespace BoundaryCrossing {

// A sweep over the vertices in longitude order (Shamos and Hoey): n log n for n points.
// `checkpoint`, when given, is called every few thousand steps so that a long test can be
// stopped (it throws to stop).
bool edgesTouch(const QList<LatLng> &ring, const std::function<void()> &checkpoint = {});

// Every pair of edges compared: n² / 2 tests. The reference the sweep is held to.
bool edgesTouchByPairs(const QList<LatLng> &ring);

} // namespace BoundaryCrossing
