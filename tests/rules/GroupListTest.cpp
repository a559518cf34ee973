/*
 * Checks that a copied TGroupList shares nothing with its source and that groups are addressed by
 * position. Both tests use two groups of the same name, so the name cannot tell them apart.
 * Positions outside the list are asked for as well.
 */
#include "rules/GroupList.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

TIPAddr V4(const char* Text) {
    return TIPAddr::FromIPv4(inet_addr(Text));
}

TEST(GroupList, AssignIsDeepAndIndependent) {
    TGroupList Source;
    Source.Add("a", TIPAddrList{{V4("10.0.0.1"), V4("10.0.0.2"), V4("10.0.0.3")}});
    Source.Add("a", TIPAddrList{{V4("10.0.1.1"), V4("10.0.1.2"), V4("10.0.1.3")}});
    TGroupList Copy;
    // Must be gone after Assign: the count is 2, not 3.
    Copy.Add("old", {});
    Copy.Assign(Source);

    ASSERT_EQ(Copy.Count(), 2);
    EXPECT_EQ(Copy.Name(1), "a");
    EXPECT_EQ(Copy.GroupAddresses(1), Source.GroupAddresses(1));
    Copy.GroupAddresses(0)[0] = V4("192.168.0.1");
    Copy.SetName(0, "b");
    EXPECT_EQ(Source.GroupAddresses(0)[0], V4("10.0.0.1"));
    EXPECT_EQ(Source.Name(0), "a");
}

TEST(GroupList, ContainsByPositionOnly) {
    TGroupList Groups;
    Groups.Add("same", TIPAddrList{{V4("10.0.0.1")}});
    Groups.Add("same", TIPAddrList{{V4("10.0.0.2")}});
    EXPECT_TRUE(Groups.Contains(1, V4("10.0.0.2")));
    EXPECT_FALSE(Groups.Contains(0, V4("10.0.0.2")));
    // Deleting moves the second group to position 0, which leaves 1 past the end.
    Groups.Delete(0);
    EXPECT_TRUE(Groups.Contains(0, V4("10.0.0.2")));
    EXPECT_FALSE(Groups.Contains(1, V4("10.0.0.2")));
    EXPECT_FALSE(Groups.Contains(-1, V4("10.0.0.2")));
}

} // namespace
