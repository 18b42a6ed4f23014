// A TCP proxy that delays what it forwards, standing in for a slow network between an X
// client and its server: every byte read from one side is written to the other `delay` ms
// later (so a round trip costs twice that), in order. It counts the bytes of each direction
// and can be paused (the link stalls: nothing is read or forwarded) and resumed.
//
// usage: delay_proxy LISTEN_PORT TARGET [DELAY_MS] [STATS_FILE]
//   Listens on 127.0.0.1 (LISTEN_PORT 0: a free port) and prints the port it listens on,
//   once it listens, on a line of its own; one pair of sockets per accepted connection.
//   TARGET is a port on 127.0.0.1, or the path of a local socket (an X server's in
//   /tmp/.X11-unix, which a proxy in another network namespace can still reach).
//   DELAY_MS is one direction's delay, 25 by default.
//   SIGUSR1 pauses, SIGUSR2 resumes, SIGHUP writes the counts to STATS_FILE as
//   "client_to_server BYTES\nserver_to_client BYTES\n" (also at every connection's end);
//   the file is replaced whole, so a reader never sees half of it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_paused = 0;
volatile sig_atomic_t g_report = 0;

void on_pause(int) {
    g_paused = 1;
}
void on_resume(int) {
    g_paused = 0;
}
void on_report(int) {
    g_report = 1;
}

// Bytes read from one side, due on the other at `due`.
struct Chunk {
    Clock::time_point due;
    std::string bytes;
};

struct Direction {
    int from = -1, to = -1;
    std::deque<Chunk> queue;
    unsigned long long bytes = 0;
    bool from_closed = false;
    bool blocked = false;  // the destination took no more: wait until it is writable
};

struct Link {
    Direction up, down;  // client to server, server to client
};

void set_nonblocking(int s) {
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
}

// The listening socket, and the port it got.
int listen_on(int port, int* got) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("delay_proxy: listen");
        std::exit(1);
    }
    *got = ntohs(a.sin_port);
    return s;
}

// A connection to the target: a TCP port on the loopback, or a local socket's path.
int connect_to(const std::string& target) {
    const bool local = target.find('/') != std::string::npos;
    int s = socket(local ? AF_UNIX : AF_INET, SOCK_STREAM, 0);
    int r = -1;
    if (local) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        if (target.size() < sizeof a.sun_path) {
            target.copy(a.sun_path, target.size());
            r = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(std::atoi(target.c_str())));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        r = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (r != 0) {
        close(s);
        return -1;
    }
    return s;
}

void no_delay(int s) {
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Forwards what is due, as much as the destination takes; false once it is gone.
bool flush_due(Direction& d, Clock::time_point now) {
    d.blocked = false;
    while (!d.queue.empty() && d.queue.front().due <= now) {
        Chunk& c = d.queue.front();
        ssize_t n = send(d.to, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            d.blocked = errno == EAGAIN || errno == EWOULDBLOCK;
            return d.blocked;
        }
        c.bytes.erase(0, static_cast<std::size_t>(n));
        if (!c.bytes.empty()) continue;
        d.queue.pop_front();
    }
    if (d.queue.empty() && d.from_closed) shutdown(d.to, SHUT_WR);
    return true;
}

// The bytes of the connections closed so far.
unsigned long long g_closed_up = 0, g_closed_down = 0;

void report(const char* path, const std::vector<Link>& links) {
    if (!path) return;
    unsigned long long up = g_closed_up, down = g_closed_down;
    for (const Link& l : links) up += l.up.bytes, down += l.down.bytes;
    const std::string part = std::string(path) + ".part";
    if (FILE* f = std::fopen(part.c_str(), "w")) {
        std::fprintf(f, "client_to_server %llu\nserver_to_client %llu\n", up, down);
        if (std::fclose(f) == 0) std::rename(part.c_str(), path);
    }
}

// Milliseconds until the first due chunk of any direction that can be sent; -1 for none.
int next_due_ms(const std::vector<Link>& links, Clock::time_point now) {
    int timeout = -1;
    for (const Link& l : links)
        for (const Direction* d : {&l.up, &l.down}) {
            if (d->queue.empty() || d->blocked) continue;
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(d->queue.front().due - now);
            const int ms = wait.count() < 0 ? 0 : int(wait.count()) + 1;
            if (timeout < 0 || ms < timeout) timeout = ms;
        }
    return timeout;
}

void accept_link(int listener, const std::string& target, std::vector<Link>& links) {
    int client = accept(listener, nullptr, nullptr);
    if (client < 0) return;
    int server = connect_to(target);
    if (server < 0) {
        close(client);
        return;
    }
    no_delay(client);
    no_delay(server);  // refused by a local socket, which has no such delay anyway
    for (int s : {client, server}) set_nonblocking(s);
    Link l;
    l.up.from = l.down.to = client;
    l.up.to = l.down.from = server;
    links.push_back(std::move(l));
}

// Reads what `fd` has for the direction it feeds, due `delay` from now.
void take_in(std::vector<Link>& links, int fd, Clock::time_point now,
             std::chrono::milliseconds delay, std::vector<char>& buf) {
    for (Link& l : links)
        for (Direction* d : {&l.up, &l.down}) {
            if (d->from != fd || d->from_closed) continue;
            ssize_t n = read(fd, buf.data(), buf.size());
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {
                d->from_closed = true;
                continue;
            }
            d->bytes += static_cast<unsigned long long>(n);
            d->queue.push_back(Chunk{now + delay, std::string(buf.data(), std::size_t(n))});
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: delay_proxy LISTEN_PORT TARGET [DELAY_MS] [STATS_FILE]\n", stderr);
        return 2;
    }
    const std::string target = argv[2];
    const auto delay = std::chrono::milliseconds(argc > 3 ? std::atoi(argv[3]) : 25);
    const char* stats = argc > 4 ? argv[4] : nullptr;
    signal(SIGUSR1, on_pause);
    signal(SIGUSR2, on_resume);
    signal(SIGHUP, on_report);
    signal(SIGPIPE, SIG_IGN);

    int port = 0;
    const int listener = listen_on(std::atoi(argv[1]), &port);
    std::printf("%d\n", port);
    std::fflush(stdout);
    std::vector<Link> links;
    std::vector<char> buf(1 << 16);
    for (;;) {
        if (g_report) {
            g_report = 0;
            report(stats, links);
        }
        int timeout = g_paused ? -1 : next_due_ms(links, Clock::now());
        // While paused, the signal that resumes interrupts the poll; the limit only
        // guards against one that arrives between the test and the call.
        if (g_paused) timeout = 50;
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (Link& l : links)
            for (Direction* d : {&l.up, &l.down}) {
                if (!g_paused && !d->from_closed) fds.push_back({d->from, POLLIN, 0});
                if (!g_paused && d->blocked) fds.push_back({d->to, POLLOUT, 0});
            }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        const Clock::time_point t = Clock::now();

        for (const pollfd& p : fds) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (p.fd == listener)
                accept_link(listener, target, links);
            else if (p.events & POLLIN)
                take_in(links, p.fd, t, delay, buf);
        }
        if (g_paused) continue;
        for (std::size_t i = 0; i < links.size();) {
            Link& l = links[i];
            const bool ok = flush_due(l.up, t) && flush_due(l.down, t);
            const bool done = l.up.from_closed && l.down.from_closed && l.up.queue.empty() &&
                              l.down.queue.empty();
            if (ok && !done) {
                ++i;
                continue;
            }
            Link gone = std::move(l);
            links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
            close(gone.up.from);
            close(gone.up.to);
            g_closed_up += gone.up.bytes;
            g_closed_down += gone.down.bytes;
            report(stats, links);
        }
    }
    return 0;
}
