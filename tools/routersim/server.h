// The simulated router's sockets: discovery on UDP, the web server on TCP, the restart's
// silence, all in one poll loop on one thread.
#pragma once

#include "request_log.h"
#include "router.h"

#include <chrono>
#include <csignal>
#include <list>
#include <netinet/in.h>
#include <string>

namespace routersim {

class Server {
public:
    Server(Router& router, RequestLog& log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens and binds the sockets; on failure error says why.
    bool Start(std::string& error);
    // Serves until stop becomes non-zero (set by a signal handler).
    void Run(const volatile std::sig_atomic_t& stop);

private:
    using Clock = std::chrono::steady_clock;

    enum class Phase { Reading, Waiting, Writing, Holding };

    struct Connection {
        int fd = -1;
        std::string address;
        unsigned port = 0;
        std::string received;
        timespec arrival{};
        bool gotBytes = false;
        Phase phase = Phase::Reading;
        Clock::time_point deadline;
        Reply reply;
        std::size_t sent = 0;
        bool done = false;
    };

    void HandleDiscovery();
    void SendDiscoveryAnswer(const sockaddr_in& to);
    void AcceptConnections();
    void ReadRequest(Connection& c);
    void TakeRequest(Connection& c);
    void StartReply(Connection& c);
    void WriteReply(Connection& c);
    void DrainHeld(Connection& c);
    void Finish(Connection& c, bool abortive);
    void LogConnection(const Connection& c);
    // Goes silent; every connection but the one carrying the restart reply is dropped.
    void BeginRestart(const Connection* replying);
    void EndRestart();
    void SetPingSilence(bool silent);
    int PollTimeoutMs(Clock::time_point now) const;

    Router& router_;
    RequestLog& log_;
    unsigned ifindex_ = 0;
    int udp_ = -1;
    int listener_ = -1;
    std::list<Connection> connections_;
    bool restarting_ = false;
    Clock::time_point restartEnd_;
    std::string savedPingSetting_;
    bool pingSilenced_ = false;
};

} // namespace routersim
