// The shared object's ELF shape: soname, no dependencies, no code run at load, no text
// relocations or ifuncs, and a dynamic symbol table that exports exactly the protocol.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/Library.h"

namespace {

// Reads the built shared object as raw bytes and checks its ELF structures against what the host
// expects, then loads it once for real. ElfImage copies headers, sections, dynamic tags, symbols
// and relocations out of one in-memory copy of the file, and a bad offset found on the way
// surfaces as an exception. The ElfExports fixture shares one such image among its tests, which
// only read it. The expected names come from the host's module and service tables, so those tables
// and the binary must change together. The last test leaves the file view aside and goes through
// the host's loader.
struct DynamicSymbol {
    std::string name;
    unsigned type = 0;
    unsigned binding = 0;
    uint16_t section = 0;
    uint64_t size = 0;
};

// The parts of a 64-bit little-endian x86-64 ELF file the checks need.
class ElfImage {
public:
    explicit ElfImage(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + path);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes_.size() < sizeof(Elf64_Ehdr)) throw std::runtime_error(path + ": too short for ELF");
        // Only the size has been checked so far. The magic number is left to
        // IsAnX86_64SharedObject, so a file of another format can still construct an image.
        header_ = At<Elf64_Ehdr>(0);
    }

    const Elf64_Ehdr& header() const { return header_; }

    std::vector<Elf64_Shdr> Sections() const {
        std::vector<Elf64_Shdr> sections;
        // The stride is the entry size the header gives, not sizeof, and the index is widened
        // first so that the product is computed in 64 bits.
        for (int i = 0; i < header_.e_shnum; ++i)
            sections.push_back(At<Elf64_Shdr>(header_.e_shoff + uint64_t(i) * header_.e_shentsize));
        return sections;
    }

    std::vector<Elf64_Phdr> Segments() const {
        std::vector<Elf64_Phdr> segments;
        for (int i = 0; i < header_.e_phnum; ++i)
            segments.push_back(At<Elf64_Phdr>(header_.e_phoff + uint64_t(i) * header_.e_phentsize));
        return segments;
    }

    // Returns the first section of the type, or null if there is none. The pointer leads into
    // sections_, which is not refilled once it holds entries, so it stays valid as long as the
    // image does.
    const Elf64_Shdr* SectionOfType(uint32_t type) const {
        for (const Elf64_Shdr& section : sections_cache())
            if (section.sh_type == type) return &section;
        return nullptr;
    }

    std::vector<Elf64_Dyn> DynamicTags() const {
        std::vector<Elf64_Dyn> tags;
        const Elf64_Shdr* dynamic = SectionOfType(SHT_DYNAMIC);
        if (!dynamic) return tags;
        // The bound admits whole entries only: with 16-byte entries, a section of 40 bytes is read
        // at offsets 0 and 16, and the last 8 bytes are ignored.
        for (uint64_t off = 0; off + sizeof(Elf64_Dyn) <= dynamic->sh_size; off += sizeof(Elf64_Dyn)) {
            Elf64_Dyn tag = At<Elf64_Dyn>(dynamic->sh_offset + off);
            // DT_NULL ends the array; the section may be larger, and entries after the terminator
            // have no meaning.
            if (tag.d_tag == DT_NULL) break;
            tags.push_back(tag);
        }
        return tags;
    }

    // Symbols of .dynsym, without the null symbol at index 0.
    std::vector<DynamicSymbol> DynamicSymbols() const {
        std::vector<DynamicSymbol> symbols;
        const Elf64_Shdr* dynsym = SectionOfType(SHT_DYNSYM);
        if (!dynsym) return symbols;
        // For a symbol table, sh_link is the section index of the string table its names live in.
        // An index beyond the section list makes at() throw.
        const Elf64_Shdr& strings = sections_cache().at(dynsym->sh_link);
        // Starting one entry in skips the null symbol: with 24-byte entries, a section of 72 bytes
        // yields the symbols at offsets 24 and 48.
        for (uint64_t off = sizeof(Elf64_Sym); off + sizeof(Elf64_Sym) <= dynsym->sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym = At<Elf64_Sym>(dynsym->sh_offset + off);
            symbols.push_back({String(strings, sym.st_name), unsigned(ELF64_ST_TYPE(sym.st_info)),
                               unsigned(ELF64_ST_BIND(sym.st_info)), sym.st_shndx, sym.st_size});
        }
        return symbols;
    }

    // Resolves the string offsets held by tags such as DT_SONAME. The table is found through the
    // link of .dynsym, because DT_STRTAB holds a virtual address and not a file offset.
    std::string DynamicString(uint64_t offset) const {
        const Elf64_Shdr* dynsym = SectionOfType(SHT_DYNSYM);
        return String(sections_cache().at(dynsym->sh_link), offset);
    }

    // Relocation types of every SHT_RELA section.
    std::vector<uint32_t> RelocationTypes() const {
        std::vector<uint32_t> types;
        for (const Elf64_Shdr& section : sections_cache()) {
            if (section.sh_type != SHT_RELA) continue;
            for (uint64_t off = 0; off + sizeof(Elf64_Rela) <= section.sh_size; off += sizeof(Elf64_Rela))
                types.push_back(ELF64_R_TYPE(At<Elf64_Rela>(section.sh_offset + off).r_info));
        }
        return types;
    }

private:
    template <class T>
    T At(uint64_t offset) const {
        if (offset + sizeof(T) > bytes_.size()) throw std::runtime_error("ELF structure beyond end of file");
        T value;
        // Copying avoids a misaligned read, since a file offset need not suit the alignment of T.
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        return value;
    }

    std::string String(const Elf64_Shdr& table, uint64_t offset) const {
        if (offset >= table.sh_size) throw std::runtime_error("string offset beyond its table");
        const char* start = bytes_.data() + table.sh_offset + offset;
        // The name ends at its NUL or at the end of the table, whichever comes first: at offset 7
        // of a 10-byte table, at most 3 bytes are examined.
        return std::string(start, strnlen(start, table.sh_size - offset));
    }

    const std::vector<Elf64_Shdr>& sections_cache() const {
        if (sections_.empty()) sections_ = Sections();
        return sections_;
    }

    std::vector<char> bytes_;
    Elf64_Ehdr header_{};
    // Mutable so that the const queries can fill it on first use.
    mutable std::vector<Elf64_Shdr> sections_;
};

// What the protocol exports, from the module and service tables.
std::map<std::string, unsigned> ExpectedExports() {
    std::map<std::string, unsigned> expected{{"korro.initialize", STT_FUNC}};
    // Modules and services are numbered from 1. Each module adds three functions: its bare hash
    // and two prefixed initialisers.
    for (int m = 1; m <= host::kModuleCount; ++m) {
        std::string hash = host::ModuleHash(m);
        expected[hash] = STT_FUNC;
        expected["korro.initialize.externals." + hash] = STT_FUNC;
        expected["korro.initialize.statics." + hash] = STT_FUNC;
    }
    // Services are exported as data, not functions: each is a pointer variable in the library.
    for (int s = 1; s <= host::kServiceCount; ++s) expected[std::string(host::ServiceName(s)) + "_Ptr"] = STT_OBJECT;
    return expected;
}

class ElfExports : public ::testing::Test {
protected:
    static void SetUpTestSuite() { image_ = new ElfImage(host::DefaultLibraryPath()); }
    static void TearDownTestSuite() {
        delete image_;
        image_ = nullptr;
    }
    const ElfImage& image() const { return *image_; }

    bool HasTag(int64_t tag) const {
        for (const Elf64_Dyn& dyn : image().DynamicTags())
            if (dyn.d_tag == tag) return true;
        return false;
    }

private:
    static ElfImage* image_;
};

ElfImage* ElfExports::image_ = nullptr;

TEST_F(ElfExports, IsAnX86_64SharedObject) {
    const Elf64_Ehdr& header = image().header();
    // Fatal, because the remaining header fields mean nothing without the magic number.
    ASSERT_EQ(0, std::memcmp(header.e_ident, ELFMAG, SELFMAG));
    EXPECT_EQ(ELFCLASS64, header.e_ident[EI_CLASS]);
    EXPECT_EQ(ELFDATA2LSB, header.e_ident[EI_DATA]);
    EXPECT_EQ(ET_DYN, header.e_type);
    EXPECT_EQ(EM_X86_64, header.e_machine);
    // Position-independent executables are ET_DYN too; an interpreter segment is what usually
    // marks them.
    for (const Elf64_Phdr& segment : image().Segments()) EXPECT_NE(PT_INTERP, segment.p_type) << "has an interpreter";
}

TEST_F(ElfExports, SonameIsExactAndNothingIsNeeded) {
    std::vector<std::string> sonames, needed;
    for (const Elf64_Dyn& dyn : image().DynamicTags()) {
        if (dyn.d_tag == DT_SONAME) sonames.push_back(image().DynamicString(dyn.d_un.d_val));
        if (dyn.d_tag == DT_NEEDED) needed.push_back(image().DynamicString(dyn.d_un.d_val));
    }
    // Comparing the whole list also fails on a missing or a repeated soname.
    EXPECT_EQ(std::vector<std::string>{"fca7f3edcd5e2d1cb239ce2dde5c54e1.so"}, sonames);
    EXPECT_TRUE(needed.empty()) << "needs " << ::testing::PrintToString(needed);
}

TEST_F(ElfExports, RunsNoCodeAtLoadOrUnload) {
    const std::pair<int64_t, const char*> initialiserTags[] = {
        {DT_INIT, "DT_INIT"},
        {DT_FINI, "DT_FINI"},
        {DT_INIT_ARRAY, "DT_INIT_ARRAY"},
        {DT_FINI_ARRAY, "DT_FINI_ARRAY"},
        {DT_PREINIT_ARRAY, "DT_PREINIT_ARRAY"},
    };
    for (auto [tag, name] : initialiserTags) EXPECT_FALSE(HasTag(tag)) << name;
    // The loader goes by the tags above; checking the sections as well catches an array that no
    // tag refers to.
    for (const Elf64_Shdr& section : image().Sections()) {
        EXPECT_NE(SHT_INIT_ARRAY, section.sh_type);
        EXPECT_NE(SHT_FINI_ARRAY, section.sh_type);
        EXPECT_NE(SHT_PREINIT_ARRAY, section.sh_type);
    }
}

TEST_F(ElfExports, HasNoTextRelocationsAndNoIfuncs) {
    EXPECT_FALSE(HasTag(DT_TEXTREL));
    // A linker may announce text relocations by the DT_TEXTREL tag or by a bit in DT_FLAGS, so
    // both are checked.
    for (const Elf64_Dyn& dyn : image().DynamicTags())
        if (dyn.d_tag == DT_FLAGS) {
            EXPECT_EQ(0u, dyn.d_un.d_val & DF_TEXTREL);
        }
    for (const DynamicSymbol& symbol : image().DynamicSymbols()) EXPECT_NE(unsigned(STT_GNU_IFUNC), symbol.type) << symbol.name;
    // A local ifunc need not appear in .dynsym, but its IRELATIVE relocation still gives it away.
    for (uint32_t type : image().RelocationTypes()) EXPECT_NE(uint32_t(R_X86_64_IRELATIVE), type);
}

TEST_F(ElfExports, DynamicSymbolTableIsExactlyTheProtocol) {
    std::map<std::string, unsigned> expected = ExpectedExports();
    // That is 1 + 123 + 13 = 137 names. Two equal hashes or service names would merge in the map
    // and make the total fall short.
    ASSERT_EQ(1u + 3 * 41 + 13, expected.size());

    std::set<std::string> exported, undefined;
    for (const DynamicSymbol& symbol : image().DynamicSymbols()) {
        // Tested before the binding filter, so that weak imports are reported too.
        if (symbol.section == SHN_UNDEF) {
            undefined.insert(symbol.name);
            continue;
        }
        // Section and local symbols cannot be looked up from outside, so they do not count as
        // exports.
        if (symbol.type == STT_SECTION || symbol.binding == STB_LOCAL) continue;
        exported.insert(symbol.name);
        auto wanted = expected.find(symbol.name);
        // An unexpected name has no type to compare; it is reported through extra below.
        if (wanted == expected.end()) continue;
        EXPECT_EQ(wanted->second, symbol.type) << symbol.name;
        if (symbol.type == STT_OBJECT) {
            // One 64-bit pointer.
            EXPECT_EQ(8u, symbol.size) << symbol.name;
        }
    }
    std::vector<std::string> missing, extra;
    for (const auto& [name, type] : expected)
        if (!exported.count(name)) missing.push_back(name);
    for (const std::string& name : exported)
        if (!expected.count(name)) extra.push_back(name);
    EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
    EXPECT_TRUE(extra.empty()) << "exported beyond the protocol: " << ::testing::PrintToString(extra);
    EXPECT_TRUE(undefined.empty()) << "undefined: " << ::testing::PrintToString(undefined);
}

TEST(ElfLoading, EveryExportedNameResolvesThroughDlsym) {
    host::Library lib = host::LoadLibrary();  // throws naming the first missing symbol
    EXPECT_NE(nullptr, lib.initialize);
    for (void* entry : lib.entries) EXPECT_NE(nullptr, entry);
    // Slot 0 is skipped because services count from 1. The set merges equal addresses, so two
    // services sharing a slot leave it smaller than kServiceCount.
    std::set<void**> slots(std::begin(lib.slots) + 1, std::end(lib.slots));
    EXPECT_EQ(size_t(host::kServiceCount), slots.size()) << "two service slots share an address";
    host::UnloadLibrary(lib);
}

}  // namespace
