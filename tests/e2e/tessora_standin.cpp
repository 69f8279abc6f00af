// tessora_standin.cpp: stands in for the quiz program in the end-to-end
// checks. Each start appends one line to ran.txt beside the program: its
// command line and its current folder.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring log = self;
  log.resize(log.find_last_of(L'\\') + 1);
  log += L"ran.txt";
  wchar_t folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  const std::wstring line =
      std::wstring(GetCommandLineW()) + L"\t" + folder + L"\r\n";
  const int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(),
                                    static_cast<int>(line.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()),
                      utf8.data(), n, nullptr, nullptr);
  const HANDLE file =
      CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written,
              nullptr);
    CloseHandle(file);
  }
  return 0;
}
