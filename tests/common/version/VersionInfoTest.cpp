// The version table as the version dialog reads it: the path built from the translation
// entry, and the strings found or left empty.
#include "common/version/VersionInfo.h"

#include "common/CodePage.h"

#include <gtest/gtest.h>

namespace {

// StringFileInfoPath writes the translation's low 16 bits first and its high 16 bits second, each
// as four uppercase hex digits padded with zeros; 0x03A40411 gives 041103A4, and 0x0000FFFF shows
// that the low half leads even when the high half is zero.
TEST(VersionInfoTest, TheTranslationEntryHasItsHalvesSwappedInThePath) {
    const struct {
        uint32_t Translation;
        const char* Path;
    } Cases[] = {
        {0x03A40411, "\\StringFileInfo\\041103A4\\"}, // Japanese, code page 932
        {0x04B00409, "\\StringFileInfo\\040904B0\\"}, // English (US), Unicode
        {0x00000000, "\\StringFileInfo\\00000000\\"},
        {0x0000FFFF, "\\StringFileInfo\\FFFF0000\\"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Path);
        EXPECT_EQ(StringFileInfoPath(Case.Translation), Case.Path);
    }
}

TEST(VersionInfoTest, OnlyTheFirstTranslationsStringsAreRead) {
    TVersionResource Resource;
    Resource.Translations = {0x03A40411, 0x04B00409};
    Resource.Strings["\\StringFileInfo\\041103A4\\FileVersion"] = "1.2.3";
    Resource.Strings["\\StringFileInfo\\041103A4\\ProductName"] = "Quellar";
    Resource.Strings["\\StringFileInfo\\040904B0\\CompanyName"] = "elsewhere";
    // A key built from the unswapped value must not match; only 041103A4 may be looked up.
    Resource.Strings["\\StringFileInfo\\03A40411\\CompanyName"] = "halves not swapped";
    // Only paths under the first translation count, so the CompanyName entries stay empty;
    // FileVersion lands at index 2 and ProductName at index 6.
    const TVersionStrings Strings = ReadVersionStrings(Resource);
    EXPECT_EQ(Strings, (TVersionStrings{"", "", "1.2.3", "", "", "", "Quellar", ""}));
}

TEST(VersionInfoTest, WithoutAResourceOrATranslationEverythingStaysEmpty) {
    const TVersionStrings Empty{};
    TVersionResource Resource;
    EXPECT_EQ(ReadVersionStrings(Resource), Empty);
    // With no translation there is no path to look under, so even a matching key is ignored.
    Resource.Strings["\\StringFileInfo\\041103A4\\FileVersion"] = "1.2.3";
    EXPECT_EQ(ReadVersionStrings(Resource), Empty);
}

TEST(VersionInfoTest, TheProgramsTableHoldsTheBuildsVersion) {
    const TVersionStrings Strings = ReadVersionStrings(ProgramVersionResource());
    EXPECT_EQ(Strings[2], QUELLAR_VERSION);
    EXPECT_EQ(Strings[7], QUELLAR_VERSION);
    EXPECT_EQ(Strings[6], "Quellar");
    EXPECT_TRUE(Strings[4].starts_with("Copyright (C) ")) << Strings[4];
    EXPECT_FALSE(Strings[1].empty());
    // The low half, which leads the path, must be 0x0411.
    EXPECT_EQ(ProgramVersionResource().Translations.front() & 0xFFFF, 0x0411u);
}

} // namespace
