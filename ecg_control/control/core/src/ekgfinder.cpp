/*
 * Discovers carts over UDP. The constructor reads the adapters, opens a send socket and a receive
 * socket bound to the finder port or a later one, broadcasts one request per adapter, and only
 * then starts Run on its own thread. Run answers each device's request with a response per adapter
 * and records every valid datagram by identifier. Search clears the lists, re-reads the adapters,
 * broadcasts again and pumps host messages until its deadline. If either socket or every bind
 * fails, both descriptors are -1, no thread runs and Search returns at once.
 */
#include "ecg_control/link/ekgfinder.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/msgpump.h"

namespace ekglink {
namespace {

// After a device's request, the last response built is sent again from the receive socket, once at
// once and then on each later valid datagram: 5 times in all, unless a device's answer sets the
// count to 0.
constexpr int kRepeats = 5;
constexpr int kBindTries = 100;

std::uint32_t SlashTwentyFour(std::uint32_t addr) { return (addr & 0xFFFFFF00u) | 0xFFu; }

}  // namespace

std::vector<CFinderAdapter> ReadAdapters(bool bLoopbackOnly, const std::vector<std::string>& fixed) {
    std::vector<CFinderAdapter> adapters;
    // Fixed texts replace the system list entirely. Texts that are not IPv4 are skipped, and only
    // the /24 broadcast is used because no mask is known.
    if (!fixed.empty()) {
        for (const std::string& text : fixed) {
            in_addr a{};
            if (adapters.size() < kMaxAdapters && inet_pton(AF_INET, text.c_str(), &a) == 1) {
                adapters.push_back({text, SlashTwentyFour(ntohl(a.s_addr))});
            }
        }
        return adapters;
    }
    ifaddrs* list = nullptr;
    // On failure the list is empty, and searches then send nothing.
    if (getifaddrs(&list) != 0) return adapters;
    std::vector<std::string> seen;
    for (ifaddrs* i = list; i && adapters.size() < kMaxAdapters; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        const bool bLoop = (i->ifa_flags & IFF_LOOPBACK) != 0;
        // With bLoopbackOnly only loopback adapters pass; otherwise loopback is left out.
        if (bLoop != bLoopbackOnly) continue;
        const std::string name = i->ifa_name ? i->ifa_name : "";
        bool bKnown = false;
        // Matched by interface name, so an interface with several IPv4 addresses gives only the
        // first one listed.
        for (const std::string& s : seen) bKnown = bKnown || s == name;
        if (bKnown) continue;  // the first address of each adapter
        seen.push_back(name);
        const std::uint32_t addr = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        std::uint32_t bcast = SlashTwentyFour(addr);
        // Uses the interface's own broadcast address when it has one, else the /24 form.
        if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr &&
            i->ifa_broadaddr->sa_family == AF_INET) {
            bcast = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr);
        }
        char text[INET_ADDRSTRLEN] = {};
        const in_addr a{htonl(addr)};
        inet_ntop(AF_INET, &a, text, sizeof(text));
        adapters.push_back({text, bcast});
    }
    freeifaddrs(list);
    return adapters;
}

CEkgFinder::CEkgFinder(const CLinkSettings& settings) : m_settings(settings) {
    m_adapters = ReadAdapters(m_settings.bLoopbackOnly, m_settings.adapters);
    m_nRecv = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_nSend = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_nRecv < 0 || m_nSend < 0) {
        if (m_nRecv >= 0) ::close(m_nRecv);
        if (m_nSend >= 0) ::close(m_nSend);
        m_nRecv = m_nSend = -1;
        return;
    }
    const int one = 1;
    ::setsockopt(m_nSend, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
    ::setsockopt(m_nRecv, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
    // The answer port, or the next free one; the search ends after a bounded number.
    for (int i = 0; i < kBindTries && m_settings.nFinderPort + i < 65536; ++i) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons(static_cast<std::uint16_t>(m_settings.nFinderPort + i));
        if (::bind(m_nRecv, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            m_nReceivePort = m_settings.nFinderPort + i;
            break;
        }
    }
    if (m_nReceivePort == 0) {
        ::close(m_nRecv);
        ::close(m_nSend);
        m_nRecv = m_nSend = -1;
        return;
    }
    // Sent before the thread starts; answers wait in the bound socket's buffer until Run reads
    // them.
    Broadcast();
    m_thread = std::thread([this] { Run(); });
}

CEkgFinder::~CEkgFinder() {
    // Run sees the flag within one 50 ms poll. The sockets close only after the join, so Run never
    // uses a closed descriptor.
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_nRecv >= 0) ::close(m_nRecv);
    if (m_nSend >= 0) ::close(m_nSend);
}

void CEkgFinder::Broadcast() {
    // Copies the adapters and type under the lock and sends outside it, so a concurrent Search or
    // SetType cannot change the vector mid-loop.
    std::vector<CFinderAdapter> adapters;
    int nType;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        adapters = m_adapters;
        nType = m_nType;
    }
    for (const CFinderAdapter& adapter : adapters) {
        unsigned char d[kDatagramSize];
        if (!BuildFinderDatagram(0, nType, adapter.strAddress, d)) continue;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(adapter.nBroadcast);
        to.sin_port = htons(static_cast<std::uint16_t>(m_settings.nFinderTargetPort));
        ::sendto(m_nSend, d, sizeof(d), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
}

void CEkgFinder::Run() {
    unsigned char buffer[256];
    unsigned char last[kDatagramSize] = {};
    bool bHaveLast = false;
    int nRepeats = 0;
    sockaddr_in lastSender{};
    while (!m_bStop) {
        pollfd pfd{m_nRecv, POLLIN, 0};
        // Timeouts and poll errors just loop, keeping the stop check at most 50 ms apart.
        if (::poll(&pfd, 1, 50) <= 0) continue;
        sockaddr_in sender{};
        socklen_t len = sizeof(sender);
        const ssize_t n = ::recvfrom(m_nRecv, buffer, sizeof(buffer), 0,
                                     reinterpret_cast<sockaddr*>(&sender), &len);
        if (n < 0) continue;
        // Taken before validation, so repeats go to whoever sent the latest datagram, even an
        // invalid one.
        lastSender = sender;
        CFinderAnswer answer;
        // Invalid datagrams still count as handled but touch neither the list nor the repeat
        // count.
        if (!ReadFinderDatagram(buffer, static_cast<std::size_t>(n), answer)) {
            m_nHandled++;
            continue;
        }
        if (answer.nKind == 1) {
            nRepeats = 0;
        } else {
            std::vector<CFinderAdapter> adapters;
            int nType;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                adapters = m_adapters;
                nType = m_nType;
            }
            for (const CFinderAdapter& adapter : adapters) {
                // Each adapter's response goes to the requesting device; last keeps the final one
                // for the repeats.
                if (!BuildFinderDatagram(1, nType, adapter.strAddress, last)) continue;
                bHaveLast = true;
                ::sendto(m_nSend, last, sizeof(last), 0, reinterpret_cast<sockaddr*>(&sender), len);
            }
            nRepeats = kRepeats;
        }
        Record(answer);
        if (nRepeats > 0 && bHaveLast) {
            ::sendto(m_nRecv, last, sizeof(last), 0, reinterpret_cast<sockaddr*>(&lastSender),
                     sizeof(lastSender));
            --nRepeats;
        }
        m_nHandled++;
    }
}

void CEkgFinder::Record(const CFinderAnswer& answer) {
    const std::string info = answer.strIp + ":" + answer.strId + ":" + answer.strText;
    std::lock_guard<std::mutex> guard(m_lock);
    // The three vectors grow and clear together, so one index names one device. A known identifier
    // takes the newest IP and text; new ones beyond 256 are dropped.
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
        if (m_ids[i] == answer.strId) {
            m_ips[i] = answer.strIp;
            m_infos[i] = info;
            return;
        }
    }
    if (m_ids.size() >= kMaxDevices) return;
    m_ips.push_back(answer.strIp);
    m_ids.push_back(answer.strId);
    m_infos.push_back(info);
}

short CEkgFinder::Search(int nTimeoutMs) {
    // exchange reports whether a search was already running; nested calls return 1 without
    // touching the list.
    if (m_nSend < 0 || m_bSearching.exchange(true))
        return 1;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ips.clear();
        m_ids.clear();
        m_infos.clear();
        m_adapters = ReadAdapters(m_settings.bLoopbackOnly, m_settings.adapters);
    }
    Broadcast();
    // E.g. 500 gives 100 ms; 3000 gives 3000 ms.
    const int nWait = nTimeoutMs < 1000 ? 100 : nTimeoutMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nWait);
    while (std::chrono::steady_clock::now() < deadline) {
        // When the pump returns 0 the loop sleeps 5 ms rather than spinning.
        if (platform::PumpMessage() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The list is left as filled; Count and Text read it afterwards.
    m_bSearching = false;
    return 1;
}

short CEkgFinder::Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<short>(m_ips.size());
}

std::string CEkgFinder::Text(int nWhat, int nIndex) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_ips.size()) return {};
    const auto i = static_cast<std::size_t>(nIndex);
    // Any nWhat other than 0 or 1 gives the IP text.
    return nWhat == 0 ? m_infos[i] : nWhat == 1 ? m_ids[i] : m_ips[i];
}

void CEkgFinder::SetType(int nType) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_nType = nType;
}

int CEkgFinder::Type() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nType;
}

}  // namespace ekglink
