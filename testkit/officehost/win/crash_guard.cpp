#include "crash_guard.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace dorvane::officehost {

namespace {

struct Guard {
  void* jump[5] = {};  // __builtin_setjmp's buffer
  DWORD code = 0;
  void* address = nullptr;
};

// The guard of the call running now. The host calls add-ins from its one
// thread; a fault on any other thread is left to the usual handling.
Guard* volatile g_current = nullptr;
DWORD g_thread = 0;

[[noreturn]] __attribute__((noinline)) void resume_at_guard() { __builtin_longjmp(g_current->jump, 1); }

bool is_fault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_IN_PAGE_ERROR:
      return true;
    default:
      return false;
  }
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
  Guard* g = g_current;
  if (!g || GetCurrentThreadId() != g_thread || !is_fault(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  g->code = info->ExceptionRecord->ExceptionCode;
  g->address = info->ExceptionRecord->ExceptionAddress;
  // Continue in resume_at_guard on a fresh, aligned part of the faulting
  // stack, as if it had been called there.
  CONTEXT* c = info->ContextRecord;
#ifdef _WIN64
  c->Rsp = ((c->Rsp - 512) & ~static_cast<DWORD64>(15)) - 8;
  c->Rip = reinterpret_cast<DWORD64>(&resume_at_guard);
#else
  c->Esp = ((c->Esp - 512) & ~static_cast<DWORD>(15)) - 4;
  c->Eip = reinterpret_cast<DWORD>(&resume_at_guard);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

const char* fault_name(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "division by zero";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned data";
    default: return "page error";
  }
}

}  // namespace

bool run_guarded(const std::function<void()>& call, std::string& what) {
  static PVOID handler = AddVectoredExceptionHandler(1, on_exception);
  (void)handler;
  Guard guard;
  Guard* volatile outer = g_current;
  if (__builtin_setjmp(guard.jump) == 0) {
    g_thread = GetCurrentThreadId();
    g_current = &guard;
    call();
    g_current = outer;
    return true;
  }
  g_current = outer;
  char text[96];
  std::snprintf(text, sizeof text, "%s at 0x%p", fault_name(guard.code), guard.address);
  what = text;
  return false;
}

}  // namespace dorvane::officehost
