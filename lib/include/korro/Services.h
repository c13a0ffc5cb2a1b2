#pragma once
// The host's services as the library asks for them: numbered, named by Services.def.

namespace korro {

// Numbered as the host protocol numbers them; the number is the library's slot index.
enum class Service : int {
#define KORRO_SERVICE(number, service, ...) service = number,
#include "korro/Services.def"
#undef KORRO_SERVICE
};
inline constexpr int kServiceCount = 0
#define KORRO_SERVICE(...) +1
#include "korro/Services.def"
#undef KORRO_SERVICE
    ;

// What korro.initialize and the binders are given: service name -> function (or null).
using Resolver = void* (*)(const char* name);

}  // namespace korro
