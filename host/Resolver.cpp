#include "host/Resolver.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "host/Abort.h"
#include "host/Allocator.h"
#include "host/Jobs.h"
#include "host/SafetyHandles.h"

namespace host {

namespace {

std::mutex resolverMutex;
std::vector<std::string> resolverCalls;
std::set<std::string> nullNames;
std::optional<std::set<std::string>> onlyNonNull;  // set by AnswerNullForAllExcept
std::map<std::string, void*> overrides;

template <class Fn>
void* Address(Fn* function) {
    return reinterpret_cast<void*>(function);
}

void* ResolveService(const char* name) {
    std::string asked = name ? name : "";
    std::lock_guard lock(resolverMutex);
    resolverCalls.push_back(asked);
    if (auto found = overrides.find(asked); found != overrides.end()) return found->second;
    if (nullNames.count(asked) || (onlyNonNull && !onlyNonNull->count(asked))) return nullptr;
    for (int s = 1; s <= kServiceCount; ++s)
        if (asked == ServiceName(s)) return ServiceAddress(korro::Service(s));
    return nullptr;
}

}  // namespace

Resolver HostResolver() { return &ResolveService; }

void* ServiceAddress(korro::Service service) {
    using korro::Service;
    switch (service) {
        case Service::Abort: return Address(&KorroAbort);
        case Service::MallocTracked: return Address(&MallocTracked);
        case Service::IsDefaultValue: return Address(&IsDefaultValue);
        case Service::FreeTracked: return Address(&FreeTracked);
        case Service::IsExecutingJob: return Address(&IsExecutingJob);
        case Service::CreateHandle: return Address(&CreateInjected);
        case Service::GetTempMemoryHandle: return Address(&GetTempMemoryHandleInjected);
        case Service::SetNestedContainer: return Address(&SetNestedContainerInjected);
        case Service::CheckDeallocate: return Address(&CheckDeallocateAndThrowInjected);
        case Service::IsTempMemoryHandle: return Address(&IsTempMemoryHandleInjected);
        case Service::Release: return Address(&ReleaseInjected);
        case Service::CheckRead: return Address(&CheckReadAndThrowNoEarlyOutInjected);
        case Service::CheckWrite: return Address(&CheckWriteAndThrowNoEarlyOutInjected);
    }
    return nullptr;
}

std::vector<std::string> ResolverCalls() {
    std::lock_guard lock(resolverMutex);
    return resolverCalls;
}

void ClearResolverCalls() {
    std::lock_guard lock(resolverMutex);
    resolverCalls.clear();
}

void AnswerNullFor(std::initializer_list<std::string> names) {
    std::lock_guard lock(resolverMutex);
    nullNames.insert(names.begin(), names.end());
}

void AnswerNullFor(const std::string& name) { AnswerNullFor({name}); }

void AnswerNullForAllExcept(std::initializer_list<std::string> names) {
    std::lock_guard lock(resolverMutex);
    onlyNonNull = std::set<std::string>(names);
}

void OverrideAnswer(const std::string& name, void* address) {
    std::lock_guard lock(resolverMutex);
    overrides[name] = address;
}

void ClearResolverAnswers() {
    std::lock_guard lock(resolverMutex);
    nullNames.clear();
    onlyNonNull.reset();
    overrides.clear();
}

}  // namespace host
