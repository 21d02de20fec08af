// The child elements of one cache entry, found once per entry and then remembered.
#include "quellar/db/UnitModule.h"
#include "quellar/db/XMLNames.h"

namespace quellar {

namespace {

constexpr const char* kPartNames[] = {"info", "whois", "updated", "history", "ip32"};

} // namespace

TXMLNode Tm_WhoIs_Db::PartOf(const Tm_WhoIs* Entry, TPart Part) const {
    const Tm_WhoIs& Owner = Target(Entry);
    // Part doubles as the index into Parts and kPartNames, so the order of the names is the order
    // of the TPart values.
    TXMLNode& Known = Owner.Parts[static_cast<std::size_t>(Part)];
    // For a null Entry, and whenever the remembered node is null, the lookup is redone. A part
    // added later is then found on the next call.
    if (Entry == nullptr || !Known)
        Known = FirstChildNamed(Owner.Node, kPartNames[static_cast<std::size_t>(Part)]);
    return Known;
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

// The remembered node is cleared even when no such element exists, and DeletePath then does
// nothing.
void Tm_WhoIs_Db::DeletePart(Tm_WhoIs* Entry, TPart Part) {
    Tm_WhoIs& Owner = Target(Entry);
    Owner.Parts[static_cast<std::size_t>(Part)] = TXMLNode(); // before its node is freed
    StoreOf(Entry).DeletePath(Owner.Node, {kPartNames[static_cast<std::size_t>(Part)]});
}

} // namespace quellar
