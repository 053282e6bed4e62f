// ParseSyscfg on a typical provisioning file (about 1 KiB of Base64) and on a 64 KiB one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "linux/provisioning/base64.h"
#include "linux/provisioning/syscfg.h"

namespace dorvane {
namespace {

constexpr size_t kBase64LineWidth = 76;

// Base64 as the platform writes it: lines of 76 characters, each ended by a line feed.
std::string Wrap(const std::string& oneLine) {
  std::string wrapped;
  for (size_t i = 0; i < oneLine.size(); i += kBase64LineWidth) {
    wrapped += oneLine.substr(i, kBase64LineWidth) + "\n";
  }
  return wrapped;
}

// A record with every field set, two interfaces and a short disk script, padded by the script to
// about `fileBytes` of Base64.
std::string MakeFile(size_t fileBytes) {
  std::string head = R"({"Username":"admin","Passwd":"Zq7#pLx2!vR9","HostName":"web-01.example.net",)"
                     R"("Ip":"192.0.2.10","Gateway":"192.0.2.1","NetMask":"255.255.255.0",)"
                     R"("Mac":"52:54:00:12:34:56","Ip1":"198.51.100.10","Gateway1":"198.51.100.1",)"
                     R"("NetMask1":"255.255.0.0","Mac1":"52:54:00:ab:cd:ef","Dns1":"192.0.2.53",)"
                     R"("Dns2":"198.51.100.53","Token":"3f8a2c7e-0d4b-4a51-9b8e-6c2f1d0e9a77","IsMount":1,)"
                     R"("DiskPartCmd":"mount /dev/vdb1 /data && )"
                     R"(echo '/dev/vdb1 /data ext4 defaults 0 0' >> /etc/fstab",)"
                     R"("DiskPartStr":"#!/bin/bash\nset -e\n)";
  std::string tail = R"("})";
  const std::string line = R"(parted -s /dev/vdb mklabel gpt mkpart primary ext4 1MiB 100%\n)";
  std::string script;
  size_t jsonBytes = fileBytes / 4 * 3;  // Base64 grows the text by a third (and the line ends a little)
  while (head.size() + script.size() + line.size() + tail.size() <= jsonBytes) script += line;
  return Wrap(EncodeBase64(head + script + tail));
}

void Run(benchmark::State& state, size_t fileBytes) {
  const std::string file = MakeFile(fileBytes);
  std::optional<Syscfg> check = ParseSyscfg(file);
  if (!check || check->Token.empty() || check->IsMount != 1) std::abort();  // benchmark the real path
  for (auto _ : state) {
    std::optional<Syscfg> record = ParseSyscfg(file);
    benchmark::DoNotOptimize(record);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_ParseSyscfgTypical(benchmark::State& state) { Run(state, 1024); }
void BM_ParseSyscfg64KiB(benchmark::State& state) { Run(state, 64 * 1024); }

BENCHMARK(BM_ParseSyscfgTypical)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseSyscfg64KiB)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dorvane
