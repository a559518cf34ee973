#pragma once
// Named address groups. A group is identified only by its position in the
// list; names need not be unique and the list is kept in the order groups were
// added. Each group owns its address list; Assign makes a deep, independent copy.
#include "common/IPUtil.h"

#include <string>
#include <vector>

class TGroupList {
public:
    int Count() const { return static_cast<int>(FGroups.size()); }
    const std::string& Name(int Index) const;
    void SetName(int Index, const std::string& Name);
    void Add(const std::string& Name, const TIPAddrList& Addresses);
    void Delete(int Index);
    void Clear() { FGroups.clear(); }
    TIPAddrList& GroupAddresses(int Index);
    const TIPAddrList& GroupAddresses(int Index) const;
    void Assign(const TGroupList& Source);
    // False for a position outside the list; otherwise whether the group
    // holds an address equal to Addr (same family and value).
    bool Contains(int Index, const TIPAddr& Addr) const;

private:
    struct TGroup {
        std::string Name;
        TIPAddrList Addresses;
    };
    const TGroup& At(int Index) const;
    std::vector<TGroup> FGroups;
};
