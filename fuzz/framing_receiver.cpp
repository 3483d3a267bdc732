// Any bytes from a peer of a framed connection: prefixes, pieces and endings as they come.
// The first byte chooses how much the program takes at a time.
#include "fuzz_network.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartFuzzNetwork();
    Network().maxMessageSize = 64 * 1024;
    if (size == 0) return 0;
    const int32_t take = data[0] % 17;
    int peer = -1;
    Handle h = MakeFuzzConnection(1, &peer);
    if (h == -1) return 0;
    PlayPeer(peer, data + 1, size - 1);
    std::vector<uint8_t> buffer(64 * 1024);
    for (int round = 0; round < 64 && LookupNetworkRecord(h) != nullptr; ++round) {
        int32_t length = GetNetWorkDataLengthInternal(h);
        if (length < 0) break;
        int32_t want = take == 0 ? length : std::min(length, take);
        if (want > 0) NetWorkRecvToPeekInternal(h, buffer.data(), want);
        NetWorkRecvInternal(h, buffer.data(), want);
        NetWorkRecvInternal(h, buffer.data(), length + 1);  // more than is complete: refused
        if (length == 0 && round > 4) break;
    }
    if (LookupNetworkRecord(h) != nullptr) CloseConnection(h);
    close(peer);
    return 0;
}
