#pragma once
// NativeArray records over host memory, for calling the library as the editor would.
// A HostArray owns its buffer (from the host's allocator, under the record's label, so
// the library may legitimately free it) and a fresh safety handle with full access; an
// array the library put into its record (FlipTextureY's new image) is freed with it. Its
// record can be shaped freely: restricted ranges, labels, default/temp/stale handles,
// withdrawn access, any length; record() gives direct access for anything else.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/Allocator.h"
#include "host/SafetyHandles.h"
#include "korro/Records.h"

namespace host {

using korro::NativeArray;

inline constexpr int32_t kPersistentLabel = 4;  // the label the library creates arrays with
inline constexpr int32_t kNotOwnedLabel = 1;

// Copies out the elements a record views (length elements from buffer; none if null).
template <class T>
std::vector<T> Elements(const NativeArray& record) {
    std::vector<T> values;
    if (!record.buffer || record.length <= 0) return values;
    values.resize(size_t(record.length));
    std::memcpy(values.data(), record.buffer, values.size() * sizeof(T));
    return values;
}

template <class T>
class HostArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    HostArray() : HostArray(0) {}
    explicit HostArray(int32_t length, int32_t label = kPersistentLabel) { Create(length, label); }
    HostArray(std::initializer_list<T> values) : HostArray(std::vector<T>(values)) {}
    explicit HostArray(const std::vector<T>& values, int32_t label = kPersistentLabel) {
        Create(int32_t(values.size()), label);
        if (!values.empty()) std::memcpy(owned_, values.data(), values.size() * sizeof(T));
    }

    // Takes ownership of an array the library created and handed over (MergeOutput's
    // texture, or a record FlipTextureY replaced).
    static HostArray Adopt(const NativeArray& created) {
        HostArray array(Empty{});
        array.record_ = created;
        array.owned_ = created.buffer;
        array.serial_ = created.buffer ? SerialOf(created.buffer) : 0;
        return array;
    }

    HostArray(HostArray&& other) noexcept { *this = std::move(other); }
    HostArray& operator=(HostArray&& other) noexcept {
        if (this != &other) {
            Free();
            record_ = other.record_;
            owned_ = std::exchange(other.owned_, nullptr);
            serial_ = std::exchange(other.serial_, 0);
            other.record_ = NativeArray{};
        }
        return *this;
    }
    HostArray(const HostArray&) = delete;
    HostArray& operator=(const HostArray&) = delete;
    ~HostArray() { Free(); }

    NativeArray& record() { return record_; }
    const NativeArray& record() const { return record_; }
    NativeArray* get() { return &record_; }  // what an entry takes
    const AtomicSafetyHandle& handle() const { return record_.safety; }

    // The elements the record currently views (after the library may have replaced it).
    T* data() { return static_cast<T*>(record_.buffer); }
    int32_t length() const { return record_.length; }
    T& operator[](int32_t index) { return data()[index]; }
    std::vector<T> values() const { return Elements<T>(record_); }

    // Record shaping; each returns *this for chaining.
    HostArray& Restrict(int32_t minIndex, int32_t maxIndex) {
        record_.minIndex = minIndex;
        record_.maxIndex = maxIndex;
        return *this;
    }
    HostArray& WithLabel(int32_t label) {
        record_.allocator = label;
        RelabelBlock(owned_, serial_, label);
        return *this;
    }
    // The record's length only; the buffer and accepted range stay.
    HostArray& WithLength(int32_t length) {
        record_.length = length;
        return *this;
    }
    HostArray& WithNullBuffer() {
        record_.buffer = nullptr;
        return *this;
    }
    HostArray& WithHandle(const AtomicSafetyHandle& handle) {
        record_.safety = handle;
        return *this;
    }
    HostArray& WithDefaultHandle() { return WithHandle(AtomicSafetyHandle{}); }
    // The host's temporary-memory handle, keeping this record's hostTag.
    HostArray& WithTempMemoryHandle() {
        AtomicSafetyHandle temp = TempMemoryHandle();
        temp.hostTag = record_.safety.hostTag;
        return WithHandle(temp);
    }
    HostArray& Stale() {
        Invalidate(record_.safety);
        return *this;
    }
    HostArray& DenyRead() {
        host::DenyRead(record_.safety);
        return *this;
    }
    HostArray& DenyWrite() {
        host::DenyWrite(record_.safety);
        return *this;
    }

private:
    struct Empty {};
    explicit HostArray(Empty) {}

    void Create(int32_t length, int32_t label) {
        int64_t bytes = int64_t(length > 0 ? length : 0) * int64_t(sizeof(T));
        owned_ = AllocateHostBlock(bytes, int32_t(alignof(T)), label);
        serial_ = SerialOf(owned_);
        if (bytes) std::memset(owned_, 0, size_t(bytes));
        record_ = NativeArray{};
        record_.buffer = owned_;
        record_.length = length;
        record_.minIndex = 0;
        record_.maxIndex = length - 1;
        record_.safety = IssueHandle();
        record_.allocator = label;
    }

    void Free() {
        // An array the library created and put into this record (FlipTextureY) is ours too;
        // host memory a test pointed the record at is not.
        if (record_.buffer && record_.buffer != owned_) FreeServiceBlockIfNewer(record_.buffer, serial_);
        if (owned_) FreeIfLive(owned_, serial_);
        owned_ = nullptr;
        record_ = NativeArray{};
    }

    NativeArray record_{};
    void* owned_ = nullptr;
    uint64_t serial_ = 0;
};

}  // namespace host
