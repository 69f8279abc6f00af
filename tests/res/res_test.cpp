// res_test.cpp: the resources linked into an executable are found by the
// calls the installer makes, and hold exactly the files they were made from.
// A resource that windres mangled or that the linker dropped shows here, not
// first as an empty installation.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <windows.h>
#include <winver.h>

#include <string>

#include "orv_version.h"
#include "platform/platform.h"
#include "res/resources.h"
#include "tests/support/test_support.h"

namespace {

// The bytes of a resource of this executable, or "" when it is missing.
// The icon group and the manifest, whose types are numbers.
std::string LoadBytes(const char* name, const char* type) {
  HMODULE self = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(self, name, type);
  if (!found) return std::string();
  HGLOBAL loaded = LoadResource(self, found);
  const DWORD size = SizeofResource(self, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return std::string();
  return std::string(static_cast<const char*>(data), size);
}

// The package and the logo, found by the call the installer makes.
std::string InstallerResource(int id, const char* type) {
  const void* data = nullptr;
  uint32_t size = 0;
  if (!platform::FindOwnResource(type, id, &data, &size)) {
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    return std::string();
  }
  return std::string(static_cast<const char*>(data), size);
}

TEST(Resources, PackageIsTheBuiltArchiveByteForByte) {
  bool ok = false;
  const std::string built =
      testsupport::ReadAll(testsupport::NativePath(ORV_PACKAGE_ZIP), &ok);
  ASSERT_TRUE(ok) << ORV_PACKAGE_ZIP;
  const std::string embedded =
      InstallerResource(IDR_PACKAGE, res::kPackageType);
  ASSERT_FALSE(embedded.empty());
  EXPECT_EQ(embedded.size(), built.size());
  EXPECT_TRUE(embedded == built);
  // A complete archive: it ends with the end-of-central-directory record.
  ASSERT_GE(embedded.size(), 22u);
  EXPECT_EQ(embedded.compare(embedded.size() - 22, 4, "PK\x05\x06"), 0);
}

TEST(Resources, LogoIsTheCommittedGif) {
  bool ok = false;
  const std::string file =
      testsupport::ReadAll(testsupport::NativePath(ORV_LOGO_GIF), &ok);
  ASSERT_TRUE(ok);
  const std::string embedded = InstallerResource(IDR_LOGO, res::kLogoType);
  EXPECT_EQ(embedded.compare(0, 6, "GIF89a"), 0);
  EXPECT_TRUE(embedded == file);
}

// A resource that is not there gives nothing, not a stale size that the
// installer would write out from a null address.
TEST(Resources, AMissingResourceIsFoundEmpty) {
  EXPECT_TRUE(InstallerResource(IDR_LOGO + 100, res::kPackageType).empty());
  EXPECT_TRUE(InstallerResource(IDR_PACKAGE, "NOSUCHTYPE").empty());
}

TEST(Resources, MainIconLoadsAt32By32In16Colours) {
  HICON icon = static_cast<HICON>(LoadImageA(
      GetModuleHandleA(nullptr), res::kIconName, IMAGE_ICON, 32, 32, 0));
  ASSERT_NE(icon, nullptr);
  ICONINFO info = {};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP colour = {};
  ASSERT_NE(info.hbmColor, nullptr);
  GetObjectA(info.hbmColor, sizeof colour, &colour);
  EXPECT_EQ(colour.bmWidth, 32);
  EXPECT_EQ(colour.bmHeight, 32);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);

  // The group holds one image, and that image is 4 bits a pixel.
  const std::string group = LoadBytes(res::kIconName, MAKEINTRESOURCEA(14));
  ASSERT_GE(group.size(), 6u + 14u);
  EXPECT_EQ(static_cast<unsigned char>(group[4]), 1);   // image count
  EXPECT_EQ(static_cast<unsigned char>(group[6]), 32);  // width
  EXPECT_EQ(static_cast<unsigned char>(group[7]), 32);  // height
  EXPECT_EQ(static_cast<unsigned char>(group[8]), 16);  // colour count
  EXPECT_EQ(static_cast<unsigned char>(group[12]), 4);  // bits per pixel
}

TEST(Resources, ManifestAsksForAdministratorAndCommonControls6) {
  const std::string manifest =
      LoadBytes(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos);
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"),
            std::string::npos);
  EXPECT_NE(manifest.find("<dpiAware"), std::string::npos);
}

// The version a file's Properties show, read back through the version API
// from the executable's file, and the manifest's assembly version: both are
// the version the build was given, so neither can be left behind when it
// changes (scripts/checks/resources.sh holds them to CMakeLists.txt).
TEST(Resources, VersionRecordAndManifestCarryTheBuildsVersion) {
  char path[MAX_PATH];
  ASSERT_NE(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &unused);
  ASSERT_NE(size, 0u) << "no version record";
  std::string record(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, record.data()));

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(record.data(), "\\", &value, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const auto numbers = [](DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) +
           "." + std::to_string(HIWORD(low)) + "." +
           std::to_string(LOWORD(low));
  };
  EXPECT_EQ(numbers(fixed->dwFileVersionMS, fixed->dwFileVersionLS),
            ORV_VERSION_QUAD);
  EXPECT_EQ(numbers(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
            ORV_VERSION_QUAD);

  const auto text = [&](const char* key) {
    const std::string query = std::string("\\StringFileInfo\\040C04B0\\") + key;
    void* chars = nullptr;
    UINT count = 0;
    if (!VerQueryValueA(record.data(), query.c_str(), &chars, &count))
      return std::string("(missing)");
    return std::string(static_cast<const char*>(chars));
  };
  EXPECT_EQ(text("FileVersion"), ORV_VERSION_QUAD);
  EXPECT_EQ(text("ProductVersion"), ORV_VERSION);
  EXPECT_EQ(text("ProductName"), "Orvaline");
  EXPECT_EQ(text("LegalCopyright"), ORV_COPYRIGHT);

  const std::string manifest =
      LoadBytes(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  EXPECT_NE(manifest.find(
                "name=\"Orvaline.Installer\" version=\"" ORV_VERSION_QUAD "\""),
            std::string::npos);
}

}  // namespace
