/*
 * Starts the router simulator as a child process on loopback, learns the web port it picked, and
 * lets tests read back what it received and stored. The constructor passes port 0 for both
 * services and a request log inside the object's temporary folder, then reads the simulator's
 * standard error until it announces its web port. Requests parses that log file, and
 * StoredSettings fetches the settings page over a plain socket. Both need the port, so they only
 * make sense when ok() is true; the destructor stops the process.
 */
#include "LoopbackRouter.h"

#include "state/WizardState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quvo::test {

QString RouterSimPath() {
    return QDir(QStringLiteral(QUVO_TEST_PACK_DIR)).filePath(QStringLiteral("quvo-routersim"));
}

// The fixed options come first and `options` are appended after them. On any failure `error_` is
// set and `port_` stays 0, which is what ok() reports.
LoopbackRouter::LoopbackRouter(const QStringList& options) {
    QStringList args{QStringLiteral("--interface"),
                     QStringLiteral("lo"),
                     QStringLiteral("--http-port"),
                     QStringLiteral("0"),
                     QStringLiteral("--discovery-port"),
                     QStringLiteral("0"),
                     QStringLiteral("--restart-seconds"),
                     QStringLiteral("1"),
                     QStringLiteral("--log"),
                     dir_.filePath(QStringLiteral("requests.log"))};
    args += options;
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(RouterSimPath(), args);
    if (!process_.waitForStarted(5000)) {
        error_ = QStringLiteral("cannot start ") + RouterSimPath();
        return;
    }
    // The simulator prints its web port on standard error, and the port is the first number after
    // "web tcp/". Output can arrive in pieces, so the whole text received so far is matched again
    // after every read.
    static const QRegularExpression ready(QStringLiteral("web tcp/(\\d+)"));
    QByteArray said;
    QElapsedTimer timer;
    timer.start();
    // Polls in steps of up to 100 ms for at most 5 s. It gives up early if the process has exited,
    // keeping everything it printed for the error text.
    while (timer.elapsed() < 5000) {
        process_.waitForReadyRead(100);
        said += process_.readAllStandardError();
        const auto match = ready.match(QString::fromUtf8(said));
        if (match.hasMatch()) {
            port_ = match.captured(1).toUInt();
            return;
        }
        if (process_.state() != QProcess::Running)
            break;
    }
    error_ = QStringLiteral("the simulator did not start: ") + QString::fromUtf8(said);
}

// Asks the process to end and waits up to 3 s, then kills it. The final wait lets the killed
// process be reaped before `process_` is destroyed.
LoopbackRouter::~LoopbackRouter() {
    if (process_.state() == QProcess::Running) {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(1000);
    }
}

std::string LoopbackRouter::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void LoopbackRouter::UseInWizard() const {
    wizardState().routerUrl = Url();
    wizardState().routerAddress = {127, 0, 0, 1};
}

// Each log record is a header line of four space-separated fields, the fourth a byte count,
// followed by that many bytes and one separator byte. For example, "a http b 30" is followed by 30
// bytes, so the next record starts 32 bytes after the header's newline. Only records whose second
// field is "http" are kept. Reading stops at a header without a newline or without exactly four
// fields.
std::vector<std::string> LoopbackRouter::Requests() const {
    std::vector<std::string> targets;
    QFile log(dir_.filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return targets;
    const QByteArray all = log.readAll();
    qsizetype at = 0;
    while (at < all.size()) {
        const qsizetype eol = all.indexOf('\n', at);
        if (eol < 0)
            break;
        const QList<QByteArray> head = all.mid(at, eol - at).split(' ');
        if (head.size() != 4)
            break;
        const qsizetype length = head[3].toLongLong();
        const QByteArray bytes = all.mid(eol + 1, length);
        // The extra 1 skips the separator byte after the record's bytes.
        at = eol + 1 + length + 1;
        if (head[1] != "http")
            continue;
        // The target: between the first and the last space of the request line.
        const QByteArray line = bytes.left(bytes.indexOf("\r\n"));
        const qsizetype first = line.indexOf(' ');
        const qsizetype last = line.lastIndexOf(' ');
        // From a request line "GET /x?a=1 HTTP/1.1" this yields "/x?a=1".
        if (first >= 0 && last > first)
            targets.push_back(line.mid(first + 1, last - first - 1).toStdString());
    }
    return targets;
}

// `rfind(prefix, 0) == 0` is a starts-with test, so an empty prefix returns every target.
std::vector<std::string> LoopbackRouter::Requests(const std::string& prefix) const {
    std::vector<std::string> matching;
    for (const std::string& t : Requests())
        if (t.rfind(prefix, 0) == 0)
            matching.push_back(t);
    return matching;
}

// Sends one HTTP/1.0 request for the settings page with Basic credentials "admin:" plus
// `password`. The reply is read until the server closes the connection. If the connect or the send
// fails, the reply is empty and so is the result.
std::string LoopbackRouter::StoredSettings(const std::string& password) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        const QByteArray credentials = QByteArray("admin:") + password.c_str();
        const std::string request = "GET /settings.htm HTTP/1.0\r\nAuthorization: Basic " +
                                    credentials.toBase64().toStdString() + "\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    // Keep the stored lines only, without their "<BR>".
    std::string lines;
    std::size_t at = 0;
    // Each candidate line starts just after a newline and runs to the next "<BR>". Only lines
    // starting "prim " or "wlap " are kept, each ending in "\n". Parsing stops when no "<BR>"
    // follows.
    while ((at = reply.find('\n', at)) != std::string::npos) {
        ++at;
        const std::size_t end = reply.find("<BR>", at);
        if (end == std::string::npos)
            break;
        const std::string line = reply.substr(at, end - at);
        if (line.rfind("prim ", 0) == 0 || line.rfind("wlap ", 0) == 0)
            lines += line + "\n";
    }
    return lines;
}

} // namespace quvo::test
