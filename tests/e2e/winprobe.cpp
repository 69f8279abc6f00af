// winprobe.cpp: reads the installer's windows for the end-to-end checks,
// through the wide API, and prints what it finds in UTF-8.
//
//   winprobe form             the window's style, position and sizes
//   winprobe msgbox [MS [keep]]  waits up to MS for the installer's
//                             message box, prints its text, where its icon
//                             is and its buttons, and presses OK (unless
//                             "keep")
//   winprobe close            asks the window to close (WM_CLOSE)
//   winprobe colours          the system colours the window draws with
//   winprobe acp              the ANSI code page this process got
//   winprobe key VK           "down" or "up": the key as the system sees it
//   winprobe foreground       "yes" when the window is the foreground one
//   winprobe repaint N MS     waits up to 30 s for the window to show, then
//                             has it repainted N times, MS apart; prints
//                             the time of each request (Unix seconds)
//
// Exit status 0 when the window was found, 1 otherwise.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kFormClass[] = L"Orvaline.TForm1";
constexpr wchar_t kCaption[] = L"Orvaline";

void Print(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      utf8.data(), n, nullptr, nullptr);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  const int n =
      GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

int Form() {
  const HWND form = FindWindowW(kFormClass, nullptr);
  if (!form) return 1;
  const LONG style = GetWindowLongW(form, GWL_STYLE);
  const LONG exStyle = GetWindowLongW(form, GWL_EXSTYLE);
  RECT window;
  RECT client;
  GetWindowRect(form, &window);
  GetClientRect(form, &client);
  wchar_t line[512];
  std::swprintf(line, 512,
                L"popup=%d caption=%d border=%d thickframe=%d sysmenu=%d "
                L"minbox=%d maxbox=%d dlgmodal=%d visible=%d",
                (style & WS_POPUP) != 0, (style & WS_CAPTION) == WS_CAPTION,
                (style & WS_BORDER) != 0, (style & WS_THICKFRAME) != 0,
                (style & WS_SYSMENU) != 0, (style & WS_MINIMIZEBOX) != 0,
                (style & WS_MAXIMIZEBOX) != 0,
                (exStyle & WS_EX_DLGMODALFRAME) != 0,
                (style & WS_VISIBLE) != 0);
  Print(line);
  std::swprintf(line, 512,
                L"window=%ld,%ld,%ld,%ld client=%ldx%ld screen=%dx%d",
                window.left, window.top, window.right - window.left,
                window.bottom - window.top, client.right, client.bottom,
                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  Print(line);
  Print(L"title=" + TextOf(form));
  return 0;
}

struct BoxParts {
  std::wstring text;
  std::vector<std::wstring> buttons;
  HWND ok = nullptr;
  RECT icon{};
};

BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
  auto* parts = reinterpret_cast<BoxParts*>(param);
  const std::wstring cls = ClassOf(child);
  const LONG style = GetWindowLongW(child, GWL_STYLE);
  if (_wcsicmp(cls.c_str(), L"Button") == 0) {
    parts->buttons.push_back(TextOf(child));
    if (GetDlgCtrlID(child) == IDOK) parts->ok = child;
  } else if (_wcsicmp(cls.c_str(), L"Static") == 0) {
    if ((style & SS_TYPEMASK) == SS_ICON) {
      // Icons belong to their process under Wine: their pixels cannot be
      // read from here, so tell where the icon shows, for a screenshot.
      if (SendMessageW(child, STM_GETICON, 0, 0))
        GetWindowRect(child, &parts->icon);
    } else {
      const std::wstring text = TextOf(child);
      if (text.size() > parts->text.size()) parts->text = text;
    }
  }
  return TRUE;
}

int MessageBoxProbe(DWORD timeoutMs, bool press) {
  const DWORD end = GetTickCount() + timeoutMs;
  HWND box = nullptr;
  for (;;) {
    box = FindWindowW(L"#32770", kCaption);
    if (box || GetTickCount() >= end) break;
    Sleep(100);
  }
  if (!box) return 1;
  Sleep(200);  // let it finish laying itself out
  BoxParts parts;
  EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(&parts));
  Print(L"text=" + parts.text);
  wchar_t icon[96];
  std::swprintf(icon, 96, L"icon=%ld,%ld,%ld,%ld", parts.icon.left,
                parts.icon.top, parts.icon.right - parts.icon.left,
                parts.icon.bottom - parts.icon.top);
  Print(icon);
  std::wstring buttons = L"buttons=";
  for (size_t i = 0; i < parts.buttons.size(); ++i)
    buttons += (i ? L"," : L"") + parts.buttons[i];
  Print(buttons);
  Print(parts.ok ? L"okbutton=1" : L"okbutton=0");
  if (!press) return 0;
  // Press OK as a user would, then make sure the box went.
  for (int attempt = 0; attempt < 20 && IsWindow(box); ++attempt) {
    if (parts.ok)
      SendMessageTimeoutW(parts.ok, BM_CLICK, 0, 0, SMTO_NORMAL, 1000, nullptr);
    else
      SendMessageTimeoutW(box, WM_COMMAND, IDOK, 0, SMTO_NORMAL, 1000, nullptr);
    Sleep(100);
  }
  return IsWindow(box) ? 1 : 0;
}

int Close() {
  const HWND form = FindWindowW(kFormClass, nullptr);
  if (!form) return 1;
  PostMessageW(form, WM_CLOSE, 0, 0);
  return 0;
}

int Colours() {
  struct Named {
    const wchar_t* name;
    int index;
  };
  constexpr Named kColours[] = {
      {L"face", COLOR_BTNFACE},          {L"highlight", COLOR_BTNHIGHLIGHT},
      {L"shadow", COLOR_BTNSHADOW},      {L"bar", COLOR_HIGHLIGHT},
      {L"windowtext", COLOR_WINDOWTEXT},
  };
  for (const Named& c : kColours) {
    const COLORREF rgb = GetSysColor(c.index);
    wchar_t line[64];
    std::swprintf(line, 64, L"%ls=%u,%u,%u", c.name, GetRValue(rgb),
                  GetGValue(rgb), GetBValue(rgb));
    Print(line);
  }
  return 0;
}

int Repaint(int count, DWORD intervalMs) {
  HWND form = nullptr;
  // Shown, not only made: its first paint is then at hand.
  for (int attempt = 0; attempt < 3000; ++attempt) {
    form = FindWindowW(kFormClass, nullptr);
    if (form && IsWindowVisible(form)) break;
    form = nullptr;
    Sleep(10);
  }
  if (!form) return 1;
  // 100 ns steps since 1601, the Unix epoch among them.
  constexpr unsigned long long kUnixEpoch = 116444736000000000ULL;
  for (int i = 0; i < count; ++i) {
    RedrawWindow(form, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const unsigned long long ticks =
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) |
        now.dwLowDateTime;
    std::printf("%llu.%03llu\n", (ticks - kUnixEpoch) / 10000000ULL,
                (ticks - kUnixEpoch) / 10000ULL % 1000ULL);
    std::fflush(stdout);
    Sleep(intervalMs);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"form") return Form();
  if (command == L"msgbox")
    return MessageBoxProbe(argc > 2 ? std::wcstoul(argv[2], nullptr, 10) : 0,
                           !(argc > 3 && std::wstring(argv[3]) == L"keep"));
  if (command == L"close") return Close();
  if (command == L"repaint" && argc > 3)
    return Repaint(static_cast<int>(std::wcstoul(argv[2], nullptr, 10)),
                   std::wcstoul(argv[3], nullptr, 10));
  if (command == L"colours") return Colours();
  if (command == L"foreground") {
    const HWND form = FindWindowW(kFormClass, nullptr);
    if (!form) return 1;
    std::printf("%s\n", GetForegroundWindow() == form ? "yes" : "no");
    return 0;
  }
  if (command == L"key" && argc > 2) {
    const int key = static_cast<int>(std::wcstoul(argv[2], nullptr, 10));
    std::printf("%s\n", (GetAsyncKeyState(key) & 0x8000) ? "down" : "up");
    return 0;
  }
  if (command == L"acp") {
    std::printf("%u\n", GetACP());
    return 0;
  }
  std::fputs(
      "usage: winprobe form | msgbox [MS [keep]] | close | colours | acp | "
      "key VK | foreground | repaint N MS\n",
      stderr);
  return 2;
}
