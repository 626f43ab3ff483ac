#pragma once
// The 32-byte discovery datagram, without sockets: the finder's requests and responses out,
// what a device's datagram says in.
//
// [0xFD][0 request | 1 response][0x20][type][IPv4 a.b.c.d][id 8..16][text 17..30][0xEF].
// Received ones must carry type 0x12; sent ones carry the finder's type byte.
#include <cstddef>
#include <string>

namespace ekglink {

constexpr std::size_t kDatagramSize = 32;

// What a device's datagram says.
struct CFinderAnswer {
    int nKind = 0;        // 0 the device asks for a PC, 1 it answers
    std::string strIp;    // "a.b.c.d" of bytes 4-7
    std::string strId;    // the identifier, bytes 8-16
    std::string strText;  // the description, bytes 17-30
};

// The 32 bytes of a request (0) or response (1) from an adapter address; FALSE when the text
// is no IPv4 address.
bool BuildFinderDatagram(int nKind, int nType, const std::string& strAddress,
                         unsigned char out[kDatagramSize]);

// FALSE for anything but a device's datagram: 32 bytes, 0xFD ... 0xEF, kind 0 or 1, type 0x12.
// Each text ends at its first zero byte or its field's end; control characters read as '?'.
bool ReadFinderDatagram(const unsigned char* p, std::size_t n, CFinderAnswer& answer);

}  // namespace ekglink
