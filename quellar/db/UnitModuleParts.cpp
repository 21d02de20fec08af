// The child elements of one cache entry, found once per entry and then remembered.
#include "quellar/db/UnitModule.h"
#include "quellar/db/XMLNames.h"

#include <cstring>
#include <iterator>

namespace quellar {

namespace {

constexpr const char* kPartNames[] = {"info", "whois", "updated", "history", "ip32"};
constexpr std::size_t kNoPart = std::size(kPartNames);

// The part a child's name names, else kNoPart.
std::size_t PartNamed(const char* Name) {
    for (std::size_t Part = 0; Part < kNoPart; ++Part)
        if (Name[0] == kPartNames[Part][0] && std::strcmp(Name, kPartNames[Part]) == 0)
            return Part;
    return kNoPart;
}

// Remembers the first child of each part's name that is not remembered yet: an entry met
// for the first time is asked for most of its parts, and one walk over its children
// finds them all.
void FindParts(const Tm_WhoIs& Owner) {
    for (TXMLNode Child = Owner.Node.first_child(); Child; Child = Child.next_sibling())
        if (const std::size_t Part = PartNamed(Child.name()); Part != kNoPart && !Owner.Parts[Part])
            Owner.Parts[Part] = Child;
}

} // namespace

TXMLNode Tm_WhoIs_Db::PartOf(const Tm_WhoIs* Entry, TPart Part) const {
    const std::size_t Slot = static_cast<std::size_t>(Part);
    if (Entry == nullptr)
        return FirstChildNamed(Dummy.Node, kPartNames[Slot]);
    if (!Entry->Parts[Slot])
        FindParts(*Entry);
    return Entry->Parts[Slot];
}

std::string_view Tm_WhoIs_Db::PartText(const Tm_WhoIs* Entry, TPart Part) const {
    const TXMLNode Element = PartOf(Entry, Part);
    if (!Element)
        return {};
    return StoreOf(Entry).TextView(Element, {}).value_or(std::string_view());
}

void Tm_WhoIs_Db::SetPartText(Tm_WhoIs* Entry, TPart Part, std::string_view Text) {
    Tm_WhoIs& Owner = Target(Entry);
    if (const TXMLNode Element = PartOf(Entry, Part))
        StoreOf(Entry).SetText(Element, Text, {});
    else
        Owner.Parts[static_cast<std::size_t>(Part)] =
            StoreOf(Entry).SetText(Owner.Node, Text, kPartNames[static_cast<std::size_t>(Part)]);
}

void Tm_WhoIs_Db::DeletePart(Tm_WhoIs* Entry, TPart Part) {
    Tm_WhoIs& Owner = Target(Entry);
    Owner.Parts[static_cast<std::size_t>(Part)] = TXMLNode(); // before its node is freed
    StoreOf(Entry).DeletePath(Owner.Node, {kPartNames[static_cast<std::size_t>(Part)]});
}

} // namespace quellar
