// resources.h: identifiers of the installer's own resources, shared by
// installer.rc and the C++ code that loads them.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#ifndef ORV_RES_RESOURCES_H
#define ORV_RES_RESOURCES_H

// The package archive, a complete ZIP file, under the resource type "ZIP".
#define IDR_PACKAGE 1
// The animated logo, a GIF file as it stands, under the resource type "GIF".
#define IDR_LOGO 2
// The program's icon is a named resource: "MAINICON", type RT_ICON group.

#ifndef RC_INVOKED
namespace res {
inline constexpr const char* kPackageType = "ZIP";
inline constexpr const char* kLogoType = "GIF";
inline constexpr const char* kIconName = "MAINICON";
}  // namespace res
#endif

#endif  // ORV_RES_RESOURCES_H
