/*
 * Keeps the job flag thread-local, so setting it needs no locking.
 */
#include "host/Jobs.h"

namespace host {

namespace {
thread_local bool executingJob = false;
}

bool IsExecutingJob() { return executingJob; }

void SetExecutingJob(bool executing) { executingJob = executing; }

}  // namespace host
