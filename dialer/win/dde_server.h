// The program's DDE server: service named after the program file, topic
// "TAPI_DDE", poke item "NUMBER", execute commands, and the items
// "CURRENTNUMBER" and "CALLEDNUMBER" answered from the published texts and
// advised on every change. Pokes and executes are acknowledged at once and
// handed to the handler from the message loop, after the transaction, so the
// handler may dial, pump messages and talk DDE itself.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "dde_commands.h"
#include "dde_handles.h"
#include "dial_window_ports.h"

namespace dorvane::win {

class DdeServer : public NumberPublisher {
 public:
  DdeServer() = default;
  ~DdeServer() override;
  DdeServer(const DdeServer&) = delete;
  DdeServer& operator=(const DdeServer&) = delete;

  // Registers `service` on the calling (user-interface) thread. One server
  // per process. False when DDEML or the registration fails.
  bool Start(const std::string& service, DdeServerHandler& handler);
  void Stop();
  bool IsRunning() const { return running_; }

  // The service for this program: its file name up to the first ".".
  static std::string ServiceNameOfThisProgram();

  void PublishCurrentNumber(const std::string& number) override;
  void PublishCalledNumber(const std::string& number) override;
  const std::string& NumberText() const { return number_; }

 private:
  struct Pending {
    bool execute = false;
    std::string text;
  };
  static HDDEDATA CALLBACK Callback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                    ULONG_PTR data1, ULONG_PTR data2);
  static LRESULT CALLBACK SinkProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HDDEDATA Handle(UINT type, UINT format, HSZ hsz1, HSZ hsz2, HDDEDATA data);
  const std::string* ItemText(HSZ item) const;
  void Queue(bool execute, std::string text);
  void RunPending();

  DdeInstance instance_;
  DdeString service_;
  DdeString topic_;
  DdeString item_number_;
  DdeString item_current_;
  DdeString item_called_;
  HWND sink_ = nullptr;
  DdeServerHandler* handler_ = nullptr;
  bool running_ = false;
  std::string number_;
  std::string current_number_;
  std::string called_number_;
  std::deque<Pending> pending_;
};

}  // namespace dorvane::win
