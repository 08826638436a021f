// The request log: every request received, byte for byte, with the time it arrived.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace routersim {

// One record: a header line "<seconds>.<microseconds> <kind> <address>:<port> <length>\n",
// then exactly <length> bytes as received, then "\n". The time is the wall clock.
std::string FormatLogRecord(const timespec& arrival, std::string_view kind,
                            std::string_view address, unsigned port, std::string_view bytes);

class RequestLog {
public:
    RequestLog() = default;
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // Opens the file for appending; an empty path keeps the log off.
    bool Open(const std::string& path);
    // Appends one record with a single write, so that readers never see half of one.
    void Write(const timespec& arrival, std::string_view kind, std::string_view address,
               unsigned port, std::string_view bytes);

private:
    int fd_ = -1;
};

} // namespace routersim
