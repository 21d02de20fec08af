// The registries' WHOIS servers by the names the settings give them; a test points each
// name at a fake server on this machine through [Connect].
#pragma once

#include <string>

inline const std::string kArin = "whois.arin.net", kRipe = "whois.ripe.net",
                         kApnic = "whois.apnic.net", kJpnic = "whois.nic.ad.jp",
                         kLacnic = "whois.lacnic.net", kAfrinic = "whois.afrinic.net";
