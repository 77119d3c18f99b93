#include "services/plots/boundary_crossing.h"

#include "services/plots/polygon_topology_service.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <vector>

namespace BoundaryCrossing {

namespace {

// Points in sweep order: by longitude, then latitude.
bool sweepBefore(const LatLng &a, const LatLng &b)
{
    return a.longitude != b.longitude ? a.longitude < b.longitude : a.latitude < b.latitude;
}

int turn(const LatLng &a, const LatLng &b, const LatLng &c)
{
    return PolygonTopologyService::orientation(a, b, c);
}

bool withinBox(const LatLng &p, const LatLng &a, const LatLng &b)
{
    return std::min(a.latitude, b.latitude) <= p.latitude && p.latitude <= std::max(a.latitude, b.latitude)
        && std::min(a.longitude, b.longitude) <= p.longitude && p.longitude <= std::max(a.longitude, b.longitude);
}

bool boxesMeet(const LatLng &p1, const LatLng &q1, const LatLng &p2, const LatLng &q2)
{
    return std::max(std::min(p1.longitude, q1.longitude), std::min(p2.longitude, q2.longitude))
            <= std::min(std::max(p1.longitude, q1.longitude), std::max(p2.longitude, q2.longitude))
        && std::max(std::min(p1.latitude, q1.latitude), std::min(p2.latitude, q2.latitude))
            <= std::min(std::max(p1.latitude, q1.latitude), std::max(p2.latitude, q2.latitude));
}

// The edges of one ring: edge i runs from point i to point i + 1 (the last to the first).
class RingEdges
{
public:
    explicit RingEdges(const QList<LatLng> &ring) : m_ring(ring), m_n(ring.size()) {}

    qsizetype count() const { return m_n; }
    const LatLng &from(qsizetype edge) const { return m_ring.at(edge); }
    const LatLng &to(qsizetype edge) const { return m_ring.at((edge + 1) % m_n); }
    // The edge's end first and last in sweep order.
    const LatLng &left(qsizetype edge) const { return sweepBefore(to(edge), from(edge)) ? to(edge) : from(edge); }
    const LatLng &right(qsizetype edge) const { return sweepBefore(to(edge), from(edge)) ? from(edge) : to(edge); }

    bool follow(qsizetype a, qsizetype b) const
    {
        const qsizetype d = a > b ? a - b : b - a;
        return d == 1 || d == m_n - 1;
    }

    // The strict test of two edges that do not follow one another, as a drawn plot's save
    // applies it: proper crossings, touching points and collinear overlaps all count.
    bool touch(qsizetype a, qsizetype b) const
    {
        if (a == b || follow(a, b))
            return false;
        const LatLng &p1 = from(a);
        const LatLng &q1 = to(a);
        const LatLng &p2 = from(b);
        const LatLng &q2 = to(b);
        // Disjoint boxes never meet; the test keeps a rounded orientation from saying so.
        if (!boxesMeet(p1, q1, p2, q2))
            return false;
        const int o1 = turn(p1, q1, p2);
        const int o2 = turn(p1, q1, q2);
        const int o3 = turn(p2, q2, p1);
        const int o4 = turn(p2, q2, q1);
        if (o1 != o2 && o3 != o4)
            return true;
        return (o1 == 0 && withinBox(p2, p1, q1)) || (o2 == 0 && withinBox(q2, p1, q1))
            || (o3 == 0 && withinBox(p1, p2, q2)) || (o4 == 0 && withinBox(q1, p2, q2));
    }

private:
    const QList<LatLng> &m_ring;
    qsizetype m_n;
};

// The order of the edges the sweep line crosses, from below to above. Two edges are
// compared where the later of them starts; -1 stands for the event point itself.
struct SweepOrder
{
    const RingEdges *edges = nullptr;
    const LatLng *point = nullptr;

    bool operator()(qsizetype a, qsizetype b) const
    {
        if (a == b)
            return false;
        if (a < 0)
            return turn(edges->left(b), edges->right(b), *point) == 2;
        if (b < 0)
            return turn(edges->left(a), edges->right(a), *point) == 1;
        const LatLng &la = edges->left(a);
        const LatLng &lb = edges->left(b);
        int side = 0; // where b lies seen from a: 1 above, 2 below
        if (la == lb) {
            side = turn(la, edges->right(a), edges->right(b));
        } else if (sweepBefore(la, lb)) {
            side = turn(la, edges->right(a), lb);
            if (side == 0)
                side = turn(la, edges->right(a), edges->right(b));
        } else {
            const int aSide = turn(lb, edges->right(b), la);
            const int aSideOfEnd = aSide != 0 ? aSide : turn(lb, edges->right(b), edges->right(a));
            side = aSideOfEnd == 1 ? 2 : (aSideOfEnd == 2 ? 1 : 0);
        }
        if (side == 0)
            return a < b;
        return side == 1;
    }
};

} // namespace

bool edgesTouchByPairs(const QList<LatLng> &ring)
{
    const RingEdges edges(ring);
    const qsizetype n = edges.count();
    if (n < 4)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        for (qsizetype j = i + 2; j < n; ++j) {
            if (edges.touch(i, j))
                return true;
        }
    }
    return false;
}

bool edgesTouch(const QList<LatLng> &ring, const std::function<void()> &checkpoint)
{
    const RingEdges edges(ring);
    const qsizetype n = edges.count();
    if (n < 4)
        return false;
    // Edges two apart: a point repeated at once (an edge of no length) and an edge folding
    // back over the one before it show here. What remains for the sweep are edges that
    // meet the edges they follow at their shared point only.
    for (qsizetype i = 0; i < n; ++i) {
        if (edges.touch(i, (i + 2) % n))
            return true;
    }

    std::vector<qsizetype> vertices(static_cast<std::size_t>(n));
    std::iota(vertices.begin(), vertices.end(), 0);
    std::sort(vertices.begin(), vertices.end(), [&ring](qsizetype a, qsizetype b) {
        const LatLng &pa = ring.at(a);
        const LatLng &pb = ring.at(b);
        if (pa == pb)
            return a < b;
        return sweepBefore(pa, pb);
    });

    LatLng point;
    using Status = std::set<qsizetype, SweepOrder>;
    Status status(SweepOrder{&edges, &point});
    std::vector<Status::iterator> placed(static_cast<std::size_t>(n), status.end());
    std::vector<qsizetype> incident;
    std::vector<qsizetype> starting;
    qsizetype steps = 0;

    for (std::size_t at = 0; at < vertices.size();) {
        point = ring.at(vertices[at]);
        // Every vertex at this point, and the edges that end or start there.
        incident.clear();
        for (; at < vertices.size() && ring.at(vertices[at]) == point; ++at) {
            const qsizetype v = vertices[at];
            incident.push_back((v + n - 1) % n);
            incident.push_back(v);
        }
        if (checkpoint && (steps += qsizetype(incident.size())) >= 4096) {
            steps = 0;
            checkpoint();
        }
        // Two vertices at one point: their edges touch there.
        for (std::size_t i = 0; i < incident.size(); ++i) {
            for (std::size_t j = i + 1; j < incident.size(); ++j) {
                if (edges.touch(incident[i], incident[j]))
                    return true;
            }
        }
        // An edge the point lies on without ending there touches every edge of the point.
        const auto [first, last] = status.equal_range(-1);
        for (auto it = first; it != last; ++it) {
            if (edges.right(*it) == point)
                continue;
            for (const qsizetype e : incident) {
                if (edges.touch(*it, e))
                    return true;
            }
        }
        // The edges ending here leave the line; those starting here join it.
        starting.clear();
        for (const qsizetype e : incident) {
            if (edges.right(e) == point) {
                if (placed[std::size_t(e)] != status.end()) {
                    status.erase(placed[std::size_t(e)]);
                    placed[std::size_t(e)] = status.end();
                }
            } else if (placed[std::size_t(e)] == status.end()) {
                starting.push_back(e);
            }
        }
        if (starting.empty()) {
            const auto above = status.lower_bound(-1);
            if (above != status.end() && above != status.begin() && edges.touch(*std::prev(above), *above))
                return true;
            continue;
        }
        for (const qsizetype e : starting)
            placed[std::size_t(e)] = status.insert(e).first;
        auto lowest = placed[std::size_t(starting.front())];
        auto highest = lowest;
        for (const qsizetype e : starting) {
            const auto it = placed[std::size_t(e)];
            if (status.key_comp()(*it, *lowest))
                lowest = it;
            if (status.key_comp()(*highest, *it))
                highest = it;
        }
        if (lowest != status.begin() && edges.touch(*std::prev(lowest), *lowest))
            return true;
        const auto next = std::next(highest);
        if (next != status.end() && edges.touch(*highest, *next))
            return true;
    }
    return false;
}

} // namespace BoundaryCrossing
