// application.cpp: hooks, message loop and exception display.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "ui/application.h"

#include <objbase.h>
#include <windows.h>

#include <vector>

#include "ui/dpi.h"
#include "ui/form.h"
#include "ui/wide.h"

namespace ui {
namespace {

// One process-wide instance, reached through TheState, carries everything the static methods of
// Application share: the shut-down hooks, the forms it owns, the replacement exception display and
// the two flags.
struct State {
  std::vector<std::function<void()>> stopHooks;
  std::unique_ptr<Form> mainForm;
  std::vector<std::unique_ptr<Form>> otherForms;
  std::function<void(const std::wstring&)> exceptionHandler;
  bool initialized = false;
  bool terminated = false;
};

State& TheState() {
  static State state;
  return state;
}

void StartCom() {
  // The shell link object and the image codecs want an apartment; the
  // program's one thread is a single-threaded one.
  const bool started = SUCCEEDED(CoInitialize(nullptr));
  // The hook uninitialises COM only when CoInitialize succeeded, so the calls stay paired.
  TheState().stopHooks.push_back([started] {
    if (started) CoUninitialize();
  });
}

}  // namespace

void Application::Initialize() {
  State& s = TheState();
  // A second call returns at once, so COM is not started twice and no duplicate hook is queued.
  if (s.initialized) return;
  s.initialized = true;
  StartCom();
  ReadScreenDpi();
}

void Application::Adopt(std::unique_ptr<Form> form) {
  State& s = TheState();
  // The first form adopted becomes the main one; every later form stays owned here until Finalize.
  if (!s.mainForm)
    s.mainForm = std::move(form);
  else
    s.otherForms.push_back(std::move(form));
}

Form* Application::MainForm() { return TheState().mainForm.get(); }

void Application::Run() {
  State& s = TheState();
  if (s.mainForm) s.mainForm->Show();
  MSG msg;
  while (!s.terminated) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // The loop also ends on WM_QUIT (0) or on an error (-1), not only when the flag is set.
    if (got == 0 || got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Application::Terminate() {
  // The flag is set before posting, so Run's loop stops at its next check even if a nested loop
  // removes the quit message.
  TheState().terminated = true;
  PostQuitMessage(0);
}

void Application::DiscardPendingInput() {
  struct Range {
    UINT first;
    UINT last;
  };
  // The window has no frame, but a click on its edge still comes as a
  // non-client message.
  constexpr Range kInput[] = {{WM_MOUSEFIRST, WM_MOUSELAST},
                              {WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK},
                              {WM_KEYFIRST, WM_KEYLAST}};
  MSG msg;
  // Each range is emptied until PeekMessageW finds nothing; messages outside these ranges stay
  // queued.
  for (const Range& range : kInput)
    while (PeekMessageW(&msg, nullptr, range.first, range.last, PM_REMOVE)) {
    }
}

void Application::Finalize() {
  State& s = TheState();
  // Other forms go before the main form, and both go before any hook runs, so their windows are
  // destroyed while COM is still up.
  s.otherForms.clear();
  s.mainForm.reset();
  // Hooks run newest first. Each one is taken off the list before it is called, so a hook that
  // adds another does not break the walk.
  while (!s.stopHooks.empty()) {
    auto hook = std::move(s.stopHooks.back());
    s.stopHooks.pop_back();
    hook();
  }
}

std::wstring Application::Title() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(),
                                       static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    // A return equal to the buffer size means the path was cut short: 260 characters for a
    // 300-character path, so the buffer grows to 520 and the call is repeated.
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  std::wstring name =
      slash == std::wstring::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind(L'.');
  // With "C:\apps\setup.exe" this gives "setup". Because dot must be above 0, a name such as
  // ".exe" is kept whole.
  if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  return name;
}

std::wstring WithFullStop(std::wstring message) {
  // '.' is 0x2E, and letters and digits lie above it. '"' (0x22) and ')' (0x29) lie below, so they
  // get no stop.
  if (!message.empty() && message.back() > L'.') message += L'.';
  return message;
}

void Application::SetExceptionHandler(
    std::function<void(const std::wstring&)> handler) {
  TheState().exceptionHandler = std::move(handler);
}

void Application::ShowException(const std::wstring& message) {
  const std::wstring text = WithFullStop(message);
  // A handler that is set replaces the box completely.
  if (TheState().exceptionHandler) {
    TheState().exceptionHandler(text);
    return;
  }
  const std::wstring title = Title();
  Form* form = MainForm();
  const HWND owner =
      form && IsWindow(form->Handle()) ? form->Handle() : nullptr;
  MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

void Application::HandleException(std::exception_ptr error) {
  std::wstring message;
  try {
    // Rethrowing recovers the exception's type: a std::exception gives its widened what(), and
    // anything else gives a fixed text.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = Widen(e.what());
  } catch (...) {
    message = L"Erreur inconnue";
  }
  // A failure of the display itself is swallowed, so HandleException never throws.
  try {
    ShowException(message);
  } catch (...) {
    // Nothing left to tell the user with; the loop goes on.
  }
}

}  // namespace ui
