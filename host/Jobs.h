#pragma once
// The job flag behind get_IsExecutingJob: per thread, as the editor's job system has it.
// The service, IsExecutingJob (Services.h), answers the calling thread's flag.
#include "host/Services.h"

namespace host {

void SetExecutingJob(bool executing);  // for the calling thread only

// Marks the calling thread as running a job for the scope's lifetime.
class ScopedJob {
public:
    ScopedJob() { SetExecutingJob(true); }
    ~ScopedJob() { SetExecutingJob(false); }
    ScopedJob(const ScopedJob&) = delete;
    ScopedJob& operator=(const ScopedJob&) = delete;
};

}  // namespace host
