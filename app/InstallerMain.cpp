// InstallerMain.cpp: program start: one copy at a time, the application,
// the window, the message loop.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <windows.h>

#include "app/Unit1.h"
#include "ui/application.h"

namespace app {
namespace {

constexpr wchar_t kInstanceMutex[] = L"Orvaline.Installer.Instance";

// Two copies would write and delete the same Zip.dat. The second one
// brings the first one's window forward and leaves. The first copy may not
// have its window yet: wait for it a little.
bool AnotherCopyRuns(HANDLE* mutex) {
  *mutex = CreateMutexW(nullptr, FALSE, kInstanceMutex);
  if (!*mutex || GetLastError() != ERROR_ALREADY_EXISTS) return false;
  for (int attempt = 0; attempt < 50; ++attempt) {
    const HWND first = FindWindowW(kFormClass, nullptr);
    if (first) {
      if (IsIconic(first)) ShowWindow(first, SW_RESTORE);
      SetForegroundWindow(first);
      break;
    }
    Sleep(100);
  }
  return true;
}

}  // namespace

int InstallerMain() {
  HANDLE mutex = nullptr;
  if (AnotherCopyRuns(&mutex)) {
    if (mutex) CloseHandle(mutex);
    return 0;
  }
  ui::Application::Initialize();
  try {
    ui::Application::CreateForm<TForm1>();
    ui::Application::Run();
  } catch (...) {
    ui::Application::HandleException(std::current_exception());
  }
  ui::Application::Finalize();
  if (mutex) CloseHandle(mutex);
  return 0;
}

}  // namespace app

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return app::InstallerMain();
}
