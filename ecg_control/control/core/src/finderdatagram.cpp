#include "ecg_control/link/finderdatagram.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace ekglink {
namespace {

constexpr unsigned char kHead = 0xFD, kTail = 0xEF, kDeviceType = 0x12;

// The text of one field: up to its first zero byte, else to the field's end. A device's
// control characters would reach the host's lists and screens: each stands as '?', so
// the operator sees that something was sent there and identifiers keep their length.
std::string FieldText(const unsigned char* p, std::size_t from, std::size_t length) {
    std::string s;
    for (std::size_t i = from; i < from + length && p[i] != 0; ++i)
        s.push_back(p[i] < 0x20 || p[i] == 0x7F ? '?' : static_cast<char>(p[i]));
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
    answer.strId = FieldText(p, 8, 9);
    answer.strText = FieldText(p, 17, 14);
    return true;
}

}  // namespace ekglink
