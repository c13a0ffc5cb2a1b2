/*
 * Keeps one process-wide list of service calls, which Record appends to while the atomic flag is
 * on and the readers hand back as copies. The mutex guards the list; the flag is read without it.
 * Starting empties the list, while stopping leaves it to be read. The Describe functions turn
 * calls into text.
 */
#include "host/testing/Recorder.h"

#include <atomic>
#include <mutex>
#include <sstream>

namespace host {

namespace {

std::mutex recorderMutex;
std::vector<ServiceCall> recordedCalls;
std::atomic<bool> recording{false};

}  // namespace

const char* ShortServiceName(Service service) {
    switch (service) {
        case Service::Abort: return "korro_abort";
        case Service::MallocTracked: return "MallocTracked";
        case Service::IsDefaultValue: return "IsDefaultValue";
        case Service::FreeTracked: return "FreeTracked";
        case Service::IsExecutingJob: return "get_IsExecutingJob";
        case Service::CreateHandle: return "Create_Injected";
        case Service::GetTempMemoryHandle: return "GetTempMemoryHandle_Injected";
        case Service::SetNestedContainer: return "SetNestedContainer_Injected";
        case Service::CheckDeallocate: return "CheckDeallocateAndThrow_Injected";
        case Service::IsTempMemoryHandle: return "IsTempMemoryHandle_Injected";
        case Service::Release: return "Release_Injected";
        case Service::CheckRead: return "CheckReadAndThrowNoEarlyOut_Injected";
        case Service::CheckWrite: return "CheckWriteAndThrowNoEarlyOut_Injected";
    }
    return "unknown service";
}

std::string Describe(const ServiceCall& call) {
    std::ostringstream out;
    out << ShortServiceName(call.service) << "(";
    switch (call.service) {
        case Service::Abort: out << '"' << call.typeName << "\", \"" << call.message << '"'; break;
        case Service::MallocTracked:
            out << "size " << call.size << ", align " << call.alignment << ", label " << call.label << ", " << call.fourth
                << ") -> " << call.address;
            // Returns here because the parenthesis is already closed before the address; the
            // shared ending would write a second one.
            return out.str();
        case Service::FreeTracked: out << call.address << ", label " << call.label; break;
        case Service::IsExecutingJob: out << ") -> " << (call.answer ? "true" : "false"); return out.str();
        default:
            // The cast makes the stream print the cell's address, whatever type the pointer has.
            out << "at " << call.address << ": cell " << static_cast<const void*>(call.handle.versionCell) << ", version "
                << call.handle.version << ", tag " << call.handle.hostTag;
            break;
    }
    out << ")";
    if (call.service == Service::IsDefaultValue || call.service == Service::IsTempMemoryHandle)
        out << " -> " << (call.answer ? "true" : "false");
    if (call.refused) out << " refused";
    return out.str();
}

std::string Describe(const std::vector<ServiceCall>& calls) {
    std::string text;
    for (const ServiceCall& call : calls) text += "  " + Describe(call) + "\n";
    return text;
}

void StartRecording() {
    std::lock_guard lock(recorderMutex);
    // Emptied before the flag goes up, under the lock Record appends with, so no call of the new
    // recording is lost.
    recordedCalls.clear();
    recording = true;
}

// Takes no lock: a Record already past its test of the flag may still append after this returns.
void StopRecording() { recording = false; }
bool IsRecording() { return recording; }

void ClearRecordedCalls() {
    std::lock_guard lock(recorderMutex);
    recordedCalls.clear();
}

std::vector<ServiceCall> RecordedCalls() {
    std::lock_guard lock(recorderMutex);
    // The copy is made under the lock, so the caller can walk it while other threads go on
    // recording.
    return recordedCalls;
}

std::vector<Service> RecordedServices() {
    std::lock_guard lock(recorderMutex);
    std::vector<Service> services;
    for (const ServiceCall& call : recordedCalls) services.push_back(call.service);
    return services;
}

void Record(ServiceCall call) {
    // Tested before locking, so services cost little while nothing is recorded.
    if (!recording) return;
    // Stamped on the calling thread, replacing whatever the service put there.
    call.thread = std::this_thread::get_id();
    std::lock_guard lock(recorderMutex);
    recordedCalls.push_back(std::move(call));
}

}  // namespace host
