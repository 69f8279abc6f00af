// Unit1.h: the installer window TForm1, its handlers and the installation
// sequence.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <string>

#include "platform/platform.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/panel.h"
#include "ui/progressbar.h"
#include "ui/timer.h"

namespace app {

// The form's window class; a second copy of the installer finds the first
// one's window by it.
inline constexpr wchar_t kFormClass[] = L"Orvaline.TForm1";

class TForm1 : public ui::Form {
 public:
  // Creates the window and its controls from the window's description,
  // then runs FormCreate.
  TForm1();

  // The controls, in the order the description declares them.
  ui::Panel Panel1;
  ui::Label Ltitre;
  ui::Label Lcours;
  ui::ProgressBar Progress;
  ui::SpeedButton Lancer;
  ui::SpeedButton Quitter;
  ui::SpeedButton Site;
  ui::SpeedButton Mail;
  ui::Timer Timer1;
  ui::Image Image1;

  // Handlers, wired to their events by the window's description.
  void FormCreate();
  void QuitterClick();
  void SiteClick();
  void MailClick();
  void LancerClick();
  void FormPaint();
  void Timer1Timer();  // the installation sequence

 private:
  void Build();
  void RunSequence();
  // True for the first button action only.
  bool TakeAction();

  bool sequenceBegun_ = false;  // set for good when Timer1Timer begins
  bool acted_ = false;          // a button has done its action
};

// The window, once created.
extern TForm1* Form1;

// The user's temporary folder, ending with '\', or "" when the system does
// not give one (the temporary file then goes to the current folder): the
// platform's TempFolder.
std::string GetTempFolder();

// The system call GetTempFolder asks (GetTempPathA's contract); tests put
// a fake in its place, nullptr restores the real one.
using TempPathFunction = platform::TempPathSource;
void SetTempPathFunction(TempPathFunction function);

}  // namespace app
