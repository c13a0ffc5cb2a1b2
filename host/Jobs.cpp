#include "host/Jobs.h"

#include "host/Recorder.h"

namespace host {

namespace {
thread_local bool executingJob = false;
}

bool IsExecutingJob() {
    ServiceCall call;
    call.service = Service::IsExecutingJob;
    call.answer = executingJob;
    Record(std::move(call));
    return executingJob;
}

void SetExecutingJob(bool executing) { executingJob = executing; }

}  // namespace host
