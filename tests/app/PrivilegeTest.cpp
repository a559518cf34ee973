// The program as ordinary users meet it, installed as `cmake --install` lays
// it out (here in a folder of the test's, with a group of the test's): the
// window's process never holds a capability, even while its helper diverts an
// interface, so a Qt plugin that a user makes it load sees none; a user
// outside the group is told which group and how to join it; a user ends only
// their own connections. The users and the group are made for the test and
// always removed; the program runs from the installed copy, so the checkout
// may lie where other users cannot enter.
#include "tests/app/ChildProcess.h"
#include "tests/support/NetNs.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string HostV4 = "10.77.51.1";
const std::string PeerV4 = "10.77.51.2";
constexpr gid_t NoGroup = 65534;

// 100 ms each way for every packet of either direction.
const char* const DelayProfile =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<simulator-profile>\n"
    "<general><direction>2</direction><cardindex>0</cardindex></general>\n"
    "<latency><enabled>true</enabled><type>0</type><delayfrom>100</delayfrom>"
    "<impact>100</impact></latency>\n</simulator-profile>\n";

std::string Quoted(const std::string& Text) {
    return "'" + Text + "'";
}

bool HasTool(const std::string& Name) {
    return NetNs::Run("command -v " + Name + " >/dev/null 2>&1") == 0;
}

uid_t UidOf(const std::string& User) {
    const passwd* Entry = getpwnam(User.c_str());
    return Entry ? Entry->pw_uid : 0;
}

// A group and two users, one in it and one not, removed again.
struct TTestUsers {
    std::string Group = NetNs::UniqueName("lbg");
    std::string Member = NetNs::UniqueName("lbm");
    std::string Outsider = NetNs::UniqueName("lbo");

    TTestUsers() {
        NetNs::Output("groupadd " + Group);
        NetNs::Output("useradd -M -N -g " + std::to_string(NoGroup) + " -G " + Group + " " +
                      Member);
        NetNs::Output("useradd -M -N -g " + std::to_string(NoGroup) + " " + Outsider);
    }
    ~TTestUsers() {
        for (const std::string& User : {Member, Outsider})
            NetNs::Run("userdel -f " + User + " 2>/dev/null");
        NetNs::Run("groupdel " + Group + " 2>/dev/null");
    }
};

// The install in a root-owned folder outside the checkout, with the plugin,
// the profile, a /dev/net/tun node the users may open and a private folder
// per user.
struct TInstall {
    std::string Dir;

    TInstall(const TTestUsers& Users, const std::string& Base) {
        std::string Template = Base + "/lbpriv.XXXXXX";
        Dir = mkdtemp(Template.data());
        NetNs::Output("chmod 0755 " + Dir);
        NetNs::Output("LINKBENCH_INSTALL_GROUP=" + Users.Group +
                      " " LB_CMAKE_COMMAND " --install " LB_BUILD_DIR " --prefix " + Dir +
                      " >/dev/null");
        NetNs::Output("mkdir -p " + Dir + "/plugins/generic && cp " LB_CAPSPY_PATH " " + Dir +
                      "/plugins/generic/ && cp " LB_TERMINATE_PATH " " + Dir +
                      "/bin/ && chmod -R a+rX " + Dir + "/plugins " + Dir + "/bin");
        std::ofstream(Dir + "/profile.xml") << DelayProfile;
        NetNs::Output("chmod 0644 " + Dir + "/profile.xml");
        NetNs::Output("mknod " + Dir + "/tun c 10 200 && chmod 0666 " + Dir + "/tun");
        for (const std::string& User : {Users.Member, Users.Outsider}) {
            std::string Command = "install -d -m 0700 -o " + User;
            Command += " " + Dir + "/" + User;
            NetNs::Output(Command);
        }
    }
    ~TInstall() { std::filesystem::remove_all(Dir); }

    std::string Helper() const { return Dir + "/libexec/linkbench/linkbench-helper"; }

    // A shell command that runs Command as User in namespace Ns with the
    // installed helper, where /dev/net/tun is open to all (only in the
    // namespace's own mount namespace, which ip netns exec makes).
    std::string AsUser(const std::string& User, const std::string& Ns,
                       const std::string& Command) const {
        const std::string Home = Dir + "/" + User;
        return "ip netns exec " + Ns + " sh -c " +
               Quoted("mount --bind " + Dir + "/tun /dev/net/tun && exec setpriv --reuid=" + User +
                      " --regid=" + std::to_string(NoGroup) +
                      " --init-groups -- env -i PATH=/usr/bin:/bin HOME=" + Home +
                      " XDG_RUNTIME_DIR=" + Home + " XDG_CONFIG_HOME=" + Home +
                      "/config QT_QPA_PLATFORM=offscreen LINKBENCH_DRIVER=linux "
                      "LINKBENCH_HELPER=" +
                      Helper() + " " + Command);
    }
};

// A folder for the install where file capabilities and device nodes count:
// neither nosuid nor nodev, and a file system that stores capabilities (some
// overlay and network file systems do not). Empty when there is none.
std::string InstallBase() {
    for (const char* Base : {"/tmp", "/var/tmp"}) {
        struct statvfs Status {};
        if (statvfs(Base, &Status) != 0 || (Status.f_flag & (ST_NOSUID | ST_NODEV)))
            continue;
        const std::string Probe = std::string(Base) + "/lbcap" + std::to_string(getpid());
        std::string Command = "touch " + Probe;
        Command += " && setcap cap_net_raw+ep " + Probe + " 2>/dev/null";
        const bool Stored = NetNs::Run(Command) == 0;
        std::filesystem::remove(Probe);
        if (Stored)
            return Base;
    }
    return {};
}

class Privilege : public ::testing::Test {
protected:
    void SetUp() override {
        LB_REQUIRE(NetNs::Available(),
                   "needs root: network namespaces, test users, file capabilities");
        for (const char* Tool : {"setcap", "setpriv", "useradd", "groupadd", "mknod"})
            LB_REQUIRE(HasTool(Tool),
                       std::string(Tool) + " is missing (scripts/install-deps.sh installs it)");
        const std::string Base = InstallBase();
        LB_REQUIRE(!Base.empty(), "/tmp and /var/tmp are mounted nosuid or nodev, or keep no file "
                                  "capabilities: the installed helper could not have its own");
        Users = std::make_unique<TTestUsers>();
        Install = std::make_unique<TInstall>(*Users, Base);
        Net = std::make_unique<NetNs::TTwoHosts>("lbp", HostV4, PeerV4);
    }

    std::unique_ptr<TChildProcess> Run(const std::string& Command, const std::string& Log) {
        return std::make_unique<TChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec " + Command},
            std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
            Install->Dir + "/" + Log);
    }

    std::unique_ptr<TTestUsers> Users;
    std::unique_ptr<TInstall> Install;
    std::unique_ptr<NetNs::TTwoHosts> Net;
};

TEST_F(Privilege, APluginTheProgramLoadsSeesNoCapabilityWhileItDivertsAndDelays) {
    const std::string Spy = Install->Dir + "/" + Users->Member + "/capeff";
    auto Program =
        Run(Install->AsUser(Users->Member, Net->Host.Name(),
                            "QT_PLUGIN_PATH=" + Install->Dir +
                                "/plugins QT_QPA_GENERIC_PLUGINS=capspy CAPSPY_OUT=" + Spy + " " +
                                Install->Dir + "/bin/linkbench /hide " + "/runtime:10 " +
                                Install->Dir + "/profile.xml"),
            "stderr");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_GE(NetNs::MinimumRtt(Net->Peer, HostV4), 190.0) << Program->Stderr();
    const std::optional<int> Status = Program->Wait(30);
    ASSERT_TRUE(Status) << Program->Stderr();
    EXPECT_EQ(*Status, 0) << Program->Stderr();

    std::ifstream Seen(Spy);
    std::string Line;
    ASSERT_TRUE(std::getline(Seen, Line)) << "the plugin was not loaded: " << Program->Stderr();
    EXPECT_EQ(Line, "CapEff:\t0000000000000000");
    EXPECT_GT(NetNs::MinimumRtt(Net->Peer, HostV4), 0);
}

// An old installation gave the program file the capabilities itself: they
// are gone before Qt loads anything.
TEST_F(Privilege, AProgramFileWithCapabilitiesDropsThemBeforeQtStarts) {
    const std::string Program = Install->Dir + "/bin/linkbench";
    NetNs::Output("setcap cap_net_admin,cap_net_raw,cap_bpf+ep " + Program);
    const std::string Spy = Install->Dir + "/" + Users->Member + "/capeff";
    auto Run = this->Run(
        Install->AsUser(Users->Member, Net->Host.Name(),
                        "LINKBENCH_DRIVER=memory QT_PLUGIN_PATH=" + Install->Dir +
                            "/plugins QT_QPA_GENERIC_PLUGINS=capspy CAPSPY_OUT=" + Spy + " " +
                            Program + " /hide /runtime:1 " + Install->Dir + "/profile.xml"),
        "stderr");
    const std::optional<int> Status = Run->Wait(30);
    ASSERT_TRUE(Status) << Run->Stderr();
    EXPECT_EQ(*Status, 0) << Run->Stderr();
    std::ifstream Seen(Spy);
    std::string Line;
    ASSERT_TRUE(std::getline(Seen, Line)) << "the plugin was not loaded: " << Run->Stderr();
    EXPECT_EQ(Line, "CapEff:\t0000000000000000");
}

TEST_F(Privilege, AUserOutsideTheGroupIsToldWhichGroupAndHowToJoin) {
    auto Program = Run(
        Install->AsUser(Users->Outsider, Net->Host.Name(), Install->Dir + "/bin/linkbench /hide"),
        "stderr");
    const std::optional<int> Status = Program->Wait(30);
    ASSERT_TRUE(Status) << Program->Stderr();
    EXPECT_NE(*Status, 0);
    const std::string Stderr = Program->Stderr();
    EXPECT_NE(Stderr.find("only members of the group " + Users->Group +
                          " may use the network driver (" + Install->Helper() + ")"),
              std::string::npos)
        << Stderr;
    EXPECT_NE(Stderr.find("usermod -aG " + Users->Group + " " + Users->Outsider), std::string::npos)
        << Stderr;
}

// A connection on the namespace's loopback, both ends opened by User; the
// child holds it until killed.
class TConnection {
public:
    TConnection(const NetNs::TNamespace& Ns, uid_t User, uint16_t Port) : Port(Port) {
        int Ready[2];
        if (pipe(Ready) != 0)
            throw std::runtime_error("pipe");
        const std::string Path = "/run/netns/" + Ns.Name();
        FPid = fork();
        if (FPid == 0) {
            close(Ready[0]);
            const int Target = open(Path.c_str(), O_RDONLY);
            if (Target < 0 || setns(Target, CLONE_NEWNET) != 0 || setgroups(0, nullptr) != 0 ||
                setgid(NoGroup) != 0 || setuid(User) != 0)
                _exit(1);
            sockaddr_in Address{};
            Address.sin_family = AF_INET;
            Address.sin_port = htons(Port);
            Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const int Listener = socket(AF_INET, SOCK_STREAM, 0);
            const int Client = socket(AF_INET, SOCK_STREAM, 0);
            if (bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
                listen(Listener, 1) != 0 ||
                connect(Client, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
                accept(Listener, nullptr, nullptr) < 0)
                _exit(2);
            sockaddr_in Local{};
            socklen_t Size = sizeof Local;
            getsockname(Client, reinterpret_cast<sockaddr*>(&Local), &Size);
            const uint16_t ClientPort = ntohs(Local.sin_port);
            if (write(Ready[1], &ClientPort, sizeof ClientPort) != sizeof ClientPort)
                _exit(3);
            pause();
            _exit(0);
        }
        close(Ready[1]);
        if (read(Ready[0], &ClientPort, sizeof ClientPort) != sizeof ClientPort)
            ClientPort = 0;
        close(Ready[0]);
    }
    ~TConnection() {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }

    const uint16_t Port;
    uint16_t ClientPort = 0;

private:
    pid_t FPid = -1;
};

TEST_F(Privilege, AUserEndsTheirOwnConnectionsButNotAnotherUsers) {
    Net->Host.Exec("ip link set lo up");
    const TConnection Theirs(Net->Host, UidOf(Users->Outsider), 5301);
    const TConnection Own(Net->Host, UidOf(Users->Member), 5302);
    ASSERT_NE(Theirs.ClientPort, 0);
    ASSERT_NE(Own.ClientPort, 0);
    const auto Established = [&](uint16_t Port) {
        return Net->Host.Output("ss -Htn state established sport = :" + std::to_string(Port) +
                                " | wc -l");
    };
    const auto End = [&](const TConnection& Connection) {
        auto Tool = Run(Install->AsUser(Users->Member, Net->Host.Name(),
                                        Install->Dir + "/bin/lb_terminate 127.0.0.1 " +
                                            std::to_string(Connection.ClientPort) + " 127.0.0.1 " +
                                            std::to_string(Connection.Port) + " 1>&2"),
                        "terminate" + std::to_string(Connection.Port));
        const std::optional<int> Status = Tool->Wait(30);
        return std::pair{Status.value_or(-1), Tool->Stderr()};
    };

    const auto [TheirsStatus, TheirsText] = End(Theirs);
    EXPECT_EQ(TheirsStatus, 1) << TheirsText;
    EXPECT_NE(TheirsText.find("it belongs to " + Users->Outsider +
                              ", and only its owner or root may terminate it"),
              std::string::npos)
        << TheirsText;
    EXPECT_EQ(Established(5301), "1\n");

    const auto [OwnStatus, OwnText] = End(Own);
    EXPECT_EQ(OwnStatus, 0) << OwnText;
    EXPECT_EQ(Established(5302), "0\n");
}

} // namespace
