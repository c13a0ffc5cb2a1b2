#pragma once
// --watch: waiting until the inputs change. The folders holding them are watched (inotify),
// not the files, because editors often save by writing a new file and renaming it over the
// old one. A save comes in several writes, so a change counts only once the files have been
// quiet for a while.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "flatten/plan/ExportRequest.h"

namespace aseflatten {

class InputWatch {
public:
    // Throws std::runtime_error when the folders cannot be watched.
    explicit InputWatch(const std::vector<std::string>& inputs);
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;
    ~InputWatch();

    // Blocks until an input has been written, made, renamed onto or removed, and then
    // nothing more for `quiet`. Gives the indices of the inputs that changed.
    std::vector<size_t> WaitForChange(std::chrono::milliseconds quiet);

private:
    bool Changed(int timeoutMs, std::vector<bool>& changed);  // false when nothing about an input came in time
    int fd_ = -1;
    std::vector<std::pair<int, std::string>> watched_;  // per input: watch descriptor, file name in it
};

// Exports once, then again after every save until a signal ends the process: all inputs, or
// only the changed ones when each input's outputs are its own. A save that fails to export (a
// broken or half-written file) leaves the outputs as they were. Returns the first export's
// status when that was a usage error; throws std::runtime_error when the watch fails.
int ExportOnEverySave(const flatten::ExportRequest& r, const std::function<int(const flatten::ExportRequest&)>& exportOnce,
                      const std::function<void(const std::string&)>& say);

}  // namespace aseflatten
