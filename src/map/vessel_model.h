#pragma once
// The shape of the vessel cursor, in its own units: x to starboard, y astern
// (the bow points to negative y).

#include <vector>

namespace korvalin {

struct VesselPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const VesselPoint&, const VesselPoint&) = default;
};

struct VesselModel {
    std::vector<VesselPoint> points;
    bool closed = true;
    friend bool operator==(const VesselModel&, const VesselModel&) = default;
};

// The built-in arrow.
inline VesselModel default_vessel_model() {
    return {{{0.0f, -18.0f}, {10.0f, 12.0f}, {0.0f, 7.0f}, {-10.0f, 12.0f}}, true};
}

// No outline at all: the map shows a model of fewer than 2 points as a round marker.
inline VesselModel vessel_preset_circle() {
    return {{}, false};
}

}  // namespace korvalin
