// dorvane-init-rows: the init-system rows as plain data, for the package checks, which build guests of
// each init system and check what the packages' scripts left there. Built beside the agent, never
// shipped. Every fact comes from the rows and their registrations, asked through a seam that answers
// questions instead of looking at this machine, so a new row reaches the checks with nothing copied.
//
//   dorvane-init-rows EXECUTABLE             the facts for the agent installed at EXECUTABLE
//   dorvane-init-rows EXECUTABLE render KEY  the file that registration writes for the row KEY
//
// Each fact is one line of words separated by single blanks, in the rows' order:
//   KEY sign process NAME           process 1's name while the init system runs
//   KEY sign running-path PATH      a path that exists only while it runs (where it has one)
//   KEY sign init-program FILE      the file name the image's /sbin/init leads to (where it has one)
//   KEY sign installed HOW WHAT     one sign that alone tells an image or a guest has it installed:
//                                   HOW is "path" (exists), "folder" (can be listed) or "program" (found
//                                   on the search path)
//   KEY WHERE asks PROGRAM          a program whose presence registration looks for
//   KEY WHERE file PATH             the file registration writes
//   KEY WHERE executable PATH       ... and makes executable
//   KEY WHERE folder PATH           the folder made for it, removed with all it holds
//   KEY WHERE link LINK TARGET      each link registration makes
//   KEY WHERE folders PATH...       the folders the guest has for registration to take; may be none
//   KEY WHERE programs PROGRAM...   every program registration may start, install to stop; may be none
// WHERE is "running" on a running guest or "image" in an image being built, followed by "+PROGRAM"
// for each program the row asks about where the guest has it: without that suffix it has none of them.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "linux/dorvane/program.h"
#include "linux/service/init_rows.h"
#include "linux/service/service.h"
#include "linux/system/recording_system.h"
#include "linux/system/system.h"

namespace dorvane {
namespace {

// A guest that exists only as answers: nothing is there but the programs in `programs` and, when `yes`
// is set, whatever the question of that number (counted from 0) asks about. Every question and every
// program started is kept in order; nothing is written.
class AnsweringSystem : public RecordingSystem {
 public:
  struct Question {
    std::string how;  // "path", "file", "folder", "program", "run"
    std::string what;
  };
  std::set<std::string> programs;
  std::optional<size_t> yes;
  std::vector<Question> questions;
  std::vector<std::string> started;

  PathStatus Stat(const std::string& path) override {
    return Ask("path", path) ? PathStatus::kExists : PathStatus::kMissing;
  }
  bool ReadFile(const std::string& path, std::string* content, std::string*) override {
    content->clear();
    return Ask("file", path);
  }
  bool ReadRegularFile(const std::string& path, size_t, std::string* content) override {
    content->clear();
    return Ask("file", path);
  }
  std::unique_ptr<WritableFile> OpenForWrite(const std::string&, OpenMode, unsigned, std::string*) override {
    return nullptr;
  }
  bool ReplaceFile(const std::string&, std::string_view, std::string*) override { return false; }
  bool InstallFile(const std::string&, std::string_view, unsigned, std::string*) override { return false; }
  bool Remove(const std::string&, std::string*) override { return false; }
  bool Chmod(const std::string&, unsigned, std::string*) override { return false; }
  bool Symlink(const std::string&, const std::string&, std::string*) override { return false; }
  bool MakeDirectory(const std::string&, unsigned, std::string*) override { return false; }
  bool ListDirectory(const std::string& path, std::vector<std::string>* names) override {
    names->clear();
    return Ask("folder", path);
  }
  bool ProbeDevice(const std::string&) override { return false; }
  std::string ResolvePath(const std::string& path) override { return path; }
  bool ExecutablePath(std::string*, std::string*) override { return false; }
  std::string StartedAs() override { return ""; }
  int ParentProcessId() override { return 1; }
  std::optional<std::string> FindProgram(const std::string& name) override {
    if (!Ask("program", name) && !programs.count(name)) return std::nullopt;
    return "/usr/sbin/" + name;
  }
  std::string LocalTimestamp() override { return ""; }

 protected:
  ProgramResult Keep(const RecordedAct& act) override {
    ProgramResult result;
    result.started = true;
    if (act.kind != RecordedAct::kRun) return result;
    started.push_back(act.call.program);
    // Answered yes: a program that starts and prints nothing, as the package checks' stand-ins do.
    result.started = Ask("run", act.call.program);
    if (!result.started) result.error = "not started";
    return result;
  }
  [[noreturn]] void Stop(std::optional<int>) override { std::abort(); }

 private:
  bool Ask(const char* how, const std::string& what) {
    questions.push_back({how, what});
    return yes == questions.size() - 1;
  }
};

void Line(std::string_view key, std::string_view rest) {
  std::printf("%.*s %.*s\n", static_cast<int>(key.size()), key.data(), static_cast<int>(rest.size()), rest.data());
}

std::string Words(const std::set<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += " " + word;
  return line;
}

std::string ParentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The first question that, answered yes alone, makes the row's installed test hold.
std::optional<AnsweringSystem::Question> InstalledSign(const InitRow& row) {
  if (!row.installed) return std::nullopt;
  for (size_t asked = 1, k = 0; k < asked; ++k) {
    AnsweringSystem guest;
    guest.yes = k;
    ScopedSystem scope(guest);
    const bool holds = row.installed();
    asked = guest.questions.size();
    if (holds) return guest.questions[k];
  }
  return std::nullopt;
}

// The programs that registration looks for, where the guest has none of them.
std::set<std::string> AskedPrograms(const InitRow& row, const ServiceConfig& config, bool running) {
  AnsweringSystem guest;
  ScopedSystem scope(guest);
  row.registration(config, running);
  std::set<std::string> asked;
  for (const AnsweringSystem::Question& question : guest.questions) {
    if (question.how == "program") asked.insert(question.what);
  }
  return asked;
}

void AddPrograms(const std::vector<ManagerCommand>& commands, std::set<std::string>* programs) {
  for (const ManagerCommand& command : commands) programs->insert(command.program);
}

void PrintRegistration(const InitRow& row, const ServiceConfig& config, const std::string& executable,
                       bool running, const std::set<std::string>& has) {
  std::string where = running ? "running" : "image";
  for (const std::string& program : has) where += "+" + program;
  const std::string key = std::string(row.key) + " " + where;

  AnsweringSystem guest;
  guest.programs = has;
  ScopedSystem scope(guest);
  const Registration reg = row.registration(config, running);
  reg.render(config, executable);  // for the programs it asks on the way

  Line(key, "file " + reg.path);
  if (reg.scriptMode != ScriptMode::kNone) Line(key, "executable " + reg.path);
  if (!reg.folder.empty()) Line(key, "folder " + reg.folder);
  std::set<std::string> folders = {ParentOf(reg.folder.empty() ? reg.path : reg.folder)};
  if (!reg.enableLink.empty()) {
    Line(key, "link " + reg.enableLink + " " + reg.enableTarget);
    if (!reg.makeLinkFolder) folders.insert(ParentOf(reg.enableLink));
  }
  if (reg.runLevelLinks) {
    for (const std::string& link : Service(config, row.init, running).RunLevelLinks()) {
      Line(key, "link " + link + " " + reg.path);
      folders.insert(ParentOf(link));
    }
  }
  Line(key, "folders" + Words(folders));

  std::set<std::string> programs(guest.started.begin(), guest.started.end());
  for (const auto* commands : {&reg.install, &reg.uninstallFirst, &reg.uninstallBefore, &reg.uninstallAfter}) {
    AddPrograms(*commands, &programs);
  }
  for (const ManagerCommand* command : {&reg.start, &reg.stop}) {
    if (!command->program.empty()) programs.insert(command->program);
  }
  Line(key, "programs" + Words(programs));
}

void PrintRow(const InitRow& row, const ServiceConfig& config, const std::string& executable) {
  const std::string_view key = row.key;
  Line(key, "sign process " + std::string(row.processName));
  if (!row.runningPath.empty()) Line(key, "sign running-path " + std::string(row.runningPath));
  if (!row.initProgram.empty()) Line(key, "sign init-program " + std::string(row.initProgram));
  if (std::optional<AnsweringSystem::Question> sign = InstalledSign(row)) {
    Line(key, "sign installed " + sign->how + " " + sign->what);
  }
  for (bool running : {true, false}) {
    const std::set<std::string> asked = AskedPrograms(row, config, running);
    for (const std::string& program : asked) {
      Line(std::string(key) + (running ? " running" : " image"), "asks " + program);
    }
    PrintRegistration(row, config, executable, running, {});
    if (!asked.empty()) PrintRegistration(row, config, executable, running, asked);
  }
}

int Render(const ServiceConfig& config, const std::string& executable, std::string_view key) {
  for (const InitRow& row : InitRows()) {
    if (row.key != key) continue;
    AnsweringSystem guest;
    ScopedSystem scope(guest);
    const std::string text = row.registration(config, true).render(config, executable);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::fprintf(stderr, "dorvane-init-rows: no row %.*s\n", static_cast<int>(key.size()), key.data());
  return 2;
}

}  // namespace
}  // namespace dorvane

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const dorvane::ServiceConfig config = dorvane::DorvaneService();
  if (args.size() == 3 && args[1] == "render") return dorvane::Render(config, args[0], args[2]);
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: dorvane-init-rows EXECUTABLE [render KEY]\n");
    return 2;
  }
  for (const dorvane::InitRow& row : dorvane::InitRows()) dorvane::PrintRow(row, config, args[0]);
  return 0;
}
