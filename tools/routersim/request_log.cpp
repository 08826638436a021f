/*
 * Appends each received request to a file as one self-delimiting record; a log that was never
 * opened drops every write.
 */
#include "request_log.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace routersim {

std::string FormatLogRecord(const timespec& arrival, std::string_view kind,
                            std::string_view address, unsigned port, std::string_view bytes) {
    char stamp[48];
    // Microseconds are truncated from nanoseconds and padded to six digits: tv_sec 12 and tv_nsec
    // 3500000 give "12.003500".
    std::snprintf(stamp, sizeof stamp, "%lld.%06ld", static_cast<long long>(arrival.tv_sec),
                  arrival.tv_nsec / 1000);
    std::string record = stamp;
    record += ' ';
    record += kind;
    record += ' ';
    record += address;
    // The byte count marks where the raw bytes end, so requests containing newlines still parse.
    record += ':' + std::to_string(port) + ' ' + std::to_string(bytes.size()) + '\n';
    record += bytes;
    record += '\n';
    return record;
}

RequestLog::~RequestLog() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool RequestLog::Open(const std::string& path) {
    // No path: fd_ stays -1 and Write returns at once.
    if (path.empty()) {
        return true;
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return fd_ >= 0;
}

void RequestLog::Write(const timespec& arrival, std::string_view kind, std::string_view address,
                       unsigned port, std::string_view bytes) {
    if (fd_ < 0) {
        return;
    }
    const std::string record = FormatLogRecord(arrival, kind, address, port, bytes);
    std::size_t done = 0;
    // Partial writes continue where they stopped and interrupted calls are retried; any other
    // failure or a zero-byte write drops the rest of the record.
    while (done < record.size()) {
        const ssize_t n = ::write(fd_, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            std::fprintf(stderr, "quvo-routersim: writing the request log failed\n");
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace routersim
