// What a process holds right now: open descriptors and threads, for leak checks around the
// HTTP worker (which frees itself on its own thread after Stop).
#pragma once

#include <chrono>
#include <dirent.h>
#include <string>
#include <thread>

namespace httptest {

struct Usage {
    int descriptors = 0;
    int threads = 0;
    bool operator==(const Usage&) const = default;
};

inline int CountEntries(const char* folder) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(dir);
    return count;
}

inline Usage CurrentUsage() {
    return {CountEntries("/proc/self/fd"), CountEntries("/proc/self/task")};
}

// The usage to come back to. One thread is started and joined first: some runtimes (the
// thread sanitizer's) start a helper thread of their own at the process's first new thread.
inline Usage Baseline() {
    std::thread([] {}).join();
    return CurrentUsage();
}

// Milliseconds until the process is back at `baseline`, or -1 when it is not within limitMs.
inline int MsUntilBackTo(const Usage& baseline, int limitMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (;;) {
        const int passed = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        if (CurrentUsage() == baseline) {
            return passed;
        }
        if (passed > limitMs) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace httptest
