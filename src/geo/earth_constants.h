#pragma once
// The Earth's figure: every distance and grid conversion of the program takes
// its constants from here.

namespace korvalin {

// WGS84 ellipsoid (NIMA TR8350.2, 3rd edition, 2000): a, and e², e′² from 1/f = 298.257223563.
inline constexpr double wgs84_semi_major_axis_m = 6378137.0;  // a
inline constexpr double wgs84_e2 = 0.0066943799901413165;     // first eccentricity squared
inline constexpr double wgs84_ep2 = 0.006739496742276434;     // second eccentricity squared e′²

// Mean Earth radius (IUGG R1 = (2a + b) / 3, rounded to the kilometre): the sphere
// of great-circle distances and of the receiver's flat-earth distances.
inline constexpr double earth_mean_radius_m = 6371000.0;

// The international nautical mile (1929), in which receivers give their speed.
inline constexpr double metres_per_nautical_mile = 1852.0;

// Sexagesimal degrees, as NMEA 0183 and the coordinate texts write them.
inline constexpr double minutes_per_degree = 60.0;

}  // namespace korvalin
