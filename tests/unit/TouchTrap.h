#pragma once
// Memory that lets a test act at a known point inside a call that makes no host call: pages
// of it are closed, and the first touch of one sets bits in a version word (from the fault
// handler) and opens the pages again, so the call goes on from where it was. The kernels
// only prefetch ahead, which never faults, so the touch is the first real access.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Export/Jobs/AtomicSafetyHandle.h"

namespace kernels_test {

class TouchTrap {
public:
    // bytes of zeroed memory starting on a page boundary.
    explicit TouchTrap(size_t bytes) : size_(RoundUp(bytes)) {
        memory_ = static_cast<char*>(mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (memory_ == MAP_FAILED) std::abort();
    }
    ~TouchTrap() {
        Disarm();
        munmap(memory_, size_);
    }
    TouchTrap(const TouchTrap&) = delete;
    TouchTrap& operator=(const TouchTrap&) = delete;

    template <class T>
    T* as() const {
        return reinterpret_cast<T*>(memory_);
    }

    static size_t PageSize() { return size_t(sysconf(_SC_PAGESIZE)); }

    // Closes [from, to) (byte offsets on page boundaries); the first touch there sets bits in
    // the word of *handle as it is at that moment (it may be filled in after arming).
    void Arm(size_t from, size_t to, const korro::AtomicSafetyHandle* handle, uint32_t bits) {
        Active() = State{memory_ + from, memory_ + to, handle, bits, false};
        struct sigaction action {};
        action.sa_sigaction = &OnFault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &previous_);
        armed_ = true;
        mprotect(memory_ + from, to - from, PROT_NONE);
    }
    // Whether the closed pages were touched.
    bool Sprung() const { return Active().sprung; }
    void Disarm() {
        if (!armed_) return;
        mprotect(memory_, size_, PROT_READ | PROT_WRITE);
        sigaction(SIGSEGV, &previous_, nullptr);
        armed_ = false;
    }

private:
    struct State {
        char* from;
        char* to;
        const korro::AtomicSafetyHandle* handle;
        uint32_t bits;
        bool sprung;
    };
    static State& Active() {
        static State state{};
        return state;
    }
    static size_t RoundUp(size_t bytes) { return (bytes + PageSize() - 1) / PageSize() * PageSize(); }

    // Only async-signal-safe work: an atomic or on the word, mprotect.
    static void OnFault(int, siginfo_t* info, void*) {
        State& state = Active();
        char* at = static_cast<char*>(info->si_addr);
        if (!state.sprung && at >= state.from && at < state.to) {
            __atomic_fetch_or(state.handle->versionCell, state.bits, __ATOMIC_SEQ_CST);
            mprotect(state.from, size_t(state.to - state.from), PROT_READ | PROT_WRITE);
            state.sprung = true;
            return;
        }
        signal(SIGSEGV, SIG_DFL);  // a real fault: crash on the retry
    }

    size_t size_;
    char* memory_;
    bool armed_ = false;
    struct sigaction previous_ {};
};

}  // namespace kernels_test
