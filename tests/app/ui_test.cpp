// ui_test.cpp: the window layer's rules that the installer relies on, with
// real windows and timers under wine64.
//
// No C++ exception may unwind through DispatchMessage (the 32-bit build
// would end the program there): the window wrapper hands it to the
// application's display instead, with the full-stop rule applied. A timer
// enabled again while it runs keeps its countdown, which is what makes the
// installation start one second after the first paint, not after the last.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/timer.h"
#include "ui/wide.h"
#include "ui/window.h"

namespace {

TEST(WithFullStop, AddsOneAfterCharactersThatSortAboveTheStop) {
  struct Case {
    const wchar_t* message;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {L"Accès au fichier refusé", L"Accès au fichier refusé."},
      {L"Disque plein", L"Disque plein."},
      {L"Erreur E/S 32", L"Erreur E/S 32."},
      {L"Type de données incorrect pour 'Desktop'",
       L"Type de données incorrect pour 'Desktop'"},
      {L"Déjà fini.", L"Déjà fini."},
      {L"Erreur (interne)", L"Erreur (interne)"},
      {L"Erreur OLE 80004002 -", L"Erreur OLE 80004002 -"},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::WithFullStop(c.message), c.shown);
}

TEST(Widen, ReadsUtf8AndFallsBackToTheAnsiCodePage) {
  EXPECT_EQ(ui::Widen("Ecrire à l'auteur"), L"Ecrire \u00e0 l'auteur");
  EXPECT_EQ(ui::Widen(""), L"");
  // A system message in the ANSI code page is not valid UTF-8.
  const std::string ansi = "caf\xe9";
  wchar_t expected[8] = {};
  MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), 4, expected, 8);
  EXPECT_EQ(ui::Widen(ansi), std::wstring(expected, 4));
}

class Thrower : public ui::Window {
 public:
  Thrower() {
    RegisterClassOnce(L"Orvaline.Test.Thrower", 0, nullptr, nullptr);
    CreateHandle(0, L"Orvaline.Test.Thrower", L"", 0, RECT{0, 0, 0, 0},
                 HWND_MESSAGE);
  }
  int handled = 0;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_APP) {
      ++handled;
      throw std::runtime_error("Accès au fichier refusé");
    }
    return Window::HandleMessage(message, wParam, lParam);
  }
};

TEST(WindowBoundary, AnExceptionGoesToTheDisplayNotThroughDispatch) {
  std::vector<std::wstring> shown;
  ui::Application::SetExceptionHandler(
      [&](const std::wstring& text) { shown.push_back(text); });
  Thrower window;
  ASSERT_NE(window.Handle(), nullptr);

  // Posted and dispatched, as the message loop and the engine's pump do.
  PostMessageW(window.Handle(), WM_APP, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, window.Handle(), WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(DispatchMessageW(&msg), 0);
  // Sent, as a repaint or a nested call would be.
  EXPECT_EQ(SendMessageW(window.Handle(), WM_APP, 0, 0), 0);

  ui::Application::SetExceptionHandler(nullptr);
  EXPECT_EQ(window.handled, 2);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], L"Accès au fichier refusé.");
  EXPECT_EQ(shown[1], L"Accès au fichier refusé.");
}

// The fault it guards: a click on a greyed button, made while no message
// was dispatched, waited in the queue and acted once the buttons were
// enabled. The pending input must go, and nothing else with it.
TEST(DiscardPendingInput, DropsMouseAndKeysOnly) {
  struct Case {
    UINT message;
    bool kept;
  };
  const Case cases[] = {
      {WM_LBUTTONDOWN, false}, {WM_LBUTTONUP, false},
      {WM_MOUSEMOVE, false},   {WM_RBUTTONUP, false},
      {WM_MOUSEWHEEL, false},  {WM_NCLBUTTONDOWN, false},
      {WM_KEYDOWN, false},     {WM_CHAR, false},
      {WM_APP, true},          {WM_USER + 1, true},
      {WM_COMMAND, true},
  };
  Thrower window;  // only a target: nothing is dispatched to it
  ASSERT_NE(window.Handle(), nullptr);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  for (const Case& c : cases) PostMessageW(window.Handle(), c.message, 0, 0);

  ui::Application::DiscardPendingInput();

  std::vector<UINT> left;
  while (PeekMessageW(&msg, window.Handle(), 0, 0, PM_REMOVE))
    left.push_back(msg.message);
  std::vector<UINT> kept;
  for (const Case& c : cases)
    if (c.kept) kept.push_back(c.message);
  EXPECT_EQ(left, kept);
}

// Pumps this thread's messages until done() or the time limit.
template <class Done>
void PumpUntil(Done done, DWORD limitMs) {
  const DWORD start = GetTickCount();
  while (!done() && GetTickCount() - start < limitMs) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  }
}

// Measured in process with the system's tick. A timer never ticks before
// its interval, so a countdown restarted by the second enable could not
// end before 1000 ms after it; the first countdown ends 1000 ms after the
// first enable. Enabling again 200 ms in leaves some 800 ms for a loaded
// machine to deliver the tick late, and the check still tells the two
// apart. The 20 ms margin covers the tick's own granularity.
TEST(Timer, EnablingItAgainDoesNotRestartTheCountdown) {
  ui::Timer timer;
  DWORD tickedAt = 0;
  int ticks = 0;
  timer.onTimer = [&] {
    if (ticks++ == 0) tickedAt = GetTickCount();
    timer.SetEnabled(false);
  };
  const DWORD start = GetTickCount();
  timer.SetEnabled(true);  // the first paint
  PumpUntil([&] { return ticks > 0; }, 200);
  ASSERT_EQ(ticks, 0) << "ticked before its interval";
  const DWORD again = GetTickCount();
  timer.SetEnabled(true);  // a later paint
  PumpUntil([&] { return ticks > 0; }, 3000);
  ASSERT_EQ(ticks, 1);
  EXPECT_GE(tickedAt - start, 1000u - 20u) << "ticked before its interval";
  EXPECT_LT(tickedAt - again, 1000u - 20u) << "the countdown restarted";
}

TEST(Timer, ADisabledTimerDoesNotTick) {
  ui::Timer timer;
  int ticks = 0;
  timer.onTimer = [&] { ++ticks; };
  timer.SetInterval(50);
  timer.SetEnabled(true);
  PumpUntil([&] { return ticks > 0; }, 2000);
  EXPECT_GE(ticks, 1);
  timer.SetEnabled(false);
  const int before = ticks;
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(ticks, before);
}

// What the error box showed, read by a thread timer that runs inside the
// box's own message loop (no second thread: the 32-bit build must not need
// one), then closed with its OK button.
struct SeenBox {
  std::wstring text;
  std::wstring caption;
};
SeenBox g_seenBox;

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[32] = {};
  GetClassNameW(hwnd, name, 32);
  return name;
}

std::wstring TextOf(HWND hwnd) {
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return text;
}

BOOL CALLBACK ReadStatic(HWND child, LPARAM into) {
  const std::wstring text = TextOf(child);
  if (_wcsicmp(ClassOf(child).c_str(), L"Static") == 0 && !text.empty())
    *reinterpret_cast<std::wstring*>(into) += text;
  return TRUE;
}

BOOL CALLBACK ReadAndCloseBox(HWND hwnd, LPARAM) {
  if (ClassOf(hwnd) != L"#32770" || !IsWindowVisible(hwnd)) return TRUE;
  std::wstring text;
  EnumChildWindows(hwnd, &ReadStatic, reinterpret_cast<LPARAM>(&text));
  if (text.empty()) return TRUE;  // not filled in yet
  g_seenBox.text = text;
  g_seenBox.caption = TextOf(hwnd);
  SendMessageW(hwnd, WM_COMMAND, IDOK, 0);
  return FALSE;
}

void CALLBACK LookForTheBox(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), &ReadAndCloseBox, 0);
}

// The installation runs inside a timer's tick: an exception out of it
// reaches the trampoline from DispatchMessage. The 32-bit build cannot
// unwind through DispatchMessage (it would end the program), so the
// trampoline must catch it and show the default error box, and the
// program goes on.
TEST(WindowBoundary, AnExceptionInATickShowsTheErrorBoxAndTheProgramGoesOn) {
  // Without a display the system shows no box at all: nothing to see then.
  UINT_PTR looker = SetTimer(nullptr, 0, 100, &LookForTheBox);
  ASSERT_NE(looker, 0u);
  g_seenBox = SeenBox();
  const int answer = MessageBoxW(nullptr, L"essai", L"essai", MB_OK);
  KillTimer(nullptr, looker);
  if (answer == 0 && g_seenBox.text.empty())
    GTEST_SKIP() << "no display: the system shows no message box here";
  ASSERT_EQ(g_seenBox.text, L"essai");

  g_seenBox = SeenBox();
  ui::Application::SetExceptionHandler(nullptr);  // the real box
  ui::Timer timer;
  int ticks = 0;
  timer.onTimer = [&] {
    timer.SetEnabled(false);
    ++ticks;
    throw std::runtime_error("Disque plein");
  };
  timer.SetInterval(50);
  looker = SetTimer(nullptr, 0, 100, &LookForTheBox);
  ASSERT_NE(looker, 0u);
  timer.SetEnabled(true);
  PumpUntil([&] { return !g_seenBox.text.empty(); }, 10000);
  KillTimer(nullptr, looker);

  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(g_seenBox.text, L"Disque plein.");
  EXPECT_EQ(g_seenBox.caption, ui::Application::Title());
  // Still running, and its timers still tick.
  timer.onTimer = [&] {
    timer.SetEnabled(false);
    ++ticks;
  };
  timer.SetEnabled(true);
  PumpUntil([&] { return ticks == 2; }, 3000);
  EXPECT_EQ(ticks, 2);
}

// Terminate is remembered as well as posted: a pump that takes the quit
// message away (as the engine's does during an extraction) does not keep
// the message loop running afterwards.
TEST(Application, TerminateIsHonouredAfterAPumpTookTheQuitMessage) {
  ui::Application::Terminate();
  MSG msg;
  bool sawQuit = false;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message == WM_QUIT) sawQuit = true;
  ASSERT_TRUE(sawQuit);
  ui::Application::Run();  // returns at once instead of waiting for ever
}

}  // namespace
