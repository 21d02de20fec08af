// Five small registries on 127.0.0.1 that answer as the real ones do for the blocks of
// the parallel run's tests: ARIN refers to RIPE, APNIC, LACNIC and AFRINIC for theirs,
// APNIC to the Japanese registry, which names contact handles that are asked too.
#pragma once

#include "common/CodePage.h"
#include "tests/support/FakeWhoisServer.h"

#include <cstdio>
#include <set>
#include <string>

namespace quellar {

// The octets of a dotted query; all 0 for a handle.
struct TQueryOctets {
    // Only the first three octets are kept, since every reply below is shaped by them alone; the
    // fourth is parsed only so that a query must have four numbers to count as dotted.
    int A = 0, B = 0, C = 0;
};

// sscanf must fill all four fields. For a handle such as "JA1-2", or a short "10.1.2", it fills
// fewer, and OctetsOf returns all zeros; JpnicReply relies on that to tell handles from addresses.
inline TQueryOctets OctetsOf(const std::string& Query) {
    TQueryOctets O;
    int D = 0;
    if (std::sscanf(Query.c_str(), "%d.%d.%d.%d", &O.A, &O.B, &O.C, &D) != 4)
        return {};
    return O;
}

inline std::string Dotted(int A, int B, int C, int D) {
    return std::to_string(A) + "." + std::to_string(B) + "." + std::to_string(C) + "." +
           std::to_string(D);
}

// The reply is chosen by the first octet alone. Referred blocks get a whole /8 naming the other
// registry; 24 and 25 share one range; every other block gets its own /16.
inline std::string ArinReply(const std::string& Query) {
    const TQueryOctets O = OctetsOf(Query);
    const auto Refer = [&O](const char* Org, const char* Host) {
        return "NetRange: " + Dotted(O.A, 0, 0, 0) + " - " + Dotted(O.A, 255, 255, 255) +
               "\nOrgName: " + Org + "\nReferralServer: whois://" + Host + "\n";
    };
    if (O.A == 62 || O.A == 80)
        return Refer("RIPE Network Coordination Centre", "whois.ripe.net");
    if (O.A == 203 || O.A == 210 || O.A == 211)
        return Refer("Asia Pacific Network Information Centre", "whois.apnic.net");
    if (O.A == 199) // names LACNIC twice, which moves it two places up the queue
        return Refer("Latin American and Caribbean IP address Regional Registry",
                     "whois.lacnic.net") +
               "ReferralServer: rwhois://whois.lacnic.net\n";
    if (O.A == 200)
        return Refer("Latin American and Caribbean IP address Regional Registry",
                     "whois.lacnic.net");
    if (O.A == 196)
        return Refer("African Network Information Center", "whois.afrinic.net");
    if (O.A == 24 || O.A == 25) // one allocation over two first-octet blocks
        return "NetRange: 24.0.0.0 - 25.255.255.255\nNetName: ARIN-24-25\nOrgName: Org 24-25"
               "\nCountry: US\n";
    const std::string Name = std::to_string(O.A) + "-" + std::to_string(O.B);
    return "NetRange: " + Dotted(O.A, O.B, 0, 0) + " - " + Dotted(O.A, O.B, 255, 255) +
           "\nNetName: ARIN-" + Name + "\nOrgName: Org " + Name +
           "\nCountry: US\nOrgAbuseEmail: abuse@" + Name + ".example\n";
}

// A /24 of a registry that holds its addresses itself.
inline std::string InetnumReply(const std::string& Registry, const std::string& Country,
                                const std::string& Query) {
    const TQueryOctets O = OctetsOf(Query);
    const std::string Name =
        std::to_string(O.A) + "-" + std::to_string(O.B) + "-" + std::to_string(O.C);
    return "inetnum: " + Dotted(O.A, O.B, O.C, 0) + " - " + Dotted(O.A, O.B, O.C, 255) +
           "\nnetname: " + Registry + "-" + Name + "\ncountry: " + Country + "\ne-mail: abuse@" +
           Name + "." + Registry + ".example\n";
}

// For 210 and 211, APNIC hands out a /16 whose only pointer to the Japanese registry is a remarks
// line, not a ReferralServer field. Other blocks get an ordinary AP /24.
inline std::string ApnicReply(const std::string& Query) {
    const TQueryOctets O = OctetsOf(Query);
    if (O.A == 210 || O.A == 211)
        return "inetnum: " + Dotted(O.A, O.B, 0, 0) + " - " + Dotted(O.A, O.B, 255, 255) +
               "\nnetname: JPNIC-NET-JP\ncountry: JP\n"
               "remarks: This object can only be queried at whois.nic.ad.jp\n";
    return InetnumReply("AP", "AU", Query);
}

// Replies are converted to Shift_JIS. A dotted query describes a /24 and names two contact
// handles; a handle query (all-zero octets) echoes the handle with an e-mail address.
inline std::string JpnicReply(const std::string& Query) {
    const TQueryOctets O = OctetsOf(Query);
    if (O.A == 0) // a contact handle
        return Sjis("a. [JPNICハンドル]             " + Query +
                    "\nd. [電子メイル]                 " + Query + "@example.jp\n");
    const std::string Name = std::to_string(O.B) + "-" + std::to_string(O.C);
    return Sjis("a. [IPネットワークアドレス]     " + Dotted(O.A, O.B, O.C, 0) +
                "/24\nb. [ネットワーク名]             JP-" + Name +
                "\nm. [管理者連絡窓口]           JA" + Name + "\nn. [技術連絡担当者]           JT" +
                Name + "\n");
}

// Holds the six fake servers, one per registry host, and writes the settings sections that point
// each host at its server.
struct TRegistries {
    // Adapts a one-argument reply function into a server behaviour that sends the whole reply for
    // each query. The function pointer is captured by value.
    static TFakeWhoisServer::TBehaviour By(std::string (*Reply)(const std::string&)) {
        return [Reply](int Fd, const std::string& Query, TFakeWhoisServer&) {
            TFakeWhoisServer::SendAll(Fd, Reply(Query));
        };
    }
    // These wrappers give By the plain one-argument functions it needs, fixing each registry's
    // name and country.
    static std::string Ripe(const std::string& Q) { return InetnumReply("RIPE", "NL", Q); }
    static std::string Lacnic(const std::string& Q) { return InetnumReply("LAC", "BR", Q); }
    static std::string Afrinic(const std::string& Q) { return InetnumReply("AF", "ZA", Q); }

    // The settings' server and connect sections for these registries; Elsewhere, when
    // given, reaches its host at another endpoint.
    std::string Sections(const std::pair<std::string, std::string>& Elsewhere = {}) const {
        // The line ends are CRLF, as in the settings file. Servers are numbered from 1 in All's
        // order, and each [Connect] line maps a host to its server's endpoint. The host named by
        // Elsewhere.first is mapped to Elsewhere.second instead.
        std::string Text = "[Servers]\r\n";
        const std::pair<const char*, const TFakeWhoisServer*> All[] = {
            {"whois.arin.net", &Arin},       {"whois.ripe.net", &RipeNcc},
            {"whois.apnic.net", &Apnic},     {"whois.lacnic.net", &LacNic},
            {"whois.afrinic.net", &AfriNic}, {"whois.nic.ad.jp", &JpNic}};
        for (std::size_t i = 0; i < std::size(All); ++i)
            Text += std::to_string(i + 1) + "=" + All[i].first + "\r\n";
        Text += "[Connect]\r\n";
        for (const auto& [Host, Server] : All)
            Text += std::string(Host) + "=" +
                    (Host == Elsewhere.first ? Elsewhere.second : Server->Endpoint()) + "\r\n";
        return Text;
    }

    // Each member answers with its registry's reply function.
    TFakeWhoisServer Arin{By(ArinReply)};
    TFakeWhoisServer RipeNcc{By(Ripe)};
    TFakeWhoisServer Apnic{By(ApnicReply)};
    TFakeWhoisServer LacNic{By(Lacnic)};
    TFakeWhoisServer AfriNic{By(Afrinic)};
    TFakeWhoisServer JpNic{By(JpnicReply)};
};

} // namespace quellar
