// Fakes of the incoming-call ports: each records what it was asked.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "incoming_call.h"

namespace dorvane::testing {

class FakeClearTimer : public ClearTimerPort {
 public:
  // The test sets this to stand for a clear still due; StopTimer9 can only turn it off, so a false
  // value after a run shows that the code under test stopped the timer.
  bool running = false;
  void StopTimer9() override { running = false; }
};

class FakeCallStatus : public CallStatusPort {
 public:
  std::vector<std::string> label1_errors;
  std::vector<std::string> panel1;
  void ShowLabel1Error(const std::string& text) override { label1_errors.push_back(text); }
  void SetPanel1(const std::string& text) override { panel1.push_back(text); }
};

// Records "open S|T|cmd", "poke I|text", "execute text", "close".
class FakeDdeClient : public DdeClientPort {
 public:
  bool connects = true;
  bool pokes = true;
  bool executes = true;
  std::vector<std::string> log;
  // The attempt is logged before the outcome counts, so a refused connection still leaves its
  // "open" line. The result is kept in open_, which later pokes and executes depend on.
  bool Open(const std::string& service, const std::string& topic, const std::string& command_line) override {
    log.push_back("open " + service + "|" + topic + "|" + command_line);
    open_ = connects;
    return connects;
  }
  // Logged even with no open conversation, but the result is then false. A log can therefore hold
  // a "poke" after a failed "open", and tests use that to see whether the caller went on trying.
  bool Poke(const std::string& item, const std::string& text) override {
    log.push_back("poke " + item + "|" + text);
    return open_ && pokes;
  }
  bool Execute(const std::string& text) override {
    log.push_back("execute " + text);
    return open_ && executes;
  }
  void Close() override {
    log.push_back("close");
    open_ = false;
  }

 private:
  bool open_ = false;
};

class FakeFiles : public CallerFileSystem {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> locked;
  // A locked path fails and keeps its old content; any other path has its whole content replaced,
  // so a second write leaves no trace of the first.
  bool WriteWholeFile(const std::string& path, const std::string& content) override {
    if (locked.count(path)) return false;
    files[path] = content;
    return true;
  }
};

class FakeLauncher : public ProgramLauncher {
 public:
  int result = 42;
  std::vector<std::string> runs;  // "file|parameters|folder"
  int RunProgram(const std::string& file, const std::string& parameters, const std::string& folder) override {
    runs.push_back(file + "|" + parameters + "|" + folder);
    return result;
  }
};

// Browsers share one log: "create 1", "1 visible", "1 navigate url", "1 front", "1 released".
class FakeBrowsers : public BrowserFactory {
 public:
  std::vector<std::string> log;
  bool can_create = true;
  std::set<int> closed_windows;    // browsers whose window the user closed
  std::set<int> failing_navigate;  // browsers whose Navigate fails

  class FakeBrowser : public Browser {
   public:
    // Holds a reference to the factory and logs through it even in the destructor, so the
    // FakeBrowsers object must outlive every browser it hands out.
    FakeBrowser(FakeBrowsers& owner, int id) : owner_(owner), id_(id) {}
    ~FakeBrowser() override { Log("released"); }
    bool SetVisible(bool) override {
      Log("visible");
      return true;
    }
    bool Navigate(const std::string& url) override {
      Log("navigate " + url);
      return !owner_.failing_navigate.count(id_);
    }
    bool OwnWindowExists() override { return !owner_.closed_windows.count(id_); }
    void BringOwnWindowForward() override { Log("front"); }

   private:
    void Log(const std::string& what) { owner_.log.push_back(std::to_string(id_) + " " + what); }
    FakeBrowsers& owner_;
    int id_;
  };

  std::unique_ptr<Browser> CreateBrowser() override {
    // A refused creation uses up no number: after one failure the next browser is still "create
    // 1".
    if (!can_create) {
      log.push_back("create failed");
      return nullptr;
    }
    // Counted up before use, so ids start at 1. A test can put an id into closed_windows or
    // failing_navigate before that browser exists.
    ++created;
    log.push_back("create " + std::to_string(created));
    return std::make_unique<FakeBrowser>(*this, created);
  }
  int created = 0;
};

class FakeCallHost : public IncomingCallHost {
 public:
  // The third value is the line name, which %linename expands to in the tests.
  CallNumbers numbers{"", "", "ISDN 1"};
  std::string caller_id;       // as the line reports it
  std::string redirecting_id;  // in the call-information buffer
  std::vector<std::string> published_called;
  std::vector<std::string> published_current;
  bool offering_status = false;

  CallNumbers Numbers() const override { return numbers; }
  std::string QueryRedirectingId() override { return redirecting_id; }
  // Besides recording the number, this feeds it back into numbers, so a later Numbers() call
  // returns what was published. SetCurrentNumber does the same for the caller.
  void SetCalledNumber(const std::string& number) override {
    numbers.CalledNumber = number;
    published_called.push_back(number);
  }
  std::string QueryCallerId() override { return caller_id; }
  void SetOfferingStatus() override { offering_status = true; }
  void SetCurrentNumber(const std::string& number) override {
    numbers.CurrentNumber = number;
    published_current.push_back(number);
  }
};

}  // namespace dorvane::testing
