// The tests the wizard makes on whole router replies: FindNoCase (against a search on
// lower-cased copies, within its work buffer's first 11679 characters), ReplyHasStatus (an "HTTP"
// start and " <code>" anywhere), the login page's WAN-down marker and the detected WAN type.
// Input: a 16-bit status code, then the reply text and the pattern, split at the first NUL.
#include "FuzzInput.h"
#include "base/FindNoCase.h"
#include "net/HttpRequest.h"
#include "router/RouterRequests.h"

#include <algorithm>

namespace {

constexpr std::size_t kSearched = quvo::kFindNoCaseBuffer - 1;

std::size_t Expected(std::string_view text, std::string_view pattern) {
    return fuzz::LowerFind(text.substr(0, kSearched), pattern.substr(0, kSearched));
}

bool Contains(std::string_view text, std::string_view pattern) {
    return Expected(text, pattern) != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const int code = static_cast<std::int16_t>(in.U16());
    const std::string reply(in.Until('\0'));
    const std::string pattern(in.Rest());
    // Both are read as C texts, the pattern up to its own first NUL.
    const std::string_view patternText(pattern.c_str());

    const auto found = quvo::FindNoCase(reply.c_str(), pattern.c_str());
    const std::size_t want = Expected(reply, patternText);
    FUZZ_CHECK(found.has_value() == (want != std::string_view::npos));
    if (found) {
        FUZZ_CHECK(*found == want);
        FUZZ_CHECK(*found + std::min(patternText.size(), kSearched) <= reply.size());
    }

    const bool http = reply.size() >= 4 && fuzz::LowerFind(reply.substr(0, 4), "http") == 0;
    FUZZ_CHECK(quvo::ReplyHasStatus(reply.c_str(), code) ==
               (http && Contains(reply, " " + std::to_string(code))));
    FUZZ_CHECK(!quvo::ReplyHasStatus(nullptr, code));

    using quvo::DetectedWanType;
    const DetectedWanType type = quvo::DetectedWanTypeOf(reply.c_str());
    const DetectedWanType wantType = Contains(reply, "-1,000")  ? DetectedWanType::NotDetected
                                     : Contains(reply, "2,000") ? DetectedWanType::Pppoe
                                     : Contains(reply, "1,000") ? DetectedWanType::Dynamic
                                                                : DetectedWanType::NoReading;
    FUZZ_CHECK(type == wantType);
    // The login checks' WAN-down marker.
    FUZZ_CHECK(quvo::FindNoCase(reply.c_str(), ",0000").has_value() == Contains(reply, ",0000"));
    return 0;
}
