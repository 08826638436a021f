// THTTPCThread: one HTTP/1.0 GET with Basic authentication on a worker thread of its own, and a
// bare TCP connection test on the caller's thread.
//
// Use (from the GUI thread): Create() gives a suspended object; Resume() starts its worker;
// StartGet() hands it the request, which begins at the worker's next 100 ms poll; the caller
// waits its fixed time (WaitPumping), asks Succeeded(), copies the reply with CopyReply() when
// it succeeded, and calls Stop(). After Stop() the caller forgets the object: the worker ends
// at once (also when it is blocked connecting or receiving) and the object frees itself on the
// worker's thread. Every request uses a fresh object. An object that was never resumed is freed
// by Stop() itself.
//
// The request sent is exactly: "GET <path> HTTP/1.0" CR LF "Authorization: Basic <Base64 of
// user:password>" CR LF "Connection:Close" CR LF CR LF; no other header lines. The request
// succeeds when it connected, was sent, and the reply passes ReplyHasStatus(reply, 200).
//
// Threads and descriptors: the command word, the outcome and the stop flag are atomics; the
// request's fields are written by the caller only while no command is pending and read by the
// worker only while one is. The request's socket is created, used and closed by the worker
// alone; TryConnect's socket by the caller's thread alone (closed by Stop or a failed
// attempt). Stop never touches the worker's socket: it signals a wake-up descriptor that the
// worker polls together with its socket, so a blocked connect, send or receive ends at once.
// The worker's idle wait between polls is a 100 ms wait on that same descriptor.
//
// Choices where the wire format leaves room:
// - A URL longer than kUrlField - 1 characters, a user name, ":" and password longer than 36 characters,
//   a literal host longer than 16 characters or a port outside 0..65535 is refused: the
//   request fails without connecting (Succeeded() false), and TryConnect returns false.
//   Nothing is ever written past a field.
// - The reply keeps at most 8759 bytes and stays NUL-terminated. When that room is full the
//   worker stops receiving and looks whether the server sends more: a reply of exactly 8759
//   bytes followed by the close reads as any other; a longer one reads as failed, because an
//   incomplete reply could hide what a caller searches for (a marker past the cut). The rest
//   is not drained.
// - Connection attempts give up after kConnectLimitMs (21 s, where Windows gives up), both on
//   the worker and in TryConnect. TryConnect keeps processing the GUI thread's events while it
//   waits (in slices of kPumpSliceMs); a Stop() that such an event handler makes on the same
//   object ends the attempt (false) and takes effect when TryConnect returns.
// - A second StartGet while a request is pending or running is ignored.
#pragma once

#include "base/FixedText.h"
#include "net/HttpRequest.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace quvo {

inline constexpr std::uint32_t CommandGet = 100;
inline constexpr std::uint32_t kWorkerPollMs = 100;
inline constexpr std::uint32_t kConnectLimitMs = 21000;
inline constexpr std::uint32_t kPumpSliceMs = 10;

using ReplyBuffer = std::array<char, kReplyBuffer>;

class THTTPCThread {
public:
    // A new object, suspended: idle, no socket, not yet polling.
    static THTTPCThread* Create();

    THTTPCThread(const THTTPCThread&) = delete;
    THTTPCThread& operator=(const THTTPCThread&) = delete;

    // Starts the worker (once). False when no thread could be started; Stop() still frees it.
    bool Resume();

    // Stores the request (see the refusals above), clears the outcome and sets CommandGet.
    // Null texts count as empty.
    void StartGet(const char* url, const char* user, const char* password);

    // The outcome of the last request: true when it connected, was sent and passed the
    // success test. False while the request is still pending or running.
    bool Succeeded() const;

    // Copies the reply (replyLength bytes and a terminating NUL) and its length. Copies nothing
    // (count 0, empty text) unless the last request has finished successfully.
    void CopyReply(ReplyBuffer& destination, std::uint16_t& count) const;

    // Closes TryConnect's socket, ends the worker and lets the object free itself. The caller
    // must not touch the object afterwards.
    void Stop();

    // Connects to the URL's host and port from the calling thread, sending nothing; true when
    // connected. The connection stays open until Stop().
    bool TryConnect(const char* url);

private:
    enum class Ready { Yes, Woken, Failed, TimedOut };

    THTTPCThread();
    ~THTTPCThread();

    static void Run(THTTPCThread* self);
    void Execute();
    void WaitIdle(std::uint32_t ms) const;
    bool OpenConnection();
    void CloseConnection();
    bool SendAndReceive();
    bool ReceiveReply();
    bool ConnectSocket(int sock, const HostText& host, std::uint16_t port, bool pumpEvents,
                       const bool* abandon) const;
    Ready WaitReady(int fd, short events, std::uint32_t limitMs, bool pumpEvents,
                    const bool* abandon) const;
    void CloseCallerConnection();
    void Wake() const;

    // Shared between the caller and the worker.
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> lastSucceeded_{false};
    std::atomic<std::uint32_t> pendingCommand_{0};

    // The request: written by the caller while no command is pending, then the worker's.
    FixedText<kUrlField> url_;
    FixedText<kCredentialsField> credentials_;
    HostText host_;
    PathText path_;
    std::uint16_t port_ = kDefaultHttpPort;
    ReplyBuffer reply_{};
    std::uint16_t replyLength_ = 0;

    int sock_ = -1;   // the request's socket: the worker's alone
    int wakeFd_ = -1; // signalled by Stop; closed when the object is destroyed

    // The caller's thread alone.
    int connectSock_ = -1; // TryConnect's socket
    bool started_ = false;
    bool inTryConnect_ = false;
    bool stopAfterConnect_ = false;
};

} // namespace quvo
