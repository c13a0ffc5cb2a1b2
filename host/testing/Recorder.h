#pragma once
// Records the library's calls of host services, in order, so tests can compare the exact
// sequence. Off unless a test starts it; safe to use from many threads.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "korro/Records.h"
#include "korro/Services.h"

namespace host {

using korro::Service;

struct ServiceCall {
    Service service{};
    // Handle services: the address passed in. MallocTracked: the block returned.
    // FreeTracked: the block passed in.
    const void* address = nullptr;
    // Handle services: the handle's contents as passed in (after filling, for Create and
    // GetTempMemoryHandle).
    korro::AtomicSafetyHandle handle{};
    int64_t size = 0;       // MallocTracked
    int32_t alignment = 0;  // MallocTracked
    int32_t label = 0;      // MallocTracked, FreeTracked
    int32_t fourth = 0;     // MallocTracked's last argument (always 0 from the library)
    bool answer = false;    // IsDefaultValue, get_IsExecutingJob, IsTempMemoryHandle
    bool refused = false;   // the check services: the host raised its exception
    std::string typeName;   // korro_abort
    std::string message;    // korro_abort
    std::thread::id thread;
};

// "MallocTracked", "Create_Injected", ...: the resolver name after its last "::".
const char* ShortServiceName(Service service);
// One line, for failure messages.
std::string Describe(const ServiceCall& call);
std::string Describe(const std::vector<ServiceCall>& calls);

// Clears earlier calls and starts recording.
void StartRecording();
void StopRecording();
bool IsRecording();
void ClearRecordedCalls();
std::vector<ServiceCall> RecordedCalls();
// The service of every recorded call, in order.
std::vector<Service> RecordedServices();

// Used by the services themselves.
void Record(ServiceCall call);

}  // namespace host
