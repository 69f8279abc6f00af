// Raccourcis.cpp: shortcut files through the shell's link object and the
// user's "Shell Folders" registry values.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "shell/Raccourcis.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/ShellError.h"

namespace raccourcis {

namespace {

// The key is written in this letter case on purpose: the registry ignores
// case, and this is the name the installer has always opened.
constexpr char kExplorerKey[] =
    "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer";
constexpr char kShellFolders[] = "Shell Folders";

// Owns one COM interface pointer; releases it on every way out.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p_) p_->Release();
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  void** out() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

// Owns one open registry key.
class RegKey {
 public:
  RegKey() = default;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() {
    if (h_) RegCloseKey(h_);
  }
  HKEY get() const { return h_; }
  HKEY* out() { return &h_; }

 private:
  HKEY h_ = nullptr;
};

// UTF-16 to the UTF-8 that ShellError carries.
std::string ToUtf8(const wchar_t* text, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0,
                                       nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr,
                      nullptr);
  return out;
}

// The system's text for a COM failure, without its trailing line break and
// full stop (the error display adds its own), or "Erreur OLE xxxxxxxx".
std::string OleErrorMessage(HRESULT result) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::string message;
  if (length > 0 && text) {
    DWORD end = length;
    while (end > 0 && (text[end - 1] <= L' ' || text[end - 1] == L'.')) --end;
    message = ToUtf8(text, static_cast<int>(end));
  }
  if (text) LocalFree(text);
  if (message.empty()) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "Erreur OLE %.8x",
                  static_cast<unsigned>(result));
    message = buffer;
  }
  return message;
}

// One value of "Shell Folders" under the open Explorer key. An unreadable
// sub-key, a missing value and empty data all read as "". The data is taken
// within the length the registry reports, up to its first zero, so a value
// stored without a terminator cannot carry the read past its end.
std::string ReadShellFolder(HKEY explorer, const char* name) {
  if (!explorer) return std::string();
  RegKey folders;
  if (RegOpenKeyExA(explorer, kShellFolders, 0, KEY_ALL_ACCESS,
                    folders.out()) != ERROR_SUCCESS)
    return std::string();
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(folders.get(), name, nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      size == 0)
    return std::string();
  std::vector<char> data(size);
  if (RegQueryValueExA(folders.get(), name, nullptr, &type,
                       reinterpret_cast<BYTE*>(data.data()),
                       &size) != ERROR_SUCCESS)
    throw shell::ShellError(
        std::string("Echec à l'obtention des données pour '") + name + "'");
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw shell::ShellError(std::string("Type de données incorrect pour '") +
                            name + "'");
  const size_t stored = size < data.size() ? size : data.size();
  return std::string(data.data(), strnlen(data.data(), stored));
}

// The shell's own path of a user folder, or "" when it has none.
std::string KnownFolder(int csidl) {
  char path[MAX_PATH] = {};
  if (SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) !=
      S_OK)
    return std::string();
  return std::string(path, strnlen(path, sizeof path));
}

// A user folder: the "Shell Folders" value when it says something, else the
// shell's own answer. Without this fallback a missing value would put the
// shortcut at the root of the current drive.
std::string UserFolder(HKEY explorer, const char* name, int csidl) {
  std::string folder = ReadShellFolder(explorer, name);
  if (folder.empty()) folder = KnownFolder(csidl);
  return folder;
}

// Everything up to and including the last '\' or ':' of a path.
std::string FolderPart(const std::string& path) {
  const size_t last = path.find_last_of("\\:");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::wstring FromAnsi(const std::string& text) {
  const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), size);
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

}  // namespace

void CreateShortcut(const std::string& LinkName, const std::string& TargetPath,
                    const std::string& Arguments,
                    const std::string& WorkingFolder,
                    const std::string& LinkFolder,
                    const std::string& GroupFolder, bool InStartMenu,
                    bool OnDesktop) {
  ComRef<IUnknown> object;
  const HRESULT created = CoCreateInstance(
      CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
      IID_IUnknown, object.out());
  if (FAILED(created)) throw shell::ShellError(OleErrorMessage(created));
  ComRef<IShellLinkA> link;
  ComRef<IPersistFile> file;
  if (FAILED(object->QueryInterface(IID_IShellLinkA, link.out())) ||
      FAILED(object->QueryInterface(IID_IPersistFile, file.out())))
    throw shell::ShellError("Interface non supportée");

  // The link's settings and its save may fail without a word: the caller
  // cannot do better than go on with the installation.
  link->SetArguments(Arguments.c_str());
  link->SetPath(TargetPath.c_str());
  const std::string working =
      WorkingFolder.empty() ? FolderPart(TargetPath) : WorkingFolder;
  link->SetWorkingDirectory(working.c_str());

  RegKey explorer;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kExplorerKey, 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, explorer.out(),
                      nullptr) != ERROR_SUCCESS)
    *explorer.out() = nullptr;  // read as if every value were missing

  std::string folder = LinkFolder;
  if (folder.empty()) {
    if (OnDesktop)
      folder = UserFolder(explorer.get(), "Desktop", CSIDL_DESKTOPDIRECTORY);
    if (InStartMenu) {
      folder = UserFolder(explorer.get(), "Start Menu", CSIDL_STARTMENU);
      if (!folder.empty()) {
        folder += "\\" + GroupFolder;
        CreateDirectoryA(folder.c_str(), nullptr);
      }
    }
  }
  // No place for it: rather no shortcut than one at the root of a drive.
  if (folder.empty()) return;

  const std::string path = folder + "\\" + LinkName + ".lnk";
  file->Save(FromAnsi(path).c_str(), FALSE);
}

}  // namespace raccourcis
