// The single search through the cache's index against the same search with the whole cache
// opened: each step is a command of its own, and after each the texts shown and the files
// left must be the same.
#include "quellar/investigate/Workspace.h"
#include "tests/support/CacheTestKit.h"
#include "tests/support/FakeTicker.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace quellar;

namespace {

// Settings with one server that is never reached: every answer comes from the cache.
std::string Settings() {
    return "[Servers]\r\n1=whois.arin.net\r\n[Connect]\r\nwhois.arin.net=127.0.0.1:9\r\n";
}

TSearchRequest Request(const std::string& Address) {
    TSearchRequest Request;
    Request.Address = Address;
    Request.Servers = {"whois.arin.net"};
    Request.StartHost = "whois.arin.net";
    Request.CacheFirst = true;
    return Request;
}

std::vector<TRangeImage> Ranges(const std::string& OldUpdated) {
    std::vector<TRangeImage> Ranges = {
        {"010.000.000.000-010.000.255.255", "20261201", "20261201\r\n20261210\r\n",
         "010.000.000.001=20261201\r\n"},
        {"010.000.001.000-010.000.001.255", "20261210", "", "010.000.001.005=20261101,1\r\n"},
        {"011.000.000.000-011.000.000.255", "20261215"},
        {"012.000.000.000-012.000.000.255", OldUpdated},
    };
    Ranges[2].Info = "inetnum: 11.0.0.0 - 11.0.0.255\r\n\x83\x65\x83\x58\x83\x67 &amp; &lt;x&gt;";
    return Ranges;
}

class QuickSearchTest : public ::testing::Test {
protected:
    struct TSide {
        TScratchFolder Folder;
        std::string Ini = Folder / "Quellar.INI";
        std::string Cache = Folder / "DbCache.xdb";
    };
    void Prepare(const std::string& OldUpdated) {
        for (TSide* Side : {&Quick, &Whole}) {
            WriteBytes(Side->Ini, Settings());
            WriteBytes(Side->Cache, CacheImage(Ranges(OldUpdated)));
        }
    }
    std::unique_ptr<TWorkspace> Open(const TSide& Side) {
        return std::make_unique<TWorkspace>(Side.Ini, Context, std::make_unique<TFakeTicker>());
    }

    TRecordingContext Context;
    TSide Quick, Whole;
};

TEST_F(QuickSearchTest, AnswersAndFilesAreThoseOfTheWholeCache) {
    const struct {
        const char* Label;
        const char* OldUpdated; // of the fourth range: "20260101" gives the first opening work
        std::vector<const char*> Addresses;
        int WholeOpenings; // searches that had to open the whole cache
    } Cases[] = {
        {"a clean cache",
         "20261201",
         {"10.0.1.5", "10.0.1.5", "10.0.2.7", "11.0.0.9", "10.0.1.6", "10.0.1.5-10.0.1.9"},
         0},
        {"a cache the first opening cleans", "20260101", {"10.0.2.7", "10.0.2.7", "10.0.1.5"}, 1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Label);
        Prepare(Case.OldUpdated);
        int WholeOpenings = 0;
        for (const char* Address : Case.Addresses) {
            SCOPED_TRACE(Address);
            auto Q = Open(Quick);
            std::optional<std::string> Text = Q->QuickSearchOne(Request(Address));
            const bool Indexed = Text.has_value();
            WholeOpenings += Indexed ? 0 : 1;
            if (!Text)
                Text = Q->EntryText(Q->SearchOne(Request(Address)));
            EXPECT_EQ(Q->CacheDb() == nullptr, Indexed); // answered without the whole cache
            Q->Close();
            auto W = Open(Whole);
            const std::string Expected = W->EntryText(W->SearchOne(Request(Address)));
            W->Close();
            EXPECT_EQ(*Text, Expected);
            EXPECT_TRUE(ReadBytes(Quick.Cache) == ReadBytes(Whole.Cache));
            EXPECT_EQ(ReadBytes(Quick.Folder / "DbSrvLst.xdb"),
                      ReadBytes(Whole.Folder / "DbSrvLst.xdb"));
        }
        // After the first command the file is clean and indexed: the rest went through it.
        EXPECT_EQ(WholeOpenings, Case.WholeOpenings);
        EXPECT_TRUE(std::filesystem::exists(CacheIndexFileName(Quick.Cache)));
    }
}

TEST_F(QuickSearchTest, AnIndexOfAnotherFileIsNotUsed) {
    Prepare("20261201");
    Open(Quick)->QuickSearchOne(Request("10.0.1.5"));
    ASSERT_TRUE(std::filesystem::exists(CacheIndexFileName(Quick.Cache)));
    // Another program writes the cache: same size, new contents and time.
    std::string Changed = ReadBytes(Quick.Cache);
    Changed.replace(Changed.find("20261215"), 8, "20261214");
    WriteBytes(Quick.Cache, Changed);
    WriteBytes(Whole.Cache, Changed);
    auto Q = Open(Quick);
    const std::optional<std::string> Text = Q->QuickSearchOne(Request("11.0.0.9"));
    Q->Close();
    auto W = Open(Whole);
    const std::string Expected = W->EntryText(W->SearchOne(Request("11.0.0.9")));
    W->Close();
    ASSERT_TRUE(Text.has_value());
    EXPECT_EQ(*Text, Expected);
    EXPECT_NE(Text->find("2026/12/14"), std::string::npos);
    EXPECT_TRUE(ReadBytes(Quick.Cache) == ReadBytes(Whole.Cache));
}

} // namespace
