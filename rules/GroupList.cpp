/*
 * Keeps the groups in a vector and reaches them by position through At, which asserts the range;
 * Contains answers false for a bad position instead.
 */
#include "rules/GroupList.h"

#include "common/Assert.h"

const TGroupList::TGroup& TGroupList::At(int Index) const {
    LB_ASSERT(Index >= 0 && Index < Count());
    return FGroups[static_cast<size_t>(Index)];
}

const std::string& TGroupList::Name(int Index) const {
    return At(Index).Name;
}

void TGroupList::SetName(int Index, const std::string& Name) {
    const_cast<TGroup&>(At(Index)).Name = Name;
}

void TGroupList::Add(const std::string& Name, const TIPAddrList& Addresses) {
    FGroups.push_back({Name, Addresses});
}

void TGroupList::Delete(int Index) {
    // Called only for its range assertion. Erasing moves later groups down: after Delete(0), the
    // group at 2 is found at 1.
    At(Index);
    FGroups.erase(FGroups.begin() + Index);
}

// The reference holds only until the list is next changed by Add, Delete, Clear or Assign.
TIPAddrList& TGroupList::GroupAddresses(int Index) {
    return const_cast<TGroup&>(At(Index)).Addresses;
}

const TIPAddrList& TGroupList::GroupAddresses(int Index) const {
    return At(Index).Addresses;
}

void TGroupList::Assign(const TGroupList& Source) {
    if (&Source != this)
        FGroups = Source.FGroups;
}

bool TGroupList::Contains(int Index, const TIPAddr& Addr) const {
    if (Index < 0 || Index >= Count())
        return false;
    return FGroups[static_cast<size_t>(Index)].Addresses.Contains(Addr);
}
