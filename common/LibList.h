// Owning record lists, a plain string list and the token splitter.
//
// A record in a TListObject belongs to the list: Delete, Clear and destruction free it
// (a record that needs more than its memory released does it in its destructor). Record
// lists derive from TListObject<Record> and drive its searches and sort with callables,
// usually lambdas that capture the record list itself.
#pragma once

#include "common/LibFind.h"
#include "common/LibSort.h"
#include "common/LibStr.h"
#include "common/LineSplit.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An index out of range; the operation that raised it changed nothing.
class EListError : public std::out_of_range {
public:
    explicit EListError(int Index);
    int Index() const { return BadIndex; }

private:
    int BadIndex;
};

namespace LibListDetail {
// Throws EListError unless 0 <= Index < Count.
void CheckIndex(int Index, int Count);
// Throws std::invalid_argument: a list holds records, never null.
[[noreturn]] void NullItem();
} // namespace LibListDetail

template <class T> class TListObject {
public:
    using Record = T;

    TListObject() = default;
    TListObject(const TListObject&) = delete;
    TListObject& operator=(const TListObject&) = delete;
    TListObject(TListObject&&) noexcept = default;
    TListObject& operator=(TListObject&& Other) noexcept {
        if (this != &Other) {
            Clear();
            Items = std::move(Other.Items);
            ++Changes;
        }
        return *this;
    }
    virtual ~TListObject() { Clear(); }

    int Count() const { return static_cast<int>(Items.size()); }
    // Grows with every change of the list's order or members (not of the records
    // themselves): what is derived from the list is stale once it has moved.
    std::uint64_t ChangeCount() const { return Changes; }

    // Takes ownership; returns the index of the new last item.
    int Add(std::unique_ptr<T> Item) {
        if (!Item)
            LibListDetail::NullItem();
        Items.push_back(std::move(Item));
        ++Changes;
        return Count() - 1;
    }

    // Creates a record from Args, appends it and returns it.
    template <class... Args> T& NewItem(Args&&... A) {
        auto Item = std::make_unique<T>(std::forward<Args>(A)...);
        T& Ref = *Item;
        Add(std::move(Item));
        return Ref;
    }

    // Takes ownership; Index may be Count (append).
    void Insert(int Index, std::unique_ptr<T> Item) {
        LibListDetail::CheckIndex(Index, Count() + 1);
        if (!Item)
            LibListDetail::NullItem();
        Items.insert(Items.begin() + Index, std::move(Item));
        ++Changes;
    }

    // Frees the record at Index, then closes the gap.
    void Delete(int Index) {
        LibListDetail::CheckIndex(Index, Count());
        Items[static_cast<std::size_t>(Index)].reset();
        Items.erase(Items.begin() + Index);
        ++Changes;
    }

    void Exchange(int A, int B) {
        LibListDetail::CheckIndex(A, Count());
        LibListDetail::CheckIndex(B, Count());
        std::swap(Items[static_cast<std::size_t>(A)], Items[static_cast<std::size_t>(B)]);
        ++Changes;
    }

    // Frees the records in ascending index order, then empties the list.
    void Clear() {
        for (auto& Item : Items)
            Item.reset();
        Items.clear();
        ++Changes;
    }

    T* GetItem(int Index) const {
        LibListDetail::CheckIndex(Index, Count());
        return Items[static_cast<std::size_t>(Index)].get();
    }
    T& operator[](int Index) const { return *GetItem(Index); }

    template <class K, TListKeyCompare<K> F> int BinarySearch(const K& Key, F&& Compare) const {
        return ListBinarySearch(Count(), Key, std::forward<F>(Compare));
    }
    template <class K, TListKeyCompare<K> F> int LinearSearch(const K& Key, F&& Compare) const {
        return ListLinearSearch(Count(), Key, std::forward<F>(Compare));
    }
    template <TListPairOrder F> void Sort(F&& Order) {
        ListShellSort(Count(), std::forward<F>(Order));
    }

private:
    std::vector<std::unique_ptr<T>> Items;
    std::uint64_t Changes = 0;
};

// A list of plain strings. Comparison is ordinal: unsigned bytes from the first, and a
// string sorts before any longer string it is a prefix of. No case or width folding.
class TListString {
public:
    int Count() const { return static_cast<int>(Items.size()); }
    int Add(std::string_view Text);
    void Delete(int Index);
    void Clear() { Items.clear(); }

    const std::string& GetString(int Index) const;
    void SetString(int Index, std::string_view Text);

    // For a list sorted by Sort; any one of several equal strings.
    int BinarySearch(std::string_view Text) const;
    // The lowest index of an equal string.
    int LinearSearch(std::string_view Text) const;
    // Ascending order.
    void Sort();

private:
    int Compare(int Index, std::string_view Text) const;

    std::vector<std::string> Items;
};

// Every token that TTokenizer::GetToken yields for Text and Delimiters, empty tokens
// included.
std::vector<std::string> SplitToStringList(std::string_view Text, std::string_view Delimiters);

// The lines of a text, as a string list takes them: a line ends at CR LF, CR or LF, and
// a line end at the very end adds no empty line.
std::vector<std::string> TextToLines(std::string_view Text);
// Every line followed by CR LF.
std::string LinesToText(const std::vector<std::string>& Lines);

// True when Seen holds for one of the lines TextToLines gives, without copying them.
template <class Predicate> bool AnyLine(std::string_view Text, Predicate Seen) {
    std::size_t Pos = 0;
    for (std::string_view Line; NextLineOf(Text, Pos, Line);)
        if (Seen(Line))
            return true;
    return false;
}
