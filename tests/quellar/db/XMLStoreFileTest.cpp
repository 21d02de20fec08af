/*
 * Exercises loading and saving store files through TXMLTag. A file may be a 16-byte header
 * followed by a zlib stream whose uncompressed length is stated in the header. Damage or a wrong
 * length must raise EXMLEncryptionFormatError with one fixed message, and a failed load must leave
 * the document empty. The tests also cover plain files, file-system errors that surface as
 * EFileError, saves that fail partway, malformed XML, very deep nesting, and the progress callback
 * a subclass receives for each child of the root during a load.
 */
#include "common/CodePage.h"
#include "common/LibFile.h"
#include "quellar/db/UnitXMLTag.h"
#include "quellar/db/XMLSource.h"
#include "tests/quellar/db/StoreFileKit.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace quellar;

namespace {

// The single message every compressed-image failure is expected to carry.
const std::string kFormatMessage = Sjis("XMLファイルの形式に誤りがあります。");
constexpr std::string_view kSmall = "<ROOT><a>1</a></ROOT>";

// Returns the what() text of the format error, or "loaded" if loading succeeded. Any other
// exception type escapes to the calling test.
std::string LoadError(const std::string& Image) {
    TScratchFile File(".xdb");
    File.Write(Image);
    TXMLTag Store;
    try {
        Store.LoadFromFile(File.Name());
    } catch (const EXMLEncryptionFormatError& E) {
        EXPECT_FALSE(Store.FindRoot()); // a failed load leaves an empty document
        return E.what();
    }
    return "loaded";
}

TEST(XMLCompressed, ExactLengthLoadsAndSavesPlain) {
    TScratchFile File(".xdb");
    File.Write(CompressedImage(kSmall, kSmall.size()));
    TXMLTag Store;
    Store.LoadFromFile(File.Name());
    EXPECT_EQ(Store.ReadText(Store.FindRoot(), "a", ""), "1");
    // The store is saved as plain text with a declaration, even though it was read from a
    // compressed image.
    Store.SaveToFile(File.Name());
    EXPECT_EQ(File.Read(), "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT><a>1</a></ROOT>");
}

TEST(XMLCompressed, WrongStatedLengthsFail) {
    const struct {
        const char* Label;
        uint64_t Stated;
    } Cases[] = {
        {"zero", 0},
        {"one more than the data", kSmall.size() + 1},
        {"2 GB", 2ull << 30},
        {"beyond any memory", ~0ull},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Label);
        // A length of zero, one byte more than the data, or one too large to allocate all give the
        // same message.
        EXPECT_EQ(LoadError(CompressedImage(kSmall, Case.Stated)), kFormatMessage);
    }
}

TEST(XMLCompressed, DamagedStreamsFail) {
    // These cases treat the first 16 bytes as the header and byte 16 onward as the zlib stream.
    const std::string Good = CompressedImage(kSmall, kSmall.size());
    std::string Flipped = Good;
    Flipped[20] = static_cast<char>(Flipped[20] ^ 0x55);
    std::string BadHeader = Good;
    BadHeader[16] = 0x00; // not a zlib header
    const struct {
        const char* Label;
        std::string Image;
    } Cases[] = {
        {"truncated stream", Good.substr(0, Good.size() - 6)},
        {"header only", Good.substr(0, 16)},
        {"flipped bits", Flipped},
        {"no zlib header", BadHeader},
        {"trailing garbage only", Good.substr(0, 16) + "garbage bytes here"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Label);
        EXPECT_EQ(LoadError(Case.Image), kFormatMessage);
    }
}

TEST(XMLCompressed, FalseLengthNeverAllocatesIt) {
    const std::string Image = CompressedImage(kSmall, kSmall.size());
    TXMLSourceBuffer Out;
    // The stated length here is 2 GB. The throw must come while the output is still small, so the
    // output buffer may not be sized from the header's claim.
    EXPECT_THROW(InflateExactly(std::string_view(Image).substr(16), 2ull << 30, Out),
                 EXMLEncryptionFormatError);
    EXPECT_LT(Out.Capacity(), 4u << 20);
}

TEST(XMLCompressed, ShorterStatedLengthTakesOnlyThatMany) {
    const std::string Xml = std::string(kSmall) + "<!-- more than stated -->";
    TScratchFile File(".xdb");
    // Only the stated number of bytes is parsed, so the trailing comment never reaches the
    // document.
    File.Write(CompressedImage(Xml, kSmall.size()));
    TXMLTag Store;
    Store.LoadFromFile(File.Name());
    EXPECT_EQ(TXMLTag::CountChildren(Store.GetDocument()), 1); // the comment was cut off

    File.Write(CompressedImage(Xml, 10)); // "<ROOT><a>1": not a whole document
    // A stated length that cuts the XML short passes decompression but fails as XML, so a parse
    // error is raised instead of the format error.
    EXPECT_THROW(Store.LoadFromFile(File.Name()), EXMLParseError);
}

TEST(XMLCompressed, LargerThanTheFirstBufferGrowsToFit) {
    std::string Xml = "<ROOT>";
    for (int i = 0; i < 80000; ++i)
        Xml += "<IP" + std::to_string(i) + ">\x82\xa0\x95\x5c text</IP" + std::to_string(i) + ">";
    Xml += "</ROOT>";
    ASSERT_GT(Xml.size(), 2u << 20); // the first buffer is 1 MB
    TScratchFile File(".xdb");
    File.Write(CompressedImage(Xml, Xml.size()));
    TXMLTag Store;
    Store.LoadFromFile(File.Name());
    EXPECT_EQ(TXMLTag::CountChildren(Store.FindRoot()), 80000);
    // The save reproduces the input byte for byte after the declaration, including the double-byte
    // text.
    EXPECT_EQ(Store.SaveToText(), "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + Xml);
}

TEST(XMLPlainFile, SixteenBytesAreTheLeast) {
    TScratchFile File(".xdb");
    // A 15-byte file is refused as a file error before any parsing, while 16 bytes is enough to
    // load.
    File.Write("<ROOT>ab</ROOT>"); // 15 bytes
    TXMLTag Store;
    EXPECT_THROW(Store.LoadFromFile(File.Name()), EFileError);
    File.Write("<ROOT>abc</ROOT>");
    Store.LoadFromFile(File.Name());
    EXPECT_EQ(Store.ReadText(Store.GetDocument(), "ROOT", ""), "abc");
    File.Write("");
    EXPECT_THROW(Store.LoadFromFile(File.Name()), EFileError);
    // The failed load of the empty file also dropped the document loaded just before it.
    EXPECT_FALSE(Store.FindRoot());
}

TEST(XMLPlainFile, FileSystemErrorsPropagate) {
    TXMLTag Store;
    EXPECT_THROW(Store.LoadFromFile(TempDirectory() + "no-such-file.xdb"), EFileError);
    // A directory passed as the file name fails like a missing file.
    EXPECT_THROW(Store.LoadFromFile(TempDirectory()), EFileError); // a folder
    Store.ForceRoot();
    EXPECT_THROW(Store.SaveToFile(TempDirectory() + "no-such-folder/x.xdb"), EFileError);
}

TEST(XMLPlainFile, ASaveThatFailsMidwayLeavesTheOldFile) {
    TScratchFile File(".xdb");
    File.Write("old");
    TXMLTag Store;
    TXMLNode Root = Store.ForceRoot();
    // 2000 entries make the saved text far larger than the 4096-byte limit set below.
    for (int i = 0; i < 2000; ++i)
        Root.append_child("entry").text().set("some text of the entry");
    {
        // Past 4 KB the file may not grow: the write fails with EFBIG instead of a signal.
        rlimit Saved{};
        ::getrlimit(RLIMIT_FSIZE, &Saved);
        // SIGXFSZ must be ignored before the limit is lowered, or the first write past the limit
        // would end the process.
        const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit Lower = Saved;
        Lower.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &Lower);
        try {
            Store.SaveToFile(File.Name());
            ADD_FAILURE() << "saved past the file size limit";
        } catch (const EFileError& Error) {
            EXPECT_EQ(Error.ErrorCode(), EFBIG);
            // The error carries the target's name, not the name of any intermediate file.
            EXPECT_EQ(Error.FileName(), File.Name());
        }
        ::setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, OldHandler);
    }
    EXPECT_EQ(File.Read(), "old");
    const std::string Base = File.Name().substr(File.Name().rfind('/') + 1);
    for (const auto& Entry : std::filesystem::directory_iterator(TempDirectory())) {
        const std::string Name = Entry.path().filename().string();
        // Fails for any file in the temp folder whose name starts with the target's name but is
        // not the target itself, meaning an intermediate file was left behind.
        EXPECT_FALSE(Name != Base && Name.rfind(Base, 0) == 0) << Name << " left behind";
    }
    Store.SaveToFile(File.Name());
    EXPECT_EQ(File.Read(), Store.SaveToText());
}

TEST(XMLPlainFile, BadInputRaisesParseErrors) {
    std::string Binary;
    for (int i = 0; i < 256; ++i)
        Binary.push_back(static_cast<char>((i * 73 + 11) & 0xFF));
    const struct {
        const char* Label;
        std::string Text;
    } Cases[] = {
        {"truncated", "<?xml version=\"1.0\"?><ROOT><IP1><info>reply"},
        {"not XML", "This is a plain text file, not a store."},
        {"binary", Binary},
        {"NUL inside text", std::string("<ROOT><a>x\0y</a></ROOT>", 23)},
        {"unclosed attribute", "<ROOT a=\"1><b/></ROOT>"},
        {"mismatched end", "<ROOT><a></b></ROOT>"},
        {"only a declaration", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Label);
        TScratchFile File(".xdb");
        File.Write(Case.Text);
        TXMLTag Store;
        EXPECT_THROW(Store.LoadFromFile(File.Name()), EXMLParseError);
        EXPECT_FALSE(Store.FindRoot());
    }
}

TEST(XMLPlainFile, DeeplyNestedDocumentsNeedNoDeepStack) {
    // 100000 levels of nesting; loading, saving, importing, measuring depth and deleting must all
    // handle it.
    constexpr int Depth = 100000;
    std::string Xml = "<ROOT>";
    for (int i = 0; i < Depth; ++i)
        Xml += "<e>";
    Xml += "x";
    for (int i = 0; i < Depth; ++i)
        Xml += "</e>";
    Xml += "</ROOT>";
    TXMLTag Store;
    LoadXML(Store, Xml);
    EXPECT_EQ(Store.SaveToText(), "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + Xml);

    TXMLTag Copy;
    const TXMLNode Imported =
        Copy.ImportNode(Copy.ForceRoot(), Store.FindPath(Store.FindRoot(), {"e"}));
    ASSERT_TRUE(Imported);
    EXPECT_EQ(Copy.SaveToText(), Store.SaveToText());
    TXMLNode Leaf = Imported;
    // The descent stops at the innermost e, whose first child is the text "x".
    while (Leaf.first_child().type() == pugi::node_element)
        Leaf = Leaf.first_child();
    // The document is 0, ROOT is 1 and the first e is 2, so the innermost e is Depth + 1.
    EXPECT_EQ(TXMLTag::NodeDepth(Leaf), Depth + 1);

    Store.DeletePath(Store.FindRoot(), {"e"});
    EXPECT_EQ(TXMLTag::CountChildren(Store.FindRoot()), 0);
}

// The constructor calls InitHandlers itself, because a virtual call made from the base constructor
// would not reach this override.
class TProgressStore : public TXMLTag {
public:
    TProgressStore() { InitHandlers(); }
    std::vector<int> Seen;
    int Depths = 0;

protected:
    void InitHandlers() override {
        OnNodeInserted = [this](TXMLNode, int Depth) {
            // Depths counts only the calls whose depth is 2, which are the direct children of
            // ROOT.
            Depths += Depth == 2;
            Seen.push_back(GetProgress());
        };
    }
};

TEST(XMLProgress, ReportsEachChildOfTheRootWhileLoading) {
    std::string Xml = "<ROOT>";
    for (int i = 0; i < 200; ++i)
        Xml += "<IP" + std::to_string(i) + "><info>reply text</info></IP" + std::to_string(i) + ">";
    Xml += "</ROOT>";
    TProgressStore Store;
    LoadXML(Store, Xml);
    // 200 calls, all at depth 2, show that the nested info elements raise no callback.
    ASSERT_EQ(Store.Seen.size(), 200u);
    EXPECT_EQ(Store.Depths, 200);
    // Progress starts at 0, never drops, ends between 98 and 100, and reads 0 again once the load
    // is over.
    EXPECT_EQ(Store.Seen.front(), 0);
    EXPECT_GE(Store.Seen.back(), 98);
    EXPECT_LE(Store.Seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(Store.Seen.begin(), Store.Seen.end()));
    EXPECT_EQ(Store.GetProgress(), 0); // only while loading
}

} // namespace
