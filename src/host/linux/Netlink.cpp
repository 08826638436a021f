/*
 * Reads and changes interfaces, addresses and routes through rtnetlink using libnl. Each function
 * opens its own socket and caches, and unique_ptr deleters free them on every return path.
 * ReadInterfaces collects each non-loopback link with its first IPv4 address and its lowest-metric
 * default gateway. FlushIpv4 and SetLinkUp change one interface. InterfaceSnapshot::Take clones an
 * interface's addresses and routes, so that Put, Restore and RestoreIpv6 can add them back later,
 * for example after the link has gone down and up.
 */
#include "host/linux/Netlink.h"

#include <algorithm>
#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/rtnetlink.h>
#include <memory>
#include <netlink/addr.h>
#include <netlink/cache.h>
#include <netlink/netlink.h>
#include <netlink/object.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/link/inet6.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>
#include <netlink/socket.h>
#include <netlink/utils.h>

namespace quvo::hostnet {
namespace {

// Deleters that let unique_ptr free libnl objects; LinkPut drops the reference that
// rtnl_link_get_kernel hands over.
struct SocketFree {
    void operator()(nl_sock* s) const { nl_socket_free(s); }
};
struct CacheFree {
    void operator()(nl_cache* c) const { nl_cache_free(c); }
};
struct LinkPut {
    void operator()(rtnl_link* l) const { rtnl_link_put(l); }
};
using Socket = std::unique_ptr<nl_sock, SocketFree>;
using Cache = std::unique_ptr<nl_cache, CacheFree>;
using Link = std::unique_ptr<rtnl_link, LinkPut>;

Socket Connect() {
    // Null when allocation or connecting fails; every caller tests it before use.
    Socket sock(nl_socket_alloc());
    if (sock && nl_connect(sock.get(), NETLINK_ROUTE) != 0)
        sock.reset();
    return sock;
}

using CacheMaker = int (*)(nl_sock*, nl_cache**);

// Gives the libnl alloc_cache calls one shape; a nonzero result gives an empty Cache.
Cache MakeCache(nl_sock* sock, CacheMaker make) {
    nl_cache* cache = nullptr;
    if (make(sock, &cache) != 0)
        return Cache();
    return Cache(cache);
}

int LinkCache(nl_sock* s, nl_cache** c) {
    return rtnl_link_alloc_cache(s, AF_UNSPEC, c);
}
int RouteCache(nl_sock* s, nl_cache** c) {
    // Only IPv4 routes are cached here; Take loads IPv6 routes with its own maker.
    return rtnl_route_alloc_cache(s, AF_INET, 0, c);
}

std::string Ipv4Text(const nl_addr* a) {
    // Empty for null, for a non-IPv4 family or for a length other than 4, so callers skip by
    // testing for empty.
    if (a == nullptr || nl_addr_get_family(a) != AF_INET || nl_addr_get_len(a) != 4)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, nl_addr_get_binary_addr(a), text, sizeof text);
    return text;
}

bool IsIpv4Default(rtnl_route* r) {
    const nl_addr* dst = rtnl_route_get_dst(r);
    // Main table only; a route with no destination and one with a /0 prefix both count as default.
    return rtnl_route_get_family(r) == AF_INET && rtnl_route_get_table(r) == RT_TABLE_MAIN &&
           (dst == nullptr || nl_addr_get_prefixlen(dst) == 0);
}

// The first nexthop of a route that leaves through the interface, or none.
rtnl_nexthop* NexthopThrough(rtnl_route* r, int index) {
    // Multipath routes can have several nexthops, and any one through the interface makes the
    // route count for it.
    for (int i = 0; i < rtnl_route_get_nnexthops(r); ++i) {
        rtnl_nexthop* nh = rtnl_route_nexthop_n(r, i);
        if (nh != nullptr && rtnl_route_nh_get_ifindex(nh) == index)
            return nh;
    }
    return nullptr;
}

// The caller picks Object to match what the cache holds; the cast is not checked.
template <typename Object, typename Fn> void ForEach(nl_cache* cache, Fn fn) {
    for (nl_object* o = nl_cache_get_first(cache); o != nullptr; o = nl_cache_get_next(o))
        fn(reinterpret_cast<Object*>(o));
}

} // namespace

bool ReadInterfaces(std::vector<InterfaceFacts>& out) {
    // Cleared first, and both failures below return before anything is added, so false always
    // leaves out empty.
    out.clear();
    Socket sock = Connect();
    if (!sock)
        return false;
    Cache links = MakeCache(sock.get(), LinkCache);
    Cache addrs = MakeCache(sock.get(), rtnl_addr_alloc_cache);
    Cache routes = MakeCache(sock.get(), RouteCache);
    if (!links || !addrs || !routes)
        return false;

    ForEach<rtnl_link>(links.get(), [&](rtnl_link* l) {
        const unsigned flags = rtnl_link_get_flags(l);
        if (flags & IFF_LOOPBACK)
            return;
        InterfaceFacts f;
        f.index = rtnl_link_get_ifindex(l);
        f.name = rtnl_link_get_name(l) ? rtnl_link_get_name(l) : "";
        f.up = (flags & IFF_UP) != 0;
        f.carrier = (flags & IFF_LOWER_UP) != 0;
        f.kind = rtnl_link_get_type(l) ? rtnl_link_get_type(l) : "";
        char buf[64] = {};
        // nl_llproto2str writes into buf and returns it; the text is copied into linkType before
        // buf is reused for the hardware address.
        f.linkType = nl_llproto2str(rtnl_link_get_arptype(l), buf, sizeof buf);
        // Empty and all-zero hardware addresses leave hwAddress unset.
        if (const nl_addr* hw = rtnl_link_get_addr(l);
            hw != nullptr && nl_addr_get_len(hw) > 0 && !nl_addr_iszero(hw))
            f.hwAddress = nl_addr2str(hw, buf, sizeof buf);
        out.push_back(std::move(f));
    });
    // Orders the interfaces by kernel index, whatever order the cache gave.
    std::stable_sort(out.begin(), out.end(), [](const InterfaceFacts& a, const InterfaceFacts& b) {
        return a.index < b.index;
    });

    for (InterfaceFacts& f : out) {
        // The kernel lists an interface's primary address first.
        ForEach<rtnl_addr>(addrs.get(), [&](rtnl_addr* a) {
            // hasIpv4 stops after the first IPv4 address, so only that one is recorded.
            if (f.hasIpv4 || rtnl_addr_get_ifindex(a) != f.index ||
                rtnl_addr_get_family(a) != AF_INET)
                return;
            const std::string text = Ipv4Text(rtnl_addr_get_local(a));
            if (text.empty())
                return;
            f.hasIpv4 = true;
            f.ipv4 = text;
            f.ipv4Permanent = (rtnl_addr_get_flags(a) & IFA_F_PERMANENT) != 0;
        });
        // The default route the kernel prefers through this interface: the lowest metric.
        std::uint32_t best = 0;
        bool found = false;
        ForEach<rtnl_route>(routes.get(), [&](rtnl_route* r) {
            if (!IsIpv4Default(r))
                return;
            rtnl_nexthop* nh = NexthopThrough(r, f.index);
            if (nh == nullptr)
                return;
            const std::string gw = Ipv4Text(rtnl_route_nh_get_gateway(nh));
            const std::uint32_t metric = rtnl_route_get_priority(r);
            // Routes without a gateway are skipped. A lower metric wins, and on a tie the first
            // one seen stays; for example, defaults through eth0 with metrics 600 and 100 leave
            // the gateway of the 100 route.
            if (gw.empty() || (found && metric >= best))
                return;
            found = true;
            best = metric;
            f.gateway = gw;
        });
    }
    // True even when no interface qualified and out is empty.
    return true;
}

bool IsSoftwareBridgeOrTunnel(const InterfaceFacts& f) {
    // Compared with the rtnetlink link type text; a link with no kind, such as plain hardware,
    // matches none.
    static const char* const kinds[] = {
        "bridge", "tun",       "wireguard", "vxlan", "geneve", "gre",     "gretap",
        "ip6gre", "ip6gretap", "ipip",      "sit",   "ip6tnl", "vti",     "vti6",
        "erspan", "ip6erspan", "dummy",     "ifb",   "nlmon",  "bareudp", "xfrm"};
    for (const char* kind : kinds)
        if (f.kind == kind)
            return true;
    return false;
}

bool ReadInterface(const std::string& name, InterfaceFacts& out) {
    // Reads every interface to find one; a name that is not found gives false and leaves out
    // unchanged.
    std::vector<InterfaceFacts> all;
    if (name.empty() || !ReadInterfaces(all))
        return false;
    for (InterfaceFacts& f : all)
        if (f.name == name) {
            out = std::move(f);
            return true;
        }
    return false;
}

std::vector<std::string> Ipv4Addresses(const std::string& name) {
    std::vector<std::string> found;
    Socket sock = Connect();
    // Unlike ReadInterfaces, collects every IPv4 address of the interface, in cache order.
    const int index = InterfaceIndex(name);
    if (!sock || index == 0)
        return found;
    Cache addrs = MakeCache(sock.get(), rtnl_addr_alloc_cache);
    if (!addrs)
        return found;
    ForEach<rtnl_addr>(addrs.get(), [&](rtnl_addr* a) {
        if (rtnl_addr_get_ifindex(a) == index && rtnl_addr_get_family(a) == AF_INET) {
            const std::string text = Ipv4Text(rtnl_addr_get_local(a));
            if (!text.empty())
                found.push_back(text);
        }
    });
    return found;
}

int InterfaceIndex(const std::string& name) {
    Socket sock = Connect();
    if (!sock || name.empty())
        return 0;
    rtnl_link* raw = nullptr;
    // 0 stands for not found, since the kernel never gives an interface index 0.
    if (rtnl_link_get_kernel(sock.get(), 0, name.c_str(), &raw) != 0)
        return 0;
    Link link(raw);
    return rtnl_link_get_ifindex(link.get());
}

bool FlushIpv4(const std::string& name) {
    Socket sock = Connect();
    const int index = InterfaceIndex(name);
    if (!sock || index == 0)
        return false;
    Cache addrs = MakeCache(sock.get(), rtnl_addr_alloc_cache);
    Cache routes = MakeCache(sock.get(), RouteCache);
    if (!addrs || !routes)
        return false;
    bool ok = true;
    // Default routes through the interface are deleted before the addresses. A route already gone
    // (NOT_FOUND) counts as done, and other errors make the result false without stopping the
    // loop.
    ForEach<rtnl_route>(routes.get(), [&](rtnl_route* r) {
        if (IsIpv4Default(r) && NexthopThrough(r, index) != nullptr) {
            const int err = rtnl_route_delete(sock.get(), r, 0);
            ok = ok && (err == 0 || err == -NLE_OBJ_NOTFOUND);
        }
    });
    ForEach<rtnl_addr>(addrs.get(), [&](rtnl_addr* a) {
        if (rtnl_addr_get_ifindex(a) == index && rtnl_addr_get_family(a) == AF_INET) {
            // Removing a primary address can take its secondaries with it.
            const int err = rtnl_addr_delete(sock.get(), a, 0);
            // NOADDR and NOT_FOUND are accepted for addresses that were already removed in that
            // way.
            ok = ok && (err == 0 || err == -NLE_NOADDR || err == -NLE_OBJ_NOTFOUND);
        }
    });
    return ok;
}

bool SetLinkUp(const std::string& name, bool up) {
    Socket sock = Connect();
    if (!sock || name.empty())
        return false;
    rtnl_link* raw = nullptr;
    if (rtnl_link_get_kernel(sock.get(), 0, name.c_str(), &raw) != 0)
        return false;
    Link current(raw);
    // change carries only the IFF_UP flag change, which rtnl_link_change applies to the current
    // link.
    Link change(rtnl_link_alloc());
    if (!change)
        return false;
    if (up)
        rtnl_link_set_flags(change.get(), IFF_UP);
    else
        rtnl_link_unset_flags(change.get(), IFF_UP);
    return rtnl_link_change(sock.get(), current.get(), change.get(), 0) == 0;
}

// Owns the cloned addresses and routes of each family; each one is released with nl_object_put.
struct InterfaceSnapshot::Objects {
    struct Put {
        void operator()(nl_object* o) const { nl_object_put(o); }
    };
    using Object = std::unique_ptr<nl_object, Put>;
    std::vector<Object> addrs4, routes4, addrs6, routes6;
};

InterfaceSnapshot::InterfaceSnapshot() = default;
InterfaceSnapshot::~InterfaceSnapshot() = default;

bool InterfaceSnapshot::Take(const std::string& name) {
    // Any earlier snapshot is dropped first, so a Take that fails early leaves an empty one rather
    // than stale objects.
    objects_ = std::make_unique<Objects>();
    ipv4_.clear();
    name_ = name;
    Socket sock = Connect();
    if (!sock || name.empty())
        return false;
    rtnl_link* raw = nullptr;
    if (rtnl_link_get_kernel(sock.get(), 0, name.c_str(), &raw) != 0)
        return false;
    Link link(raw);
    const int index = rtnl_link_get_ifindex(link.get());
    up_ = (rtnl_link_get_flags(link.get()) & IFF_UP) != 0;
    std::uint8_t mode = 0;
    // -1 marks a mode that could not be read, and RestoreIpv6 then leaves the mode alone.
    addrGenMode_ = rtnl_link_inet6_get_addr_gen_mode(link.get(), &mode) == 0 ? mode : -1;
    Cache addrs = MakeCache(sock.get(), rtnl_addr_alloc_cache);
    Cache routes4 = MakeCache(sock.get(), RouteCache);
    Cache routes6 = MakeCache(sock.get(), [](nl_sock* s, nl_cache** c) {
        return rtnl_route_alloc_cache(s, AF_INET6, 0, c);
    });
    if (!addrs || !routes4 || !routes6)
        return false;
    // Clones each kept object so it outlives the caches; a failed clone makes ok false.
    auto keep = [](std::vector<Objects::Object>& into, void* o) {
        into.emplace_back(nl_object_clone(reinterpret_cast<nl_object*>(o)));
        return into.back() != nullptr;
    };
    bool ok = true;
    ForEach<rtnl_addr>(addrs.get(), [&](rtnl_addr* a) {
        if (rtnl_addr_get_ifindex(a) != index)
            return;
        if (rtnl_addr_get_family(a) == AF_INET) {
            // keep comes before && ok, so it still runs after an earlier failure and every object
            // is tried.
            ok = keep(objects_->addrs4, a) && ok;
            ipv4_.push_back(Ipv4Text(rtnl_addr_get_local(a)));
        } else if (rtnl_addr_get_family(a) == AF_INET6 &&
                   (rtnl_addr_get_flags(a) & IFA_F_PERMANENT) != 0) {
            // Fixed ones and the link-local one (a router's are not; they come back).
            ok = keep(objects_->addrs6, a) && ok;
        }
    });
    ForEach<rtnl_route>(routes4.get(), [&](rtnl_route* r) {
        // Keeps every non-local IPv4 route through the interface, not only the default ones.
        if (rtnl_route_get_table(r) != RT_TABLE_LOCAL && NexthopThrough(r, index) != nullptr)
            ok = keep(objects_->routes4, r) && ok;
    });
    ForEach<rtnl_route>(routes6.get(), [&](rtnl_route* r) {
        const std::uint8_t protocol = rtnl_route_get_protocol(r);
        // Kernel-made and router-advertised IPv6 routes are left out.
        if (rtnl_route_get_table(r) != RT_TABLE_LOCAL && protocol != RTPROT_KERNEL &&
            protocol != RTPROT_RA && NexthopThrough(r, index) != nullptr)
            ok = keep(objects_->routes6, r) && ok;
    });
    return ok;
}

// ipv4 picks which family's addresses and routes are added back. When the link was up at Take, it
// is brought up again first if it is down now.
bool InterfaceSnapshot::Put(bool ipv4) const {
    if (!objects_)
        return false;
    Socket sock = Connect();
    if (!sock)
        return false;
    if (up_) {
        InterfaceFacts now;
        if (!ReadInterface(name_, now) || (!now.up && !SetLinkUp(name_, true)))
            return false;
    }
    bool ok = true;
    // Addresses first: a route through a gateway needs the address's subnet.
    for (const auto& a : ipv4 ? objects_->addrs4 : objects_->addrs6) {
        const int err =
            rtnl_addr_add(sock.get(), reinterpret_cast<rtnl_addr*>(a.get()), NLM_F_REPLACE);
        // NLM_F_REPLACE overwrites an existing match, and an EXIST result still counts as done.
        ok = ok && (err == 0 || err == -NLE_EXIST);
    }
    for (const auto& r : ipv4 ? objects_->routes4 : objects_->routes6) {
        const int err =
            rtnl_route_add(sock.get(), reinterpret_cast<rtnl_route*>(r.get()), NLM_F_REPLACE);
        ok = ok && (err == 0 || err == -NLE_EXIST);
    }
    return ok;
}

bool InterfaceSnapshot::Restore() const {
    // Both families are always attempted: Put(true) runs first, and its result cannot
    // short-circuit RestoreIpv6.
    const bool ipv4 = Put(true);
    return RestoreIpv6() && ipv4;
}

bool InterfaceSnapshot::RestoreIpv6() const {
    // A service that let the interface go may have stopped the kernel from making its
    // link-local address; the way it makes them goes back first.
    bool ok = true;
    // Sets the mode only when Take read one and it differs from the current mode.
    if (addrGenMode_ >= 0) {
        Socket sock = Connect();
        rtnl_link* raw = nullptr;
        ok = sock && rtnl_link_get_kernel(sock.get(), 0, name_.c_str(), &raw) == 0;
        Link current(raw);
        std::uint8_t mode = 0;
        if (ok && rtnl_link_inet6_get_addr_gen_mode(current.get(), &mode) == 0 &&
            mode != addrGenMode_) {
            Link change(rtnl_link_alloc());
            ok = change &&
                 rtnl_link_inet6_set_addr_gen_mode(change.get(),
                                                   static_cast<std::uint8_t>(addrGenMode_)) == 0 &&
                 rtnl_link_change(sock.get(), current.get(), change.get(), 0) == 0;
        }
    }
    // Put(false) runs even when the mode change failed, so the IPv6 addresses and routes are still
    // tried.
    return Put(false) && ok;
}

} // namespace quvo::hostnet
