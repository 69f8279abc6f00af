// InOutError.h: the errors the installation sequence shows the user.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace app {

// A file operation failed; the message is the run-time library's text for
// the code (the system's error number, or 101 for a short write), in UTF-8.
class InOutError : public std::runtime_error {
 public:
  explicit InOutError(uint32_t code);
  uint32_t Code() const { return code_; }

 private:
  uint32_t code_;
};

// The code a short write reports.
inline constexpr uint32_t kShortWrite = 101;

// The text for an I/O error code: "Fichier introuvable", "Disque plein",
// ... and "Erreur E/S <code>" for the others.
std::string InOutMessage(uint32_t code);

// Some entries of the package were not installed (or it listed none): the
// installation is not complete and must not look so.
class InstallError : public std::runtime_error {
 public:
  InstallError(int32_t filesListed, int32_t filesNotInstalled);
};

// "3 fichiers sur 12 n'ont pas pu être installés", or, for a package that
// lists no file, that nothing could be installed.
std::string InstallFailureMessage(int32_t filesListed,
                                  int32_t filesNotInstalled);

}  // namespace app
