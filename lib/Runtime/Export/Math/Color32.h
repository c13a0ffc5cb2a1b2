/*
 * Compares two colours exactly, channel by channel, alpha included, with no tolerance.
 */
#pragma once
#include "korro/Records.h"  // Color32

namespace korro {

inline bool operator==(Color32 x, Color32 y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }

}  // namespace korro
