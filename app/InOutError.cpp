// InOutError.cpp: French messages of the installation's failures.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "app/InOutError.h"

namespace app {
namespace {

struct CodeText {
  uint32_t code;
  const char* text;
};

// The run-time library's texts for the codes a file operation can give.
constexpr CodeText kTexts[] = {
    {2, "Fichier introuvable"},
    {3, "Nom de fichier incorrect"},
    {4, "Trop de fichiers ouverts"},
    {5, "Accès au fichier refusé"},
    {100, "Lecture au-delà de la fin de fichier"},
    {kShortWrite, "Disque plein"},
    {106, "Saisie numérique incorrecte"},
};

}  // namespace

std::string InOutMessage(uint32_t code) {
  for (const CodeText& entry : kTexts)
    if (entry.code == code) return entry.text;
  return "Erreur E/S " + std::to_string(code);
}

InOutError::InOutError(uint32_t code)
    : std::runtime_error(InOutMessage(code)), code_(code) {}

std::string InstallFailureMessage(int32_t filesListed,
                                  int32_t filesNotInstalled) {
  if (filesListed <= 0)
    return "Aucun fichier n'a pu être installé : le paquet est vide ou "
           "illisible";
  const std::string count = std::to_string(filesNotInstalled) +
                            (filesNotInstalled > 1 ? " fichiers" : " fichier") +
                            " sur " + std::to_string(filesListed);
  return filesNotInstalled > 1 ? count + " n'ont pas pu être installés"
                               : count + " n'a pas pu être installé";
}

InstallError::InstallError(int32_t filesListed, int32_t filesNotInstalled)
    : std::runtime_error(
          InstallFailureMessage(filesListed, filesNotInstalled)) {}

}  // namespace app
