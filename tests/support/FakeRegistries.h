// The five regional registries and the Japanese registry as small WHOIS servers on
// 127.0.0.1, each answering after a fixed delay with the real replies of
// tests/fixtures/whois, their ranges and addresses made those of the question. Who holds an
// address goes by its first octet. The referrals are those the real servers give: ARIN
// refers an address of another registry to it (a Japanese one to APNIC), APNIC refers a
// Japanese block to whois.nic.ad.jp, whose reply names contact handles that are asked in
// turn; RIPE, APNIC, AFRINIC and JPNIC answer for space that is not theirs with their
// "not ours" replies, and LACNIC's joint WHOIS passes the holder's reply on.
#pragma once

#include "tests/support/FakeWhoisServer.h"
#include "tests/support/RegistryHosts.h"
#include "tests/support/WhoisFixtures.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <iconv.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quellar {

// Jpnic: a Japanese block, APNIC's space whose details JPNIC holds.
enum class TRegistryId { Arin, Ripe, Apnic, Lacnic, Afrinic, Jpnic };
inline constexpr std::array<TRegistryId, 6> kRegistryIds{TRegistryId::Arin,    TRegistryId::Ripe,
                                                         TRegistryId::Apnic,   TRegistryId::Lacnic,
                                                         TRegistryId::Afrinic, TRegistryId::Jpnic};

inline const std::string& RegistryHost(TRegistryId R) {
    switch (R) {
    case TRegistryId::Arin:
        return kArin;
    case TRegistryId::Ripe:
        return kRipe;
    case TRegistryId::Apnic:
        return kApnic;
    case TRegistryId::Lacnic:
        return kLacnic;
    case TRegistryId::Afrinic:
        return kAfrinic;
    case TRegistryId::Jpnic:
        return kJpnic;
    }
    return kArin;
}

// The holder of each first octet; ARIN for any octet not given (its legacy space).
using TOwners = std::array<TRegistryId, 256>;

namespace fake_registry {

inline void ReplaceAll(std::string& Text, const std::string& From, const std::string& To) {
    for (std::size_t At = Text.find(From); At != std::string::npos;
         At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
}

inline std::string Replaced(std::string Text,
                            std::initializer_list<std::pair<std::string, std::string>> Pairs) {
    for (const auto& [From, To] : Pairs)
        ReplaceAll(Text, From, To);
    return Text;
}

// UTF-8 text as the Japanese registry sends it (ISO-2022-JP).
inline std::string ToIso2022Jp(const std::string& Utf8) {
    iconv_t Cd = ::iconv_open("ISO-2022-JP", "UTF-8");
    if (Cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no iconv from UTF-8 to ISO-2022-JP");
    std::string In = Utf8, Out(Utf8.size() * 4 + 16, '\0');
    char* InPtr = In.data();
    char* OutPtr = Out.data();
    std::size_t InLeft = In.size(), OutLeft = Out.size();
    const bool Ok =
        ::iconv(Cd, &InPtr, &InLeft, &OutPtr, &OutLeft) != static_cast<std::size_t>(-1) &&
        ::iconv(Cd, nullptr, nullptr, &OutPtr, &OutLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(Cd);
    if (!Ok)
        throw std::runtime_error("text not convertible to ISO-2022-JP");
    Out.resize(Out.size() - OutLeft);
    return Out;
}

// The fixtures of webtracker keep the scraped page's indentation and a stray </pre>.
inline std::string Unindented(const std::string& Text) {
    std::string Out;
    std::size_t Start = 0;
    while (Start < Text.size()) {
        std::size_t End = Text.find('\n', Start);
        End = End == std::string::npos ? Text.size() : End + 1;
        std::string Line = Text.substr(Start, End - Start);
        if (Line.rfind("    ", 0) == 0)
            Line.erase(0, 4);
        ReplaceAll(Line, "</pre>", "");
        Out += Line;
        Start = End;
    }
    while (!Out.empty() && Out.front() == '\n')
        Out.erase(0, 1);
    return Out;
}

// The octets of a dotted address; false for anything else (a contact handle).
inline bool ParseAddress(const std::string& Text, std::array<int, 4>& Octets) {
    char Tail = 0;
    return std::sscanf(Text.c_str(), "%d.%d.%d.%d%c", &Octets[0], &Octets[1], &Octets[2],
                       &Octets[3], &Tail) == 4 &&
           Octets[0] >= 0 && Octets[0] < 256;
}

// The texts of an address's ranges: its /8, /16 and /24.
struct TRanges {
    std::string A, AB, ABC, Address;
    std::string Slash8() const { return A + ".0.0.0 - " + A + ".255.255.255"; }
    std::string Slash16() const { return AB + ".0.0 - " + AB + ".255.255"; }
    std::string Slash24() const { return ABC + ".0 - " + ABC + ".255"; }
};

inline TRanges RangesOf(const std::array<int, 4>& O, const std::string& Address) {
    const std::string A = std::to_string(O[0]), AB = A + "." + std::to_string(O[1]);
    return {A, AB, AB + "." + std::to_string(O[2]), Address};
}

// The replies, read once from the fixtures.
struct TReplyTexts {
    std::string ArinOwn = ReadWhoisFixture("arin-74.125.225.229-ipwhois.txt");
    std::string ArinReferral = ReadWhoisFixture("arin-144.134.121.81-referral-apnic-weppos.txt");
    std::string RipeOwn = ReadWhoisFixture("ripe-62.239.237.1-ipwhois.txt");
    std::string RipeNotOurs =
        ReadWhoisFixture("ripe-10.0.2.15-private-nonripe-allocated-unspecified-ru-hw.txt");
    std::string ApnicOwn = ReadWhoisFixture("apnic-36.90.184.82-id-seclab5.txt");
    std::string ApnicJapan =
        Unindented(ReadWhoisFixture("apnic-220.212.128.1-jp-jpnic-mirror-webtracker.txt"));
    std::string LacnicOwn = ReadWhoisFixture("lacnic-200.57.141.161-ipwhois.txt");
    std::string JpnicOwn = ReadWhoisFixture("jpnic-218.43.43.43-ja-RECONSTRUCTED-iso2022jp.txt");
    std::string JpnicBanner = JpnicOwn.substr(0, JpnicOwn.find("\n\n") + 2);
    std::string JpnicNoData =
        JpnicBanner + ToIso2022Jp(ReadWhoisFixture("jpnic-nodata-ja-ABRIDGED-vitest.txt") +
                                  "\n  APNIC WHOIS(whois.apnic.net)\n  ARIN WHOIS(whois.arin.net)\n"
                                  "  RIPE WHOIS(whois.ripe.net)\n  LACNIC WHOIS(whois.lacnic.net)\n"
                                  "  AfriNIC WHOIS(whois.afrinic.net)\n");
};

// A contact of the Japanese registry in the form of its contact replies (no capture of one
// is among the fixtures).
inline std::string JpnicContact(const TReplyTexts& T, const std::string& Handle) {
    return T.JpnicBanner +
           ToIso2022Jp("Contact Information: [担当者情報]\n"
                       "a. [JPNICハンドル]              " +
                       Handle +
                       "\n"
                       "b. [氏名]                       ネットワーク 担当\n"
                       "c. [Last, First]                Network, Admin\n"
                       "d. [電子メイル]                 " +
                       Handle +
                       "@example.ad.jp\n"
                       "g. [組織名]                     オープンネットワーク株式会社\n"
                       "g. [Organization]               Open Network Inc.\n"
                       "[最終更新]                      2024/04/01 10:00:00(JST)\n");
}

inline std::string OwnReply(const TReplyTexts& T, TRegistryId R, const TRanges& X) {
    switch (R) {
    case TRegistryId::Arin:
        return Replaced(T.ArinOwn,
                        {{"74.125.0.0 - 74.125.255.255", X.Slash24()},
                         {"74.125.0.0/16", X.ABC + ".0/24"},
                         {"74.125.225.229", X.Address},
                         {"NET-74-125-0-0-1", "NET-" + X.A + "-0-0-0-1"},
                         {"NET74 (NET-74-0-0-0-0)", "NET" + X.A + " (NET-" + X.A + "-0-0-0-0)"}});
    case TRegistryId::Ripe:
    case TRegistryId::Afrinic: { // AFRINIC answers in RIPE's form; no capture of it is at hand
        std::string Text = Replaced(T.RipeOwn, {{"62.239.237.0 - 62.239.237.255", X.Slash24()},
                                                {"62.239.0.0/16", X.AB + ".0.0/16"},
                                                {"62.239.237.1", X.Address}});
        if (R == TRegistryId::Afrinic)
            ReplaceAll(Text, "source:         RIPE", "source:         AFRINIC");
        return Text;
    }
    case TRegistryId::Apnic:
        return Replaced(T.ApnicOwn, {{"36.64.0.0 - 36.95.255.255", X.Slash24()},
                                     {"36.90.176.0/20", X.ABC + ".0/24"},
                                     {"36.90.184.82", X.Address}});
    case TRegistryId::Lacnic:
        return Replaced(T.LacnicOwn,
                        {{"200.57.128/19", X.ABC + "/24"}, {"200.57.141.161", X.Address}});
    case TRegistryId::Jpnic:
        return Replaced(T.JpnicOwn,
                        {{"218.43.0.0/17", X.ABC + ".0/24"}, {"218.43.0.0/16", X.AB + ".0.0/16"}});
    }
    return {};
}

// What Asked answers about an address that Owner holds.
inline std::string Reply(const TReplyTexts& T, TRegistryId Asked, TRegistryId Owner,
                         const TRanges& X) {
    if (Asked == Owner)
        return OwnReply(T, Owner, X);
    if (Asked == TRegistryId::Apnic && Owner == TRegistryId::Jpnic)
        return Replaced(T.ApnicJapan, {{"220.208.0.0 - 220.223.255.255", X.Slash8()},
                                       {"220.212.0.0 - 220.212.255.255", X.Slash16()}});
    const TRegistryId Holder = Owner == TRegistryId::Jpnic ? TRegistryId::Apnic : Owner;
    switch (Asked) {
    case TRegistryId::Arin: {
        std::string Text = Replaced(
            T.ArinReferral,
            {{"144.130.0.0 - 144.140.255.255", X.Slash8()},
             {"144.132.0.0/14, 144.136.0.0/14, 144.130.0.0/15, 144.140.0.0/16", X.A + ".0.0.0/8"},
             {"144-130-0-0", X.A + "-0-0-0"},
             {"NET-144-0-0-0-0", "NET-" + X.A + "-0-0-0-0"},
             {"144.134.121.81", X.Address}});
        if (Holder == TRegistryId::Apnic)
            return Text;
        // The same early-registration referral, naming another registry.
        const bool Ripe = Holder == TRegistryId::Ripe, Lacnic = Holder == TRegistryId::Lacnic;
        const std::string Word = Ripe ? "RIPE" : Lacnic ? "LACNIC" : "AFRINIC";
        std::string Lower = Word;
        for (char& c : Lower)
            c = static_cast<char>(c - 'A' + 'a');
        return Replaced(
            Text,
            {{"Transferred to APNIC", Ripe ? "Transferred to RIPE NCC" : "Transferred to " + Word},
             {"Asia Pacific Network Information Centre",
              Ripe     ? "RIPE Network Coordination Centre"
              : Lacnic ? "Latin American and Caribbean IP address Regional Registry"
                       : "African Network Information Center"},
             {"the Asia Pacific region", Ripe     ? "Europe, the Middle East and Central Asia"
                                         : Lacnic ? "Latin America and the Caribbean"
                                                  : "Africa"},
             {"APNIC", Word},
             {"apnic", Lower}});
    }
    case TRegistryId::Ripe:
        return Replaced(T.RipeNotOurs,
                        {{"6.0.0.0 - 13.115.255.255", X.Slash8()}, {"10.0.2.15", X.Address}});
    case TRegistryId::Apnic: // APNIC's IANA-NETBLOCK object (written after the real ones)
        return "% [whois.apnic.net]\n"
               "% Whois data copyright terms    http://www.apnic.net/db/dbcopyright.html\n\n"
               "% Information related to '" +
               X.Slash8() +
               "'\n\n"
               "inetnum:        " +
               X.Slash8() +
               "\n"
               "netname:        IANA-NETBLOCK-" +
               X.A +
               "\n"
               "descr:          This network range is not allocated to APNIC.\n"
               "remarks:        Please search the other RIRs at whois.arin.net or whois.ripe.net\n"
               "country:        AU\n"
               "admin-c:        HM20-AP\n"
               "tech-c:         HM20-AP\n"
               "mnt-by:         APNIC-HM\n"
               "status:         ALLOCATED PORTABLE\n"
               "source:         APNIC\n";
    case TRegistryId::Lacnic: { // the joint WHOIS names the holder and passes its reply on
        const std::string Label = Holder == TRegistryId::Ripe      ? "RIPENCC"
                                  : Holder == TRegistryId::Arin    ? "ARIN"
                                  : Holder == TRegistryId::Afrinic ? "AFRINIC"
                                                                   : "APNIC";
        const std::string Head = T.LacnicOwn.substr(0, T.LacnicOwn.find("\r\n\r\n\r\n") + 4);
        const std::string Passed = Owner == TRegistryId::Jpnic
                                       ? Reply(T, TRegistryId::Apnic, Owner, X)
                                       : OwnReply(T, Holder, X);
        return Replaced(Head, {{"LACNIC resource: whois.lacnic.net",
                                Label + " resource: " + RegistryHost(Holder)}}) +
               Passed;
    }
    case TRegistryId::Afrinic: // AFRINIC's object for the whole space (written after the real one)
        return "% This is the AfriNIC Whois server.\n\n"
               "% Note: this output has been filtered.\n\n"
               "% Information related to '0.0.0.0 - 255.255.255.255'\n\n"
               "inetnum:        0.0.0.0 - 255.255.255.255\n"
               "netname:        IANA-BLK\n"
               "descr:          The whole IPv4 address space\n"
               "country:        EU # Country is really world wide\n"
               "status:         ALLOCATED PA\n"
               "remarks:        The country is really worldwide.\n"
               "remarks:        This address space is assigned at various other places in\n"
               "remarks:        the world and might therefore not be in the AfriNIC whois\n"
               "remarks:        database.\n"
               "mnt-by:         AFRINIC-HM-MNT\n"
               "source:         AFRINIC # Filtered\n";
    case TRegistryId::Jpnic:
        return T.JpnicNoData;
    }
    return {};
}

} // namespace fake_registry

class TFakeRegistries {
public:
    TFakeRegistries(const TOwners& Owners, std::chrono::milliseconds AnswerDelay)
        : Owners(Owners), Texts(std::make_shared<fake_registry::TReplyTexts>()) {
        for (TRegistryId R : kRegistryIds)
            Servers.push_back(std::make_unique<TFakeWhoisServer>(Behaviour(R, AnswerDelay)));
    }

    TFakeWhoisServer& Server(TRegistryId R) { return *Servers[static_cast<std::size_t>(R)]; }

    // The settings' lines that send each registry's name to its fake.
    std::string ServersSection() const {
        std::string Text = "[Servers]\r\n";
        int N = 0;
        for (TRegistryId R : {TRegistryId::Arin, TRegistryId::Apnic, TRegistryId::Ripe,
                              TRegistryId::Lacnic, TRegistryId::Afrinic, TRegistryId::Jpnic})
            Text += std::to_string(++N) + "=" + RegistryHost(R) + "\r\n";
        return Text;
    }
    std::string ConnectSection() const {
        std::string Text = "[Connect]\r\n";
        for (TRegistryId R : kRegistryIds)
            Text +=
                RegistryHost(R) + "=" + Servers[static_cast<std::size_t>(R)]->Endpoint() + "\r\n";
        return Text;
    }

    // What Asked answers to Query (an address, or a contact handle at JPNIC).
    std::string Answer(TRegistryId Asked, const std::string& Query) const {
        std::array<int, 4> O{};
        if (!fake_registry::ParseAddress(Query, O))
            return Asked == TRegistryId::Jpnic ? fake_registry::JpnicContact(*Texts, Query)
                                               : std::string("% No entries found\n");
        return fake_registry::Reply(*Texts, Asked, Owners[static_cast<std::size_t>(O[0])],
                                    fake_registry::RangesOf(O, Query));
    }

private:
    TFakeWhoisServer::TBehaviour Behaviour(TRegistryId R, std::chrono::milliseconds Delay) {
        return [this, R, Delay](int Fd, const std::string& Query, TFakeWhoisServer&) {
            std::this_thread::sleep_for(Delay);
            TFakeWhoisServer::SendAll(Fd, Answer(R, Query));
        };
    }

    TOwners Owners;
    std::shared_ptr<const fake_registry::TReplyTexts> Texts;
    std::vector<std::unique_ptr<TFakeWhoisServer>> Servers;
};

} // namespace quellar
