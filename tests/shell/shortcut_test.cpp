// shortcut_test.cpp: CreateShortcut against the real shell link object and
// registry of Wine, in the project's own prefix.
//
// What matters to a user: the shortcuts land where the installer means
// (Desktop, Start Menu group, or a given folder), nowhere else, and a
// broken "Shell Folders" value either raises the exact French message or
// falls back to the shell's own folder. Every shortcut written is listed in
// C:\orv-tests\shortcuts\expected.tsv; scripts/checks/shortcuts.sh reads each
// back with an independent .lnk reader and compares target, working folder
// and arguments.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "shell/Raccourcis.h"
#include "shell/ShellError.h"

namespace {

using raccourcis::CreateShortcut;

constexpr char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The shell's own settings, which it mirrors into "Shell Folders" whenever
// it resolves a folder (a link's save does): a test that moves a folder
// moves it in both, or its value is overwritten in the middle of the test.
constexpr char kUserShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
    "User Shell Folders";
constexpr char kBase[] = "C:\\orv-tests\\shortcuts";
constexpr char kTarget[] = "C:\\program files\\tessora\\tessora.exe";
constexpr char kWorking[] = "C:\\program files\\tessora\\";

std::string Base(const std::string& rest) {
  return std::string(kBase) + "\\" + rest;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  ASSERT_TRUE(Exists(path)) << path;
}

// Appends one shortcut to the list that the lnkinfo check reads back:
// path, target, working folder, arguments ("-" where none is stored, "*"
// where the value is not checked).
void ExpectLink(const std::string& path, const std::string& target,
                const std::string& working, const std::string& arguments) {
  std::ofstream list(Base("expected.tsv"), std::ios::app | std::ios::binary);
  list << path << '\t' << target << '\t' << working << '\t' << arguments
       << '\n';
}

// The shell's own path of a user folder.
std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = {};
  if (SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) !=
      S_OK)
    return std::string();
  return path;
}

// One "Shell Folders" value as stored, to put back after a test.
struct SavedValue {
  bool present = false;
  DWORD type = 0;
  std::vector<BYTE> data;
};

HKEY OpenShellFolders(const char* path = kShellFolders) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr);
  return key;
}

SavedValue Save(const char* path, const wchar_t* name) {
  SavedValue saved;
  HKEY key = OpenShellFolders(path);
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &saved.type, nullptr, &size) ==
      ERROR_SUCCESS) {
    saved.data.resize(size);
    saved.present = RegQueryValueExW(key, name, nullptr, &saved.type,
                                     saved.data.data(), &size) == ERROR_SUCCESS;
    saved.data.resize(size);
  }
  RegCloseKey(key);
  return saved;
}

void Restore(const char* path, const wchar_t* name, const SavedValue& saved) {
  HKEY key = OpenShellFolders(path);
  if (saved.present)
    RegSetValueExW(key, name, 0, saved.type, saved.data.data(),
                   static_cast<DWORD>(saved.data.size()));
  else
    RegDeleteValueW(key, name);
  RegCloseKey(key);
}

// Plants a value with exactly these bytes (no terminator is added).
void Plant(const char* name, DWORD type, const std::string& bytes) {
  HKEY key = OpenShellFolders();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(RegSetValueExA(key, name, 0, type,
                           reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void PlantPath(const char* name, const std::string& path) {
  Plant(name, REG_SZ, path + std::string(1, '\0'));
}

// Moves a user folder for the shell too, so that its mirror agrees.
void MoveUserFolder(const char* name, const std::string& path) {
  PlantPath(name, path);
  HKEY key = OpenShellFolders(kUserShellFolders);
  RegSetValueExA(key, name, 0, REG_EXPAND_SZ,
                 reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>(path.size() + 1));
  RegCloseKey(key);
}

void Remove(const char* name) {
  HKEY key = OpenShellFolders();
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

// ---- Provoking the two failures the real shell and registry never give ---

// Stands for the shell's link object with one of its interfaces missing:
// every other request goes to a real link object.
class HidingLink : public IUnknown {
 public:
  HidingLink(IUnknown* real, const IID& hidden) : real_(real), hidden_(hidden) {
    real_->AddRef();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid,
                                           void** out) override {
    *out = nullptr;
    if (IsEqualIID(iid, hidden_)) return E_NOINTERFACE;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    return real_->QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      real_->Release();
      delete this;
    }
    return left;
  }

 private:
  virtual ~HidingLink() = default;
  IUnknown* real_;
  IID hidden_;
  ULONG refs_ = 1;
};

class HidingFactory : public IClassFactory {
 public:
  HidingFactory(IUnknown* real, const IID& hidden)
      : real_(real), hidden_(hidden) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid,
                                           void** out) override {
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory))
      return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // on the stack
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, const IID& iid,
                                           void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    HidingLink* link = new HidingLink(real_, hidden_);
    const HRESULT result = link->QueryInterface(iid, out);
    link->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  IUnknown* real_;
  IID hidden_;
};

// Replaces one function this program imports from advapi32 for as long as
// it lives, in the program's own import table, which is how the shortcut
// code reaches the registry.
class ImportSwap {
 public:
  ImportSwap(const char* function, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(
             base + imports.VirtualAddress);
         dll->Name; ++dll) {
      if (lstrcmpiA(reinterpret_cast<const char*>(base + dll->Name),
                    "advapi32.dll") != 0)
        continue;
      auto* names =
          reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
      for (; names->u1.AddressOfData; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
            base + names->u1.AddressOfData);
        if (std::string(reinterpret_cast<const char*>(byName->Name)) !=
            function)
          continue;
        slot_ = reinterpret_cast<ULONG_PTR*>(&slots->u1.Function);
        original_ = reinterpret_cast<void*>(*slot_);
        Write(replacement);
        return;
      }
    }
  }
  ~ImportSwap() {
    if (slot_) Write(original_);
  }
  ImportSwap(const ImportSwap&) = delete;
  ImportSwap& operator=(const ImportSwap&) = delete;
  void* Original() const { return original_; }

 private:
  void Write(void* value) {
    DWORD was = 0;
    VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &was);
    *slot_ = reinterpret_cast<ULONG_PTR>(value);
    VirtualProtect(slot_, sizeof *slot_, was, &was);
  }
  ULONG_PTR* slot_ = nullptr;  // the import's slot, as wide as a pointer
  void* original_ = nullptr;
};

// The registry's reading as this program imports it, and the value that
// another program lengthens between the shortcut code's two readings of
// it (the size, then the data).
decltype(&RegQueryValueExA) g_realQuery = nullptr;
std::string g_lengthened;

LSTATUS WINAPI QueryWhileLengthened(HKEY key, LPCSTR name, LPDWORD reserved,
                                    LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && name && g_lengthened == name) {
    const std::string longer =
        Base("a-much-longer-folder-than-before") + std::string(1, '\0');
    RegSetValueExA(key, name, 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(longer.data()),
                   static_cast<DWORD>(longer.size()));
  }
  return g_realQuery(key, name, reserved, type, data, size);
}

// The installer's two calls, as the installation sequence makes them.
void StartMenuCall() {
  CreateShortcut("TESSORA", kTarget, "", kWorking, "", "programmes\\TESSORA",
                 true, false);
}
void DesktopCall() {
  CreateShortcut("TESSORA", kTarget, "", kWorking, "", "", false, true);
}

class Shortcut : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitialize(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(kBase, ec);
    std::filesystem::create_directories(kBase, ec);
  }
  static void TearDownTestSuite() { CoUninitialize(); }

  void SetUp() override {
    for (int i = 0; i < 4; ++i)
      saved_[i] = Save(i < 2 ? kShellFolders : kUserShellFolders,
                       i % 2 ? L"Start Menu" : L"Desktop");
  }
  void TearDown() override { RestoreAll(); }
  void RestoreAll() {
    for (int i = 0; i < 4; ++i)
      Restore(i < 2 ? kShellFolders : kUserShellFolders,
              i % 2 ? L"Start Menu" : L"Desktop", saved_[i]);
  }

  SavedValue saved_[4];  // Desktop, Start Menu; plain then the shell's
};

TEST_F(Shortcut, InstallerCallsLandInTheGroupAndOnTheDesktop) {
  MakeFolder(Base("desk"));
  MakeFolder(Base("start\\programmes"));
  MoveUserFolder("Desktop", Base("desk"));
  MoveUserFolder("Start Menu", Base("start"));

  StartMenuCall();
  DesktopCall();
  const std::string group = Base("start\\programmes\\TESSORA\\TESSORA.lnk");
  const std::string desk = Base("desk\\TESSORA.lnk");
  EXPECT_TRUE(Exists(group));
  EXPECT_TRUE(Exists(desk));
  ExpectLink(group, kTarget, kWorking, "-");
  ExpectLink(desk, kTarget, kWorking, "-");

  // A second installation: the group folder exists now and the files are
  // written again in place.
  EXPECT_NO_THROW(StartMenuCall());
  EXPECT_NO_THROW(DesktopCall());
  EXPECT_TRUE(Exists(group));
  EXPECT_TRUE(Exists(desk));
}

TEST_F(Shortcut, StartMenuWithoutProgrammesGetsNoShortcutSilently) {
  MakeFolder(Base("bare"));
  PlantPath("Start Menu", Base("bare"));
  EXPECT_NO_THROW(StartMenuCall());
  // Only the group's last level is asked for, so nothing is made at all.
  EXPECT_FALSE(Exists(Base("bare\\programmes")));
  EXPECT_TRUE(std::filesystem::is_empty(Base("bare")));
}

TEST_F(Shortcut, BothFlagsGoToTheStartMenuGroup) {
  MakeFolder(Base("both-desk"));
  MakeFolder(Base("both-start\\programmes"));
  MoveUserFolder("Desktop", Base("both-desk"));
  MoveUserFolder("Start Menu", Base("both-start"));
  CreateShortcut("TESSORA", kTarget, "", kWorking, "", "programmes\\TESSORA",
                 true, true);
  EXPECT_TRUE(Exists(Base("both-start\\programmes\\TESSORA\\TESSORA.lnk")));
  EXPECT_TRUE(std::filesystem::is_empty(Base("both-desk")));
}

// A value of another type than a string is a broken profile: the user is
// told which value, and no shortcut is made.
TEST_F(Shortcut, ValueOfTheWrongTypeRaisesItsMessage) {
  struct Case {
    const char* value;  // the value given the wrong type
    DWORD type;         // its type
    bool startMenu;     // the call's flags
    bool desktop;
    const char* message;  // what the user reads
  };
  const Case cases[] = {
      {"Start Menu", REG_DWORD, true, false,
       "Type de données incorrect pour 'Start Menu'"},
      {"Desktop", REG_DWORD, false, true,
       "Type de données incorrect pour 'Desktop'"},
      {"Desktop", REG_BINARY, false, true,
       "Type de données incorrect pour 'Desktop'"},
      {"Start Menu", REG_MULTI_SZ, true, false,
       "Type de données incorrect pour 'Start Menu'"},
      // The Desktop value is read even when the Start Menu wins.
      {"Desktop", REG_DWORD, true, true,
       "Type de données incorrect pour 'Desktop'"},
  };
  MakeFolder(Base("typed\\programmes"));
  for (const Case& c : cases) {
    const std::string which =
        "case " + std::string(c.value) + " of type " + std::to_string(c.type);
    PlantPath("Desktop", Base("typed"));
    PlantPath("Start Menu", Base("typed"));
    Plant(c.value, c.type, std::string("\x01\x02\x03\x04\0\0", 6));
    std::string message;
    try {
      CreateShortcut("TESSORA", kTarget, "", kWorking, "",
                     "programmes\\TESSORA", c.startMenu, c.desktop);
    } catch (const shell::ShellError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << which;
    EXPECT_FALSE(Exists(Base("typed\\TESSORA.lnk"))) << which;
    EXPECT_FALSE(Exists(Base("typed\\programmes\\TESSORA"))) << which;
  }
}

// How string data is taken: within its stored length, up to the first zero,
// and a REG_EXPAND_SZ value as it stands.
TEST_F(Shortcut, StringValuesAreReadAsStored) {
  SetEnvironmentVariableA("ORV_NOT_EXPANDED", "expanded");
  struct Case {
    const char* what;
    DWORD type;
    std::string data;    // the value's bytes
    std::string folder;  // where the shortcut must land
  };
  const Case cases[] = {
      {"terminated", REG_SZ, Base("plain") + std::string(1, '\0'),
       Base("plain")},
      {"no terminator", REG_SZ, Base("unterminated"), Base("unterminated")},
      {"junk after the zero", REG_SZ, Base("cut") + std::string("\0junk", 5),
       Base("cut")},
      {"not expanded", REG_EXPAND_SZ,
       Base("%ORV_NOT_EXPANDED%") + std::string(1, '\0'),
       Base("%ORV_NOT_EXPANDED%")},
  };
  MakeFolder(Base("expanded"));
  for (const Case& c : cases) {
    MakeFolder(c.folder);
    Plant("Desktop", c.type, c.data);
    EXPECT_NO_THROW(DesktopCall()) << "case " << c.what;
    EXPECT_TRUE(Exists(c.folder + "\\TESSORA.lnk")) << "case " << c.what;
    ExpectLink(c.folder + "\\TESSORA.lnk", kTarget, kWorking, "-");
  }
  EXPECT_TRUE(std::filesystem::is_empty(Base("expanded")));
}

// A missing or empty value used to yield "\TESSORA.lnk" on the root of the
// current drive; the shell's own folder for the user is used instead.
TEST_F(Shortcut, MissingOrEmptyValueFallsBackToTheShellsFolder) {
  struct Case {
    const char* what;
    const char* value;
    int csidl;
    bool startMenu;
    int state;  // 0 missing, 1 empty string, 2 empty binary
  };
  const Case cases[] = {
      {"Desktop missing", "Desktop", CSIDL_DESKTOPDIRECTORY, false, 0},
      {"Desktop empty", "Desktop", CSIDL_DESKTOPDIRECTORY, false, 1},
      {"Desktop empty binary", "Desktop", CSIDL_DESKTOPDIRECTORY, false, 2},
      {"Start Menu missing", "Start Menu", CSIDL_STARTMENU, true, 0},
      {"Start Menu empty", "Start Menu", CSIDL_STARTMENU, true, 1},
  };
  SetCurrentDirectoryA(kBase);
  int n = 0;
  for (const Case& c : cases) {
    const std::string shellFolder = ShellFolder(c.csidl);
    ASSERT_FALSE(shellFolder.empty()) << "case " << c.what;
    // Made here when missing, and removed again: the prefix's Start Menu
    // must not keep a "programmes" folder that other tests do not expect.
    const std::string programmes = shellFolder + "\\programmes";
    const bool madeProgrammes = c.startMenu && !Exists(programmes);
    if (madeProgrammes) MakeFolder(programmes);
    const std::string folder =
        c.startMenu ? programmes + "\\TESSORA" : shellFolder;
    const bool madeGroup = c.startMenu && !Exists(folder);
    const std::string link = folder + "\\TESSORA.lnk";
    // A shortcut left there by an earlier installation is put back after.
    bool hadLink = false;
    std::string oldLink;
    if (Exists(link)) {
      hadLink = true;
      std::ifstream in(link, std::ios::binary);
      oldLink.assign(std::istreambuf_iterator<char>(in), {});
      DeleteFileA(link.c_str());
    }

    if (c.state == 0) Remove(c.value);
    if (c.state == 1) Plant(c.value, REG_SZ, std::string(1, '\0'));
    if (c.state == 2) Plant(c.value, REG_BINARY, "");
    if (c.startMenu)
      EXPECT_NO_THROW(StartMenuCall()) << "case " << c.what;
    else
      EXPECT_NO_THROW(DesktopCall()) << "case " << c.what;
    EXPECT_TRUE(Exists(link)) << "case " << c.what << ": " << link;
    EXPECT_FALSE(Exists("C:\\TESSORA.lnk")) << "case " << c.what;
    EXPECT_FALSE(Exists("C:\\programmes")) << "case " << c.what;
    // Kept for the lnkinfo check, away from the user's folders.
    const std::string copy = Base("fallback" + std::to_string(n++) + ".lnk");
    CopyFileA(link.c_str(), copy.c_str(), FALSE);
    ExpectLink(copy, kTarget, kWorking, "-");

    DeleteFileA(link.c_str());
    if (hadLink) {
      std::ofstream out(link, std::ios::binary);
      out << oldLink;
    }
    if (madeGroup) RemoveDirectoryA(folder.c_str());
    if (madeProgrammes) RemoveDirectoryA(programmes.c_str());
    RestoreAll();
  }
}

// Neither flag and no folder: nowhere to put it, so nothing is written (it
// used to land on the root of the current drive).
TEST_F(Shortcut, NoPlaceGivenMakesNoShortcut) {
  MakeFolder(Base("cwd"));
  SetCurrentDirectoryA(Base("cwd").c_str());
  EXPECT_NO_THROW(
      CreateShortcut("TESSORA", kTarget, "", kWorking, "", "", false, false));
  EXPECT_FALSE(Exists("C:\\TESSORA.lnk"));
  EXPECT_TRUE(std::filesystem::is_empty(Base("cwd")));
}

// A given folder is used as it stands: no value is read (wrong-typed ones
// would raise), no folder is made, and a save there that fails is silent.
TEST_F(Shortcut, GivenLinkFolderIsUsedAsItStands) {
  Plant("Desktop", REG_DWORD, std::string(4, '\x01'));
  Plant("Start Menu", REG_DWORD, std::string(4, '\x01'));
  MakeFolder(Base("given"));
  const std::string link = Base("given\\Orvaline.lnk");
  EXPECT_NO_THROW(CreateShortcut("Orvaline", kTarget, "/un", "D:\\jeux\\",
                                 Base("given"), "programmes\\TESSORA", true,
                                 true));
  // Written again with other arguments: the new file replaces the old.
  EXPECT_NO_THROW(CreateShortcut("Orvaline", kTarget, "/paquet Orvaline",
                                 "D:\\jeux\\", Base("given"),
                                 "programmes\\TESSORA", true, true));
  EXPECT_TRUE(Exists(link));
  EXPECT_FALSE(Exists(Base("given\\programmes")));
  ExpectLink(link, kTarget, "D:\\jeux\\", "/paquet Orvaline");

  EXPECT_NO_THROW(CreateShortcut("TESSORA", kTarget, "", kWorking,
                                 Base("nowhere"), "", false, true));
  EXPECT_FALSE(Exists(Base("nowhere")));
}

TEST_F(Shortcut, EmptyWorkingFolderIsTheTargetsFolder) {
  struct Case {
    const char* name;
    const char* target;
    const char* working;  // stored in the link ("-": none)
  };
  const Case cases[] = {
      {"full", kTarget, kWorking},
      {"drive", "C:tessora.exe", "C:"},
      {"bare", "tessora.exe", "-"},
  };
  MakeFolder(Base("work"));
  for (const Case& c : cases) {
    const std::string link = Base("work\\") + c.name + ".lnk";
    CreateShortcut(c.name, c.target, "", "", Base("work"), "", false, false);
    EXPECT_TRUE(Exists(link)) << "case " << c.name;
    // Where the shell resolves a relative target to is its own business.
    const bool absolute = std::string(c.target).find('\\') != std::string::npos;
    ExpectLink(link, absolute ? c.target : "*", c.working, "-");
  }
}

// A shell whose link object lacks one of the two interfaces the shortcut
// needs: the user is told so, and nothing is written.
TEST_F(Shortcut, LinkObjectWithoutAnInterfaceRaisesItsMessage) {
  struct Case {
    const char* what;
    const IID& hidden;
  };
  const Case cases[] = {
      {"no IShellLinkA", IID_IShellLinkA},
      {"no IPersistFile", IID_IPersistFile},
  };
  MakeFolder(Base("iface"));
  for (const Case& c : cases) {
    // The real object first: once the stand-in's class is registered,
    // asking for the link object gives the stand-in.
    IUnknown* real = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IUnknown, reinterpret_cast<void**>(&real)),
              S_OK)
        << "case " << c.what;
    HidingFactory factory(real, c.hidden);
    DWORD cookie = 0;
    ASSERT_EQ(
        CoRegisterClassObject(CLSID_ShellLink, &factory, CLSCTX_INPROC_SERVER,
                              REGCLS_MULTIPLEUSE, &cookie),
        S_OK)
        << "case " << c.what;
    std::string message;
    try {
      CreateShortcut("TESSORA", kTarget, "", kWorking, Base("iface"), "", false,
                     false);
    } catch (const shell::ShellError& e) {
      message = e.what();
    }
    CoRevokeClassObject(cookie);
    real->Release();
    EXPECT_EQ(message, "Interface non supportée") << "case " << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(Base("iface"))) << "case " << c.what;
  }
}

// A value that another program rewrites, longer, between the reading of its
// size and that of its data: the user is told which value could not be
// read, and no shortcut is made.
TEST_F(Shortcut, ValueThatCannotBeReadRaisesItsMessage) {
  struct Case {
    const char* value;
    bool startMenu;
  };
  const Case cases[] = {{"Desktop", false}, {"Start Menu", true}};
  MakeFolder(Base("unread\\programmes"));
  for (const Case& c : cases) {
    PlantPath("Desktop", Base("unread"));
    PlantPath("Start Menu", Base("unread"));
    ImportSwap swap("RegQueryValueExA",
                    reinterpret_cast<void*>(&QueryWhileLengthened));
    ASSERT_NE(swap.Original(), nullptr) << "no RegQueryValueExA import";
    g_realQuery =
        reinterpret_cast<decltype(&RegQueryValueExA)>(swap.Original());
    g_lengthened = c.value;
    std::string message;
    try {
      if (c.startMenu)
        StartMenuCall();
      else
        DesktopCall();
    } catch (const shell::ShellError& e) {
      message = e.what();
    }
    g_lengthened.clear();
    EXPECT_EQ(message, std::string("Echec à l'obtention des données pour '") +
                           c.value + "'")
        << "case " << c.value;
    EXPECT_FALSE(Exists(Base("unread\\TESSORA.lnk"))) << "case " << c.value;
    EXPECT_FALSE(Exists(Base("unread\\programmes\\TESSORA")))
        << "case " << c.value;
  }
}

// Without COM on the thread the link object cannot be made; the user reads
// the system's text for the code (or the code itself), never nothing.
TEST_F(Shortcut, LinkObjectThatCannotBeMadeRaisesTheSystemsText) {
  std::string message;
  bool raised = false;
  std::thread worker([&] {
    try {
      CreateShortcut("TESSORA", kTarget, "", kWorking, Base(""), "", false,
                     false);
    } catch (const shell::ShellError& e) {
      raised = true;
      message = e.what();
    }
  });
  worker.join();
  ASSERT_TRUE(raised);
  ASSERT_FALSE(message.empty());
  const char last = message.back();
  EXPECT_TRUE(last != '.' && last != '\n' && last != '\r' && last != ' ')
      << message;
  if (message.rfind("Erreur OLE ", 0) == 0) {
    EXPECT_EQ(message, "Erreur OLE 800401f0");  // CO_E_NOTINITIALIZED
  }
  std::printf("without COM: %s\n", message.c_str());
}

}  // namespace
