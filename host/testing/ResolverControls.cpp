/*
 * Answers lookups of service names in tests and logs each name asked. ResolveRecorded tries the
 * overrides first, then the null choices, then the recorded service. One mutex guards the log and
 * the tables the setters fill, and a change counts for the lookups after it.
 */
#include "host/testing/ResolverControls.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace host {

namespace {

std::mutex resolverMutex;
std::vector<std::string> resolverCalls;
std::set<std::string> nullNames;
std::optional<std::set<std::string>> onlyNonNull;  // set by AnswerNullForAllExcept
std::map<std::string, void*> overrides;

void* ResolveRecorded(const char* name) {
    std::string asked = name ? name : "";
    std::lock_guard lock(resolverMutex);
    resolverCalls.push_back(asked);
    // Tests for the entry, not its address, so an override of null is an answer too.
    if (auto found = overrides.find(asked); found != overrides.end()) return found->second;
    // A name in nullNames gets null even when AnswerNullForAllExcept spares it.
    if (nullNames.count(asked) || (onlyNonNull && !onlyNonNull->count(asked))) return nullptr;
    korro::Service service = ServiceNamed(name);
    return int(service) ? ServiceAddress(service) : nullptr;
}

// Linked into every test program (an object library), so the library is bound to the
// recorded services from the first binding on, SharedLibrary() included.
const bool installed = (InstallResolver(&ResolveRecorded), true);

}  // namespace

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
    // Replaces the earlier exceptions instead of adding to them; an empty list leaves only
    // overrides answering.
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
