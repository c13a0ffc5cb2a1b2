#pragma once
// Loads the real shared object and resolves every exported name into a typed interface
// named after the methods: lib.PixelBlends.Normal(...), lib.TextureTasks.MergeTextures(...).
#include <cstdint>
#include <string>
#include <type_traits>

#include "korro/Records.h"
#include "korro/Services.h"

namespace host {

using korro::Color32;
using korro::int2;
using korro::MergeOutput;
using korro::NativeArray;
using korro::RectInt;
using korro::Resolver;

inline constexpr int kModuleCount = 41;
using korro::kServiceCount;

struct Library {
    void* handle = nullptr;
    std::string path;

    void (*initialize)(Resolver resolver) = nullptr;
    // Indexed by module number - 1, in binding order.
    void (*binders[kModuleCount])(Resolver resolver) = {};
    void (*statics[kModuleCount])() = {};
    // Indexed by service number (index 0 unused): the library's service slots.
    void** slots[kServiceCount + 1] = {};

    // One member per entry, typed by the module table's signature.
#define KORRO_MODULE(number, hash, cls, method, signature, ...) KORRO_MEMBER_##cls(method, signature)
    struct PixelBlendsEntries {
#define KORRO_MEMBER_PixelBlends(method, signature) std::add_pointer_t<signature> method = nullptr;
#define KORRO_MEMBER_TextureTasks(method, signature)
#include "korro/ModuleTable.def"
#undef KORRO_MEMBER_PixelBlends
#undef KORRO_MEMBER_TextureTasks
    } PixelBlends;
    struct TextureTasksEntries {
#define KORRO_MEMBER_PixelBlends(method, signature)
#define KORRO_MEMBER_TextureTasks(method, signature) std::add_pointer_t<signature> method = nullptr;
#include "korro/ModuleTable.def"
#undef KORRO_MEMBER_PixelBlends
#undef KORRO_MEMBER_TextureTasks
    } TextureTasks;
#undef KORRO_MODULE

    // Every entry by module number - 1, untyped, for tests of the export table itself.
    void* entries[kModuleCount] = {};
};

// $KORRO_LIBRARY when set; else the shared object built alongside this host while that
// build tree exists; else where `cmake --install` put it (<libdir>/aseflatten/).
std::string DefaultLibraryPath();

// dlopens the library and resolves all names; throws std::runtime_error naming the first
// missing symbol.
Library LoadLibrary(const std::string& path = DefaultLibraryPath());
void UnloadLibrary(Library& library);

// Module identifiers and resolver names, as the protocol fixes them.
const char* ModuleHash(int moduleNumber);
const char* ServiceName(int serviceNumber);

}  // namespace host
