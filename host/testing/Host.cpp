/*
 * Puts the host's controls back to their defaults; rebinding clears resolver answers first, so
 * initialize meets none of them.
 */
#include "host/testing/Host.h"

namespace host {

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
