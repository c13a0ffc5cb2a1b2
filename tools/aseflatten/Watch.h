#pragma once
// --watch: waiting until the inputs change. The folders holding them are watched (inotify),
// not the files, because editors often save by writing a new file and renaming it over the
// old one. A save comes in several writes, so a change counts only once the files have been
// quiet for a while.
#include <chrono>
#include <string>
#include <vector>

namespace flatten {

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

}  // namespace flatten
