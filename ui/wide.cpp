// wide.cpp: UTF-8 (or ANSI) to UTF-16.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "ui/wide.h"

#include <windows.h>

namespace ui {
namespace {

std::wstring Convert(UINT codePage, DWORD flags, std::string_view text) {
  const int length = static_cast<int>(text.size());
  const int needed =
      MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(),
                      needed);
  return wide;
}

}  // namespace

std::wstring Widen(std::string_view text) {
  if (text.empty()) return std::wstring();
  std::wstring wide = Convert(CP_UTF8, MB_ERR_INVALID_CHARS, text);
  if (wide.empty()) wide = Convert(CP_ACP, 0, text);
  return wide;
}

}  // namespace ui
