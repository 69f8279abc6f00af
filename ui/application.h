// application.h: the application object: start-up and shut-down hooks, the
// main form, the message loop, terminate, and the default exception display.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace ui {

class Form;

class Application {
 public:
  // Runs the start-up hooks, among them the one that puts this thread in
  // COM's single-threaded apartment, and reads the screen's resolution.
  static void Initialize();

  // Creates a form; the first one created is the main form, which the
  // application owns and shows when it runs.
  template <class F, class... Args>
  static F* CreateForm(Args&&... args) {
    auto form = std::make_unique<F>(std::forward<Args>(args)...);
    F* raw = form.get();
    Adopt(std::move(form));
    return raw;
  }

  // Shows the main form and dispatches messages until Terminate.
  static void Run();

  // Asks the loop to end. Remembered as well as posted: a nested message
  // pump that takes the quit message cannot make it get lost.
  static void Terminate();

  // Drops the mouse and keyboard input waiting in this thread's queue.
  // Called before disabled controls are enabled: a click made while they
  // were disabled, but not dispatched then, must not act on them later.
  static void DiscardPendingInput();

  // Destroys the main form, then runs the shut-down hooks (COM is
  // uninitialised last of all).
  static void Finalize();

  // The default exception display: an error box with an OK button,
  // captioned with the application title, showing the exception's message
  // with a full stop added when its last character sorts above '.'.
  static void HandleException(std::exception_ptr error);
  static void ShowException(const std::wstring& message);

  // Replaces the default display (an empty function restores it); the
  // handler receives the message as the box would show it.
  static void SetExceptionHandler(
      std::function<void(const std::wstring&)> handler);

  // The executable's name without its extension.
  static std::wstring Title();

  static Form* MainForm();

 private:
  static void Adopt(std::unique_ptr<Form> form);
};

// The message as the exception display shows it: a full stop is added when
// its last character sorts above '.' (a letter, a digit, an accented
// letter); one that ends in '.', a quote or a bracket is left alone.
std::wstring WithFullStop(std::wstring message);

}  // namespace ui
