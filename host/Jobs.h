#pragma once
// The job flag behind get_IsExecutingJob: per thread, as the editor's job system has it.

namespace host {

// The service as the resolver hands it out: the calling thread's flag.
bool IsExecutingJob();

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
