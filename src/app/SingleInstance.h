// The single-instance rule: a lock named after a fixed text, held for the whole run.
//
// The lock is a listening Unix socket in the abstract namespace, named after the text and the
// user id, so each user can run one copy. Abstract names need no folder that someone else could
// fill first, and the kernel frees the name when the process ends, however it ends. Any local
// user may bind any abstract name, so a name that is taken counts as "another copy runs" only
// when the process that listens on it runs as the same user (its peer credentials say so); a
// name taken by someone else is skipped for the next name of a short fixed list.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace quvo {

inline constexpr const char* kSingleInstanceName = "Parvex Quvo Configuration App";

class SingleInstanceLock {
public:
    enum class State {
        Acquired,    // this copy holds the lock
        HeldByUs,    // another copy of this user holds it: end at once
        Unavailable, // no name could be taken (socket error, or every name held by others)
    };

    explicit SingleInstanceLock(const std::string& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    State state() const { return state_; }
    // False only when another running copy of this user holds the lock.
    bool acquired() const { return state_ != State::HeldByUs; }

    // The abstract socket names tried in order (without the leading NUL): the first is
    // "<name>.<uid>", the others carry a further number.
    static std::vector<std::string> NamesFor(const std::string& name, uid_t uid);

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
};

} // namespace quvo
