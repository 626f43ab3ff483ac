#include "ecg_control/link/finderdatagram.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace ekglink {
namespace {

constexpr unsigned char kHead = 0xFD, kTail = 0xEF, kDeviceType = 0x12;

// Text from p up to the first zero byte, never past byte 30 of the datagram.
std::string TextAt(const unsigned char* p, std::size_t from) {
    std::string s;
    for (std::size_t i = from; i <= 30 && p[i] != 0; ++i) s.push_back(static_cast<char>(p[i]));
    return s;
}

}  // namespace

bool BuildFinderDatagram(int nKind, int nType, const std::string& strAddress,
                         unsigned char out[kDatagramSize]) {
    in_addr a{};
    if (inet_pton(AF_INET, strAddress.c_str(), &a) != 1) return false;
    std::memset(out, 0, kDatagramSize);
    out[0] = kHead;
    out[1] = static_cast<unsigned char>(nKind);
    out[2] = 0x20;
    out[3] = static_cast<unsigned char>(nType);
    std::memcpy(out + 4, &a.s_addr, 4);  // network order: first octet in byte 4
    out[31] = kTail;
    return true;
}

bool ReadFinderDatagram(const unsigned char* p, std::size_t n, CFinderAnswer& answer) {
    if (n != kDatagramSize || p[0] != kHead || p[31] != kTail || p[1] > 1 || p[3] != kDeviceType)
        return false;
    char ip[16];
    std::snprintf(ip, sizeof(ip), "%d.%d.%d.%d", p[4], p[5], p[6], p[7]);
    answer.nKind = p[1];
    answer.strIp = ip;
    answer.strId = TextAt(p, 8);
    answer.strText = TextAt(p, 17);
    return true;
}

}  // namespace ekglink
