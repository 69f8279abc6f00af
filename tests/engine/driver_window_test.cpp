// ExtractEntry with a real progress window (Win32, run under wine64; a
// message-only window, so no display is needed): the WM_COMMAND messages it
// sends, the 0xFFFF reply that stops it, and a
// message posted to the window that tries a nested extraction while the
// engine pumps the queue.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/zip_builder.h"
#include "tests/engine/progress_archive.h"
#include "tests/support/scratch_test.h"
#include "tests/support/test_support.h"
#include "unzip/session.h"
#include "unzip/unzip.h"

namespace {

using namespace packdefs;
using testsupport::Exists;
using testsupport::ReadAll;
using unzip::ExtractEntry;

constexpr UINT kNestedMessage = WM_APP + 1;
constexpr int16_t kProgressId = -7;

// What the window saw and how it answers; one test at a time uses it.
struct Receiver {
  std::vector<uint16_t> percents;
  std::vector<INT_PTR> ids;
  std::function<uint16_t(uint16_t)> reply;
  std::function<void()> onNested;
};
Receiver* g_receiver = nullptr;

LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam,
                              LPARAM lParam) {
  if (message == WM_COMMAND && g_receiver) {
    auto* word = reinterpret_cast<uint16_t*>(lParam);
    g_receiver->ids.push_back(static_cast<INT_PTR>(wParam));
    g_receiver->percents.push_back(*word);
    if (g_receiver->reply) *word = g_receiver->reply(*word);
    return 0;
  }
  if (message == kNestedMessage && g_receiver && g_receiver->onNested) {
    g_receiver->onNested();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class DriverWindowTest : public testsupport::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = ReceiverProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OrvProgressReceiver";
    RegisterClassA(&wc);  // a second registration fails harmlessly
    window_ = CreateWindowExA(0, "OrvProgressReceiver", "receiver", 0, 0, 0, 0,
                              0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    g_receiver = &receiver_;
    archive_ = dir_ + "a.zip";
    ASSERT_TRUE(ziptest::WriteProgressArchive(archive_, &offsets_));
    out_ = dir_ + "out.bin";
  }
  void TearDown() override {
    g_receiver = nullptr;
    if (window_) DestroyWindow(window_);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ScratchTest::TearDown();
  }

  UnzipResult Extract(int entry) {
    return ExtractEntry(archive_.c_str(), out_.c_str(), 0, offsets_[entry],
                        reinterpret_cast<platform::WindowHandle>(window_),
                        kProgressId);
  }

  std::string archive_, out_;
  std::vector<uint32_t> offsets_;
  HWND window_ = nullptr;
  Receiver receiver_;
};

// The same sequences as on the host: the driver's 0, one report per chunk
// or refill whose percent changed, and the driver's 100 (twice for a
// stored entry). The id arrives sign-extended to the parameter's width.
TEST_F(DriverWindowTest, ProgressMessagesReachARealWindow) {
  EXPECT_EQ(Extract(0), ResultOk);
  EXPECT_EQ(receiver_.percents,
            (std::vector<uint16_t>{0, 32, 65, 98, 100, 100}));
  for (INT_PTR id : receiver_.ids) EXPECT_EQ(id, -7);
  receiver_.percents.clear();
  EXPECT_EQ(Extract(1), ResultOk);
  EXPECT_EQ(receiver_.percents,
            (std::vector<uint16_t>{0, 20, 40, 61, 81, 100}));
  EXPECT_EQ(ReadAll(out_), ziptest::Pattern(10000 - 5, 2));
}

TEST_F(DriverWindowTest, AbortReplyFromTheWindowDeletesTheOutput) {
  receiver_.reply = [](uint16_t p) { return p == 65 ? 0xFFFF : p; };
  EXPECT_EQ(Extract(0), ResultAborted);
  EXPECT_EQ(receiver_.percents, (std::vector<uint16_t>{0, 32, 65}));
  EXPECT_FALSE(Exists(out_));

  // Only the final report says stop.
  int reports = 0;
  receiver_.percents.clear();
  receiver_.reply = [&](uint16_t p) { return ++reports == 6 ? 0xFFFF : p; };
  EXPECT_EQ(Extract(0), ResultAborted);
  EXPECT_FALSE(Exists(out_));
}

// A message posted to the window is dispatched by the engine's pump during
// the extraction; the extraction it starts is refused, the running one
// completes, and afterwards the engine is free.
TEST_F(DriverWindowTest, NestedExtractionFromAPostedMessageIsBusy) {
  std::vector<UnzipResult> nested;
  const std::string other = dir_ + "nested.bin";
  receiver_.onNested = [&] {
    nested.push_back(
        ExtractEntry(archive_.c_str(), other.c_str(), 0, offsets_[2], 0, 0));
  };
  receiver_.reply = [&](uint16_t p) {
    if (p == 32) PostMessageA(window_, kNestedMessage, 0, 0);
    return p;
  };
  ASSERT_TRUE(PostMessageA(window_, kNestedMessage, 0, 0));
  EXPECT_EQ(Extract(0), ResultOk);
  EXPECT_EQ(nested, (std::vector<UnzipResult>{ResultBusy, ResultBusy}));
  EXPECT_FALSE(Exists(other));
  EXPECT_EQ(ReadAll(out_), ziptest::Pattern(100000, 1));
  EXPECT_EQ(ExtractEntry(archive_.c_str(), other.c_str(), 0, offsets_[2], 0, 0),
            ResultOk);
}

// A quit posted while the engine pumps the queue does not stop the
// extraction: the entry comes out whole. (The pump takes the quit message
// away; the application remembers its own request, see ui_test.)
TEST_F(DriverWindowTest, AQuitMessageDuringAnExtractionDoesNotStopIt) {
  receiver_.reply = [](uint16_t p) {
    if (p == 32) PostQuitMessage(0);
    return p;
  };
  EXPECT_EQ(Extract(0), ResultOk);
  EXPECT_EQ(receiver_.percents,
            (std::vector<uint16_t>{0, 32, 65, 98, 100, 100}));
  EXPECT_EQ(ReadAll(out_), ziptest::Pattern(100000, 1));
}

// With a real dialog as the progress window, a key message for it that
// arrives during the extraction is left to the dialog: Escape becomes the
// dialog's IDCANCEL command, as IsDialogMessageA makes it, instead of a
// plain key dispatched to the window.
std::vector<WPARAM> g_dialogCommands;
INT_PTR CALLBACK DialogProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND) {
    g_dialogCommands.push_back(wParam);
    return TRUE;
  }
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

TEST_F(DriverWindowTest, AMessageForADialogIsLeftToTheDialog) {
  // An empty dialog template (no controls, no menu, class or title), as a
  // message-only window so that no display is needed.
  alignas(4) WORD tmpl[16] = {};
  auto* dlg = reinterpret_cast<DLGTEMPLATE*>(tmpl);
  dlg->style = WS_CHILD;
  HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), dlg,
                                           HWND_MESSAGE, DialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  g_dialogCommands.clear();
  // Posted before the extraction: the engine's first pump takes it.
  ASSERT_TRUE(PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0));
  EXPECT_EQ(ExtractEntry(archive_.c_str(), out_.c_str(), 0, offsets_[0],
                         reinterpret_cast<platform::WindowHandle>(dialog),
                         kProgressId),
            ResultOk);
  // Among the commands (the progress reports come as id -7), one cancel.
  std::vector<WPARAM> cancels;
  for (WPARAM w : g_dialogCommands)
    if (LOWORD(w) == IDCANCEL) cancels.push_back(w);
  EXPECT_EQ(cancels.size(), 1u);
  EXPECT_EQ(ReadAll(out_), ziptest::Pattern(100000, 1));
  DestroyWindow(dialog);
}

}  // namespace
