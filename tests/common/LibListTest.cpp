/*
 * Tests the owning record list TListObject, the free search and sort functions it builds on, the
 * string list TListString, and the splitters SplitToStringList, TextToLines and LinesToText.
 * TCounted writes its Id into a shared vector when destroyed, so the ownership tests can see
 * exactly which records a call frees and in what order. TNumList, a TListObject of integers,
 * drives BinarySearch and Sort through callbacks. It derives an insertion place from the last
 * probe of a failed search, and randomized tests check these against std::lower_bound and
 * std::sort.
 */
#include "common/LibList.h"

#include "common/LibStr.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <utility>

namespace {

using Lines = std::vector<std::string>;

// A record that reports its own destruction, so ownership can be observed.
struct TCounted {
    // Freed must outlive the record, since the destructor writes to it.
    TCounted(int Id, std::vector<int>* Freed) : Id(Id), Freed(Freed) {}
    ~TCounted() { Freed->push_back(Id); }
    int Id;
    std::vector<int>* Freed;
};

class ListOwnership : public ::testing::Test {
protected:
    void Fill(TListObject<TCounted>& List, std::initializer_list<int> Ids) {
        for (int Id : Ids)
            List.Add(std::make_unique<TCounted>(Id, &Freed));
    }
    static std::vector<int> Ids(const TListObject<TCounted>& List) {
        std::vector<int> R;
        for (int i = 0; i < List.Count(); ++i)
            R.push_back(List[i].Id);
        return R;
    }
    // Shared by every record a test creates, in the order the records were destroyed.
    std::vector<int> Freed;
};

TEST_F(ListOwnership, ClearFreesAllInIndexOrderAndListIsReusable) {
    TListObject<TCounted> List;
    Fill(List, {7, 3, 5});
    // Clear destroys records in index order and leaves the list usable for new records.
    List.Clear();
    EXPECT_EQ(Freed, (std::vector<int>{7, 3, 5}));
    EXPECT_EQ(List.Count(), 0);
    Fill(List, {1, 2});
    EXPECT_EQ(Ids(List), (std::vector<int>{1, 2}));
}

TEST_F(ListOwnership, DeleteFreesExactlyThatRecordAndShiftsTheRest) {
    TListObject<TCounted> List;
    Fill(List, {10, 11, 12});
    // Only Id 11 is destroyed, and 12 moves down to index 1.
    List.Delete(1);
    EXPECT_EQ(Freed, std::vector<int>{11});
    EXPECT_EQ(Ids(List), (std::vector<int>{10, 12}));
}

TEST_F(ListOwnership, DestructionFreesEveryRecordInIndexOrder) {
    {
        TListObject<TCounted> List;
        Fill(List, {4, 2, 9});
        EXPECT_TRUE(Freed.empty());
    }
    EXPECT_EQ(Freed, (std::vector<int>{4, 2, 9}));
}

TEST_F(ListOwnership, MoveAssignmentFreesTheOldRecordsOnly) {
    TListObject<TCounted> A;
    TListObject<TCounted> B;
    Fill(A, {1, 2});
    Fill(B, {3});
    // A's own records are destroyed, and B's record moves over without being destroyed.
    A = std::move(B);
    EXPECT_EQ(Freed, (std::vector<int>{1, 2}));
    EXPECT_EQ(Ids(A), std::vector<int>{3});
}

TEST_F(ListOwnership, AddInsertExchangeAndNewItemKeepTheirPlaces) {
    TListObject<TCounted> List;
    // Add returns the index the new record got.
    EXPECT_EQ(List.Add(std::make_unique<TCounted>(1, &Freed)), 0);
    EXPECT_EQ(List.Add(std::make_unique<TCounted>(2, &Freed)), 1);
    List.Insert(0, std::make_unique<TCounted>(0, &Freed));
    List.Insert(3, std::make_unique<TCounted>(3, &Freed)); // at Count: appends
    List.Insert(2, std::make_unique<TCounted>(9, &Freed));
    EXPECT_EQ(Ids(List), (std::vector<int>{0, 1, 9, 2, 3}));
    // Exchange swaps only the two places and frees no record.
    List.Exchange(0, 4);
    EXPECT_EQ(Ids(List), (std::vector<int>{3, 1, 9, 2, 0}));
    // NewItem builds the record from its constructor arguments, appends it and returns a reference
    // to it.
    TCounted& Made = List.NewItem(8, &Freed);
    EXPECT_EQ(&Made, List.GetItem(5));
    EXPECT_TRUE(Freed.empty());
}

TEST_F(ListOwnership, IndexOutOfRangeRaisesAndChangesNothing) {
    TListObject<TCounted> List;
    Fill(List, {0, 1, 2});
    // Negative and too-large indexes both throw, for reads and for every changing call, and the
    // list keeps its contents.
    EXPECT_THROW(List.GetItem(-1), EListError);
    EXPECT_THROW(List.GetItem(3), EListError);
    EXPECT_THROW(List[3], EListError);
    EXPECT_THROW(List.Delete(3), EListError);
    EXPECT_THROW(List.Delete(-1), EListError);
    EXPECT_THROW(List.Exchange(0, 3), EListError);
    EXPECT_THROW(List.Exchange(-1, 0), EListError);
    EXPECT_THROW(List.Insert(5, std::make_unique<TCounted>(5, &Freed)), EListError);
    EXPECT_EQ(Freed, std::vector<int>{5}); // the rejected record was still freed
    EXPECT_EQ(Ids(List), (std::vector<int>{0, 1, 2}));
    try {
        List.Delete(7);
    } catch (const EListError& E) {
        // EListError carries the rejected index.
        EXPECT_EQ(E.Index(), 7);
    }
    TListObject<TCounted> Empty;
    EXPECT_THROW(Empty.GetItem(0), EListError);
}

TEST_F(ListOwnership, NullRecordIsRefused) {
    TListObject<TCounted> List;
    // A null pointer throws std::invalid_argument rather than EListError, and nothing is added.
    EXPECT_THROW(List.Add(nullptr), std::invalid_argument);
    EXPECT_THROW(List.Insert(0, nullptr), std::invalid_argument);
    EXPECT_EQ(List.Count(), 0);
}

// A record list in the manner of the cache: its compare records the last probe, and an
// insertion place is taken from that probe after a failed binary search.
struct TNum {
    explicit TNum(int V) : Value(V) {}
    int Value;
};

class TNumList : public TListObject<TNum> {
public:
    int Find(int Key) {
        // BinarySearch calls the lambda with an index and the key. The lambda returns -1, 0 or 1
        // for an item below, equal to or above the key, and stores the index and result of every
        // probe.
        return BinarySearch(Key, [this](int i, int K) {
            LastIndex = i;
            LastResult = (*this)[i].Value < K ? -1 : (*this)[i].Value > K ? 1 : 0;
            return LastResult;
        });
    }
    // Place for Key from what the failed search saw last.
    int InsertionPlace(int Key) {
        // The reset matters for an empty list: no probe happens, so LastIndex 0 and LastResult 0
        // give place 0.
        LastIndex = 0;
        LastResult = 0;
        if (Find(Key) >= 0)
            return -1;
        // With values 0 2 4 and key 3, a last probe at index 1 (2 < 3) gives 1 + 1 = 2, and a last
        // probe at index 2 (4 > 3) also gives 2.
        return LastResult < 0 ? LastIndex + 1 : LastIndex;
    }
    void SortByValue() {
        // The callback swaps the two records through Exchange when they are out of order and
        // returns whether it swapped.
        Sort([this](int A, int B) {
            if ((*this)[A].Value <= (*this)[B].Value)
                return false;
            Exchange(A, B);
            return true;
        });
    }
    std::vector<int> Values() const {
        std::vector<int> R;
        for (int i = 0; i < Count(); ++i)
            R.push_back((*this)[i].Value);
        return R;
    }
    int LastIndex = 0;
    int LastResult = 0;
};

TEST(ListBinarySearch, LastProbeOfAFailedSearchNeighboursTheInsertionPlace) {
    for (int N = 0; N <= 9; ++N) {
        TNumList List;
        std::vector<int> Even;
        for (int i = 0; i < N; ++i) {
            List.NewItem(2 * i);
            Even.push_back(2 * i);
        }
        // Odd keys from -1 to 2N+1 are never present, so every search fails. Each must land where
        // std::lower_bound puts the key, including before the first value and after the last.
        for (int Key = -1; Key <= 2 * N + 1; Key += 2) {
            SCOPED_TRACE(testing::Message() << "N=" << N << " Key=" << Key);
            const auto Expected = std::lower_bound(Even.begin(), Even.end(), Key) - Even.begin();
            EXPECT_EQ(List.InsertionPlace(Key), Expected);
        }
        for (int i = 0; i < N; ++i)
            EXPECT_EQ(List.Find(2 * i), i);
    }
}

TEST(ListBinarySearch, InsertingAtTheFoundPlaceKeepsARecordListSorted) {
    std::mt19937 Rng(42);
    TNumList List;
    std::vector<int> Added;
    for (int n = 0; n < 300; ++n) {
        const int V = static_cast<int>(Rng() % 1000);
        // A value already present gives -1 and is skipped, so each distinct value is stored once,
        // matching Added.
        const int Place = List.InsertionPlace(V);
        if (Place < 0)
            continue;
        List.Insert(Place, std::make_unique<TNum>(V));
        Added.push_back(V);
    }
    std::sort(Added.begin(), Added.end());
    EXPECT_EQ(List.Values(), Added);
}

TEST(ListBinarySearch, EmptyAndMissingAndDuplicates) {
    int Calls = 0;
    auto Never = [&Calls](int, int) { return ++Calls, 0; };
    // A count of 0 returns -1 without calling the compare.
    EXPECT_EQ(ListBinarySearch(0, 5, Never), -1);
    EXPECT_EQ(Calls, 0);

    const std::vector<int> V{1, 3, 3, 3, 8};
    // The arguments are count, key and compare. Keys 0, 4 and 9 fall below, between and above the
    // values.
    auto Cmp = [&V](int i, int K) { return V[i] < K ? -1 : V[i] > K ? 1 : 0; };
    EXPECT_EQ(ListBinarySearch(5, 0, Cmp), -1);
    EXPECT_EQ(ListBinarySearch(5, 4, Cmp), -1);
    EXPECT_EQ(ListBinarySearch(5, 9, Cmp), -1);
    EXPECT_EQ(ListBinarySearch(5, 1, Cmp), 0);
    EXPECT_EQ(ListBinarySearch(5, 8, Cmp), 4);
    EXPECT_EQ(ListBinarySearch(5, 3, Cmp), 2); // the first probe that hits
}

TEST(ListLinearSearch, ReturnsTheLowestMatchOrMinusOne) {
    const std::vector<int> V{5, 3, 3, 9};
    // V[i] - K is zero only on a match, and the lowest matching index is expected back.
    auto Cmp = [&V](int i, int K) { return V[i] - K; };
    EXPECT_EQ(ListLinearSearch(4, 3, Cmp), 1);
    EXPECT_EQ(ListLinearSearch(4, 9, Cmp), 3);
    EXPECT_EQ(ListLinearSearch(4, 4, Cmp), -1);
    EXPECT_EQ(ListLinearSearch(0, 5, Cmp), -1);
}

TEST(ListShellSort, CallsTheCallbackOnlyAsTheGapLoopSays) {
    std::vector<std::pair<int, int>> Calls;
    auto Record = [&Calls](int A, int B) {
        Calls.emplace_back(A, B);
        return false;
    };
    // Zero or one item needs no comparison, and two items give the single pair (0,1).
    ListShellSort(0, Record);
    ListShellSort(1, Record);
    EXPECT_TRUE(Calls.empty());
    ListShellSort(2, Record);
    EXPECT_EQ(Calls, (std::vector<std::pair<int, int>>{{0, 1}}));
    Calls.clear();
    ListShellSort(5, Record); // gap 2: (0,2) (1,3) (2,4); gap 1: four neighbours
    EXPECT_EQ(Calls, (std::vector<std::pair<int, int>>{
                         {0, 2}, {1, 3}, {2, 4}, {0, 1}, {1, 2}, {2, 3}, {3, 4}}));
}

TEST(ListShellSort, SortsRandomArraysLikeStdSort) {
    std::mt19937 Rng(7);
    for (int Round = 0; Round < 400; ++Round) {
        const int N = static_cast<int>(Rng() % 70);
        const int Range = Round % 2 ? 5 : 1000; // many ties, or few
        std::vector<int> V(static_cast<std::size_t>(N));
        for (int& X : V)
            X = static_cast<int>(Rng() % Range);
        std::vector<int> Expected = V;
        std::sort(Expected.begin(), Expected.end());
        bool BadPair = false;
        ListShellSort(N, [&](int A, int B) {
            // Any call outside 0 <= A < B < N marks a bad pair.
            BadPair |= !(0 <= A && A < B && B < N);
            // Values are swapped only when strictly out of order, so equal values report no swap.
            if (V[A] <= V[B])
                return false;
            std::swap(V[A], V[B]);
            return true;
        });
        SCOPED_TRACE(testing::Message() << "round " << Round << " N=" << N);
        EXPECT_FALSE(BadPair);
        EXPECT_EQ(V, Expected);
    }
}

TEST(ListShellSort, RecordListSortsThroughExchange) {
    TNumList List;
    // Duplicates and negative values are included so that ties and signs are exercised.
    for (int V : {5, -2, 9, 5, 0, 7, -2, 3})
        List.NewItem(V);
    List.SortByValue();
    EXPECT_EQ(List.Values(), (std::vector<int>{-2, -2, 0, 3, 5, 5, 7, 9}));
}

TEST(TListString, AddGetSetDeleteAndRangeErrors) {
    TListString L;
    EXPECT_EQ(L.Add("one"), 0);
    EXPECT_EQ(L.Add("two"), 1);
    EXPECT_EQ(L.Add("three"), 2);
    // SetString replaces the string in place, and Delete(0) then moves both remaining strings
    // down.
    L.SetString(1, "TWO");
    L.Delete(0);
    EXPECT_EQ(L.Count(), 2);
    EXPECT_EQ(L.GetString(0), "TWO");
    EXPECT_EQ(L.GetString(1), "three");
    EXPECT_THROW(L.GetString(2), EListError);
    EXPECT_THROW(L.SetString(-1, "x"), EListError);
    EXPECT_THROW(L.Delete(2), EListError);
    L.Clear();
    EXPECT_EQ(L.Count(), 0);
    // Searching an emptied list gives -1.
    EXPECT_EQ(L.BinarySearch("TWO"), -1);
    EXPECT_EQ(L.LinearSearch("TWO"), -1);
}

TEST(TListString, SortIsOrdinalOverUnsignedBytes) {
    TListString L;
    // Upper case before lower, a prefix before its extensions, bytes above 0x7F last.
    const Lines Sorted{"", "B", "a", "ab", "abc", "b", "\x7F", "\x81\x40", "\x88\x9F", "\xFC\xFC"};
    for (const char* S :
         {"abc", "\x88\x9F", "b", "", "\x81\x40", "ab", "\xFC\xFC", "a", "B", "\x7F"})
        L.Add(S);
    L.Sort();
    Lines Got;
    for (int i = 0; i < L.Count(); ++i)
        Got.push_back(L.GetString(i));
    EXPECT_EQ(Got, Sorted);
    // All strings differ, so binary search must find each one at its sorted index.
    for (int i = 0; i < L.Count(); ++i)
        EXPECT_EQ(L.BinarySearch(Sorted[static_cast<std::size_t>(i)]), i);
    EXPECT_EQ(L.BinarySearch("aa"), -1);
    // A one-byte prefix of a stored string is not a match.
    EXPECT_EQ(L.BinarySearch("\x81"), -1);
}

TEST(TListString, EqualStringsBinaryFindsOneLinearFindsTheFirst) {
    TListString L;
    for (const char* S : {"m", "x", "m", "a"})
        L.Add(S);
    EXPECT_EQ(L.LinearSearch("m"), 0);
    L.Sort(); // a m m x
    const int Hit = L.BinarySearch("m");
    // After sorting to a m m x, either equal entry may be hit.
    EXPECT_TRUE(Hit == 1 || Hit == 2) << Hit;
    // The first "m" now sits at index 1, and matching is case-sensitive, so "M" is not found.
    EXPECT_EQ(L.LinearSearch("m"), 1);
    EXPECT_EQ(L.LinearSearch("M"), -1);
}

TEST(SplitToStringList, YieldsEveryTokenOfGetToken) {
    // An empty text yields no tokens. A trailing delimiter yields a final empty token, an empty
    // delimiter set keeps the whole text, and each character in the set splits.
    const struct {
        const char* Text;
        const char* Delimiters;
        Lines Expected;
    } Cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"a,", ",", {"a", ""}},
        {",", ",", {"", ""}},
        {"abc", ",", {"abc"}},
        {"", ",", {}},
        {"a b;c", " ;", {"a", "b", "c"}},
        {"abc", "", {"abc"}},
        // The trail byte 0x5C of the first character is no delimiter.
        {"\x95\x5C\\x", "\\", {"\x95\x5C", "x"}},
        // A lone lead byte at the end is a character of its own.
        {"a,\x81", ",", {"a", "\x81"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(SplitToStringList(C.Text, C.Delimiters), C.Expected);
    }
}

} // namespace

// Unlike TTXTFile, a bare CR ends a line here, so "a\r\r\nb" has a CR line end and then a CR LF
// one with an empty line between. A final line end adds no empty line, and the 0x5C trail byte
// stays inside its character.
TEST(TextToLines, SplitsAtEveryLineEndLikeAStringList) {
    const struct {
        std::string Text;
        std::vector<std::string> Lines;
    } Cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"\x95\x5C=1\r\n", {"\x95\x5C=1"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Text));
        EXPECT_EQ(TextToLines(C.Text), C.Lines);
    }
    // LinesToText ends every line with CR LF, the last one included, and an empty list gives empty
    // text.
    EXPECT_EQ(LinesToText({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(LinesToText({}), "");
}
