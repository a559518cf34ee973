#pragma once
// Test beds on real traffic: network namespaces and veth pairs with names
// unique to this process, removed in the destructor even when a test fails.
// Needs root (CAP_NET_ADMIN and CAP_SYS_ADMIN).
#include <string>

// In a GoogleTest test or fixture: skips when Condition is false, or fails
// where skipping is not allowed.
#define LB_REQUIRE(Condition, Why)                                                                 \
    do {                                                                                           \
        if (!(Condition)) {                                                                        \
            if (NetNs::SkipAllowed())                                                              \
                GTEST_SKIP() << (Why);                                                             \
            FAIL() << (Why) << " (LINKBENCH_NO_SKIP is set: no skipping)";                         \
        }                                                                                          \
    } while (false)

namespace NetNs {

// True when this process may create namespaces; tests skip otherwise.
bool Available();

// Whether a test may skip when what it needs (root, namespaces, a mount) is
// missing. Where LINKBENCH_NO_SKIP is set (CI sets it) it may not: such a test
// fails, so a runner without namespaces cannot pass by skipping every test on
// real traffic.
bool SkipAllowed();

// Runs a shell command; returns its exit status.
int Run(const std::string& Command);
// Runs a shell command and returns its standard output; throws on failure.
std::string Output(const std::string& Command);

// A name unique to this process and call: Prefix + pid + counter, at most
// 15 characters so it also fits an interface name.
std::string UniqueName(const std::string& Prefix);

class TNamespace {
public:
    explicit TNamespace(const std::string& Prefix = "lbt");
    ~TNamespace();
    TNamespace(const TNamespace&) = delete;
    TNamespace& operator=(const TNamespace&) = delete;

    const std::string& Name() const { return FName; }
    // Runs a shell command inside the namespace; throws when it fails.
    void Exec(const std::string& Command) const;
    int Try(const std::string& Command) const;
    std::string Output(const std::string& Command) const;

private:
    std::string FName;
};

// Moves the calling thread into a namespace and back out in the destructor.
class TEnter {
public:
    explicit TEnter(const TNamespace& Ns);
    ~TEnter();
    TEnter(const TEnter&) = delete;
    TEnter& operator=(const TEnter&) = delete;

private:
    int FOriginal = -1;
};

// A veth pair with one end in each namespace, both up. Removing either
// namespace removes the pair.
struct TVeth {
    std::string NameA, NameB;
    TVeth(const TNamespace& A, const TNamespace& B, const std::string& Prefix = "lv");
};

// Two namespaces, "<Prefix>h" and "<Prefix>p", joined by a veth with an IPv4
// address in a /24 on each end: the host a program runs in and its peer.
struct TTwoHosts {
    TNamespace Host, Peer;
    TVeth Veth;
    TTwoHosts(const std::string& Prefix, const std::string& HostV4, const std::string& PeerV4);
};

// The smallest round-trip time of Count pings from a namespace, in
// milliseconds; 0 when none came back.
double MinimumRtt(const TNamespace& From, const std::string& To, int Count = 4);

} // namespace NetNs
