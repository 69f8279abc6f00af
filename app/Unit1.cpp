// Unit1.cpp: the installer window, its handlers and the installation
// sequence.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "app/Unit1.h"

#include <shellapi.h>
#include <windows.h>

#include <cstring>
#include <variant>
#include <vector>

#include "app/Description.h"
#include "app/InOutError.h"
#include "archive/ArchiveInstall.h"
#include "platform/platform.h"
#include "res/resources.h"
#include "shell/Raccourcis.h"
#include "text/codage.h"
#include "ui/application.h"

namespace app {

TForm1* Form1 = nullptr;

namespace {

constexpr char kContentFolder[] = "C:\\Program files\\TESSORA\\Orvaline\\";
constexpr char kTempName[] = "Zip.dat";
constexpr char kQuizProgram[] = "C:\\program files\\tessora\\tessora.exe";
constexpr char kQuizFolder[] = "C:\\program files\\tessora";
constexpr char kWorkingFolder[] = "C:\\program files\\tessora\\";
constexpr char kShortcutName[] = "TESSORA";
constexpr char kStartMenuGroup[] = "programmes\\TESSORA";
constexpr wchar_t kCompletionText[] = L"Installation terminée.";

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The path made absolute, once: the engine changes the current folder while
// it works, and the file must be written, read and deleted at one place.
std::string AbsolutePath(const std::string& path) {
  const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::string full(needed, '\0');
  const DWORD n = GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
  if (n == 0 || n >= needed) return path;
  full.resize(n);
  return full;
}

// The temporary copy of the package. Owned from its creation to its
// deletion; a failure on any way out deletes it, so that no stray
// Zip.dat is left in the user's temporary folder.
class TempArchive {
 public:
  explicit TempArchive(std::string path) : path_(std::move(path)) {}
  TempArchive(const TempArchive&) = delete;
  TempArchive& operator=(const TempArchive&) = delete;
  ~TempArchive() { Remove(); }

  const std::string& Path() const { return path_; }

  // Writes the bytes in one block to a new file, made exclusively at the
  // path or, when that name is taken, beside it and then moved over it.
  // The installer runs elevated and the temporary folder is the user's:
  // whatever stands at the name beforehand (a link, a reparse point, a file
  // shared with another name) is replaced, never written through. Raises
  // InOutError on failure, after deleting what was created.
  void Write(const void* data, DWORD size) {
    std::string created;
    uint32_t error = 0;
    const platform::FileHandle file =
        platform::CreateNewOutput(path_.c_str(), &created, &error);
    if (file == platform::InvalidFile) throw InOutError(error);
    uint32_t written = 0;
    error = platform::WriteBytes(file, data, size, &written);
    if (error == 0 && written != size) error = kShortWrite;
    // The close runs even after a failed write.
    if (!CloseHandle(reinterpret_cast<HANDLE>(file)) && error == 0)
      error = GetLastError();
    if (error == 0)
      error = platform::ReplaceWith(created.c_str(), path_.c_str());
    if (error != 0) {
      DeleteFileA(created.c_str());
      throw InOutError(error);
    }
    created_ = true;
    Hold(data, size);
  }

  // Deletes the file if this object created it; the outcome is not looked
  // at.
  void Remove() {
    if (held_ != INVALID_HANDLE_VALUE) {
      CloseHandle(held_);
      held_ = INVALID_HANDLE_VALUE;
    }
    if (!created_) return;
    created_ = false;
    DeleteFileA(path_.c_str());
  }

 private:
  // Keeps the file as written while the engine reads it: a handle that
  // shares reading only keeps anyone else from writing, renaming or
  // deleting it until Remove. What it holds is then checked against the
  // bytes written, so that a file put at the name in between (the folder is
  // the user's) is refused rather than installed.
  void Hold(const void* data, DWORD size) {
    held_ = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    uint32_t error = held_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (error == 0) {
      std::vector<char> back(static_cast<size_t>(size) + 1);
      DWORD got = 0;
      if (!ReadFile(held_, back.data(), size + 1, &got, nullptr) ||
          got != size ||
          (size > 0 && std::memcmp(back.data(), data, size) != 0))
        error = ERROR_ACCESS_DENIED;
    }
    if (error != 0) {
      Remove();
      throw InOutError(error);
    }
  }

  std::string path_;
  bool created_ = false;
  HANDLE held_ = INVALID_HANDLE_VALUE;
};

}  // namespace

void SetTempPathFunction(TempPathFunction function) {
  platform::SetTempPathSource(function);
}

std::string GetTempFolder() { return platform::TempFolder(); }

TForm1::TForm1() {
  Form1 = this;
  Build();
}

void TForm1::Build() {
  Handler onCreate = nullptr;
  for (const ControlDescription& row : WindowDescription()) {
    const RECT bounds = ui::ScaleRect(row.bounds);
    const auto bind = [this](Handler handler) {
      return [this, handler] { (this->*handler)(); };
    };
    std::visit(
        Overloaded{
            [&](std::monostate) {
              CreateForm(kFormClass, ui::Application::Title().c_str(),
                         row.bounds.width, row.bounds.height);
              if (row.onEvent) onPaint = bind(row.onEvent);
              onCreate = row.onCreate;
            },
            [&](ui::Panel TForm1::*field) {
              (this->*field)
                  .Create(Handle(), bounds, row.colour.Resolve(),
                          ui::Scale(row.extent));
            },
            [&](ui::Label TForm1::*field) {
              ui::Label& label = this->*field;
              label.Place(&Panel1, bounds);
              label.SetFont(row.font, row.colour.Resolve());
              label.SetText(row.text);
              label.SetEnabled(row.enabled);
            },
            [&](ui::SpeedButton TForm1::*field) {
              ui::SpeedButton& button = this->*field;
              button.Place(&Panel1, bounds);
              button.SetFont(row.font, row.colour.Resolve());
              button.SetText(row.text);
              button.SetEnabled(row.enabled);
              if (row.onEvent) button.onClick = bind(row.onEvent);
            },
            [&](ui::Image TForm1::*field) {
              ui::Image& image = this->*field;
              image.Place(&Panel1, bounds);
              // The logo; the image takes the picture's size.
              const void* data = nullptr;
              uint32_t size = 0;
              if (platform::FindOwnResource(res::kLogoType, IDR_LOGO, &data,
                                            &size))
                image.LoadGif(data, size);
            },
            [&](ui::ProgressBar TForm1::*field) {
              (this->*field).Create(Panel1.Handle(), bounds, 0, row.extent);
            },
            [&](ui::Timer TForm1::*field) {
              ui::Timer& timer = this->*field;
              timer.SetInterval(static_cast<unsigned>(row.extent));
              timer.SetEnabled(row.enabled);
              if (row.onEvent) timer.onTimer = bind(row.onEvent);
            },
        },
        row.field);
  }
  if (onCreate) (this->*onCreate)();
}

void TForm1::FormCreate() {
  SetClearBackground(true);
  Ltitre.SetText(L"Orvaline");
}

void TForm1::FormPaint() {
  // Once the sequence has begun, painting leaves the timer alone; before,
  // enabling a running timer does not restart its countdown.
  if (!sequenceBegun_) Timer1.SetEnabled(true);
}

bool TForm1::TakeAction() {
  if (acted_) return false;
  acted_ = true;
  return true;
}

void TForm1::LancerClick() {
  if (!TakeAction()) return;
  // The full path, so that the shell cannot pick another TESSORA.EXE
  // along its search path.
  ShellExecuteA(Handle(), "open", kQuizProgram, "", kQuizFolder, SW_SHOWNORMAL);
  ui::Application::Terminate();
}

void TForm1::SiteClick() {
  if (!TakeAction()) return;
  const std::string address =
      codage::DecodeKeyed(codage::TextKey, codage::SiteText);
  ShellExecuteA(Handle(), "open", address.c_str(), "", "", SW_SHOWNORMAL);
  ui::Application::Terminate();
}

void TForm1::MailClick() {
  if (!TakeAction()) return;
  const std::string address =
      codage::DecodeKeyed(codage::TextKey, codage::MailText);
  ShellExecuteA(Handle(), "open", address.c_str(), "", "", SW_SHOWNORMAL);
  ui::Application::Terminate();
}

void TForm1::QuitterClick() {
  if (!TakeAction()) return;
  ui::Application::Terminate();
}

void TForm1::Timer1Timer() {
  // Set before anything can pump messages, and never cleared: neither a
  // paint during the extraction nor one after an error box starts the
  // sequence again.
  if (sequenceBegun_) return;
  sequenceBegun_ = true;
  RunSequence();
}

void TForm1::RunSequence() {
  Timer1.SetEnabled(false);

  // One level only; it exists already on a second run, and a missing parent
  // is made by InstallArchive.
  platform::CreateOneFolder(kContentFolder);

  TempArchive temp(AbsolutePath(GetTempFolder() + kTempName));

  // A missing package writes an empty file, which lists no entry and so
  // fails below.
  const void* data = nullptr;
  uint32_t size = 0;
  platform::FindOwnResource(res::kPackageType, IDR_PACKAGE, &data, &size);
  temp.Write(data, size);

  archiveinstall::InstallReport report;
  archiveinstall::InstallArchive(temp.Path(), kContentFolder, &report);
  const int32_t notInstalled = report.FilesFailed + report.FilesRefused;
  if (report.FilesListed == 0 || notInstalled > 0) {
    temp.Remove();
    throw InstallError(report.FilesListed, notInstalled);
  }

  Progress.SetPosition(33);
  Progress.Repaint();

  temp.Remove();

  raccourcis::CreateShortcut(kShortcutName, kQuizProgram, "", kWorkingFolder,
                             "", kStartMenuGroup, true, false);
  Progress.SetPosition(66);
  Progress.Repaint();

  raccourcis::CreateShortcut(kShortcutName, kQuizProgram, "", kWorkingFolder,
                             "", "", false, true);

  Lcours.SetText(kCompletionText);
  Lcours.Repaint();

  // No message was dispatched since the extraction: a click made on a
  // greyed button meanwhile still waits in the queue, and would act as
  // soon as the button is enabled.
  ui::Application::DiscardPendingInput();
  for (ui::SpeedButton* button : {&Lancer, &Site, &Quitter, &Mail}) {
    button->SetEnabled(true);
    button->Repaint();
  }

  Progress.SetPosition(100);
  Progress.Repaint();
}

}  // namespace app
