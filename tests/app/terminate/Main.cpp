// lb_terminate LOCAL-ADDRESS LOCAL-PORT REMOTE-ADDRESS REMOTE-PORT: ends one
// TCP connection as the connection list does, as whoever runs it. Prints the
// refusal and ends with 1 when refused, 0 when the connection was ended.
#include "monitor/NetStat.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: lb_terminate local-address port remote-address port\n");
        return 2;
    }
    TNetStatEntry Entry;
    Entry.LocalAddr = TIPAddr::FromIPv4(StrToIPv4(argv[1]));
    Entry.LocalPort = htons(static_cast<uint16_t>(std::atoi(argv[2])));
    Entry.RemoteAddr = TIPAddr::FromIPv4(StrToIPv4(argv[3]));
    Entry.RemotePort = htons(static_cast<uint16_t>(std::atoi(argv[4])));
    try {
        Entry.Terminate();
    } catch (const ENetStatTerminate& Error) {
        std::printf("%s\n", Error.what());
        return 1;
    }
    return 0;
}
