// app_test.cpp: the installer's own helpers under wine64: the messages the
// user reads when the installation fails, and the temporary folder.
//
// The messages are what the user sees of a failure, so each code and each
// count is pinned. GetTempFolder must never read past its buffer: a
// temporary path longer than 1024 characters comes back whole.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/InOutError.h"
#include "app/Unit1.h"

namespace {

TEST(InOutMessage, EachCodeHasTheRunTimeLibrarysText) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {2, "Fichier introuvable"},
      {3, "Nom de fichier incorrect"},
      {4, "Trop de fichiers ouverts"},
      {5, "Accès au fichier refusé"},
      {100, "Lecture au-delà de la fin de fichier"},
      {101, "Disque plein"},
      {106, "Saisie numérique incorrecte"},
      {32, "Erreur E/S 32"},
      {112, "Erreur E/S 112"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::InOutMessage(c.code), c.text) << c.code;
    EXPECT_STREQ(app::InOutError(c.code).what(), c.text) << c.code;
  }
}

TEST(InstallFailureMessage, SaysHowManyFilesWereNotInstalled) {
  EXPECT_EQ(app::InstallFailureMessage(7, 1),
            "1 fichier sur 7 n'a pas pu être installé");
  EXPECT_EQ(app::InstallFailureMessage(12, 3),
            "3 fichiers sur 12 n'ont pas pu être installés");
  EXPECT_EQ(app::InstallFailureMessage(0, 0),
            "Aucun fichier n'a pu être installé : le paquet est vide ou "
            "illisible");
}

// Fake system answers of the temporary folder's size and path.
std::string g_fakePath;
int g_calls = 0;
unsigned long FakeTempPath(unsigned long size, char* buffer) {
  ++g_calls;
  if (g_fakePath.size() + 1 > size) return g_fakePath.size() + 1;
  g_fakePath.copy(buffer, g_fakePath.size());
  buffer[g_fakePath.size()] = '\0';
  return g_fakePath.size();
}
// A path that grows between the two calls.
unsigned long GrowingTempPath(unsigned long size, char* buffer) {
  g_fakePath += "encore\\";
  return FakeTempPath(size, buffer);
}
unsigned long FailingTempPath(unsigned long, char*) { return 0; }

TEST(GetTempFolder, EndsWithABackslashAsTheSystemSays) {
  char expected[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof expected, expected);
  ASSERT_GT(n, 0u);
  const std::string folder = app::GetTempFolder();
  EXPECT_EQ(folder, std::string(expected, n));
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
}

TEST(GetTempFolder, APathLongerThanTheBufferComesBackWhole) {
  // The system then reports the size it needs; that number must not be
  // read as a length (the buffer holds no path), and the second answer
  // is the whole path.
  g_fakePath = "C:\\";
  while (g_fakePath.size() < 1500) g_fakePath += "tres-long-dossier\\";
  g_calls = 0;
  app::SetTempPathFunction(FakeTempPath);
  const std::string folder = app::GetTempFolder();
  app::SetTempPathFunction(nullptr);
  EXPECT_EQ(folder, g_fakePath);
  EXPECT_EQ(g_calls, 2);
}

TEST(GetTempFolder, NoAnswerOrAPathThatKeepsGrowingReadsAsNone) {
  app::SetTempPathFunction(FailingTempPath);
  EXPECT_EQ(app::GetTempFolder(), "");
  g_fakePath = std::string(1200, 'x');
  app::SetTempPathFunction(GrowingTempPath);
  EXPECT_EQ(app::GetTempFolder(), "");
  app::SetTempPathFunction(nullptr);
}

}  // namespace
