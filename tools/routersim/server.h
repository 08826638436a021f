// The simulated router's sockets: discovery on UDP, the web server on TCP, the restart's
// silence, all in one poll loop on one thread.
#pragma once

#include "request_log.h"
#include "router.h"

#include <chrono>
#include <csignal>
#include <deque>
#include <list>
#include <netinet/in.h>
#include <string>
#include <string_view>

namespace routersim {

class Server {
public:
    Server(Router& router, RequestLog& log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens and binds the sockets and reads the fault file; on failure error says why. Blocks
    // SIGHUP, which from then on reads the fault file again (in the poll loop).
    bool Start(std::string& error);
    // Serves until stop becomes non-zero (set by a signal handler).
    void Run(const volatile std::sig_atomic_t& stop);

private:
    using Clock = std::chrono::steady_clock;

    enum class Phase { Reading, Waiting, Writing, Holding, Lingering };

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

    // Answers of a flooded discovery datagram still to be sent.
    struct Flood {
        sockaddr_in to{};
        std::size_t next = 1; // number of the next datagram, from 1
        std::size_t total = 0;
    };

    void HandleDiscovery();
    void AnswerDiscovery(const sockaddr_in& to, unsigned nth);
    // Sends one datagram from the LAN address out of the LAN interface; false on EAGAIN.
    bool SendDiscoveryDatagram(const sockaddr_in& to, std::string_view payload);
    void PumpFloods();
    void HandleSignal();
    // Reads the fault file; a file with a bad line changes nothing. Reports on stderr.
    void LoadFaultFile();
    void ApplyWebServerDeafness();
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
    // The LAN interface down (the PC's end loses carrier) and the DHCP server stopped, or both
    // back, with the interface's address if the link down took it.
    void DropLink();
    void RestoreLink();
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
    int signals_ = -1; // signalfd for SIGHUP
    std::deque<Flood> floods_;
    bool linkDropPending_ = false; // set once the restart reply's connection is finished
    bool linkDropped_ = false;
    sockaddr_in lanAddress_{};
    sockaddr_in lanNetmask_{};
    sockaddr_in lanBroadcast_{};
    bool lanAddressKnown_ = false;
    pid_t stoppedDhcp_ = 0;
};

} // namespace routersim
