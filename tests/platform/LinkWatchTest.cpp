// The link watch inside a network namespace of its own: quiet while nothing
// changes, and it hears a veth pair being added and deleted.
#include "platform/LinkWatch.h"

#include "tests/support/NetNs.h"

#include <gtest/gtest.h>
#include <poll.h>

namespace {

// Waits up to five seconds for announcements and reads them.
bool ChangedWithin(TLinkWatch& Watch) {
    pollfd Wait{Watch.Handle(), POLLIN, 0};
    return poll(&Wait, 1, 5000) == 1 && Watch.TakeChanges();
}

TEST(LinkWatch, HearsLinksAddedAndRemovedInItsNamespace) {
    LB_REQUIRE(NetNs::Available(), "needs root and network namespaces");
    NetNs::TNamespace Ns("lbwl");
    NetNs::TNamespace Elsewhere("lbwo");
    TLinkWatch Watch = [&Ns] {
        NetNs::TEnter Inside(Ns);
        return TLinkWatch();
    }();
    ASSERT_TRUE(Watch.IsOpen());
    EXPECT_FALSE(Watch.TakeChanges()) << "nothing announced yet";

    Elsewhere.Exec("ip link add " + NetNs::UniqueName("lwo") + " type veth peer name " +
                   NetNs::UniqueName("lwp"));
    pollfd Quiet{Watch.Handle(), POLLIN, 0};
    EXPECT_EQ(poll(&Quiet, 1, 300), 0) << "another namespace's links are not heard";

    const std::string A = NetNs::UniqueName("lwa"), B = NetNs::UniqueName("lwb");
    Ns.Exec("ip link add " + A + " type veth peer name " + B);
    EXPECT_TRUE(ChangedWithin(Watch)) << "added";
    EXPECT_FALSE(Watch.TakeChanges()) << "each announcement is read once";
    Ns.Exec("ip link del " + A);
    EXPECT_TRUE(ChangedWithin(Watch)) << "removed";
}

} // namespace
