#pragma once
// Blocking host-name look-up (gethostbyname_r) into an entry that the
// caller owns. Any thread; it blocks for as long as the system's resolver
// takes, so the socket code runs it on a worker (see AsyncResolver).
#include <netdb.h>

#include "talk/base/ipaddress.h"

namespace talk_base {

// The entry for `name`, to be freed with FreeHostEntry; null on failure
// (also for a null name or error pointer). `*error` gets 0 on success, else
// the resolver's code (h_errno values such as HOST_NOT_FOUND; never 0).
// The buffer grows from 1,024 bytes up to 8,192 while the entry does not fit.
hostent* LookUpHost(const char* name, int* error);
void FreeHostEntry(hostent* entry);
// The entry's address number `index` into `out`: false when there is no
// such address, or it is neither IPv4 nor IPv6.
bool IpFromHostEntry(const hostent* entry, int index, IpAddress* out);

}  // namespace talk_base
