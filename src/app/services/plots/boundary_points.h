#pragma once

#include "services/plots/plot_item.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonValue>

// The "boundary_points" JSON of a plot row, shared by every writer and reader: one object
// per vertex in boundary order (first point not repeated) with exactly "latitude", "lat",
// "longitude" and "lng", all numbers in decimal degrees.
namespace BoundaryPoints {

QJsonArray toJson(const QList<LatLng> &points);

// Reads "latitude", else "lat", and "longitude", else "lng"; a missing or non-numeric
// value reads as 0; an element that is not an object is skipped; anything but an array
// gives no points.
QList<LatLng> fromJson(const QJsonValue &value);

} // namespace BoundaryPoints
