#include "host/Host.h"

namespace host {

Library& SharedLibrary() {
    static Library library = [] {
        Library loaded = LoadLibrary();
        loaded.initialize(HostResolver());
        return loaded;
    }();
    return library;
}

void RebindSharedLibrary() {
    ClearResolverAnswers();
    SharedLibrary().initialize(HostResolver());
}

void ResetHost() {
    StopRecording();
    ClearRecordedCalls();
    ClearResolverCalls();
    ClearResolverAnswers();
    ResetAllocator();
    ResetSafetyHandles();
    SetExecutingJob(false);
}

}  // namespace host
