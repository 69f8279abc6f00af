// Description.cpp: the installer window as designed (96 dots per inch).
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "app/Description.h"

#include "app/Unit1.h"

namespace app {
namespace {

constexpr ui::FontSpec kFormFont{L"MS Sans Serif", 11, false};
constexpr ui::FontSpec kButtonFont{L"MS Sans Serif", 13, true};
constexpr ui::FontSpec kMailFont{L"MS Sans Serif", 13, false};
constexpr ui::FontSpec kNoFont{L"", 0, false};
constexpr Colour kFace = SystemColour(COLOR_BTNFACE);
constexpr Colour kNavy = FixedColour(0, 0, 128);
constexpr Colour kRed = FixedColour(255, 0, 0);

// The panel leaves the form's last pixel column and last two rows bare.
// Every button starts disabled; the sequence enables them at its end.
// One control per two lines, laid out as a table: the formatter keeps off.
// clang-format off
constexpr ControlDescription kRows[] = {
    // name     field              bounds                text
    //   font                         colour      enabled extent handlers
    {"Form1", std::monostate{}, {0, 0, 330, 251}, L"",
     kFormFont, kFace, true, 0, &TForm1::FormPaint, &TForm1::FormCreate},
    {"Panel1", &TForm1::Panel1, {0, 0, 329, 249}, L"",
     kFormFont, kFace, true, 2, nullptr, nullptr},
    {"Ltitre", &TForm1::Ltitre, {8, 88, 313, 33}, L"Titre du programme",
     {L"Arial", 24, false}, kNavy, true, 0, nullptr, nullptr},
    {"Lcours", &TForm1::Lcours, {8, 120, 313, 17}, L"Installation en cours...",
     {L"Arial", 16, false}, kRed, true, 0, nullptr, nullptr},
    {"Lancer", &TForm1::Lancer, {16, 184, 81, 25}, L"LANCER",
     kButtonFont, kNavy, false, 0, &TForm1::LancerClick, nullptr},
    {"Quitter", &TForm1::Quitter, {232, 184, 81, 25}, L"QUITTER",
     kButtonFont, kNavy, false, 0, &TForm1::QuitterClick, nullptr},
    {"Site", &TForm1::Site, {104, 184, 121, 25}, L"SITE WEB",
     kButtonFont, kNavy, false, 0, &TForm1::SiteClick, nullptr},
    {"Mail", &TForm1::Mail, {80, 216, 169, 17}, L"Ecrire à l'auteur",
     kMailFont, kNavy, false, 0, &TForm1::MailClick, nullptr},
    {"Image1", &TForm1::Image1, {108, 16, 102, 59}, L"",
     kNoFont, kFace, true, 0, nullptr, nullptr},
    {"Progress", &TForm1::Progress, {16, 152, 297, 17}, L"",
     kNoFont, kFace, true, 100, nullptr, nullptr},
    {"Timer1", &TForm1::Timer1, {0, 0, 0, 0}, L"",
     kNoFont, kFace, false, 1000, &TForm1::Timer1Timer, nullptr},
};
// clang-format on

}  // namespace

std::span<const ControlDescription> WindowDescription() { return kRows; }

}  // namespace app
