#include "linux/network/set_ip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "linux/system/fake_system.h"
#include "linux/system/test_support.h"

namespace dorvane {
namespace {

constexpr const char* kIfcfg3 = "/etc/sysconfig/network-scripts/ifcfg-ens3";
constexpr const char* kIfcfg4 = "/etc/sysconfig/network-scripts/ifcfg-ens4";
constexpr const char* kIfcfgEth0 = "/etc/sysconfig/network-scripts/ifcfg-eth0";
constexpr const char* kIfcfgEth1 = "/etc/sysconfig/network-scripts/ifcfg-eth1";
constexpr const char* kInterfaces = "/etc/network/interfaces";
constexpr const char* kResolvConf = "/etc/resolv.conf";
constexpr const char* kNetplan = "/etc/netplan/50-cloud-init.yaml";
const std::vector<std::string> kNetworkFiles = {kIfcfg3,     kIfcfg4,     kIfcfgEth0, kIfcfgEth1,
                                                kInterfaces, kResolvConf, kNetplan};

const std::string kCycle = "ifconfig ens3 down;ifconfig ens3 up;ifconfig ens4 down;ifconfig ens4 up";
const std::vector<std::string> kBand7 = {"systemctl stop NetworkManager;systemctl disable NetworkManager", kCycle,
                                         "systemctl restart network"};
const std::vector<std::string> kBand8 = {"systemctl start NetworkManager;systemctl enable NetworkManager",
                                         "ifdown ens3;ifup ens3;ifdown ens4 ;ifup ens4 up",
                                         "systemctl restart NetworkManager",
                                         "nmcli c reload",
                                         "nmcli device reapply ens3",
                                         "nmcli device connect ens3"};
const std::vector<std::string> kOtherBand = {"service  NetworkManager stop;chkconfig NetworkManager off", kCycle,
                                             "service network restart"};
const std::vector<std::string> kFedora = {"nmcli con reload;nmcli con reload;nmcli con up ens3",
                                          "systemctl restart network"};
const std::vector<std::string> kInterfacesCase = {kCycle, "/etc/init.d/networking restart",
                                                  "/etc/init.d/networking stop", "/etc/init.d/networking start"};
const std::vector<std::string> kNetplanCase = {"sudo rm -r /etc/netplan/*.yaml",
                                               "sudo netplan apply;sudo service network-manager stop",
                                               "sudo netplan apply", kCycle};

const std::string kIfcfg3Text =
    "TYPE=Ethernet\nBOOTPROTO=static\nHWADDR=52:54:00:AB:CD:03\nIPADDR=192.0.2.10\nNETMASK=255.255.255.0\n"
    "GATEWAY=192.0.2.1\nDNS1=198.51.100.53\nDNS2=198.51.100.54\nDEFROUTE=yes\nIPV4_FAILURE_FATAL=yes\n"
    "IPV6INIT=no\nNAME=ens3\nDEVICE=ens3\nONBOOT=yes";
const std::string kIfcfg4Text =
    "TYPE=Ethernet\nBOOTPROTO=static\nIPADDR=203.0.113.10\nNETMASK=255.255.254.0\nDEFROUTE=yes\n"
    "IPV4_FAILURE_FATAL=yes\nNAME=ens4\nDEVICE=ens4\nONBOOT=yes";
const std::string kInterfacesText =
    "auto lo\niface lo inet loopback\nauto ens3\niface ens3 inet static\naddress 192.0.2.10\n"
    "netmask 255.255.255.0\ngateway 192.0.2.1\ndns-nameservers 198.51.100.53 198.51.100.54\nauto ens4\n"
    "iface ens4 inet static\naddress 203.0.113.10\nnetmask 255.255.254.0";
const std::string kNetplanText =
    "network:\n    renderer: networkd\n    ethernets:\n        ens3:\n            dhcp4: false\n"
    "            addresses: [192.0.2.10/24]\n            gateway4: 192.0.2.1\n            nameservers:\n"
    "                addresses: [198.51.100.53, 198.51.100.54]\n                search: []\n"
    "            optional: true\n        ens4:\n            addresses: [203.0.113.10/23]\n"
    "            optional: true\n    version: 2";
const std::string kResolvText = "nameserver 198.51.100.53\nnameserver 198.51.100.54\n";

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<Command> Shells(const std::vector<std::string>& texts) {
  std::vector<Command> commands;
  for (const std::string& text : texts) commands.push_back(Shell(text));
  return commands;
}

IpInfo Record() {
  return {{"ip", "192.0.2.10"},         {"gateway", "192.0.2.1"},    {"mask", "255.255.255.0"},
          {"dns1", "198.51.100.53"},    {"dns2", "198.51.100.54"},   {"mac", "52:54:00:AB:CD:03"},
          {"ip1", "203.0.113.10"},      {"gateway1", "203.0.113.1"}, {"mask1", "255.255.254.0"},
          {"mac1", "52:54:00:ab:cd:04"}};
}

// A guest with lo, ens3 and ens4 and the directories of every network file; nothing masks the
// creation modes, so they show as they are passed.
class SetIpTest : public ::testing::Test {
 protected:
  SetIpTest() : previousUmask_(::umask(0)) {
    fake_.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}, {"ens4", kMac4}}};
    fake_.MakeDir("/etc/sysconfig/network-scripts");
    fake_.MakeDir("/etc/network");
    fake_.MakeDir("/etc/netplan");
  }
  ~SetIpTest() override { ::umask(previousUmask_); }

  std::map<std::string, std::string> WrittenFiles() const {
    std::map<std::string, std::string> files;
    for (const std::string& path : kNetworkFiles) {
      if (auto text = fake_.FileText(path)) files[path] = *text;
    }
    return files;
  }

  mode_t previousUmask_;
  FakeSystem fake_;
  ScopedSystem scoped_{fake_};
};

// Each distribution and version runs exactly its family's commands, in order, and writes only its files.
TEST_F(SetIpTest, RunsTheCommandsOfEachDistributionAndVersion) {
  const std::vector<std::string> redHat = {kIfcfg3, kIfcfg4};
  const std::vector<std::string> interfaces = {kInterfaces, kResolvConf};
  const std::vector<std::string> netplan = {kNetplan};
  const std::vector<std::string> none;
  struct Case {
    std::string os;
    std::string ver;
    std::vector<std::string> commands;
    std::vector<std::string> files;
  } cases[] = {
      {"centos", "6", kOtherBand, redHat},
      {"centos", "6.1", kOtherBand, redHat},
      {"centos", "7", kBand7, redHat},
      {"CentOS", "7.9", kBand7, redHat},
      {"centos", "7.9.2009", kOtherBand, redHat},  // not one number
      {"centos", "7 ", kOtherBand, redHat},
      {"centos", "8", kBand8, redHat},
      {"centos", "8.5", kBand8, redHat},
      {"centos", "9", kBand8, redHat},
      {"centos", "10", kOtherBand, redHat},
      {"centos", "", kOtherBand, redHat},
      {"centos", "stream", kOtherBand, redHat},
      {"CentOS Linux", "7", kBand7, redHat},  // any name containing centos
      {"fedora", "36", Join({kFedora, kOtherBand}), redHat},
      {"Fedora", "8", Join({kFedora, kBand8}), redHat},
      {"fedora-asahi", "36", kOtherBand, redHat},  // the Fedora commands want the exact name
      {"rhel", "8", {}, none},
      {"rocky", "9", {}, none},
      {"", "7", {}, none},
      {"ubuntu", "16.04", kInterfacesCase, interfaces},
      {"ubuntu", "17", kInterfacesCase, interfaces},
      {"ubuntu", "17.04", kNetplanCase, netplan},
      {"ubuntu", "17.10", kNetplanCase, netplan},
      {"ubuntu", "22.04", kNetplanCase, netplan},
      {"Ubuntu", "18.04", kNetplanCase, netplan},
      {"ubuntu", "jammy", kInterfacesCase, interfaces},  // unreadable counts as 0
      {"ubuntu", "", {}, none},
      {"ubuntu ", "22.04", {}, none},
      {"debian", "11", kInterfacesCase, interfaces},
      {"debian", "12", kInterfacesCase, interfaces},
      {"debian", "18", Join({kInterfacesCase, kNetplanCase}), {kInterfaces, kResolvConf, kNetplan}},
      {"debian", "", {}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("os \"" + c.os + "\", version \"" + c.ver + "\"");
    for (const std::string& path : kNetworkFiles) fake_.Delete(path);
    fake_.commands.clear();
    fake_.enumerations = 0;
    IpInfo info = Record();
    SetIp(info, c.os, c.ver);
    EXPECT_EQ(fake_.commands, Shells(c.commands));
    std::vector<std::string> written;
    for (const auto& [path, text] : WrittenFiles()) written.push_back(path);
    std::vector<std::string> expectedFiles = c.files;
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(written, expectedFiles);
    EXPECT_EQ(info["name"], "ens3");
    EXPECT_EQ(info["name1"], "ens4");
    EXPECT_EQ(fake_.enumerations, 2);
    EXPECT_TRUE(fake_.sleeps.empty());
  }
}

// Both names are resolved, waiting for the interfaces if need be, before any file or command.
TEST_F(SetIpTest, ResolvesBothNamesFirst) {
  const std::vector<Interface> empty;
  fake_.interfaceScript = {empty, empty, empty, std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}, {"ens4", kMac4}}};
  std::vector<size_t> commandsAtPause;
  fake_.onSleep = [&](int) {
    commandsAtPause.push_back(fake_.commands.size());
    EXPECT_TRUE(WrittenFiles().empty());
  };
  IpInfo info = Record();
  SetIp(info, "centos", "7");
  EXPECT_EQ(fake_.sleeps, (std::vector<int>{5, 5}));
  EXPECT_EQ(commandsAtPause, (std::vector<size_t>{0, 0}));
  EXPECT_EQ(fake_.enumerations, 5);
  EXPECT_EQ(fake_.ShellTexts(), kBand7);
  EXPECT_EQ(WrittenFiles(), (std::map<std::string, std::string>{{kIfcfg3, kIfcfg3Text}, {kIfcfg4, kIfcfg4Text}}));
}

// The Red Hat step removes the usual files, recreates the first interface's file and truncates the
// second's in place, so only a file that was kept keeps its mode.
TEST_F(SetIpTest, WritesIfcfgFiles) {
  fake_.WriteFile(kIfcfgEth0, "stale");
  fake_.WriteFile(kIfcfgEth1, "stale");
  fake_.WriteFile(kIfcfg3, std::string(1000, '#'));
  fake_.WriteFile(kIfcfg4, std::string(1000, '#'));
  ASSERT_EQ(::chmod(fake_.HostPath(kIfcfg3).c_str(), 0600), 0);
  ASSERT_EQ(::chmod(fake_.HostPath(kIfcfg4).c_str(), 0600), 0);
  IpInfo info = Record();
  SetIp(info, "centos", "7");
  EXPECT_EQ(WrittenFiles(), (std::map<std::string, std::string>{{kIfcfg3, kIfcfg3Text}, {kIfcfg4, kIfcfg4Text}}));
  EXPECT_EQ(fake_.Mode(kIfcfg3), 0644u);
  EXPECT_EQ(fake_.Mode(kIfcfg4), 0600u);
  IpInfo expected = Record();
  expected["name"] = "ens3";
  expected["name1"] = "ens4";
  EXPECT_EQ(info, expected);
}

// The Debian step with a version above 17 writes dotted masks to the interfaces file, the resolver file
// through its link, and prefix lengths to the netplan file, which stay in the map.
TEST_F(SetIpTest, WritesDebianFiles) {
  fake_.WriteFile(kInterfaces, std::string(1000, '#'));
  ASSERT_EQ(::chmod(fake_.HostPath(kInterfaces).c_str(), 0600), 0);
  fake_.MakeDir("/run/resolvconf");
  fake_.MakeSymlink("../run/resolvconf/resolv.conf", kResolvConf);
  IpInfo info = Record();
  SetIp(info, "Debian", "18");
  EXPECT_EQ(WrittenFiles(), (std::map<std::string, std::string>{
                                {kInterfaces, kInterfacesText}, {kResolvConf, kResolvText}, {kNetplan, kNetplanText}}));
  EXPECT_EQ(fake_.FileText("/run/resolvconf/resolv.conf"), kResolvText);
  struct stat st;
  ASSERT_EQ(::lstat(fake_.HostPath(kResolvConf).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(fake_.Mode("/run/resolvconf/resolv.conf"), 0666u);
  EXPECT_EQ(fake_.Mode(kInterfaces), 0600u);
  EXPECT_EQ(fake_.Mode(kNetplan), 0666u);
  EXPECT_EQ(info["mask"], "24");
  EXPECT_EQ(info["mask1"], "23");
}

// An empty second resolver gives a bare "nameserver" line; a fresh interfaces file gets mode 0644.
TEST_F(SetIpTest, WritesBareNameserverForEmptyDns) {
  IpInfo info = Record();
  info["dns2"] = "";
  SetIp(info, "ubuntu", "16.04");
  EXPECT_EQ(fake_.FileText(kResolvConf), "nameserver 198.51.100.53\nnameserver\n");
  EXPECT_EQ(fake_.Mode(kResolvConf), 0666u);
  EXPECT_EQ(fake_.Mode(kInterfaces), 0644u);
  EXPECT_EQ(info["mask"], "255.255.255.0");  // only the netplan way converts
}

// When both interfaces resolve to one name, the second file replaces the first, and the Debian files
// name it in both blocks.
TEST_F(SetIpTest, BothInterfacesWithOneName) {
  const std::string cycle = "ifconfig eth0 down;ifconfig eth0 up;ifconfig eth0 down;ifconfig eth0 up";
  IpInfo info = Record();
  info["mac"] = "52:54:00:ab:cd:99";
  info["mac1"] = "";
  SetIp(info, "centos", "7");
  EXPECT_EQ(WrittenFiles(), (std::map<std::string, std::string>{
                                {kIfcfgEth0,
                                 "TYPE=Ethernet\nBOOTPROTO=static\nIPADDR=203.0.113.10\nNETMASK=255.255.254.0\n"
                                 "DEFROUTE=yes\nIPV4_FAILURE_FATAL=yes\nNAME=eth0\nDEVICE=eth0\nONBOOT=yes"}}));
  EXPECT_EQ(fake_.ShellTexts(),
            (std::vector<std::string>{"systemctl stop NetworkManager;systemctl disable NetworkManager", cycle,
                                      "systemctl restart network"}));

  fake_.commands.clear();
  SetIp(info, "ubuntu", "22.04");
  EXPECT_EQ(fake_.FileText(kNetplan),
            "network:\n    renderer: networkd\n    ethernets:\n        eth0:\n            dhcp4: false\n"
            "            addresses: [192.0.2.10/24]\n            gateway4: 192.0.2.1\n            nameservers:\n"
            "                addresses: [198.51.100.53, 198.51.100.54]\n                search: []\n"
            "            optional: true\n        eth0:\n            addresses: [203.0.113.10/23]\n"
            "            optional: true\n    version: 2");
  EXPECT_EQ(fake_.ShellTexts(), (std::vector<std::string>{"sudo rm -r /etc/netplan/*.yaml",
                                                          "sudo netplan apply;sudo service network-manager stop",
                                                          "sudo netplan apply", cycle}));
}

// A first interface that is itself eth1 keeps its file, though the step removes ifcfg-eth1 first.
TEST_F(SetIpTest, FirstInterfaceNamedEth1) {
  fake_.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"eth1", kMac3}, {"eth0", kMac4}}};
  fake_.WriteFile(kIfcfgEth0, "stale");
  fake_.WriteFile(kIfcfgEth1, "stale");
  IpInfo info = Record();
  SetIp(info, "centos", "8");
  EXPECT_EQ(WrittenFiles(),
            (std::map<std::string, std::string>{
                {kIfcfgEth1,
                 "TYPE=Ethernet\nBOOTPROTO=static\nHWADDR=52:54:00:AB:CD:03\nIPADDR=192.0.2.10\n"
                 "NETMASK=255.255.255.0\nGATEWAY=192.0.2.1\nDNS1=198.51.100.53\nDNS2=198.51.100.54\n"
                 "DEFROUTE=yes\nIPV4_FAILURE_FATAL=yes\nIPV6INIT=no\nNAME=eth1\nDEVICE=eth1\nONBOOT=yes"},
                {kIfcfgEth0,
                 "TYPE=Ethernet\nBOOTPROTO=static\nIPADDR=203.0.113.10\nNETMASK=255.255.254.0\n"
                 "DEFROUTE=yes\nIPV4_FAILURE_FATAL=yes\nNAME=eth0\nDEVICE=eth0\nONBOOT=yes"}}));
  EXPECT_EQ(
      fake_.ShellTexts(),
      (std::vector<std::string>{"systemctl start NetworkManager;systemctl enable NetworkManager",
                                "ifdown eth1;ifup eth1;ifdown eth0 ;ifup eth0 up", "systemctl restart NetworkManager",
                                "nmcli c reload", "nmcli device reapply eth1", "nmcli device connect eth1"}));
}

// Each file is whole on disk before the first command after it runs.
TEST_F(SetIpTest, FilesAreCompleteBeforeCommandsRun) {
  std::map<std::string, std::map<std::string, std::string>> seen;  // command -> files at that moment
  fake_.onRun = [&](const Command& command) {
    seen.emplace(command.args.back(), WrittenFiles());
    return Exited(0);
  };
  IpInfo info = Record();
  SetIp(info, "centos", "7");
  EXPECT_EQ(seen[kBand7[0]], (std::map<std::string, std::string>{{kIfcfg3, kIfcfg3Text}, {kIfcfg4, kIfcfg4Text}}));

  for (const std::string& path : kNetworkFiles) fake_.Delete(path);
  seen.clear();
  info = Record();
  SetIp(info, "debian", "18");
  EXPECT_EQ(seen[kCycle],
            (std::map<std::string, std::string>{{kInterfaces, kInterfacesText}, {kResolvConf, kResolvText}}));
  EXPECT_EQ(seen[kNetplanCase[1]][kNetplan], kNetplanText);
}

// Missing directories leave their files unwritten, and every command still runs.
TEST_F(SetIpTest, UnopenableFilesStillRunTheCommands) {
  fake_.Delete("/etc");
  IpInfo info = Record();
  SetIp(info, "centos", "7");
  SetIp(info, "debian", "18");
  EXPECT_EQ(fake_.ShellTexts(), Join({kBand7, kInterfacesCase, kNetplanCase}));
  EXPECT_TRUE(WrittenFiles().empty());
}

// Every network file stays open until SetIp returns and is then closed, the last opened first; the
// resolver file is closed as soon as it is written.
TEST(SetIpClosingTest, ClosesLastOpenedFirst) {
  class LoggedFile : public WritableFile {
   public:
    LoggedFile(std::unique_ptr<WritableFile> file, std::string path, std::vector<std::string>* log)
        : file_(std::move(file)), path_(std::move(path)), log_(log) {}
    ~LoggedFile() override { log_->push_back("close " + path_); }
    bool Write(std::string_view data, std::string* error) override { return file_->Write(data, error); }

   private:
    std::unique_ptr<WritableFile> file_;
    std::string path_;
    std::vector<std::string>* log_;
  };
  class LoggingSystem : public FakeSystem {
   public:
    std::vector<std::string> log;
    std::unique_ptr<WritableFile> OpenForWrite(const std::string& path, OpenMode how, unsigned mode,
                                               std::string* error) override {
      std::unique_ptr<WritableFile> file = FakeSystem::OpenForWrite(path, how, mode, error);
      if (!file) return nullptr;
      log.push_back("open " + path);
      return std::make_unique<LoggedFile>(std::move(file), path, &log);
    }
  };
  LoggingSystem fake;
  ScopedSystem scoped(fake);
  fake.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}, {"ens4", kMac4}}};
  fake.MakeDir("/etc/sysconfig/network-scripts");
  fake.MakeDir("/etc/network");
  fake.MakeDir("/etc/netplan");
  fake.onRun = [&](const Command& command) {
    fake.log.push_back(command.args.back());
    return Exited(0);
  };

  IpInfo info = Record();
  SetIp(info, "centos", "7");
  EXPECT_EQ(fake.log, Join({{"open " + std::string(kIfcfg3), "open " + std::string(kIfcfg4)},
                            kBand7,
                            {"close " + std::string(kIfcfg4), "close " + std::string(kIfcfg3)}}));

  fake.log.clear();
  info = Record();
  SetIp(info, "debian", "18");
  EXPECT_EQ(fake.log, Join({{"open " + std::string(kInterfaces), "open " + std::string(kResolvConf),
                             "close " + std::string(kResolvConf)},
                            kInterfacesCase,
                            {kNetplanCase[0], "open " + std::string(kNetplan)},
                            {kNetplanCase.begin() + 1, kNetplanCase.end()},
                            {"close " + std::string(kNetplan), "close " + std::string(kInterfaces)}}));
}

// Shell metacharacters in every record field reach no command: the commands are exactly those of a
// record that matched nothing.
TEST_F(SetIpTest, RecordValuesNeverReachCommands) {
  const std::string payload = "$(touch /tmp/X)`touch /tmp/Y`;touch /tmp/Z|&\n'\"";
  const std::string cycle = "ifconfig eth0 down;ifconfig eth0 up;ifconfig eth0 down;ifconfig eth0 up";
  struct Case {
    std::string os;
    std::string ver;
    std::vector<std::string> commands;
  } cases[] = {
      {"centos",
       "7",
       {"systemctl stop NetworkManager;systemctl disable NetworkManager", cycle, "systemctl restart network"}},
      {"centos",
       "8",
       {"systemctl start NetworkManager;systemctl enable NetworkManager",
        "ifdown eth0;ifup eth0;ifdown eth0 ;ifup eth0 up", "systemctl restart NetworkManager", "nmcli c reload",
        "nmcli device reapply eth0", "nmcli device connect eth0"}},
      {"fedora",
       "36",
       {"nmcli con reload;nmcli con reload;nmcli con up eth0", "systemctl restart network",
        "service  NetworkManager stop;chkconfig NetworkManager off", cycle, "service network restart"}},
      {"ubuntu",
       "16.04",
       {cycle, "/etc/init.d/networking restart", "/etc/init.d/networking stop", "/etc/init.d/networking start"}},
      {"debian",
       "18",
       {cycle, "/etc/init.d/networking restart", "/etc/init.d/networking stop", "/etc/init.d/networking start",
        "sudo rm -r /etc/netplan/*.yaml", "sudo netplan apply;sudo service network-manager stop", "sudo netplan apply",
        cycle}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.os + " " + c.ver);
    fake_.commands.clear();
    IpInfo info = Record();
    for (auto& [key, value] : info) value = key + payload;
    SetIp(info, c.os, c.ver);
    EXPECT_EQ(fake_.commands, Shells(c.commands));
    for (const std::string& text : fake_.ShellTexts()) EXPECT_EQ(text.find("touch"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace dorvane
